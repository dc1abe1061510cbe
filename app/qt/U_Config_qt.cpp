#include "app/qt/U_Config_qt.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "app/qt/layout_qt.h"
#include "app/qt/text_qt.h"

namespace morvel {

TfrmConfig::TfrmConfig(ConfigDialogLogic& logic, QWidget* parent)
    : QDialog(parent, LayoutWindowFlags(layout::ConfigDialog(), Qt::Dialog)), logic_(logic) {
  const LayoutWidgets widgets = CreateLayoutControls(this, layout::ConfigDialog());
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

  FormCreate();
  btnOk->setFocus(Qt::OtherFocusReason);
}

void TfrmConfig::FormCreate() {
  cmbCom->clear();
  for (const std::string& label : logic_.PortLabels()) cmbCom->addItem(FromUtf8(label));
  const std::optional<std::size_t> index = logic_.InitialSelection();
  cmbCom->setCurrentIndex(index ? static_cast<int>(*index) : -1);
}

void TfrmConfig::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  btnOk->setFocus(Qt::OtherFocusReason);
}

void TfrmConfig::btnOkClick() {
  const int index = cmbCom->currentIndex();
  done(logic_.btnOkClick(index < 0 ? std::nullopt
                                   : std::optional<std::size_t>(static_cast<std::size_t>(index))));
}

void TfrmConfig::btnCancelClick() {
  done(logic_.btnCancelClick());
}

void TfrmConfig::reject() {
  btnCancelClick();
}

bool TfrmConfig::FormKeyDown(const QKeyEvent& key) {
  const bool alt = (key.modifiers() & Qt::AltModifier) != 0;
  char letter = 0;
  if (key.key() == Qt::Key_Escape) {
    letter = '\x1b';
  } else if (key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z) {
    letter = static_cast<char>('A' + (key.key() - Qt::Key_A));
  }
  switch (ConfigDialogKey(letter, alt)) {
    case ConfigKeyAction::FocusPortList:
      if (cmbCom->isEnabled()) cmbCom->setFocus(Qt::ShortcutFocusReason);
      return true;
    case ConfigKeyAction::Cancel:
      btnCancelClick();
      return true;
    case ConfigKeyAction::None:
      break;
  }
  return false;
}

bool TfrmConfig::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (FormKeyDown(key)) return true;
    // Enter (either key) presses the button that has the focus, and nothing else.
    if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
        (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      if (auto* button = qobject_cast<QPushButton*>(watched)) button->click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace morvel
