#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Ui {
class TFormAbout;
}

namespace orvane {

// The program's version information: the ten texts and, where present, the
// four numbers of the fixed file version.
struct TVersionInfo {
  std::array<std::string, 10> Texts; // CompanyName ... Comments, in the keys' order
  std::optional<std::array<std::uint16_t, 4>> FileVersion;
};
// Reads the version information afresh; nothing when the program has none.
using TVersionSource = std::function<std::optional<TVersionInfo>()>;
// What this build was given.
std::optional<TVersionInfo> BuiltInVersion();
// What the running program carries: on Windows the version resource of its
// file, which is what Explorer shows too; elsewhere what the build was given.
std::optional<TVersionInfo> ProgramVersion();

// Makes the logo and icon available; static libraries need it said.
void LoadResources();

// The About box: logo, product, build number, copyright and web link.
class TFormAbout : public QDialog {
  Q_OBJECT
public:
  static const std::array<const char *, 10> FileInfoKeys;

  explicit TFormAbout(TVersionSource version, QWidget *parent = nullptr);
  ~TFormAbout() override;

  void LoadFileInfo();
  QString GetFileInfo(int index);

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void FormShow();
  void LblWebsiteClick();
  void LblWebsiteMouseEnter();
  void LblWebsiteMouseLeave();

  std::unique_ptr<Ui::TFormAbout> ui;
  TVersionSource Version;
  std::array<QString, 10> FileInfoTexts;
  std::array<std::uint16_t, 4> FileInfoNumbers{};
  std::optional<QPoint> LastPosition;
};

} // namespace orvane
