#include "program_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "conversion_run.h"
#include "diagnostics.h"
#include "expected.h"
#include "file_handle.h"
#include "file_writer.h"
#include "program_update.h"
#include "text_encoding.h"

namespace cfconv::cli {

namespace {

// The program, open for reading and known to be a regular file: nothing else is opened before
// this, so a named pipe or a device given as the program is refused before anything waits on it.
struct ProgramFile {
  io::FileHandle file;
  struct stat info {};
};

Expected<ProgramFile, std::string> OpenProgramFile(const std::string& path) {
  // Non-blocking, so that a named pipe cannot hold the run up; it is refused below.
  ProgramFile program{io::FileHandle(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY))};
  if (!program.file.isOpen()) return Unexpected(std::string(std::strerror(errno)));
  if (fstat(program.file.get(), &program.info) != 0) return Unexpected(std::string(std::strerror(errno)));
  if (S_ISDIR(program.info.st_mode)) return Unexpected(std::string("it is a folder"));
  if (!S_ISREG(program.info.st_mode)) return Unexpected(std::string("it is not a regular file"));
  return program;
}

// The program's bytes, read whole: one larger than kProgramLimit only to one byte past it, so
// that the update refuses it.
Expected<std::string, std::string> ReadProgramFile(const ProgramFile& program) {
  std::string bytes;
  char buffer[1 << 16];
  while (bytes.size() <= kProgramLimit) {
    ssize_t n = read(program.file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Unexpected(std::string(std::strerror(errno)));
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

io::IoResult<> WriteAndCommit(io::FileWriter& writer, std::string_view bytes) {
  if (auto written = writer.Write(bytes); !written) return written;
  return writer.Commit();
}

// writer: the destination's, held since before the program was read; inPlace: it is PROGRAM.
int WriteProgram(const CommandLine& line, const std::string& destinationPath, std::optional<io::FileWriter>& writer,
                 bool inPlace, const std::string& program, const std::string& updated) {
  if (line.destination == kStandardStream) {
    if (std::fwrite(updated.data(), 1, updated.size(), stdout) == updated.size() && std::fflush(stdout) == 0)
      return 0;
    PrintDiagnostic(*line.into, 0, "error", "cannot write the program to standard output");
    return 1;
  }
  // A program that stays as it was keeps its file, and its time stamp: the writer is dropped.
  if (inPlace && updated == program) return 0;
  io::IoResult<> written = WriteAndCommit(*writer, updated);
  if (!written) {
    PrintDiagnostic(destinationPath, 0, "error", "cannot write it: " + written.error().message);
    return 1;
  }
  return 0;
}

struct UpdateOutcome {
  bool refused = false;
  bool warned = false;            // by the conversion or the update
  bool conversionWarned = false;  // the conversion's report says so already
  std::string bytes;
};

UpdateOutcome Refused() {
  UpdateOutcome outcome;
  outcome.refused = true;
  return outcome;
}

// Converts SOURCE and puts its blocks into the program's bytes, printing what each step found.
UpdateOutcome ConvertAndUpdate(const CommandLine& line, const std::string& destinationPath, const std::string& program) {
  ConverterState state;
  state.sourcePath = line.source;
  state.baseName = BaseName(line, line.source == kStandardStream ? "test" : DeriveDestinationNames(line.source).baseName);
  FunctionTable table;
  const RunOutcome outcome =
      RunConversion(line.mode, state, table, CliConversionIo(line, true), {!line.check, line.fatalWarnings});
  if (!line.log) PrintOutcome(line.source, destinationPath, outcome);
  if (outcome.refused) return Refused();

  const ProgramUpdateOptions options{.join = line.mode == ConversionMode::Join, .prune = line.prune};
  auto updated = UpdateProgram(program, ToWindows1252(outcome.listing), options);
  if (!updated) {
    PrintDiagnostic(*line.into, updated.error().line, "error", updated.error().message);
    return Refused();
  }
  for (const ProgramWarning& warning : updated->warnings)
    PrintDiagnostic(*line.into, warning.line, "warning", warning.message);
  return {.warned = outcome.warned || !updated->warnings.empty(),
          .conversionWarned = outcome.warned,
          .bytes = std::move(updated->bytes)};
}

}  // namespace

int RunIntoProgram(const CommandLine& line) {
  const std::string& programPath = *line.into;
  const std::string destinationPath =
      line.destination.empty() ? programPath : DeriveDestinationNames(line.destination).destinationPath;
  auto program = OpenProgramFile(programPath);
  if (!program) {
    PrintDiagnostic(programPath, 0, "error", program.error());
    return 1;
  }
  // The destination is held (an existing file locked) from before the program and the source are
  // read to its replace: two runs on one program cannot lose each other's blocks (the second is
  // refused), and a destination that is the source, by any name, is refused by the source's open
  // as the plain run refuses it.
  std::optional<io::FileWriter> writer;
  bool inPlace = false;
  if (!line.check && line.destination != kStandardStream) {
    auto held = io::FileWriter::Hold(destinationPath, {.sync = line.sync});
    if (!held) {
      PrintDiagnostic(destinationPath, 0, "error", "cannot write it: " + held.error().message);
      return 1;
    }
    writer = std::move(*held);
    inPlace = writer->Holds(program->info.st_dev, program->info.st_ino);
    if (line.destination.empty() && !inPlace) {
      PrintDiagnostic(programPath, 0, "error", "it was replaced by another program while it was opened");
      return 1;
    }
  }
  auto bytes = ReadProgramFile(*program);
  if (!bytes) {
    PrintDiagnostic(programPath, 0, "error", bytes.error());
    return 1;
  }

  UpdateOutcome run = ConvertAndUpdate(line, destinationPath, *bytes);
  if (run.refused) return 1;
  if (line.check) return run.warned ? 1 : 0;
  if (line.fatalWarnings && run.warned) {
    if (!run.conversionWarned)
      PrintDiagnostic(programPath, 0, "error", "warnings are fatal in this run: nothing was delivered");
    return 1;
  }
  return WriteProgram(line, destinationPath, writer, inPlace, *bytes, run.bytes);
}

}  // namespace cfconv::cli
