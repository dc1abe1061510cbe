// The port configuration dialog: " Com Port" and a drop-down list of port
// labels, Ok and Cancel, laid out by the layout table. Neither button is the
// default: Enter presses only the focused button; the caption's shortcut
// moves the focus to the list. What the list offers and what Ok and Cancel
// (Esc, the close box) do is the ConfigDialogLogic's.
#pragma once

#include <windows.h>

#include "app/config_dialog.h"
#include "app/win32/controls_win32.h"

namespace morvel::win32 {

class TfrmConfig {
 public:
  // logic: the dialog's decisions and ChosenPort; it must outlive the dialog.
  explicit TfrmConfig(ConfigDialogLogic& logic) : logic_(logic) {}
  TfrmConfig(const TfrmConfig&) = delete;
  TfrmConfig& operator=(const TfrmConfig&) = delete;

  // Runs the dialog modally over owner; its result is what the logic's Ok or
  // Cancel returned.
  int ShowModal(HWND owner);
  // The dialog's window while it runs, else null.
  HWND Handle() const { return hwnd_; }

 private:
  static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // The dialog's controls keep a letter typed without Alt: the dialog
  // manager would take it for a caption's shortcut, which the key rule
  // (ConfigDialogKey) does not.
  static LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR data);
  BOOL FormCreate(HWND hwnd);
  void OnCommand(HWND hwnd, int id, HWND control, UINT code);

  ConfigDialogLogic& logic_;
  FontSet fonts_;
  ControlSet controls_;
  HWND hwnd_ = nullptr;
};

}  // namespace morvel::win32
