#include "help_box.h"

#include <QMessageBox>

namespace cfconv {

const char* const kHelpText =
    "When choosing the name of the file for the Basic output, \r\n"
    "if you don't specify any extension, '.BAS' will be appended automatically.\r\n"
    "\r\n"
    "Choose 'Join' Or 'Merge' To define the output format\r\n"
    "'Join' is typically used For individual CFunctions, each function in the .ELF file\r\n"
    "is given its own header, all the CFunctions are output to a single file but can\r\n"
    "then be copied and pasted as required. When 'Join' is chosen the 'main' function\r\n"
    "is a dummy and is NOT included in the output.\r\n"
    "'Merge' is used For CFunctions such as drivers where one C function can\r\n"
    "be called from another.\r\n"
    "\r\n"
    "You can rerun with the same input and destination files\r\n"
    "by selecting 'Join' or 'Merge' again.\r\n"
    "\r\n"
    "'New' will allow you to select different source (ELF) and destination (BAS) files.\r\n"
    "\r\n"
    "As well as writing to the destination BAS file, the output is copied to the clipboard.";

void ConfigureHelpBox(QMessageBox& box) {
  box.setWindowTitle(QStringLiteral("Help:"));
  box.setIcon(QMessageBox::NoIcon);
  box.setStandardButtons(QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  // The box turns word wrap on for text as wide as this; a paragraph that keeps its white space
  // shows each line whole, and the line breaks as they are ("\r" would show as a character).
  const QString lines = QString::fromUtf8(kHelpText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  box.setTextFormat(Qt::RichText);
  box.setText(QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(lines.toHtmlEscaped()));
  box.setModal(true);
}

void ShowHelp(QWidget* owner) {
  QMessageBox box(owner);
  ConfigureHelpBox(box);
  box.exec();
}

}  // namespace cfconv
