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

namespace morvel {

namespace {

QString FromUtf8(std::string_view text) {
  QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

QRect PrimaryScreenGeometry() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->geometry();
  return QRect(0, 0, 800, 600);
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

constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kIconSize = 32;

}  // namespace

MsgIcon IconForKind(int kind) {
  switch (kind) {
    case mtWarning:
      return MsgIcon::Warning;
    case mtError:
      return MsgIcon::Stop;
    case mtInformation:
      return MsgIcon::Information;
    case mtConfirmation:
      return MsgIcon::Question;
    default:
      return MsgIcon::None;
  }
}

TMessageDialog::TMessageDialog(std::string_view caption, MsgIcon icon, std::string_view text,
                               MsgButtons buttons, QWidget* owner)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      icon_(icon),
      owner_(owner) {
  setWindowTitle(FromUtf8(caption));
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
    picture->setPixmap(style()->standardIcon(PixmapFor(icon), nullptr, this).pixmap(kIconSize));
    picture->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(picture, 0, 0, Qt::AlignTop);
    textColumn = 1;
  }

  const QString message = FromUtf8(text);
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
  const int defaultBit = DefaultButton(buttons);
  escape_ = EscapeButton(buttons);
  for (int bit = 0; bit < MsgButtonCount; ++bit) {
    if ((buttons & ButtonBit(static_cast<MsgButtonBit>(bit))) == 0) continue;
    auto* button = new QPushButton(FromUtf8(ButtonCaption(static_cast<MsgButtonBit>(bit))), this);
    button->setMinimumSize(kButtonWidth, kButtonHeight);
    button->setAutoDefault(true);
    connect(button, &QPushButton::clicked, this,
            [this, bit] { ButtonClicked(static_cast<MsgButtonBit>(bit)); });
    buttons_[static_cast<std::size_t>(bit)] = button;
    row->addWidget(button);
  }
  row->addStretch(1);
  grid->addLayout(row, 1, 0, 1, textColumn + 1);

  if (defaultBit >= 0) {
    QPushButton* button = buttons_[static_cast<std::size_t>(defaultBit)];
    button->setDefault(true);
    setFocusProxy(button);
    button->setFocus(Qt::OtherFocusReason);
  }
}

void TMessageDialog::ButtonClicked(MsgButtonBit bit) {
  const int result = ButtonResult(bit);
  if (result == mrNone) return;  // Help leaves the box open.
  done(result);
}

void TMessageDialog::reject() {
  if (escape_ >= 0) {
    if (QPushButton* button = buttons_[static_cast<std::size_t>(escape_)]) button->click();
  }
}

void TMessageDialog::closeEvent(QCloseEvent* event) {
  event->accept();
  done(CloseBoxResult);
}

void TMessageDialog::PlaceAt(int x, int y) {
  x_ = x;
  y_ = y;
  ensurePolished();
  if (layout()) layout()->activate();
  adjustSize();
  move(MessageBoxPosition(frameGeometry().size(), PrimaryScreenGeometry(), x, y));
}

void TMessageDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The box has its final size now: place it again with it.
  move(MessageBoxPosition(frameGeometry().size(), PrimaryScreenGeometry(), x_, y_));
}

int TMessageDialog::Run() {
  SetOwnerWindow(this, owner_);
  return exec();
}

QPoint MessageBoxPosition(QSize box, QRect screen, int x, int y) {
  QPoint at(screen.left() + (screen.width() - box.width()) / 2,
            screen.top() + (screen.height() - box.height()) / 2);
  if (x >= 0) at.setX(x);
  if (y >= 0) at.setY(y);
  return at;
}

int ExecMessageBox(QWidget* owner, std::string_view text, int kind, MsgButtons buttons, int x,
                   int y) {
  TMessageDialog box(KindCaption(kind), IconForKind(kind), text, buttons, owner);
  box.PlaceAt(x, y);
  return box.Run();
}

void ExecErrorReport(QWidget* owner, std::string_view text) {
  TMessageDialog box(ApplicationTitle, MsgIcon::Stop, text, mbOKOnly, owner);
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
