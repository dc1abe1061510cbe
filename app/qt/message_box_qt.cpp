#include "app/qt/message_box_qt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <algorithm>

#include "app/qt/text_qt.h"

namespace morvel {

namespace {

QRect PrimaryScreenGeometry() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->geometry();
  return QRect(0, 0, 800, 600);
}

QPoint BoxPosition(QSize box, int x, int y) {
  const QRect screen = PrimaryScreenGeometry();
  const ScreenPoint at = MessageBoxPosition(
      ScreenSize{box.width(), box.height()},
      ScreenRect{screen.left(), screen.top(), screen.width(), screen.height()}, x, y);
  return QPoint(at.x, at.y);
}

QStyle::StandardPixmap PixmapFor(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Warning:
      return QStyle::SP_MessageBoxWarning;
    case MsgIcon::Stop:
      return QStyle::SP_MessageBoxCritical;
    case MsgIcon::Information:
      return QStyle::SP_MessageBoxInformation;
    case MsgIcon::Question:
    case MsgIcon::None:
      break;
  }
  return QStyle::SP_MessageBoxQuestion;
}

constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int IconSize = 32;

}  // namespace

MessageDialog::MessageDialog(const MessageBoxLook& look, QWidget* owner)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      icon_(look.Icon),
      closeResult_(look.CloseResult),
      owner_(owner) {
  const MsgIcon icon = look.Icon;
  setWindowTitle(ShownText(look.Caption));
  setModal(true);

  auto* grid = new QGridLayout(this);
  grid->setSizeConstraint(QLayout::SetFixedSize);
  grid->setContentsMargins(12, 12, 12, 10);
  grid->setHorizontalSpacing(14);
  grid->setVerticalSpacing(16);

  int textColumn = 0;
  if (icon != MsgIcon::None) {
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image"));
    picture->setPixmap(style()->standardIcon(PixmapFor(icon), nullptr, this).pixmap(IconSize));
    picture->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(picture, 0, 0, Qt::AlignTop);
    textColumn = 1;
  }

  const QString message = ShownText(look.Text);
  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("Message"));
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  text_->setText(message);
  // Wrap at half the screen's width, as the standard box does.
  const int wrapWidth = PrimaryScreenGeometry().width() / 2;
  const QRect needed = text_->fontMetrics().boundingRect(QRect(0, 0, wrapWidth, 100000),
                                                         Qt::TextWordWrap | Qt::AlignLeft, message);
  text_->setFixedWidth(std::max(needed.width() + 2, 40));
  grid->addWidget(text_, 0, textColumn, Qt::AlignVCenter);

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addStretch(1);
  QPushButton* defaultButton = nullptr;
  for (std::size_t i = 0; i < look.Buttons.size(); ++i) {
    const MsgBoxButton& b = look.Buttons[i];
    auto* button = new QPushButton(ShownText(b.Caption), this);
    button->setMinimumSize(ButtonWidth, ButtonHeight);
    button->setAutoDefault(true);
    connect(button, &QPushButton::clicked, this,
            [this, result = b.Result] { ButtonClicked(result); });
    buttons_[static_cast<std::size_t>(b.Bit)] = button;
    if (static_cast<int>(i) == look.DefaultButton) defaultButton = button;
    if (static_cast<int>(i) == look.EscapeButton) escape_ = button;
    row->addWidget(button);
  }
  row->addStretch(1);
  grid->addLayout(row, 1, 0, 1, textColumn + 1);

  if (defaultButton != nullptr) {
    QPushButton* button = defaultButton;
    button->setDefault(true);
    setFocusProxy(button);
    button->setFocus(Qt::OtherFocusReason);
  }
}

void MessageDialog::ButtonClicked(int result) {
  if (result == mrNone) return;  // Help leaves the box open.
  done(result);
}

void MessageDialog::reject() {
  if (escape_ != nullptr) escape_->click();
}

void MessageDialog::closeEvent(QCloseEvent* event) {
  event->accept();
  done(closeResult_);
}

void MessageDialog::PlaceAt(int x, int y) {
  x_ = x;
  y_ = y;
  ensurePolished();
  if (layout()) layout()->activate();
  adjustSize();
  move(BoxPosition(frameGeometry().size(), x, y));
}

void MessageDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The box has its final size now: place it again with it.
  move(BoxPosition(frameGeometry().size(), x_, y_));
}

int MessageDialog::Run() {
  SetOwnerWindow(this, owner_);
  return exec();
}

int ExecMessageBox(QWidget* owner, std::string_view text, int kind, MsgButtons buttons, int x,
                   int y) {
  MessageDialog box(DescribeMessageBox(text, kind, buttons), owner);
  box.PlaceAt(x, y);
  return box.Run();
}

void ExecErrorReport(QWidget* owner, std::string_view text) {
  MessageDialog box(DescribeErrorReport(text), owner);
  box.PlaceAt(-1, -1);
  box.Run();
}

void SetOwnerWindow(QWidget* window, QWidget* owner) {
  if (window == nullptr || owner == nullptr) return;
  QWidget* top = owner->window();
  if (top->windowHandle() == nullptr) return;
  window->winId();
  if (QWindow* handle = window->windowHandle()) handle->setTransientParent(top->windowHandle());
}

}  // namespace morvel
