#pragma once

#include <QFileDialog>
#include <QStringList>

#include <memory>
#include <optional>

namespace orvane {

// A "Save As" dialog, made when first needed and then kept, so that it
// reopens where it was left. Made late: the file dialog starts a file system
// model, a watcher thread and the MIME database, which the first window does
// not need. The system's own dialog where it has one (Windows' on Windows);
// Qt's where it has none, or where a test asks for it.
class TSaveFileDialog {
public:
  TSaveFileDialog(QWidget *parent, QStringList nameFilters, QFileDialog::Options options = {});
  ~TSaveFileDialog();

  // The file the user chose, starting in folder with the first filter and the
  // proposed name; nothing when the user cancelled.
  std::optional<QString> Choose(const QString &folder, const QString &proposedName);

private:
  QWidget *Parent;
  QStringList NameFilters;
  QFileDialog::Options Options;
  std::unique_ptr<QFileDialog> Dialog;
};

} // namespace orvane
