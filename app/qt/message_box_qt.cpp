/*
 * Builds a modal message box from a MessageBoxLook. The text is measured at the layout's wrap
 * width, and LayOutMessageBox turns that size and the button caption widths into rectangles for
 * the icon, the text and each button. PlaceAt stores the wanted corner and positions the frame,
 * showEvent positions it again once the frame has its final size, and Run ties the box to its
 * owner before running it.
 */
#include "app/qt/message_box_qt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <algorithm>

#include "app/message_box_layout.h"
#include "app/qt/text_qt.h"

namespace morvel::qt {

namespace {

QRect PrimaryScreenGeometry() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->geometry();
  // Without a primary screen, positions and wrap widths are worked out against an 800 by 600 area
  // at the origin.
  return QRect(0, 0, 800, 600);
}

QPoint BoxPosition(QSize box, int x, int y) {
  const QRect screen = PrimaryScreenGeometry();
  const ScreenPoint at = MessageBoxPosition(
      ScreenSize{box.width(), box.height()},
      ScreenRect{screen.left(), screen.top(), screen.width(), screen.height()}, x, y);
  return QPoint(at.X, at.Y);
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
  // Question, None and any value outside the cases all get the question pixmap.
  return QStyle::SP_MessageBoxQuestion;
}

}  // namespace

MessageDialog::MessageDialog(const MessageBoxLook& look, QWidget* owner)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      icon_(look.Icon),
      closeResult_(look.CloseResult),
      owner_(owner) {
  setWindowTitle(ShownText(look.Caption));
  setModal(true);

  // The text wrapped as the layout says, and every part placed where it says.
  const QString message = ShownText(look.Text);
  const QRect screen = PrimaryScreenGeometry();
  const int wrapWidth =
      MessageBoxWrapWidth(ScreenRect{screen.left(), screen.top(), screen.width(), screen.height()});
  // The huge height leaves only wrapWidth limiting the text, so a short message can come out
  // narrower than wrapWidth.
  const QRect needed = fontMetrics().boundingRect(QRect(0, 0, wrapWidth, 100000),
                                                  Qt::TextWordWrap | Qt::AlignLeft, message);
  std::vector<int> captionWidths;
  for (const MsgBoxButton& b : look.Buttons) {
    // The '&' accelerator markers are not drawn, so "&Yes" is measured as "Yes".
    captionWidths.push_back(fontMetrics().horizontalAdvance(ShownText(b.Caption).remove('&')));
  }
  const MessageBoxGeometry geometry =
      LayOutMessageBox(look, ScreenSize{needed.width(), needed.height()}, captionWidths);
  const auto place = [](QWidget* widget, const ScreenRect& r) {
    widget->setGeometry(r.Left, r.Top, r.Width, r.Height);
  };

  // The picture label exists only when the layout gives the icon a rectangle.
  if (geometry.Icon) {
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image"));
    picture->setPixmap(style()
                           ->standardIcon(PixmapFor(look.Icon), nullptr, this)
                           .pixmap(MessageBoxMetrics{}.IconSize));
    picture->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    place(picture, *geometry.Icon);
  }

  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("Message"));
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  text_->setText(message);
  place(text_, geometry.Text);

  QPushButton* defaultButton = nullptr;
  for (std::size_t i = 0; i < look.Buttons.size(); ++i) {
    const MsgBoxButton& b = look.Buttons[i];
    auto* button = new QPushButton(ShownText(b.Caption), this);
    button->setAutoDefault(true);
    place(button, geometry.Buttons[i]);
    // Each button carries its own result code, and ButtonClicked ends the box with it.
    connect(button, &QPushButton::clicked, this,
            [this, result = b.Result] { ButtonClicked(result); });
    // Indexed by bit so that Button(bit) finds it; bits the look lacks stay null.
    buttons_[static_cast<std::size_t>(b.Bit)] = button;
    // DefaultButton and EscapeButton are indexes into look.Buttons; an index matching no button,
    // such as -1, leaves that role unset.
    if (static_cast<int>(i) == look.DefaultButton) defaultButton = button;
    if (static_cast<int>(i) == look.EscapeButton) escape_ = button;
  }
  setFixedSize(geometry.Client.Width, geometry.Client.Height);

  if (defaultButton != nullptr) {
    QPushButton* button = defaultButton;
    button->setDefault(true);
    // Focus given to the box goes on to the default button, so Enter presses it.
    setFocusProxy(button);
    button->setFocus(Qt::OtherFocusReason);
  }
}

void MessageDialog::ButtonClicked(int result) {
  if (result == mrNone) return;  // Help leaves the box open.
  done(result);
}

// Without an escape button, Esc does nothing and the box stays open; with one, Esc clicks it and
// its result closes the box.
void MessageDialog::reject() {
  if (escape_ != nullptr) escape_->click();
}

// The title-bar close button always ends the box with the look's CloseResult, never with a
// button's result.
void MessageDialog::closeEvent(QCloseEvent* event) {
  event->accept();
  done(closeResult_);
}

void MessageDialog::PlaceAt(int x, int y) {
  x_ = x;
  y_ = y;
  // Polishing first applies the style, so the frame size used here is closer to the final one.
  ensurePolished();
  move(BoxPosition(frameGeometry().size(), x, y));
}

void MessageDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The box has its final size now: place it again with it.
  move(BoxPosition(frameGeometry().size(), x_, y_));
}

int MessageDialog::Run() {
  // The transient parent must be set before exec shows the window.
  SetOwnerWindow(this, owner_);
  return exec();
}

int RunMessageBox(QWidget* owner, const MessageBoxLook& look, int x, int y) {
  MessageDialog box(look, owner);
  box.PlaceAt(x, y);
  return box.Run();
}

void SetOwnerWindow(QWidget* window, QWidget* owner) {
  if (window == nullptr || owner == nullptr) return;
  QWidget* top = owner->window();
  if (top->windowHandle() == nullptr) return;
  // winId() creates the box's native window, so windowHandle() is no longer null when the
  // transient parent is set.
  window->winId();
  if (QWindow* handle = window->windowHandle()) handle->setTransientParent(top->windowHandle());
}

}  // namespace morvel::qt
