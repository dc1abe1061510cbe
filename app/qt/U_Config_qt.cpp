/*
 * The Qt side of the port configuration dialog. It builds its controls from the layout table and
 * fills the port list from the ConfigDialogLogic. Each click, close and key goes to that logic,
 * and the dialog closes with the value the logic returns. Keys go through the event filter
 * installed on the dialog and on its three focusable controls. A ShortcutOverride that maps to an
 * action is accepted, so the same key then arrives as a KeyPress, which FormKeyDown turns into a
 * focus change or a button press.
 */
#include "app/qt/U_Config_qt.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <vector>

#include "app/qt/controls_qt.h"
#include "app/qt/text_qt.h"

namespace morvel::qt {

TfrmConfig::TfrmConfig(ConfigDialogLogic& logic, QWidget* parent)
    : QDialog(parent, LayoutWindowFlags(layout::ConfigDialog(), Qt::Dialog)), logic_(logic) {
  const ControlSet widgets = CreateControls(this, layout::ConfigDialog());
  Panel1 = widgets.Get("Panel1");
  Panel2 = widgets.As<QLabel>("Panel2");
  cmbCom = widgets.As<QComboBox>("cmbCom");
  btnOk = widgets.As<QPushButton>("btnOk");
  btnCancel = widgets.As<QPushButton>("btnCancel");
  // Neither button is the default: Enter presses only the focused one.
  for (QPushButton* button : {btnOk, btnCancel}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  connect(btnOk, &QPushButton::clicked, this, &TfrmConfig::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmConfig::btnCancelClick);

  // The dialog sees every key first, whichever of its controls has the focus.
  installEventFilter(this);
  for (QWidget* w : {static_cast<QWidget*>(cmbCom), static_cast<QWidget*>(btnOk),
                     static_cast<QWidget*>(btnCancel)}) {
    w->installEventFilter(this);
  }

  // Runs after the controls have their table geometry, because FormCreate reads the combo box's
  // width.
  FormCreate();
  btnOk->setFocus(Qt::OtherFocusReason);
}

void TfrmConfig::FormCreate() {
  cmbCom->clear();
  for (const std::string& label : logic_.PortLabels()) cmbCom->addItem(FromUtf8(label));
  const std::optional<std::size_t> index = logic_.InitialSelection();
  // With no preselection, index -1 leaves the box showing no port.
  cmbCom->setCurrentIndex(index ? static_cast<int>(*index) : -1);
  // The closed box keeps its width; the open list shows every label whole.
  std::vector<int> widths;
  // Measured in the view's font, since the open list draws its labels in it; PortListWidth gets
  // the closed width, each label's width and the scroll bar's width.
  const QFontMetrics metrics(cmbCom->view()->font());
  for (const std::string& label : logic_.PortLabels()) {
    widths.push_back(metrics.horizontalAdvance(FromUtf8(label)));
  }
  cmbCom->view()->setMinimumWidth(PortListWidth(
      cmbCom->width(), widths, cmbCom->style()->pixelMetric(QStyle::PM_ScrollBarExtent)));
}

void TfrmConfig::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Placed as the layout table says: centred over the window that opened it.
  const QSize outer = frameGeometry().size();
  std::optional<ScreenRect> owner;
  if (const QWidget* over = parentWidget()) {
    const QRect r = over->window()->frameGeometry();
    owner = ScreenRect{r.left(), r.top(), r.width(), r.height()};
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);
  const ScreenPoint at = layout::WindowPosition(
      layout::ConfigDialog(), ScreenSize{outer.width(), outer.height()},
      ScreenRect{area.left(), area.top(), area.width(), area.height()}, owner, {});
  move(at.X, at.Y);
  // Set on every show, so a dialog shown again starts on Ok.
  btnOk->setFocus(Qt::OtherFocusReason);
}

void TfrmConfig::btnOkClick() {
  const int index = cmbCom->currentIndex();
  // A negative index means nothing is selected and reaches the logic as nullopt.
  done(logic_.btnOkClick(index < 0 ? std::nullopt
                                   : std::optional<std::size_t>(static_cast<std::size_t>(index))));
}

void TfrmConfig::btnCancelClick() {
  done(logic_.btnCancelClick());
}

// The close box takes the Cancel path, so the logic decides the result either way.
void TfrmConfig::reject() {
  btnCancelClick();
}

namespace {

// Only Escape, Enter or Return (with no modifier besides Keypad or Alt) and the letters A to Z get
// a character; every other key gives 0. ConfigDialogKey maps the character and the Alt state to an
// action; for example, Alt+O gives ('O', true).
ConfigKeyAction KeyAction(const QKeyEvent& key) {
  const bool alt = (key.modifiers() & Qt::AltModifier) != 0;
  char letter = 0;
  if (key.key() == Qt::Key_Escape) {
    letter = '\x1b';
  } else if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
             (key.modifiers() & ~(Qt::KeypadModifier | Qt::AltModifier)) == Qt::NoModifier) {
    letter = '\r';
  } else if (key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z) {
    letter = static_cast<char>('A' + (key.key() - Qt::Key_A));
  }
  return ConfigDialogKey(letter, alt);
}

}  // namespace

bool TfrmConfig::FormKeyDown(QObject* watched, const QKeyEvent& key) {
  // A disabled button ignores its key. Moving the focus first makes the pressed button the focused
  // one, and animateClick shows the press before emitting clicked.
  const auto press = [](QPushButton* button) {
    if (!button->isEnabled()) return;
    button->setFocus(Qt::ShortcutFocusReason);
    button->animateClick();
  };
  switch (KeyAction(key)) {
    case ConfigKeyAction::FocusPortList:
      if (cmbCom->isEnabled()) cmbCom->setFocus(Qt::ShortcutFocusReason);
      return true;
    case ConfigKeyAction::Cancel:
      btnCancelClick();
      return true;
    case ConfigKeyAction::PressFocusedButton:
      // When the key came to the dialog or the combo box, nothing is clicked, but the key is still
      // consumed.
      if (auto* button = qobject_cast<QPushButton*>(watched)) button->click();
      return true;
    case ConfigKeyAction::PressOk:
      press(btnOk);
      return true;
    case ConfigKeyAction::PressCancel:
      press(btnCancel);
      return true;
    case ConfigKeyAction::None:
      break;
  }
  return false;
}

bool TfrmConfig::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride &&
      KeyAction(static_cast<const QKeyEvent&>(*event)) != ConfigKeyAction::None) {
    // The dialog's key rule decides, not the toolkit's own mnemonics: the key
    // comes to FormKeyDown as a key press.
    event->accept();
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    if (FormKeyDown(watched, static_cast<const QKeyEvent&>(*event))) return true;
  }
  // Keys with no action and all other events get the base class's handling.
  return QDialog::eventFilter(watched, event);
}

}  // namespace morvel::qt
