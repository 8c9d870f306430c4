/*
 * Turns the argument list into one CommandLine value that tells the caller what to do, and itself
 * prints nothing and opens no window. Parsing comes first, then help, version and the file count,
 * and the first case that applies decides the result. Paths are made absolute here, but whether
 * the files exist is not checked.
 */
#include "command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

namespace cfconv {

const char* const kProgramVersion = CFCONV_VERSION;

namespace {

constexpr const char* kDescription =
    "Convert the first .text section of a linked PIC32 ELF image into CFunction source text.\n"
    "Without arguments the window asks for the source image and the destination file. With\n"
    "SOURCE, and DESTINATION if given, it starts with these files chosen instead; \".bas\" is\n"
    "appended to a DESTINATION whose file name has no \".\". Then choose Merge or Join.";

std::string Absolute(const QString& path) {
  // An empty argument stays "", so it cannot turn into a path based on the working folder.
  if (path.isEmpty()) return {};
  return QFileInfo(path).absoluteFilePath().toStdString();
}

std::string HelpText(const QCommandLineParser& parser) {
  QString text = parser.helpText();
  // Without an application object Qt cannot know the program's name.
  if (QCoreApplication::instance() == nullptr)
    text.replace(QStringLiteral("<executable_name>"), QStringLiteral("cfconv"));
  return text.toStdString();
}

CommandLine Refusal(const QString& problem) {
  CommandLine result;
  result.action = StartAction::Refuse;
  result.text = "cfconv: " + problem.toStdString() +
                "\nUsage: cfconv [SOURCE [DESTINATION]]\nTry 'cfconv --help' for more information.\n";
  return result;
}

}  // namespace

CommandLine ReadCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromUtf8(kDescription));
  const QCommandLineOption help({"h", "help"}, "Display this help and exit.");
  const QCommandLineOption version({"V", "version"}, "Display the version number and exit.");
  parser.addOption(help);
  parser.addOption(version);
  // The unbalanced brackets are deliberate: the usage line joins both pieces into "[SOURCE
  // [DESTINATION]]".
  parser.addPositionalArgument("SOURCE", "The linked ELF image to convert.", "[SOURCE");
  parser.addPositionalArgument("DESTINATION", "The .bas file to write the listing to.",
                               "[DESTINATION]]");

  // parse() reports an error instead of ending the process as process() would, so an unknown
  // option is refused even beside --help.
  if (!parser.parse(arguments)) return Refusal(parser.errorText());
  CommandLine result;
  if (parser.isSet(help)) {
    result.action = StartAction::PrintHelp;
    result.text = HelpText(parser);
    return result;
  }
  if (parser.isSet(version)) {
    result.action = StartAction::PrintVersion;
    result.text = std::string("cfconv ") + kProgramVersion + "\n";
    return result;
  }
  const QStringList files = parser.positionalArguments();
  // Checked after help and version, so "--help a b c" still prints the help.
  if (files.size() > 2) return Refusal("too many files given");
  if (!files.isEmpty()) {
    // Set even for an empty SOURCE: the count of arguments decides, not their text.
    result.hasSelection = true;
    result.source = Absolute(files[0]);
    if (files.size() == 2) result.destination = Absolute(files[1]);
  }
  return result;
}

}  // namespace cfconv
