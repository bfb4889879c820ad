/*
 * Shows the About box and works out its build number from a version source handed in by the
 * caller. Each show runs FormShow, which reads the source afresh through GetFileInfo and
 * LoadFileInfo. The web link is a label whose mouse events arrive through eventFilter, which
 * recolours it or opens its text as an address. The position is noted on hiding and used again at
 * the next show.
 */
#include "ui/AboutForm.h"

#include "ui/VersionInfo.h"
#include "ui_AboutForm.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QUrl>

#include <stdexcept>

// Stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void InitOrvaneResources() { Q_INIT_RESOURCE(resources); }

namespace orvane {

void LoadResources() { InitOrvaneResources(); }

const std::array<const char *, 10> TFormAbout::FileInfoKeys{
    "CompanyName",      "FileDescription", "FileVersion", "InternalName",   "LegalCopyright",
    "LegalTradeMarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments"};

std::optional<TVersionInfo> BuiltInVersion() {
  TVersionInfo info;
  // Must keep the order of FileInfoKeys, as the texts are found by index alone; index 2 is the
  // file version.
  info.Texts = {ORVANE_COMPANY_NAME, ORVANE_FILE_DESCRIPTION,  ORVANE_FILE_VERSION, ORVANE_INTERNAL_NAME,
                ORVANE_COPYRIGHT,    ORVANE_TRADEMARKS,        ORVANE_ORIGINAL_FILENAME, ORVANE_PRODUCT_NAME,
                ORVANE_PRODUCT_VERSION, ORVANE_COMMENTS};
  info.FileVersion = std::array<std::uint16_t, 4>{ORVANE_VERSION_MAJOR, ORVANE_VERSION_MINOR, ORVANE_VERSION_PATCH,
                                                  ORVANE_VERSION_TWEAK};
  return info;
}

TFormAbout::TFormAbout(TVersionSource version, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFormAbout>()), Version(std::move(version)) {
  // Comes before setupUi, so that resource paths named in the form can be resolved.
  LoadResources();
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  ui->LblCopyright->setText(QString::fromUtf8(ORVANE_COPYRIGHT));
  ui->LblWebsite->setText(QString::fromUtf8(ORVANE_WEBSITE));
  ui->LblWebsite->installEventFilter(this);
  connect(ui->BtnOK, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here, where Ui::TFormAbout is a complete type, which the unique_ptr needs to delete it.
TFormAbout::~TFormAbout() = default;

void TFormAbout::LoadFileInfo() {
  // An empty source counts as a program without version information; the texts are then cleared.
  const std::optional<TVersionInfo> info = Version ? Version() : std::nullopt;
  if (!info) {
    FileInfoTexts.fill(QString());
    return;
  }
  for (std::size_t i = 0; i < FileInfoTexts.size(); ++i)
    FileInfoTexts[i] = QString::fromUtf8(info->Texts[i]);
  if (info->FileVersion)
    FileInfoNumbers = *info->FileVersion;
  const QString separator = QLocale().decimalPoint();
  QStringList numbers;
  for (auto n : FileInfoNumbers)
    numbers << QString::number(n);
  FileInfoTexts[2] = numbers.join(separator);
}

QString TFormAbout::GetFileInfo(int index) {
  LoadFileInfo();
  // Tested while still signed, before the cast below would turn a negative index into a huge one.
  if (index < 0 || index >= static_cast<int>(FileInfoTexts.size()))
    throw std::runtime_error("Range check error");
  return FileInfoTexts[static_cast<std::size_t>(index)];
}

void TFormAbout::FormShow() { ui->LblFileVersion->setText("Build " + GetFileInfo(2)); }

void TFormAbout::showEvent(QShowEvent *event) {
  // Centred on the main window the first time, then where the user left it.
  if (LastPosition)
    move(*LastPosition);
  QDialog::showEvent(event);
  FormShow();
}

void TFormAbout::hideEvent(QHideEvent *event) {
  // pos() includes the window frame, as move() expects, so the box does not creep between shows.
  LastPosition = pos();
  QDialog::hideEvent(event);
}

void TFormAbout::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) { // there is no cancel button
    // Accepted here and not passed on, since QDialog would close the box on Escape.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TFormAbout::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ui->LblWebsite) {
    switch (event->type()) {
    case QEvent::Enter:
      LblWebsiteMouseEnter();
      break;
    case QEvent::Leave:
      LblWebsiteMouseLeave();
      break;
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        LblWebsiteClick();
      break;
    default:
      break;
    }
  }
  // The events are only watched: the base class gets them too, so the label still handles them
  // itself.
  return QDialog::eventFilter(watched, event);
}

void TFormAbout::LblWebsiteClick() { QDesktopServices::openUrl(QUrl(ui->LblWebsite->text())); }
void TFormAbout::LblWebsiteMouseEnter() { ui->LblWebsite->setStyleSheet("color: red;"); }
void TFormAbout::LblWebsiteMouseLeave() { ui->LblWebsite->setStyleSheet("color: blue;"); }

} // namespace orvane
