/*
 * Keeps the port list and its buttons in step with the ports present and with whether one is open.
 * Fill rebuilds the list from a port map and stores each port's number with its item; PortNumber
 * reads that number back or, for typed text, parses it.
 */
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

void AddPort(QComboBox &list, int number) { list.addItem(FromAnsi(ComName(number)), number); }

int PortAt(const QComboBox &list, int index) { return list.itemData(index).toInt(); }

TPortPanel::TPortPanel(TPortComboBox &list, QPushButton &open, std::vector<QPushButton *> requests)
    : List(list), Open(open), Requests(std::move(requests)) {}

void TPortPanel::Fill(const TPortMap &map) {
  List.clear();
  for (int n : PresentPorts(map)) {
    AddPort(List, n);
    // The dereference counts on the map holding a device for each number PresentPorts gives.
    List.setItemData(List.count() - 1, PortToolTip(*map.Device(n)), Qt::ToolTipRole);
  }
}

void TPortPanel::Refill(const TPortMap &map) {
  // Fill clears the list and with it the shown text, so the text is saved first.
  const QString shown = List.currentText();
  Fill(map);
  List.setEditText(shown);
}

int TPortPanel::PortNumber() const {
  const int listed = Listed(List.currentText());
  if (listed >= 0)
    return PortAt(List, listed);
  return GetPortNum(ToAnsi(List.currentText()));
}

void TPortPanel::ShowOpen(bool open) {
  Open.setText(open ? "Close Port" : "Open Port");
  // The list is locked while a port is open, so the choice cannot drift from it.
  List.setEnabled(!open);
  for (QPushButton *request : Requests)
    request->setEnabled(open);
}

void TPortPanel::ShowFirst() {
  if (List.count() > 0)
    List.setCurrentIndex(0);
}

void TPortPanel::ShowIfListed(const std::string &text) {
  if (Listed(FromAnsi(text)) >= 0)
    List.setEditText(FromAnsi(text));
}

int TPortPanel::Listed(const QString &text) const {
  return List.findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

} // namespace orvane
