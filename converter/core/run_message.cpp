/*
 * Builds the records of a run's messages and formats them as BASIC comment lines. The makers set
 * only the fields their kind of message needs; PaneLine goes by the fields that are set, in the
 * order prefix, address and place, instruction, text, way round.
 */
#include "run_message.h"

#include "hex_word.h"
#include "text_encoding.h"

namespace cfconv {

RunMessage Warning(std::string text, std::string wayRound) {
  RunMessage m;
  m.text = std::move(text);
  m.wayRound = std::move(wayRound);
  return m;
}

RunMessage Refusal(Stopped stopped, std::string file, std::string text) {
  RunMessage m;
  m.severity = Severity::Error;
  m.stopped = stopped;
  m.file = std::move(file);
  m.text = std::move(text);
  return m;
}

RunMessage FindingMessage(const CheckFinding& finding, const std::optional<SourcePlace>& source) {
  RunMessage m;
  m.address = finding.address;
  m.source = source;
  m.instruction = finding.instruction;
  m.text = finding.message;
  return m;
}

void AppendAddressPlace(std::string& line, std::uint32_t address, const std::optional<SourcePlace>& source) {
  char digits[8];
  // digits has no room for a terminating NUL, so the append below must give its length.
  FormatHexWord(address, digits);
  line.append(digits, sizeof digits);
  if (source && !source->file.empty()) {
    line.append(" (").append(EscapeControls(source->file));
    if (source->line != 0) line.append(":").append(std::to_string(source->line));
    line.append(")");
  }
  line.append(": ");
}

void AppendAddressPlace(std::string& line, const RunMessage& message) {
  if (message.address) AppendAddressPlace(line, *message.address, message.source);
}

const std::string& PaneLine(const RunMessage& message, std::string& line) {
  // assign drops the previous message that a reused line still holds.
  line.assign("'  ");
  switch (message.stopped) {
    case Stopped::Conversion: line.append("cannot convert ").append(EscapeControls(message.file)).append(": "); break;
    case Stopped::SourceRead: line.append("cannot read the source ").append(EscapeControls(message.file)).append(": "); break;
    case Stopped::DestinationWrite:
      line.append("cannot write the destination ").append(EscapeControls(message.file)).append(": ");
      break;
    case Stopped::None:
      // An error that stopped nothing but the delivery gets no prefix, and its file is not shown.
      if (message.severity == Severity::Warning) line.append("warning: ");
      break;
  }
  AppendAddressPlace(line, message);
  if (!message.instruction.empty()) line.append(message.instruction).append(": ");
  line.append(message.text);
  if (!message.wayRound.empty()) line.append(" ").append(message.wayRound);
  return line;
}

std::string PaneLine(const RunMessage& message) {
  std::string line;
  // The overload returns a reference to the local line; the return by value copies it in time.
  return PaneLine(message, line);
}

}  // namespace cfconv
