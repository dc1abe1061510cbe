#include "app/qt/folder_dialog_qt.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <filesystem>
#include <system_error>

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

// The folder browser, which also takes a folder whose name is not well-formed
// UTF-8: Qt shows it with U+FFFD in place of its stray bytes and would refuse
// that name as "not found"; the folder on disk is found by its bytes instead.
class SelectDirectoryDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  // The folder on disk that was chosen, by its bytes; empty before it is.
  const std::string& Chosen() const { return chosen_; }

  void accept() override {
    const QStringList selected = selectedFiles();
    if (!selected.isEmpty() && !selected.first().isEmpty()) {
      const std::string onDisk = FolderOnDisk(selected.first());
      std::error_code error;
      if (!QFileInfo::exists(selected.first()) && std::filesystem::is_directory(onDisk, error)) {
        chosen_ = onDisk;
        QDialog::accept();
        return;
      }
    }
    QFileDialog::accept();
  }

 private:
  std::string chosen_;
};

}  // namespace

std::optional<std::string> RunSelectDirectoryDialog(QWidget* owner,
                                                    const std::string& initialFolder) {
  // Folder names cross the file system's boundary here.
  SelectDirectoryDialog dialog(
      owner, FromUtf8(SelectDirectoryTitle),
      QFile::decodeName(
          QByteArray(initialFolder.data(), static_cast<qsizetype>(initialFolder.size()))));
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
  if (!dialog.Chosen().empty()) return dialog.Chosen();
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  return FolderOnDisk(chosen.first());
}

std::string FolderOnDisk(const QString& shown) {
  const QByteArray encoded = QFile::encodeName(QDir::toNativeSeparators(shown));
  const std::string direct(encoded.constData(), static_cast<std::size_t>(encoded.size()));
  std::error_code error;
  if (std::filesystem::exists(direct, error)) return direct;
  // Part by part from the root, each part the entry of its folder whose name
  // shows as the dialog showed it.
  const QStringList parts = QDir::cleanPath(shown).split('/', Qt::SkipEmptyParts);
  std::filesystem::path found = shown.startsWith('/') ? "/" : ".";
  for (const QString& part : parts) {
    std::filesystem::path next;
    for (std::filesystem::directory_iterator it(found, error), end; !error && it != end;
         it.increment(error)) {
      const std::string bytes = it->path().filename().native();
      if (QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))) ==
          part) {
        next = it->path();
        break;
      }
    }
    if (next.empty()) return direct;
    found = next;
  }
  return found.native();
}

}  // namespace morvel::qt
