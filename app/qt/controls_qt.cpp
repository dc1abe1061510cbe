#include "app/qt/controls_qt.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableWidget>

#include "app/qt/fonts_qt.h"
#include "app/qt/lamp_qt.h"
#include "app/qt/text_qt.h"

namespace morvel::qt {

using layout::ControlKind;
using layout::ControlSpec;

// --- BevelPanel ---

BevelPanel::BevelPanel(QWidget* parent) : QFrame(parent) {
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("Client"));
  client_->setFocusPolicy(Qt::NoFocus);
}

void BevelPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // The single border around the client area; the two bevels lie inside it.
  const int border = layout::BevelPanelBorder;
  client_->setGeometry(border, border, width() - 2 * border, height() - 2 * border);
}

void BevelPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QPalette& pal = palette();
  const QRect outer = rect().adjusted(0, 0, -1, -1);
  // The single border.
  painter.setPen(pal.color(QPalette::Shadow));
  painter.drawRect(outer);
  // Lowered outer bevel: dark above and left, light below and right.
  const QRect lowered = outer.adjusted(1, 1, -1, -1);
  painter.setPen(pal.color(QPalette::Dark));
  painter.drawLine(lowered.topLeft(), lowered.topRight());
  painter.drawLine(lowered.topLeft(), lowered.bottomLeft());
  painter.setPen(pal.color(QPalette::Light));
  painter.drawLine(lowered.bottomLeft(), lowered.bottomRight());
  painter.drawLine(lowered.topRight(), lowered.bottomRight());
  // Raised inner bevel: the other way round.
  const QRect raised = lowered.adjusted(1, 1, -1, -1);
  painter.setPen(pal.color(QPalette::Light));
  painter.drawLine(raised.topLeft(), raised.topRight());
  painter.drawLine(raised.topLeft(), raised.bottomLeft());
  painter.setPen(pal.color(QPalette::Dark));
  painter.drawLine(raised.bottomLeft(), raised.bottomRight());
  painter.drawLine(raised.topRight(), raised.bottomRight());
}

// --- FramedMemo ---

class FramedMemo::FrameOverlay : public QWidget {
 public:
  explicit FrameOverlay(FramedMemo* memo) : QWidget(memo), memo_(memo) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The style's frame at 1:1 on a transparent ground, then stretched over
    // the memo: a one-pixel line becomes every device pixel that its pixel
    // covers, however the memo lies on the device grid.
    QImage frame(size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    {
      QPainter framePainter(&frame);
      QStyleOptionFrame option;
      memo_->initStyleOption(&option);
      option.rect = rect();
      style()->drawControl(QStyle::CE_ShapedFrame, &option, &framePainter, memo_);
    }
    QPainter painter(this);
    painter.drawImage(QRectF(rect()), frame);
  }

 private:
  FramedMemo* memo_;
};

FramedMemo::FramedMemo(QWidget* parent)
    : QPlainTextEdit(parent), overlay_(new FrameOverlay(this)) {}

void FramedMemo::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  overlay_->setGeometry(rect());
  overlay_->raise();
}

void FramedMemo::showEvent(QShowEvent* event) {
  QPlainTextEdit::showEvent(event);
  // Above the scroll bars too, which the text box creates as it needs them.
  overlay_->raise();
}

// --- Fonts and flags ---

QFont LayoutFont(const layout::FontSpec& spec) {
  QString family;
  switch (spec.Face) {
    case layout::FontFace::Arial:
      family = QStringLiteral("Arial");
      break;
    case layout::FontFace::Tahoma:
      family = QStringLiteral("Tahoma");
      break;
    case layout::FontFace::CourierNew:
      family = QStringLiteral("Courier New");
      break;
    case layout::FontFace::System:
      family = QApplication::font().family();
      break;
  }
  return WindowFont(family, spec.PixelHeight, spec.Bold);
}

Qt::WindowFlags LayoutWindowFlags(const layout::WindowSpec& spec, Qt::WindowType type) {
  Qt::WindowFlags flags = type | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  switch (spec.Buttons) {
    case layout::TitleButtons::None:
      break;
    case layout::TitleButtons::MinimiseAndClose:
      flags |= Qt::WindowMinimizeButtonHint;
      [[fallthrough]];
    case layout::TitleButtons::Close:
      flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      break;
  }
  if (spec.StaysOnTop) flags |= Qt::WindowStaysOnTopHint;
  return flags;
}

// --- ControlSet ---

QWidget* ControlSet::Get(std::string_view name) const {
  const auto found = widgets_.find(name);
  return found == widgets_.end() ? nullptr : found->second;
}

void ControlSet::Add(std::string_view name, QWidget* widget) {
  widgets_[std::string(name)] = widget;
}

namespace {

// Roles for assistive technology that the toolkit does not give: it reports
// a top-level widget that is no dialog or main window class of its own, and a
// widget of our own such as a picture, as a plain client area (a "filler").
// A drop-down list given the role ComboBox gets a NamedDropDown. The role is
// kept on the widget itself.
constexpr const char* RoleProperty = "morvelAccessibleRole";

QAccessible::Role AccessibleRole(layout::WindowRole role) {
  switch (role) {
    case layout::WindowRole::Frame:
      return QAccessible::Window;
    case layout::WindowRole::Dialog:
      return QAccessible::Dialog;
  }
  return QAccessible::Window;
}

// A drop-down list named by its label. The toolkit's own interface on Linux
// reads the list's current text as its name as well as its value (leaving the
// label to a relation), so a screen reader announced the port, not what it is
// for. This one takes its name from the widget's accessible name (the table's)
// and keeps the rest as the toolkit has it for a list that cannot be typed in:
// the current text as the value, the open list as the only child, and the
// actions that open and close it.
class NamedDropDown : public QAccessibleWidget {
 public:
  explicit NamedDropDown(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return List()->currentText();
    return QAccessibleWidget::text(t);
  }
  int childCount() const override { return List()->view() != nullptr ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    if (index != 0 || List()->view() == nullptr) return nullptr;
    return QAccessible::queryAccessibleInterface(List()->view());
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr && child->object() == List()->view() ? 0 : -1;
  }
  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
  void doAction(const QString& name) override {
    if (name != showMenuAction() && name != pressAction()) return;
    if (List()->view()->isVisible()) {
      List()->hidePopup();
    } else {
      List()->showPopup();
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QComboBox* List() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* WidgetWithRole(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr) return nullptr;
  const QVariant role = widget->property(RoleProperty);
  if (!role.isValid()) return nullptr;
  const auto given = static_cast<QAccessible::Role>(role.toInt());
  if (auto* list = qobject_cast<QComboBox*>(widget);
      list != nullptr && given == QAccessible::ComboBox) {
    return new NamedDropDown(list);
  }
  return new QAccessibleWidget(widget, given);
}

void GiveRole(QWidget* widget, QAccessible::Role role) {
  static const bool installed = [] {
    QAccessible::installFactory(WidgetWithRole);
    return true;
  }();
  (void)installed;
  widget->setProperty(RoleProperty, static_cast<int>(role));
  // An interface made before the role was known (assistive technology that
  // is on from the start asks while the window is built) is made anew.
  if (!QAccessible::isActive()) return;
  QAccessibleInterface* known = QAccessible::queryAccessibleInterface(widget);
  const bool made_by_toolkit =
      qobject_cast<QComboBox*>(widget) != nullptr && dynamic_cast<NamedDropDown*>(known) == nullptr;
  if (known != nullptr && (known->role() != role || made_by_toolkit)) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
  }
}

QWidget* CreateWidget(const ControlSpec& c, QWidget* parent) {
  const QString caption = FromUtf8(c.Caption);
  switch (c.Kind) {
    case ControlKind::Panel: {
      auto* panel = new QWidget(parent);
      panel->setFocusPolicy(Qt::NoFocus);
      return panel;
    }
    case ControlKind::BevelPanel: {
      auto* panel = new BevelPanel(parent);
      panel->setFocusPolicy(Qt::NoFocus);
      // A group of controls, not a window of its own.
      GiveRole(panel, QAccessible::Grouping);
      return panel;
    }
    case ControlKind::CaptionPanel: {
      auto* panel = new QLabel(caption, parent);
      panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      panel->setFocusPolicy(Qt::NoFocus);
      return panel;
    }
    case ControlKind::Grid:
      return new QTableWidget(0, FileGridColumns, parent);
    case ControlKind::Button:
      return new QPushButton(caption, parent);
    case ControlKind::Label: {
      // Labels show texts as they are, never as markup.
      auto* label = new QLabel(parent);
      label->setTextFormat(Qt::PlainText);
      label->setText(caption);
      label->setAlignment(
          (c.Align == layout::TextAlign::Center ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
      label->setWordWrap(c.WordWrap);
      return label;
    }
    case ControlKind::Picture: {
      auto* picture = new PictureBox(parent);
      GiveRole(picture, QAccessible::Graphic);
      return picture;
    }
    case ControlKind::Memo: {
      auto* memo = new FramedMemo(parent);
      memo->setReadOnly(c.ReadOnly);
      // Read-only: its text can still be selected and copied.
      if (c.ReadOnly) {
        memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
      }
      return memo;
    }
    case ControlKind::ProgressBar: {
      auto* bar = new QProgressBar(parent);
      bar->setTextVisible(false);
      bar->setRange(0, 100);
      return bar;
    }
    case ControlKind::StatusBar: {
      auto* bar = new QStatusBar(parent);
      bar->setSizeGripEnabled(false);
      bar->setFocusPolicy(Qt::NoFocus);
      return bar;
    }
    case ControlKind::DropDown: {
      auto* list = new QComboBox(parent);
      list->setEditable(false);
      // Named by its label, not by the port it shows.
      GiveRole(list, QAccessible::ComboBox);
      return list;
    }
  }
  return new QWidget(parent);
}

}  // namespace

ControlSet CreateControls(QWidget* window, const layout::WindowSpec& spec) {
  window->setObjectName(FromUtf8(spec.Name));
  window->setFixedSize(spec.ClientWidth, spec.ClientHeight);
  window->setFont(LayoutFont(spec.Font));
  if (!spec.Caption.empty()) window->setWindowTitle(FromUtf8(spec.Caption));
  GiveRole(window, AccessibleRole(spec.Role));

  ControlSet widgets;
  for (const ControlSpec& c : spec.Controls) {
    QWidget* parent = window;
    if (!c.Parent.empty()) {
      parent = widgets.Get(c.Parent);
      // A bevel panel's children lie inside its border.
      if (auto* bevel = qobject_cast<BevelPanel*>(parent)) parent = bevel->Client();
    }
    QWidget* widget = CreateWidget(c, parent);
    widget->setObjectName(FromUtf8(c.Name));
    widget->setGeometry(c.Bounds.Left, c.Bounds.Top, c.Bounds.Width, c.Bounds.Height);
    widget->setFont(LayoutFont(c.Font));
    widget->setEnabled(c.Enabled);
    if (!c.AccessibleName.empty()) widget->setAccessibleName(FromUtf8(c.AccessibleName));
    if (!c.Visible) widget->setVisible(false);
    // Only the table's keyboard order reaches a control with Tab.
    if (c.TabIndex < 0) {
      widget->setFocusPolicy(static_cast<Qt::FocusPolicy>(widget->focusPolicy() & ~Qt::TabFocus));
    }
    widgets.Add(c.Name, widget);
  }
  for (const ControlSpec& c : spec.Controls) {
    if (c.FocusTarget.empty()) continue;
    if (auto* caption = widgets.As<QLabel>(c.Name)) caption->setBuddy(widgets.Get(c.FocusTarget));
  }
  QWidget* previous = nullptr;
  for (const ControlSpec* c : layout::TabOrder(spec)) {
    QWidget* next = widgets.Get(c->Name);
    if (previous != nullptr) QWidget::setTabOrder(previous, next);
    previous = next;
  }
  return widgets;
}

}  // namespace morvel::qt
