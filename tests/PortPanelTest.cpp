#include "ui/PortPanel.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// Ports 3 and 12, as devices that exist: a listed port is known by its
// number, a typed text by what follows its third character.
TEST(PortPanel, ListedPortsCarryTheirNumbersAndTypedTextIsReadAsTyped) {
  TPortComboBox list;
  list.setEditable(true);
  QPushButton open, sample, daily;
  TPortPanel panel(list, open, {&sample, &daily});
  panel.Fill(TPortMap({{3, "/dev/null"}, {12, "/dev/zero"}}, {}));
  panel.ShowFirst();
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.itemText(0), "COM3");
  EXPECT_EQ(list.itemText(1), "COM12");
  EXPECT_EQ(list.itemData(1, Qt::ToolTipRole).toString(), "/dev/zero");

  struct {
    const char *shown;
    int number;
  } cases[] = {{"COM3", 3}, {"COM12", 12}, {"COM 7", 7}, {"COM7x", 0}, {"COM", 0}, {"com12", 12}, {"", 0}};
  for (const auto &c : cases) {
    list.setEditText(c.shown);
    EXPECT_EQ(panel.PortNumber(), c.number) << c.shown;
  }

  // A refill for a new adapter keeps what the user typed.
  list.setEditText("COM9");
  panel.Refill(TPortMap({{3, "/dev/null"}, {9, "/dev/null"}, {12, "/dev/zero"}}, {}));
  EXPECT_EQ(list.currentText(), "COM9");
  EXPECT_EQ(list.count(), 3);
}

TEST(PortPanel, ButtonsFollowThePort) {
  TPortComboBox list;
  QPushButton open, sample, daily;
  TPortPanel panel(list, open, {&sample, &daily});
  for (bool isOpen : {true, false}) {
    panel.ShowOpen(isOpen);
    EXPECT_EQ(open.text(), isOpen ? "Close Port" : "Open Port");
    EXPECT_EQ(list.isEnabled(), !isOpen);
    EXPECT_EQ(sample.isEnabled(), isOpen);
    EXPECT_EQ(daily.isEnabled(), isOpen);
  }
}

} // namespace
} // namespace orvane
