#include "app/qt/frmMsg_qt.h"

#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QPushButton>

#include "app/main_window.h"
#include "app/qt/fonts_qt.h"

namespace morvel {

TfrmMsg::TfrmMsg(ScreenPoint mainOrigin, std::function<void()> onCancel)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowStaysOnTopHint),
      onCancel_(std::move(onCancel)) {
  setObjectName(QStringLiteral("frmMsg"));
  setFixedSize(ClientWidth, ClientHeight);
  setFont(WindowFont(QStringLiteral("Arial"), 12));

  Label1 = new QLabel(QStringLiteral("Now writing..."), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(14, 24, 158, 17);

  btnWCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnWCancel->setObjectName(QStringLiteral("btnWCancel"));
  btnWCancel->setGeometry(56, 56, 75, 25);
  btnWCancel->setAutoDefault(true);  // Enter presses it when it has the focus
  connect(btnWCancel, &QPushButton::clicked, this, &TfrmMsg::btnWCancelClick);

  FormCreate(mainOrigin);
}

void TfrmMsg::FormCreate(ScreenPoint mainOrigin) {
  const ScreenPoint at = ProgressWindowPosition(mainOrigin);
  move(at.x, at.y);
}

void TfrmMsg::btnWCancelClick() {
  if (onCancel_) onCancel_();
}

void TfrmMsg::closeEvent(QCloseEvent* event) {
  event->ignore();
}

}  // namespace morvel
