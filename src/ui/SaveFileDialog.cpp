/*
 * Runs one file dialog over and over: the first Choose builds and configures it, and later calls
 * reset only the folder, filter and proposed name before showing it again.
 */
#include "ui/SaveFileDialog.h"

namespace orvane {

TSaveFileDialog::TSaveFileDialog(QWidget *parent, QStringList nameFilters, QFileDialog::Options options)
    : Parent(parent), NameFilters(std::move(nameFilters)), Options(options) {}

TSaveFileDialog::~TSaveFileDialog() = default;

std::optional<QString> TSaveFileDialog::Choose(const QString &folder, const QString &proposedName) {
  if (!Dialog) {
    Dialog = std::make_unique<QFileDialog>(Parent);
    Dialog->setAcceptMode(QFileDialog::AcceptSave);
    Dialog->setFileMode(QFileDialog::AnyFile);
    Dialog->setOptions(Options);
    Dialog->setNameFilters(NameFilters);
    Dialog->setDefaultSuffix(QString());
    Dialog->setSizeGripEnabled(true);
  }
  Dialog->setDirectory(folder);
  // first() needs a non-empty list, so the constructor must have been given at least one name
  // filter.
  Dialog->selectNameFilter(NameFilters.first());
  Dialog->selectFile(proposedName);
  if (Dialog->exec() != QDialog::Accepted || Dialog->selectedFiles().isEmpty())
    return std::nullopt;
  return Dialog->selectedFiles().first();
}

} // namespace orvane
