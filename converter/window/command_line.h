// cfconv's command line: help and version without a display, or the files the window starts with.
#pragma once

#include <string>

#include <QStringList>

namespace cfconv {

enum class StartAction { OpenWindow, PrintHelp, PrintVersion, Refuse };

struct CommandLine {
  StartAction action = StartAction::OpenWindow;
  // With SOURCE given, the window starts with this selection instead of asking for the files.
  bool hasSelection = false;
  std::string source;       // absolute; "" when SOURCE is an empty argument
  std::string destination;  // absolute, as typed (".bas" not yet added); "" when not given
  // The help or version text for standard output, or the refusal for standard error.
  std::string text;
};

// The program's version, the one of the whole project.
extern const char* const kProgramVersion;

// Reads the arguments (the first one is the program's name). Needs no application object, so
// it can run before any display is opened. Relative paths are taken from the working folder.
CommandLine ReadCommandLine(const QStringList& arguments);

}  // namespace cfconv
