// The progress window shown during a write attempt: "Now writing..." and a
// Cancel button, a caption and no title-bar buttons, on top of other windows,
// placed 150 pixels right of and below the main window's top-left corner.
#pragma once

#include <windows.h>

#include <functional>
#include <string_view>

#include "app/win32/controls_win32.h"
#include "base/user_interface.h"

namespace morvel::win32 {

class TfrmMsg {
 public:
  // Shown at once, not modally; owned by `owner` (no taskbar button of its own).
  // mainDpi: the density the main window is laid out at, which its offset from
  // the main window's corner is taken at.
  TfrmMsg(HWND owner, ScreenPoint mainOrigin, int mainDpi, std::string_view caption,
          std::function<void()> onCancel);
  ~TfrmMsg();
  TfrmMsg(const TfrmMsg&) = delete;
  TfrmMsg& operator=(const TfrmMsg&) = delete;

  HWND Handle() const { return hwnd_; }
  HWND Control(std::string_view name) const { return controls_.Get(name); }
  void Hide();

 private:
  static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  BOOL OnInitDialog(HWND hwnd, HWND focus, LPARAM param);
  void OnCommand(HWND hwnd, int id, HWND control, UINT code);

  HWND hwnd_ = nullptr;
  ScreenPoint origin_;
  int mainDpi_ = 96;
  std::function<void()> onCancel_;
  FontSet fonts_;
  ControlSet controls_;
};

}  // namespace morvel::win32
