#include "ui/SelectPortDialog.h"

#include "text/IntConvert.h"
#include "ui_SelectPortDialog.h"

#include <QPushButton>

#include <stdexcept>

namespace orvane {

TSelectPortDialog::TSelectPortDialog(const QStringList &ports, QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TSelectPortDialog>()) {
  ui->setupUi(this);
  ui->PortList->addItems(ports);
  ui->PortList->setCurrentIndex(ports.isEmpty() ? -1 : 0);
  connect(ui->Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui->Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TSelectPortDialog::~TSelectPortDialog() = default;

int TSelectPortDialog::Choose(const QStringList &ports, QWidget *parent) {
  TSelectPortDialog dialog(ports, parent);
  if (dialog.exec() != QDialog::Accepted)
    throw std::runtime_error("The ComNumber property of the TApdComPort has not been set");
  const std::string digits = dialog.ui->PortList->currentText().mid(3).toStdString();
  const auto number = TryStrToInt(digits);
  if (!number)
    throw std::runtime_error("'" + digits + "' is not a valid integer value");
  return *number;
}

} // namespace orvane
