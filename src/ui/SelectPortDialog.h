#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class TSelectPortDialog;
}

namespace orvane {

// Asks for a port when the configured one is not a valid number.
class TSelectPortDialog : public QDialog {
  Q_OBJECT
public:
  TSelectPortDialog(const QStringList &ports, QWidget *parent);
  ~TSelectPortDialog() override;

  // The chosen port number; throws when the user declines or there is nothing to choose.
  static int Choose(const QStringList &ports, QWidget *parent);

private:
  std::unique_ptr<Ui::TSelectPortDialog> ui;
};

} // namespace orvane
