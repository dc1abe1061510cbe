// The port configuration dialog: " Com Port" and a drop-down list of port
// labels, Ok and Cancel; centred over its owner; Tahoma 11 px. Neither button
// is the default: Enter presses only the focused button; Esc cancels; Alt+P
// moves the focus to the list. What Ok does with the selection is the
// caller's (onOk runs before the dialog closes with Ok).
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvel::win32 {

struct ConfigDialogParams {
  std::vector<std::string> Labels;
  std::optional<std::size_t> Preselected;
  // Called by Ok with the selected label's index, or nullopt when nothing is selected.
  std::function<void(std::optional<std::size_t>)> OnOk;
};

// Runs the dialog modally; mrOk (1) or mrCancel (2).
int RunConfigDialog(HWND owner, const ConfigDialogParams& params);

}  // namespace morvel::win32
