// One conversion run: the operation behind the "Merge" and "Join" commands.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "file_access.h"
#include "types.h"

namespace cfconv {

// What a run reaches outside the core. Each front end provides these.
struct ConversionIo {
  LogView log;
  // Replaces the clipboard by a Unicode text; false when it could not. Empty: no clipboard.
  std::function<bool(const std::string& text)> setClipboard;
  std::function<LocalDateTime()> now;
  FileAccess files = SystemFileAccess();
  // Whether the outcome keeps the whole listing (it always does for the clipboard); without it
  // the listing only streams into the destination file, and the run's memory does not grow with it.
  bool keepListing = true;
};

struct RunOutcome {
  bool ran = false;        // a source was chosen and the run went beyond its first step
  bool refused = false;    // the source could not be converted; nothing was delivered
  bool delivered = false;  // the listing reached the destination file (when one was chosen)
  Listing listing;         // "" when refused or not run, or not kept (ConversionIo::keepListing)
  std::vector<std::string> reports;  // error and warning lines, as logged
};

// The local date and time of the system clock.
LocalDateTime SystemLocalTime();

RunOutcome RunConversion(ConversionMode mode, const ConverterState& state, FunctionTable& table,
                         const ConversionIo& io);

// The destination path and base name that "New" derives from a chosen destination path:
// ".bas" is appended when the file part has no ".", and the base name is the file part up to its
// first "." ("test" when no destination was chosen).
struct DestinationNames {
  std::string destinationPath;
  std::string baseName;
};
DestinationNames DeriveDestinationNames(const std::string& chosenPath);

}  // namespace cfconv
