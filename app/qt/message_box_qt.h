// The message box of the window program. It draws what a MessageBoxLook says
// (caption, icon, the text as a word-wrapped label, the buttons left to right,
// Enter on the default button, Esc on the escape button, the title-bar close
// button's result) and goes where MessageBoxPosition puts it.
#pragma once

#include <QDialog>
#include <array>
#include <string_view>

#include "base/message_box.h"

class QLabel;
class QPushButton;
class QWidget;

namespace morvel::qt {

class MessageDialog : public QDialog {
  Q_OBJECT

 public:
  // owner: the window the box belongs to (it is placed over it in the window
  // stack and keeps the program to one taskbar button); may be null. The box
  // is not a child widget of the owner, so a disabled owner leaves it usable.
  explicit MessageDialog(const MessageBoxLook& look, QWidget* owner = nullptr);

  // The button of a bit, or null when the box does not have it.
  QPushButton* Button(MsgButtonBit bit) const { return buttons_[static_cast<std::size_t>(bit)]; }
  QLabel* TextLabel() const { return text_; }
  MsgIcon Icon() const { return icon_; }

  // Centres the box on the screen, then moves its left edge to x when x >= 0
  // and its top edge to y when y >= 0 (screen coordinates of the outer frame).
  void PlaceAt(int x, int y);

  // Runs the box modally and returns the result code of the button that closed it.
  int Run();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 public slots:
  // Esc: the escape button, when the box has one.
  void reject() override;

 private:
  void ButtonClicked(int result);

  std::array<QPushButton*, MsgButtonCount> buttons_{};
  QLabel* text_ = nullptr;
  MsgIcon icon_ = MsgIcon::None;
  int closeResult_ = CloseBoxResult;
  QPushButton* escape_ = nullptr;
  QWidget* owner_ = nullptr;
  int x_ = -1;
  int y_ = -1;
};

// Builds, places and runs a box as the look describes it; returns the result code.
int RunMessageBox(QWidget* owner, const MessageBoxLook& look, int x, int y);

// Gives a top-level window that has no parent widget the owner's window as its
// transient parent, so that it stays above the owner and has no taskbar button
// of its own.
void SetOwnerWindow(QWidget* window, QWidget* owner);

}  // namespace morvel::qt
