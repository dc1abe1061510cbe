#include "app/qt/frmMsg_qt.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "app/qt/controls_qt.h"
#include "app/window_layout.h"

namespace morvel::qt {

TfrmMsg::TfrmMsg(ScreenPoint mainOrigin, std::function<void()> onCancel)
    : QWidget(nullptr, LayoutWindowFlags(layout::ProgressWindow(), Qt::Dialog)),
      onCancel_(std::move(onCancel)) {
  const ControlSet widgets = CreateControls(this, layout::ProgressWindow());
  Label1 = widgets.As<QLabel>("Label1");
  btnWCancel = widgets.As<QPushButton>("btnWCancel");
  btnWCancel->setAutoDefault(true);  // Enter presses it when it has the focus
  connect(btnWCancel, &QPushButton::clicked, this, &TfrmMsg::btnWCancelClick);

  FormCreate(mainOrigin);
}

void TfrmMsg::FormCreate(ScreenPoint mainOrigin) {
  // Placed as the layout table says, from the main window's corner (its work
  // area does not matter for this placement).
  const QSize outer = frameGeometry().size();
  const ScreenPoint at =
      layout::WindowPosition(layout::ProgressWindow(), ScreenSize{outer.width(), outer.height()},
                             ScreenRect{}, std::nullopt, mainOrigin);
  move(at.X, at.Y);
}

void TfrmMsg::btnWCancelClick() {
  if (onCancel_) onCancel_();
}

void TfrmMsg::closeEvent(QCloseEvent* event) {
  event->ignore();
}

void TfrmMsg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    btnWCancel->animateClick();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace morvel::qt
