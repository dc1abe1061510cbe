// The progress window of a write: a small always-on-top window with "Now
// writing..." and a Cancel button, placed where the layout table says. It has no title-bar
// buttons and ignores every request to close it; the writing procedure hides and releases it.
// Esc presses Cancel, as in every window with a Cancel button.
#pragma once

#include <QWidget>
#include <functional>

#include "base/user_interface.h"

class QLabel;
class QPushButton;

namespace morvel::qt {

class TfrmMsg : public QWidget {
  Q_OBJECT

 public:
  // mainOrigin: the main window's outer top-left corner; onCancel runs when
  // Cancel is clicked.
  TfrmMsg(ScreenPoint mainOrigin, std::function<void()> onCancel);

  QLabel* Label1 = nullptr;
  QPushButton* btnWCancel = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FormCreate(ScreenPoint mainOrigin);
  void btnWCancelClick();

  std::function<void()> onCancel_;
};

}  // namespace morvel::qt
