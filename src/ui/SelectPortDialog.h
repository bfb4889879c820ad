#pragma once

#include <QDialog>

#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class TSelectPortDialog;
}

namespace orvane {

// Asks for a port when the configured one is not a valid number.
class TSelectPortDialog : public QDialog {
  Q_OBJECT
public:
  TSelectPortDialog(const std::vector<int> &ports, QWidget *parent);
  ~TSelectPortDialog() override;

  // The chosen port number, or nothing when the user declines; throws when
  // there was nothing to choose.
  static std::optional<int> Choose(const std::vector<int> &ports, QWidget *parent);

private:
  std::unique_ptr<Ui::TSelectPortDialog> ui;
};

} // namespace orvane
