// cfconv: the converter's window program. It reads no command line and no settings.
#include <cstdio>
#include <cstdlib>

#include <QApplication>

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

}  // namespace

int main(int argc, char* argv[]) {
  // Qt gets the program name only: the program takes no arguments.
  int qtArgc = argc > 0 ? 1 : 0;
  QtMessageHandler previous = qInstallMessageHandler(StartupMessageHandler);
  QApplication app(qtArgc, argv);
  qInstallMessageHandler(previous);

  std::unique_ptr<cfconv::ConverterWindow> converter =
      cfconv::CreateConverterWindow(cfconv::StandardFileDialogs());
  cfconv::ShowConverterWindow(*converter);
  // The user is asked for the source and the destination right after the window shows.
  cfconv::RunNewCommand(*converter);
  // The loop ends at the window's first close request: it is the only window.
  app.exec();
  return 0;
}
