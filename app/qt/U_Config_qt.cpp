#include "app/qt/U_Config_qt.h"

#include <QComboBox>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <charconv>

#include "app/qt/fonts_qt.h"
#include "base/message_box.h"
#include "base/user_interface.h"

namespace morvel {

std::string_view PortNameOfLabel(std::string_view label) {
  return label.substr(0, std::min(label.find(' '), label.size()));
}

std::optional<std::size_t> PreselectedPortIndex(const std::vector<std::string>& labels,
                                                std::int32_t portNumber) {
  if (labels.empty()) return std::nullopt;
  const std::string wanted = "COM" + std::to_string(portNumber);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (PortNameOfLabel(labels[i]) == wanted) return i;
  }
  return 0;
}

std::optional<std::int32_t> PortNumberOfLabel(std::string_view label) {
  std::string_view digits = label.size() > 3 ? label.substr(3, 4) : std::string_view{};
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!digits.empty() && blank(digits.front())) digits.remove_prefix(1);
  while (!digits.empty() && blank(digits.back())) digits.remove_suffix(1);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

TfrmConfig::TfrmConfig(UserInterface& ui, std::int32_t portNumber,
                       std::vector<std::string> portLabels, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ChosenPort(portNumber),
      ui_(ui),
      portNumber_(portNumber) {
  setObjectName(QStringLiteral("frmConfig"));
  setWindowTitle(QStringLiteral("Configuration"));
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

  FormCreate(portLabels);
  btnOk->setFocus(Qt::OtherFocusReason);
}

void TfrmConfig::FormCreate(const std::vector<std::string>& portLabels) {
  cmbCom->clear();
  for (const std::string& label : portLabels) {
    cmbCom->addItem(QString::fromLocal8Bit(label.data(), static_cast<qsizetype>(label.size())),
                    QByteArray(label.data(), static_cast<qsizetype>(label.size())));
  }
  const auto index = PreselectedPortIndex(portLabels, portNumber_);
  cmbCom->setCurrentIndex(index ? static_cast<int>(*index) : -1);
}

void TfrmConfig::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  btnOk->setFocus(Qt::OtherFocusReason);
}

void TfrmConfig::btnOkClick() {
  const int index = cmbCom->currentIndex();
  if (index < 0) {
    ShowMessageBox(ui_, "COM port Setting Error", mtError, mbOKOnly);
  } else {
    const QByteArray label = cmbCom->itemData(index).toByteArray();
    ChosenPort = PortNumberOfLabel(
                     std::string_view(label.constData(), static_cast<std::size_t>(label.size())))
                     .value_or(portNumber_);
  }
  done(mrOk);
}

void TfrmConfig::btnCancelClick() {
  done(mrCancel);
}

void TfrmConfig::reject() {
  btnCancelClick();
}

bool TfrmConfig::FormKeyDown(const QKeyEvent& key) {
  const bool alt = (key.modifiers() & Qt::AltModifier) != 0;
  if (alt && key.key() == Qt::Key_P) {
    if (cmbCom->isEnabled()) cmbCom->setFocus(Qt::ShortcutFocusReason);
    return true;
  }
  if (!alt && key.key() == Qt::Key_Escape) {
    btnCancelClick();
    return true;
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
