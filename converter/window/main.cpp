// cfconv: the converter's window program. Its command line gives help, the version, or the files
// the window starts with; it reads no settings.
#include <cstdio>
#include <cstdlib>

#include <QApplication>

#include "command_line.h"
#include "converter_window.h"

namespace {

// Qt ends the process through qFatal when no platform (no display) can be opened. The handler
// turns that into one line on stderr and exit status 1, and keeps Qt's own notes of the failed
// attempt off stderr, while the application starts.
void StartupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString&) {
  if (type == QtFatalMsg) {
    std::fputs("cfconv: cannot open the window: no display is available\n", stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
}

QStringList Arguments(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

// The window's life: start-up, the first selection, the event loop. Exit status 0.
int RunWindow(int argc, char* argv[], const cfconv::CommandLine& command) {
  // Qt gets the program name only: the command line is the program's own.
  int qtArgc = argc > 0 ? 1 : 0;
  QtMessageHandler previous = qInstallMessageHandler(StartupMessageHandler);
  QApplication app(qtArgc, argv);
  qInstallMessageHandler(previous);

  std::unique_ptr<cfconv::ConverterWindow> converter =
      cfconv::CreateConverterWindow(cfconv::StandardFileDialogs());
  cfconv::ShowConverterWindow(*converter);
  // Right after the window shows: the files of the command line, or the user is asked for them.
  if (command.hasSelection) {
    cfconv::SelectFiles(*converter, command.source, command.destination);
  } else {
    cfconv::RunNewCommand(*converter);
  }
  // The loop ends at the window's first close request: it is the only window.
  app.exec();
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  const cfconv::CommandLine command = cfconv::ReadCommandLine(Arguments(argc, argv));
  switch (command.action) {
    case cfconv::StartAction::PrintHelp:
    case cfconv::StartAction::PrintVersion:
      std::fputs(command.text.c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case cfconv::StartAction::Refuse:
      std::fputs(command.text.c_str(), stderr);
      return 2;
    case cfconv::StartAction::OpenWindow:
      break;
  }
  return RunWindow(argc, argv, command);
}
