#include "file_dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace cfconv {

namespace {

// Qt's dialog in AnyFile mode accepts a file name in a folder that does not exist; this one
// keeps the dialog open and says so, as the user must choose a path in an existing folder.
class ExistingFolderFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  void accept() override {
    const QStringList files = selectedFiles();

    if (!files.isEmpty()) {
      const QFileInfo info(files.first());
      if (!info.isDir() && !QFileInfo(info.absolutePath()).isDir()) {
        QMessageBox::warning(this, windowTitle(), MissingFolderMessage(info.absolutePath()));
        return;
      }
    }
    QFileDialog::accept();
  }
};

}  // namespace

QStringList ToNameFilters(const QString& filter) {
  const QStringList parts = filter.split(u'|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      pattern = pattern.trimmed();
      if (pattern == u"*.*") pattern = QStringLiteral("*");
    }
    filters.append(QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(u' ')));
  }
  return filters;
}

void ConfigureFileDialog(QFileDialog& dialog, const FileDialogSetup& setup) {
  dialog.setWindowTitle(setup.title);
  dialog.setAcceptMode(setup.acceptMode);
  // The source need not exist, so both dialogs take any name; the folder check is in accept().
  dialog.setFileMode(QFileDialog::AnyFile);
  // Only the descriptions show, so the second filter reads "All files (*.*)" as it should.
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite |
                    QFileDialog::HideNameFilterDetails);
  const QStringList filters = ToNameFilters(setup.filter);
  dialog.setNameFilters(filters);
  if (!filters.isEmpty()) dialog.selectNameFilter(filters.first());
  dialog.setDefaultSuffix(QString());
  dialog.selectFile(QString());
  dialog.setModal(true);
}

std::string ChooseFile(QWidget* owner, const FileDialogSetup& setup) {
  const QString workingFolder = QDir::currentPath();
  ExistingFolderFileDialog dialog(owner);
  ConfigureFileDialog(dialog, setup);
  std::string path;
  if (dialog.exec() == QDialog::Accepted) {
    const QStringList files = dialog.selectedFiles();
    if (!files.isEmpty()) path = files.first().toStdString();
  }
  if (QDir::currentPath() != workingFolder) QDir::setCurrent(workingFolder);
  return path;
}

FileDialogs StandardFileDialogs() {
  FileDialogs dialogs;
  dialogs.chooseSource = [](QWidget* owner) { return ChooseFile(owner, kSourceDialog); };
  dialogs.chooseDestination = [](QWidget* owner) { return ChooseFile(owner, kDestinationDialog); };
  return dialogs;
}

QString MissingFolderMessage(const QString& folder) {
  return QStringLiteral("The folder %1 does not exist.").arg(folder);
}

}  // namespace cfconv
