// The source and destination dialogs of "New", behind a seam that tests can replace.
#pragma once

#include <functional>
#include <string>

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QWidget;

namespace cfconv {

// Each returns the chosen file's full path, or "" when the dialog was cancelled.
struct FileDialogs {
  std::function<std::string(QWidget* owner)> chooseSource;
  std::function<std::string(QWidget* owner)> chooseDestination;
};

// What tells one dialog from the other.
struct FileDialogSetup {
  QString title;
  // Descriptions and patterns alternating, separated by "|".
  QString filter;
  QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
  // The first filter also lists the files that are ELF images by their first bytes, whatever
  // their name: the toolkit's images have no extension.
  bool elfByContent = false;
};

inline const FileDialogSetup kSourceDialog{".ELF file", "ELF File|*.elf|All files (*.*)|*.*",
                                           QFileDialog::AcceptOpen, true};
inline const FileDialogSetup kDestinationDialog{".BAS file", "BAS File|*.bas|All files (*.*)|*.*",
                                                QFileDialog::AcceptSave};

// The "|"-separated filter text as Qt's name filters, in order. Patterns inside one filter are
// separated by ";". The pattern "*.*" becomes "*", so that it also matches names without a dot.
QStringList ToNameFilters(const QString& filter);

// Sets up a dialog of Qt's own kind (never the platform's): title, filters with the first
// selected, one file whose folder must exist, no overwrite question, no default suffix; with
// elfByContent, the first filter lists ELF images by their content beside its patterns.
void ConfigureFileDialog(QFileDialog& dialog, const FileDialogSetup& setup);

// Shows the dialog modally, owned by the owner; "" when cancelled. The working folder is the
// same afterwards.
std::string ChooseFile(QWidget* owner, const FileDialogSetup& setup);

// The dialogs of the running program.
FileDialogs StandardFileDialogs();

// Whether the file begins with the ELF identification bytes (0x7F "ELF").
bool IsElfFile(const QString& path);

// The text of the warning shown when a typed path names a folder that does not exist.
QString MissingFolderMessage(const QString& folder);

}  // namespace cfconv
