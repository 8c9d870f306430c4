// What a conversion run reports beside its listing, as records: where (the file, an address, the
// C source line), how bad, what, and the way round. The window's pane, cfconv-cli's lines and
// --log each format them; no front end reads another's text back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cfunction_check.h"

namespace cfconv {

enum class Severity { Warning, Error };

// What an error stopped: the conversion of the source, the reading of it, the write of the
// destination; or nothing but the delivery (a run whose warnings are fatal).
enum class Stopped { None, Conversion, SourceRead, DestinationWrite };

// A place in the user's C, from the image's line records.
struct SourcePlace {
  std::string file;
  std::size_t line = 0;
  std::string function;
  bool operator==(const SourcePlace&) const = default;
};

struct RunMessage {
  Severity severity = Severity::Warning;
  Stopped stopped = Stopped::None;
  std::string file;  // the file it is about: the source, or the destination it could not write
  std::optional<std::uint32_t> address;  // an instruction's, shown before the message
  std::optional<SourcePlace> source;     // the C line of that instruction
  std::string instruction;               // the instruction at address, when the message is about it
  std::string text;
  std::string wayRound;  // what to do about it, said after the text
  bool operator==(const RunMessage&) const = default;
};

RunMessage Warning(std::string text, std::string wayRound = {});
RunMessage Refusal(Stopped stopped, std::string file, std::string text);

// A finding of the CFunction check as a message: a warning at its instruction.
RunMessage FindingMessage(const CheckFinding& finding, const std::optional<SourcePlace>& source = {});

// The pane's line: "'  warning: ...", "'  cannot convert SOURCE: ...", "'  cannot read the
// source SOURCE: ...", "'  cannot write the destination DESTINATION: ...".
std::string PaneLine(const RunMessage& message);
// The same, written into `line` (whose memory is kept for the next): a run can have thousands.
const std::string& PaneLine(const RunMessage& message, std::string& line);

// "9D000034 (app.c:12): " (the C line where the message has one) appended to line, for a
// message about an instruction; nothing for one without an address.
void AppendAddressPlace(std::string& line, const RunMessage& message);
void AppendAddressPlace(std::string& line, std::uint32_t address, const std::optional<SourcePlace>& source);

}  // namespace cfconv
