// The port configuration dialog's decisions, free of the toolkit: which port
// labels the list offers and which one it preselects, what Ok hands back in
// ChosenPort, and which keys the dialog takes itself. A window's dialog only
// creates its controls, shows what this says and forwards its events here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "serial/port_discovery.h"

namespace morvel {

class UserInterface;

inline constexpr std::string_view ConfigDialogTitle = "Configuration";
inline constexpr std::string_view PortSettingErrorText = "COM port Setting Error";

// The port name of a label: the label up to its first blank.
std::string_view PortNameOfLabel(std::string_view label);
// The index of the label to preselect for a port number: the first whose port
// name is "COM" and the number, else 0; nullopt for an empty list.
std::optional<std::size_t> PreselectedPortIndex(const std::vector<std::string>& labels,
                                                std::int32_t portNumber);

// What a key pressed anywhere in the dialog does before its controls see it,
// the one rule of every window. Neither button is the dialog's default: Enter
// presses the focused button and nothing else (on the list it does nothing);
// Esc and the close box cancel. The shortcuts are Alt with the letter that "&"
// marks in a caption; a letter without Alt is no shortcut (the list finds a
// port by it, a button does nothing).
enum class ConfigKeyAction {
  None,                // the focused control handles it
  FocusPortList,       // Alt+P: the list takes the focus
  Cancel,              // Esc: the dialog closes with Cancel
  PressFocusedButton,  // Enter: the focused control is pressed when it is a button
  PressOk,             // Alt+O: Ok is pressed
  PressCancel,         // Alt+C: Cancel is pressed
};
// key: the key's letter in upper case, '\x1b' for Esc or '\r' for Enter.
ConfigKeyAction ConfigDialogKey(char key, bool alt);

// The width of the drop-down's open list: the closed box keeps the width the
// layout gives it, and the open list is at least as wide, and wide enough for
// the widest label (labelWidths: each label's width in the list's font) with
// its padding and the list's scroll bar.
inline constexpr int PortListPadding = 8;
int PortListWidth(int closedWidth, std::span<const int> labelWidths, int scrollBarWidth);

class ConfigDialogLogic {
 public:
  // ui shows "COM port Setting Error"; portNumber is the port in use; ports
  // are the ports to offer, in the order given.
  ConfigDialogLogic(UserInterface& ui, std::int32_t portNumber, std::vector<PortOffer> ports);

  // Carries the port number into and out of the dialog.
  std::int32_t ChosenPort = 0;

  // What the list holds, and the row it shows when the dialog opens (nullopt:
  // nothing selected, the list is empty).
  const std::vector<std::string>& PortLabels() const { return labels_; }
  std::optional<std::size_t> InitialSelection() const;

  // Ok with the list's selected row (nullopt when nothing is selected): with
  // none, "COM port Setting Error" is shown and ChosenPort stays; otherwise
  // ChosenPort becomes the number of the port in that row.
  // Returns the dialog's result, always mrOk.
  int btnOkClick(std::optional<std::size_t> selected);
  // Cancel, Esc and the close box: the dialog's result, mrCancel.
  int btnCancelClick();

 private:
  UserInterface& ui_;
  std::int32_t portNumber_;
  std::vector<PortOffer> ports_;
  std::vector<std::string> labels_;
};

}  // namespace morvel
