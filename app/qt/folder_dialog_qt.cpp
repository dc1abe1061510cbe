#include "app/qt/folder_dialog_qt.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>

#include "app/folder_dialog.h"
#include "app/main_window.h"
#include "app/qt/text_qt.h"

namespace morvel {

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
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    const QSize outer = dialog.frameGeometry().size();
    const ScreenOrigin at = CentredOn(layout::Rect{area.x(), area.y(), area.width(), area.height()},
                                      outer.width(), outer.height());
    // Moved before it shows: Qt then leaves it there instead of centring it
    // over its owner.
    dialog.move(at.X, at.Y);
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  const QByteArray name = QFile::encodeName(QDir::toNativeSeparators(chosen.first()));
  return std::string(name.constData(), static_cast<std::size_t>(name.size()));
}

}  // namespace morvel
