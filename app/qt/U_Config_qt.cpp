#include "app/qt/U_Config_qt.h"

#include <QComboBox>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "app/qt/fonts_qt.h"
#include "app/qt/text_qt.h"

namespace morvel {

TfrmConfig::TfrmConfig(ConfigDialogLogic& logic, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      logic_(logic) {
  setObjectName(QStringLiteral("frmConfig"));
  setWindowTitle(FromUtf8(ConfigDialogTitle));
  setFixedSize(ClientWidth, ClientHeight);
  setFont(WindowFont(QStringLiteral("Tahoma"), 11));

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(0, 0, ClientWidth, ClientHeight);

  Panel2 = new QLabel(QStringLiteral(" Com &Port"), Panel1);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setGeometry(26, 26, 105, 21);
  Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  cmbCom = new QComboBox(Panel1);
  cmbCom->setObjectName(QStringLiteral("cmbCom"));
  cmbCom->setGeometry(138, 26, 145, 21);
  cmbCom->setEditable(false);
  Panel2->setBuddy(cmbCom);

  btnOk = new QPushButton(QStringLiteral("&Ok"), Panel1);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setGeometry(130, 90, 75, 25);
  btnCancel = new QPushButton(QStringLiteral("&Cancel"), Panel1);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setGeometry(210, 90, 75, 25);
  for (QPushButton* button : {btnOk, btnCancel}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  connect(btnOk, &QPushButton::clicked, this, &TfrmConfig::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmConfig::btnCancelClick);

  Panel1->setFocusPolicy(Qt::NoFocus);
  Panel2->setFocusPolicy(Qt::NoFocus);
  setTabOrder(btnOk, btnCancel);
  setTabOrder(btnCancel, cmbCom);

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
