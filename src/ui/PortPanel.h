#pragma once

#include "port/PortMap.h"
#include "ui/PortComboBox.h"

#include <QPushButton>

#include <string>
#include <vector>

namespace orvane {

// A port as the lists show it: its name, with its number as the item's data.
void AddPort(QComboBox &list, int number);
int PortAt(const QComboBox &list, int index);

// The port controls: the list of present ports, each item holding its port's
// number, and the buttons that follow whether the port is open.
class TPortPanel {
public:
  TPortPanel(TPortComboBox &list, QPushButton &open, std::vector<QPushButton *> requests);

  // Lists the present ports of the map, each with its device as a tool tip.
  void Fill(const TPortMap &map);
  // Lists them afresh, keeping the text shown.
  void Refill(const TPortMap &map);
  // The chosen port: a listed port's number, or for a typed text the number
  // after its third character (0 when there is none).
  int PortNumber() const;
  void ShowOpen(bool open);

  // The first port listed, where there is one.
  void ShowFirst();
  // Shows the text where the list holds it exactly (same letters, same case).
  void ShowIfListed(const std::string &text);

private:
  int Listed(const QString &text) const; // the item, or -1

  TPortComboBox &List;
  QPushButton &Open;
  std::vector<QPushButton *> Requests;
};

} // namespace orvane
