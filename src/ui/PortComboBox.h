#pragma once

#include <QComboBox>

namespace orvane {

// A port list that says when its drop-down is about to open, so the list can
// be refreshed for adapters plugged in after start-up.
class TPortComboBox : public QComboBox {
  Q_OBJECT
public:
  using QComboBox::QComboBox;
  void showPopup() override {
    emit PopupAboutToShow();
    QComboBox::showPopup();
  }

signals:
  void PopupAboutToShow();
};

} // namespace orvane
