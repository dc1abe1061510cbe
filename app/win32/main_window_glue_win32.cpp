// ---------------------------------------------------------------------------
// Glue of the Win32 main window to the core. Everything the window decides and
// every call it makes into the core is in this one file:
//   - the start-up sequence (FormCreate), WRITE, Close and the write guard
//     (no closing while a write runs), Reload, Browse;
//   - the Configure flow and the port label parsers (preselection, the port
//     number of a label, "COM port Setting Error", saving the port);
//   - the guidance texts and which control under the mouse shows which;
//   - the grid's sync with the file list and the user's row changes.
// It repeats for the Win32 window what the Qt window's handlers do, so that it
// can give way in one step to shared, toolkit-free window logic.
// ---------------------------------------------------------------------------
#include <windows.h>

#include <commctrl.h>

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "app/win32/config_dialog_win32.h"
#include "app/win32/folder_dialog_win32.h"
#include "app/win32/main_window_win32.h"
#include "app/win32/text_win32.h"
#include "app/window_layout.h"
#include "serial/port_discovery.h"
#include "serial/port_setting.h"

namespace morvel::win32 {

namespace {

constexpr std::string_view kFileListGuidance = "Choose the file which should written.";
constexpr std::string_view kConfigGuidance = "Select the COM port which is connected to the radio.";
constexpr std::string_view kCloseGuidance = "Exit from the program.";
constexpr std::string_view kWriteGuidance =
    "When you click on this button, the firmware writing process begins.\r\n"
    "Before clicking on the button, follow the steps below.\r\n"
    "1. Confirm that the radio is turned off then disconnect DC cable and all other cables from "
    "the transceiver unit.\r\n"
    "2. Connect a USB cable.\r\n"
    "3. Connect the DC cable to the tranceiver, and turn the external power supply unit power "
    "on.\r\n"
    "4. Press and hold the [POWER] key while pressing the [F] + [MEMU] + [BAND] keys on the "
    "transceiver main panel.";

// The port name of a label: the label up to its first blank.
std::string_view PortNameOfLabel(std::string_view label) {
  return label.substr(0, std::min(label.find(' '), label.size()));
}

// The label to preselect: the first whose port name is "COM" and the number,
// else the first; nullopt for an empty list.
std::optional<std::size_t> PreselectedPortIndex(const std::vector<std::string>& labels,
                                                std::int32_t portNumber) {
  if (labels.empty()) return std::nullopt;
  const std::string wanted = "COM" + std::to_string(portNumber);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (PortNameOfLabel(labels[i]) == wanted) return i;
  }
  return 0;
}

// The port number a label gives back: its characters 4 to 7, trimmed, as a
// decimal integer; nullopt when they do not convert.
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

}  // namespace

void TfrmMain::FormCreate() {
  Guarded([this] {
    std::vector<std::string_view> arguments(options_.Arguments.begin(), options_.Arguments.end());
    const PortStep step =
        options_.PortNumberStep ? options_.PortNumberStep : LoadOrProbePortStep(link_);
    startup_ = RunStartupSequence(arguments, state_, *this, *this, files_, step, options_.Sources);
  });
  // The taskbar styling: this window is the program's only top-level window
  // with a taskbar button (WS_EX_APPWINDOW); there is no hidden application window.
}

void TfrmMain::btnWRITEClick() {
  if (writing_) return;
  writing_ = true;
  Guarded([this] { link_.RunWriteProcedure(); });
  writing_ = false;
  // However the procedure ended, the window is usable again and no progress
  // window is left behind.
  frmMsg_.reset();
  if (!IsWindowEnabled(hwnd_)) SetMainWindowEnabled(true);
}

void TfrmMain::btnCloseClick() {
  PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

bool TfrmMain::CanClose() const {
  // A write ends only through its own endings.
  return !writing_;
}

void TfrmMain::btnReloadClick() {
  Guarded([this] { files_.btnReloadClick(); });
}

void TfrmMain::btnBrowseClick() {
  Guarded([this] {
    const FolderDialogFunction& dialog = options_.FolderDialog
                                             ? options_.FolderDialog
                                             : FolderDialogFunction(RunSelectDirectoryDialog);
    const std::optional<std::string> chosen = dialog(hwnd_, state_.FirmwareFolder);
    files_.btnBrowseClick(chosen);
  });
}

void TfrmMain::btnConfigClick() {
  Guarded([this] {
    ConfigDialogParams params;
    if (options_.PortList) {
      params.Labels = options_.PortList();
    } else {
      EnumerateComPorts(params.Labels);
    }
    params.Preselected = PreselectedPortIndex(params.Labels, state_.PortNumber);
    std::int32_t chosenPort = state_.PortNumber;
    params.OnOk = [&](std::optional<std::size_t> index) {
      if (!index) {
        ShowMessageBox(*this, "COM port Setting Error", mtError, mbOKOnly);
        return;
      }
      chosenPort = PortNumberOfLabel(params.Labels[*index]).value_or(state_.PortNumber);
    };
    const int result = RunConfigDialog(hwnd_, params);
    if (result == mrOk && chosenPort != state_.PortNumber) {
      state_.PortNumber = chosenPort;
      // A save that cannot be made is dropped quietly; one that fails after
      // the file was opened is reported, and the new port stays in use.
      std::optional<IoFailure> failure;
      static_cast<void>(SavePortSetting(state_, &failure));
      SetPortLabel(PortLabelText(state_.PortNumber));
      if (failure) ShowErrorReport(failure->Text);
    }
  });
}

void TfrmMain::TimerComTimer() {
  Guarded([this] { link_.TimerComTimer(); });
}

void TfrmMain::ControlMouseMove(std::string_view control) {
  if (!IsWindowEnabled(hwnd_)) return;
  if (control == "grdFileList") {
    SetGuidanceText(kFileListGuidance);
  } else if (control == "btnConfig") {
    SetGuidanceText(kConfigGuidance);
  } else if (control == "btnWRITE") {
    SetGuidanceText(kWriteGuidance);
  } else if (control == "btnClose") {
    SetGuidanceText(kCloseGuidance);
  }
}

void TfrmMain::BackgroundMouseMove(int x, int y) {
  if (!IsWindowEnabled(hwnd_)) return;
  // Moves over a picture, a label, the guidance panel or the status bar leave
  // the text; a disabled control (the memo, WRITE with no file listed) takes
  // no mouse input, so a move over it is the panel's.
  const layout::WindowSpec& spec = layout::MainWindow();
  for (const layout::ControlSpec& c : spec.Controls) {
    if (c.Name == "Panel1" || c.Parent == "StatusBar1") continue;
    const auto rect = layout::ClientRect(spec, c.Name);
    if (!rect || !rect->Contains(x, y)) continue;
    HWND hwnd = Control(c.Name);
    if (hwnd != nullptr && !IsWindowVisible(hwnd)) continue;
    if (hwnd != nullptr && !IsWindowEnabled(hwnd)) break;  // the panel's move
    return;
  }
  SetGuidanceText({});  // Panel1MouseMove
}

// The grid shows the file list's rows below its heading row and its current
// row; a row change made here is not taken for the user's.
void TfrmMain::GridChanged() {
  HWND grid = Control("grdFileList");
  if (grid == nullptr) return;
  refreshingGrid_ = true;
  for (int column = 0; column < layout::GridColumnCount; ++column) {
    std::wstring heading = Widen(files_.Heading(column));
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT;
    col.pszText = heading.data();
    ListView_SetColumn(grid, column, &col);
  }
  SendMessageW(grid, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(grid);
  const int rows = files_.ViewRowCount();
  for (int row = 0; row < rows; ++row) {
    const GridRow& cells = files_.ViewRow(row);
    std::wstring first = Widen(cells[0]);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = first.data();
    ListView_InsertItem(grid, &item);
    for (int column = 1; column < layout::GridColumnCount; ++column) {
      std::wstring text = Widen(cells[static_cast<std::size_t>(column)]);
      ListView_SetItemText(grid, row, column, text.data());
    }
  }
  const std::optional<int> current = files_.ViewCurrentRow();
  if (current && *current < rows) {
    ListView_SetItemState(grid, *current, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(grid, *current, FALSE);
  }
  SendMessageW(grid, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(grid, nullptr, TRUE);
  refreshingGrid_ = false;
}

void TfrmMain::GridRowBecameCurrent(int row) {
  if (files_.ViewCurrentRow() == row) return;
  Guarded([this, row] { files_.SelectViewRow(row); });
}

}  // namespace morvel::win32
