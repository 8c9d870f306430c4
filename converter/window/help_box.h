// The "Help" command's message box.
#pragma once

#include <QString>

class QMessageBox;
class QWidget;

namespace cfconv {

// The help text: its lines joined by "\r\n", no line break after the last one.
extern const char* const kHelpText;

// Sets up the box: title "Help:", the help text with exactly its lines, one OK button, no icon.
void ConfigureHelpBox(QMessageBox& box);

// Shows the help box modally, owned by the owner, and returns when the user closes it.
void ShowHelp(QWidget* owner);

}  // namespace cfconv
