#include "app/qt/folder_dialog_qt.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>

#include "app/folder_dialog.h"
#include "app/main_window.h"
#include "app/qt/text_qt.h"
#include "base/screen.h"

namespace morvel::qt {

namespace {

// The top-left corner that centres the window on the primary screen's work
// area, for its present outer size.
void CentreOnWorkArea(QWidget& window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QSize outer = window.frameGeometry().size();
  const ScreenPoint at = CentredIn(ScreenSize{outer.width(), outer.height()},
                                   ScreenRect{area.x(), area.y(), area.width(), area.height()});
  window.move(at.X, at.Y);
}

// Centres the dialog again when it shows, at the size it shows with.
class CentreWhenShown : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      CentreOnWorkArea(*static_cast<QWidget*>(watched));
    }
    return false;
  }
};

}  // namespace

std::optional<std::string> RunSelectDirectoryDialog(QWidget* owner,
                                                    const std::string& initialFolder) {
  // Folder names cross the file system's boundary here.
  QFileDialog dialog(owner, FromUtf8(SelectDirectoryTitle),
                     QFile::decodeName(QByteArray(initialFolder.data(),
                                                  static_cast<qsizetype>(initialFolder.size()))));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  // A desktop's own dialog places itself; this one is placed by the rule
  // that both windows follow.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  static_assert(FolderDialogPlacement == layout::Placement::DesktopCentre);
  // Moved before it shows, Qt leaves it where it is instead of centring it
  // over its owner; moved again as it shows, at its final size.
  CentreOnWorkArea(dialog);
  CentreWhenShown centre;
  dialog.installEventFilter(&centre);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  const QByteArray name = QFile::encodeName(QDir::toNativeSeparators(chosen.first()));
  return std::string(name.constData(), static_cast<std::size_t>(name.size()));
}

}  // namespace morvel::qt
