#include "file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSortFilterProxyModel>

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

// The source dialog's view of the folder: with the first filter selected, the folders, the files
// that match its patterns and the files that are ELF images by content; with any other filter,
// what the filter's patterns let through. The dialog's model is given "*" for the first filter
// (a name pattern cannot tell an image without an extension), so the patterns are applied here.
class ElfImageFilter : public QSortFilterProxyModel {
 public:
  ElfImageFilter(QFileDialog* dialog, QString description, const QStringList& patterns)
      : QSortFilterProxyModel(dialog), dialog_(dialog), description_(std::move(description)) {
    for (const QString& pattern : patterns)
      patterns_.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                          QRegularExpression::CaseInsensitiveOption));
    connect(dialog, &QFileDialog::filterSelected, this, [this] { invalidateFilter(); });
  }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    // The dialog names the selected filter by its description alone when it hides the details.
    const QString selected = dialog_->selectedNameFilter();
    if (selected != description_ && selected != description_ + QStringLiteral(" (*)")) return true;
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!files) return true;
    const QModelIndex index = files->index(row, 0, parent);
    if (files->isDir(index)) return true;
    const QString name = files->fileName(index);
    for (const QRegularExpression& pattern : patterns_)
      if (pattern.match(name).hasMatch()) return true;
    return IsElfFile(files->filePath(index));
  }

 private:
  QFileDialog* dialog_;
  QString description_;
  QList<QRegularExpression> patterns_;
};

}  // namespace

bool IsElfFile(const QString& path) {
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return false;
  return file.read(4) == QByteArray("\x7F" "ELF", 4);
}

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
  QStringList filters = ToNameFilters(setup.filter);
  const QStringList parts = setup.filter.split(u'|');
  if (setup.elfByContent && parts.size() >= 2) {
    filters.first() = parts[0] + QStringLiteral(" (*)");
    dialog.setProxyModel(new ElfImageFilter(&dialog, parts[0], parts[1].split(u';', Qt::SkipEmptyParts)));
  }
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
