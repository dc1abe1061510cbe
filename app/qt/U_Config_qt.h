// The port configuration dialog: a drop-down list of the serial ports found,
// with the remembered port preselected, and Ok/Cancel. It hands the chosen
// port number back in ChosenPort; the main window stores and saves it.
#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace morvel {

class UserInterface;

// The port name of a label: the label up to its first blank.
std::string_view PortNameOfLabel(std::string_view label);
// The index of the label to preselect for a port number: the first whose port
// name is "COM" and the number, else 0; nullopt for an empty list.
std::optional<std::size_t> PreselectedPortIndex(const std::vector<std::string>& labels,
                                                std::int32_t portNumber);
// The port number that a label gives back: its characters 4 to 7, trimmed and
// read as a decimal integer; nullopt when they do not convert.
std::optional<std::int32_t> PortNumberOfLabel(std::string_view label);

class TfrmConfig : public QDialog {
  Q_OBJECT

 public:
  // ui reports "COM port Setting Error"; portNumber is the port in use;
  // portLabels are the labels to offer, in the order given.
  TfrmConfig(UserInterface& ui, std::int32_t portNumber, std::vector<std::string> portLabels,
             QWidget* parent = nullptr);

  // Carries the port number into and out of the dialog.
  std::int32_t ChosenPort = 0;

  QWidget* Panel1 = nullptr;
  QLabel* Panel2 = nullptr;
  QComboBox* cmbCom = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;

  static constexpr int ClientWidth = 311;
  static constexpr int ClientHeight = 139;

  void btnOkClick();
  void btnCancelClick();

 public slots:
  // The close box.
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate(const std::vector<std::string>& portLabels);
  // True when the key was handled.
  bool FormKeyDown(const QKeyEvent& key);

  UserInterface& ui_;
  std::int32_t portNumber_;
};

}  // namespace morvel
