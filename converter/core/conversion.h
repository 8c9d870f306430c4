// One conversion run: the operation behind the "Merge" and "Join" commands.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cfunction_check.h"
#include "file_access.h"
#include "run_message.h"
#include "types.h"

namespace cfconv {

// What a run reaches outside the core. Each front end provides these.
struct ConversionIo {
  LogView log;
  // Replaces the clipboard by a Unicode text; false when it could not. Empty: no clipboard.
  std::function<bool(const std::string& text)> setClipboard;
  std::function<LocalDateTime()> now;
  io::FileAccess files = io::SystemFileAccess();
  // The C places of addresses of the source image, from its line records, one for each address
  // (nothing where the records know none); asked only for the findings of an image that has
  // line records. Empty: the findings name their addresses alone.
  std::function<std::vector<std::optional<SourcePlace>>(const std::string& sourcePath,
                                                        const std::vector<std::uint32_t>& addresses)>
      sourcePlaces;
  // Whether the outcome keeps the whole listing (it always does for the clipboard); without it
  // the listing only streams into the destination file, and the run's memory does not grow with it.
  bool keepListing = true;
};

// How much of a run's work is done beyond making the listing.
struct RunOptions {
  bool deliver = true;         // false: read and check only; no destination, no clipboard
  bool fatalWarnings = false;  // a run with any warning delivers nothing
};

struct RunOutcome {
  bool ran = false;        // a source was chosen and the run went beyond its first step
  bool refused = false;    // the source could not be converted; nothing was delivered
  bool delivered = false;  // the listing reached the destination file (when one was chosen)
  bool warned = false;     // a warning line or a finding of the check was logged
  Listing listing;         // "" when refused or not run, or not kept (ConversionIo::keepListing)
  std::vector<RunMessage> messages;    // errors and warnings, in the order logged, but the findings
  std::vector<CheckFinding> findings;  // what the CFunction check found, in address order
  std::vector<std::optional<SourcePlace>> findingSources;  // the C line of each, or none at all
  std::uint64_t findingsNotShown = 0;  // findings past kShownFindings: counted only
};

// The local date and time of the system clock.
LocalDateTime SystemLocalTime();

RunOutcome RunConversion(ConversionMode mode, const ConverterState& state, FunctionTable& table,
                         const ConversionIo& io, const RunOptions& options = {});

// A name the interpreter takes for a CFunction: a letter, then letters, digits and "_", at most 32.
bool IsBasicName(std::string_view name);

// A listing may grow to this many bytes for a source of the given length; a run whose listing
// would be longer ends without delivering it.
std::uint64_t ListingLimit(std::int64_t sourceLength);

// From this size of text on, the check runs on a thread of its own while the listing is made.
inline constexpr std::size_t kCheckBesideListingBytes = 64 << 10;

// The C place of the outcome's finding, when the image's records gave one.
const std::optional<SourcePlace>& FindingSource(const RunOutcome& outcome, std::size_t finding);

// The pane's line for one finding of the check, with its C place when known, written into `line`
// (whose memory is kept for the next).
const std::string& FindingLine(const CheckFinding& finding, std::string& line,
                               const std::optional<SourcePlace>& source = {});

// The pane's last line when the check found more than it shows.
std::string FindingsNotShownLine(std::uint64_t count);

// The destination path and base name that "New" derives from a chosen destination path:
// ".bas" is appended when the file part has no ".", and the base name is the file part up to its
// first "." ("test" when no destination was chosen).
struct DestinationNames {
  std::string destinationPath;
  std::string baseName;
};
DestinationNames DeriveDestinationNames(const std::string& chosenPath);

}  // namespace cfconv
