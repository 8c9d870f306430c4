// cfconv-cli: the conversion of the window's "Merge" and "Join" commands, for scripts and builds.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "cli_options.h"
#include "conversion_run.h"
#include "program_run.h"

namespace {

// 0 when what went to standard output reached it, else 1 with a line that says why (a full disk).
int FlushStandardOutput() {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  const int error = errno;
  std::fprintf(stderr, "cfconv-cli: cannot write to standard output: %s\n",
               error != 0 ? std::strerror(error) : "write error");
  return 1;
}

// Prints what the command line asks to see; returns the exit status of a run that stops here.
int ShowText(const cfconv::cli::ParsedCommandLine& parsed) {
  using cfconv::cli::CommandAction;
  switch (parsed.action) {
    case CommandAction::Help:
      std::fputs(cfconv::cli::HelpText().c_str(), stdout);
      return FlushStandardOutput();
    case CommandAction::Version:
      std::fputs("cfconv-cli " CFCONV_VERSION "\n", stdout);
      return FlushStandardOutput();
    case CommandAction::UsageError:
    case CommandAction::Run:
      break;
  }
  std::fprintf(stderr, "cfconv-cli: %s\n%s", parsed.problem.c_str(), cfconv::cli::UsageText());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 1;
  try {
    const cfconv::cli::ParsedCommandLine parsed = cfconv::cli::ParseCommandLine(argc, argv);
    if (parsed.action != cfconv::cli::CommandAction::Run) {
      status = ShowText(parsed);
    } else if (parsed.line.into) {
      status = cfconv::cli::RunIntoProgram(parsed.line);
    } else {
      status = cfconv::cli::RunToDestination(parsed.line);
    }
  } catch (const std::bad_alloc&) {
    // What the run had taken is given back by now: a line fits.
    std::fputs("cfconv-cli: out of memory\n", stderr);
  }
  std::fflush(stderr);  // stderr may be buffered for the progress lines
  return status;
}
