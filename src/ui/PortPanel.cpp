#include "ui/PortPanel.h"

#include "platform/LocaleText.h"

namespace orvane {

namespace {

QString PortToolTip(const TSerialDevice &device) {
  QStringList lines{QString::fromStdString(device.Path)};
  if (!device.Description.empty())
    lines << QString::fromStdString(device.Description);
  if (!device.Manufacturer.empty())
    lines << QString::fromStdString(device.Manufacturer);
  return lines.join('\n');
}

} // namespace

TPortPanel::TPortPanel(TPortComboBox &list, QPushButton &open, std::vector<QPushButton *> requests)
    : List(list), Open(open), Requests(std::move(requests)) {}

void TPortPanel::Fill(const TPortMap &map) {
  List.clear();
  for (int n : PresentPorts(map)) {
    List.addItem(FromAnsi(ComName(n)), n);
    List.setItemData(List.count() - 1, PortToolTip(*map.Device(n)), Qt::ToolTipRole);
  }
}

void TPortPanel::Refill(const TPortMap &map) {
  const QString shown = List.currentText();
  Fill(map);
  List.setEditText(shown);
}

int TPortPanel::PortNumber() const {
  const int listed = List.findText(List.currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (listed >= 0)
    return List.itemData(listed).toInt();
  return GetPortNum(ToAnsi(List.currentText()));
}

void TPortPanel::ShowOpen(bool open) {
  Open.setText(open ? "Close Port" : "Open Port");
  List.setEnabled(!open);
  for (QPushButton *request : Requests)
    request->setEnabled(open);
}

std::vector<std::string> TPortPanel::Items() const {
  std::vector<std::string> items;
  for (int i = 0; i < List.count(); ++i)
    items.push_back(ToAnsi(List.itemText(i)));
  return items;
}

void TPortPanel::ShowFirst() {
  if (List.count() > 0)
    List.setCurrentIndex(0);
}

// Typed or chosen, the text is what the list shows.
void TPortPanel::SetText(const std::string &text) { List.setEditText(FromAnsi(text)); }

} // namespace orvane
