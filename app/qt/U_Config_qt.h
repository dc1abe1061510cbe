// The port configuration dialog: a drop-down list of the serial ports found,
// with the remembered port preselected, and Ok/Cancel. Its decisions (the
// labels, the preselection, what Ok hands back, the keys) are the
// ConfigDialogLogic's; this dialog creates the controls and forwards to it.
#pragma once

#include <QDialog>

#include "app/config_dialog.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QWidget;

namespace morvel::qt {

class TfrmConfig : public QDialog {
  Q_OBJECT

 public:
  // logic: the dialog's decisions and ChosenPort; it must outlive the dialog.
  explicit TfrmConfig(ConfigDialogLogic& logic, QWidget* parent = nullptr);

  ConfigDialogLogic& Logic() { return logic_; }

  QWidget* Panel1 = nullptr;
  QLabel* Panel2 = nullptr;
  QComboBox* cmbCom = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;

  void btnOkClick();
  void btnCancelClick();

 public slots:
  // The close box.
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  // True when the key was handled.
  bool FormKeyDown(QObject* watched, const QKeyEvent& key);

  ConfigDialogLogic& logic_;
};

}  // namespace morvel::qt
