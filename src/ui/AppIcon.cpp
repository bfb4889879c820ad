/*
 * Supplies the application icon through an icon engine that picks a stored picture by size, loads
 * it on first use and scales it when no size fits exactly. Loaded keeps the pictures by side
 * length, so later requests for the same side skip the resource.
 */
#include "ui/AppIcon.h"

#include <QIconEngine>
#include <QMap>
#include <QPainter>
#include <QPixmap>

#include <array>

namespace orvane {

namespace {

// Must stay ascending: pixmap takes the first side that is large enough, and back() serves as the
// largest.
constexpr std::array<int, 7> Sides{16, 24, 32, 48, 64, 128, 256};
// What title bars, task bars and switchers take from a window; larger
// pictures come from the installed icon theme, and are still here on request.
constexpr int LargestOffered = 64;

class TSizedIconEngine : public QIconEngine {
public:
  QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override {
    // The largest square that fits, up to 256: 300 by 40 gives 40 by 40.
    const int side = std::min({size.width(), size.height(), Sides.back()});
    return {side, side};
  }

  QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override {
    const int wanted = std::max(size.width(), size.height());
    int side = Sides.back();
    // The smallest picture that needs no enlarging: 100 takes 128, while 300 finds none and stays
    // at 256.
    for (int candidate : Sides)
      if (candidate >= wanted) {
        side = candidate;
        break;
      }
    QPixmap &picture = Loaded[side];
    if (picture.isNull())
      picture.load(QString(":/orvane/icons/orvanekvx-%1.png").arg(side));
    // The aspect ratio is kept, so 40 by 20 loads side 48 and returns 20 by 20.
    return picture.size() == size ? picture : picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }

  void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
    painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
  }

  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (int side : Sides)
      if (side <= LargestOffered)
        sizes << QSize(side, side);
    return sizes;
  }

  QString key() const override { return "orvane-sized"; }
  QIconEngine *clone() const override { return new TSizedIconEngine(*this); }

private:
  QMap<int, QPixmap> Loaded;
};

} // namespace

// The QIcon takes ownership of the engine.
QIcon AppIcon() { return QIcon(new TSizedIconEngine); }

} // namespace orvane
