/*
 * Offers a list of ports in a modal dialog and turns the entry picked back into a number. The
 * constructor fills the list; the static Choose makes a dialog for one call, runs it and reads the
 * list while the dialog still exists.
 */
#include "ui/SelectPortDialog.h"

#include "text/IntConvert.h"
#include "ui/PortPanel.h"
#include "ui_SelectPortDialog.h"

#include <QPushButton>

#include <stdexcept>

namespace orvane {

TSelectPortDialog::TSelectPortDialog(const std::vector<int> &ports, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TSelectPortDialog>()) {
  ui->setupUi(this);
  for (int n : ports)
    AddPort(*ui->PortList, n);
  ui->PortList->setCurrentIndex(ports.empty() ? -1 : 0);
  connect(ui->Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui->Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TSelectPortDialog::~TSelectPortDialog() = default;

std::optional<int> TSelectPortDialog::Choose(const std::vector<int> &ports, QWidget *parent) {
  TSelectPortDialog dialog(ports, parent);
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  const int chosen = dialog.ui->PortList->currentIndex();
  // An empty list leaves the index at -1, so accepting it ends here and PortAt gets only a real
  // index.
  if (chosen < 0)
    throw std::runtime_error(NotAnIntegerMessage("")); // an empty choice, converted
  return PortAt(*dialog.ui->PortList, chosen);
}

} // namespace orvane
