/*
 * Implements the port dialog's decisions without the toolkit: which row the port list preselects,
 * what a key does, how wide the open list is, and what Ok and Cancel return. ConfigDialogLogic
 * keeps the offered ports together with their labels. A selected row is checked against the
 * labels, and then the port at that same index supplies the number that Ok copies into ChosenPort.
 */
#include "app/config_dialog.h"

#include <algorithm>

#include "app/window_layout.h"

#include "base/message_box.h"
#include "base/user_interface.h"
#include "serial/port_name.h"

namespace morvel {

std::string_view PortNameOfLabel(std::string_view label) {
  // When there is no blank, find gives npos, and min clamps it to the size, so the whole label is
  // the name. For example, "COM3 (USB)" gives "COM3".
  return label.substr(0, std::min(label.find(' '), label.size()));
}

std::optional<std::size_t> PreselectedPortIndex(const std::vector<std::string>& labels,
                                                std::int32_t portNumber) {
  if (labels.empty()) return std::nullopt;
  const std::string wanted = ComName(portNumber);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (PortNameOfLabel(labels[i]) == wanted) return i;
  }
  // With no matching label, the first row is preselected, so a non-empty list always shows a
  // selection.
  return 0;
}

ConfigKeyAction ConfigDialogKey(char key, bool alt) {
  if (!alt && key == '\x1b') return ConfigKeyAction::Cancel;
  if (!alt && key == '\r') return ConfigKeyAction::PressFocusedButton;
  // Esc and Enter count only without Alt, and Alt with key 0 has no shortcut.
  if (!alt || key == 0) return ConfigKeyAction::None;
  // The shortcuts of the dialog's captions: a caption panel's leads to the
  // control it names, a button's presses it.
  const layout::WindowSpec& spec = layout::ConfigDialog();
  for (const layout::ControlSpec& c : spec.Controls) {
    // The first control whose caption shortcut matches decides the action.
    if (layout::Shortcut(c.Caption) != key) continue;
    if (c.FocusTarget == "cmbCom") return ConfigKeyAction::FocusPortList;
    if (c.Name == "btnOk") return ConfigKeyAction::PressOk;
    if (c.Name == "btnCancel") return ConfigKeyAction::PressCancel;
  }
  return ConfigKeyAction::None;
}

int PortListWidth(int closedWidth, std::span<const int> labelWidths, int scrollBarWidth) {
  int widest = 0;
  for (int width : labelWidths) widest = std::max(widest, width);
  // For example, a closed width of 100, a widest label of 150 and a scroll bar of 17 give 150 + 16
  // + 17 = 183.
  return std::max(closedWidth, widest + 2 * PortListPadding + scrollBarWidth);
}

ConfigDialogLogic::ConfigDialogLogic(UserInterface& ui, std::int32_t portNumber,
                                     std::vector<PortOffer> ports)
    : ChosenPort(portNumber),
      ui_(ui),
      portNumber_(portNumber),
      ports_(std::move(ports)),
      labels_(LabelsOf(ports_)) {}

std::optional<std::size_t> ConfigDialogLogic::InitialSelection() const {
  return PreselectedPortIndex(labels_, portNumber_);
}

int ConfigDialogLogic::btnOkClick(std::optional<std::size_t> selected) {
  // An index past the labels is treated like no selection. The result is still mrOk and ChosenPort
  // keeps its value.
  if (!selected || *selected >= labels_.size()) {
    ShowMessageBox(ui_, PortSettingErrorText, mtError, mbOKOnly);
  } else {
    ChosenPort = ports_[*selected].Number;
  }
  return mrOk;
}

int ConfigDialogLogic::btnCancelClick() {
  return mrCancel;
}

}  // namespace morvel
