// The Win32 main window, created and driven with window messages under Wine
// (or Windows): what the user sees of the controls, the guidance texts, the
// lamp, the boxes, the configuration dialog and the folder browser; and the
// table of window scenarios, writes through the window included.
//
// The writes need the simulated radio behind a COM port: MORVEL_TEST_COM
// names its number (scripts/windows-tests.sh sets it up); without it they are
// skipped. The cancel scenario wants a radio that answers slowly (--delay).
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dpi_scale.h"
#include "app/pictures.h"
#include "app/single_instance.h"
#include "app/win32/folder_dialog_win32.h"
#include "app/win32/fw_win32.h"
#include "app/win32/message_box_win32.h"
#include "app/window_layout.h"
#include "base/lamp.h"
#include "base/wide_text_win32.h"
#include "base/write_hold.h"
#include "radio/U_Radio.h"
#include "support/scoped_current_dir.h"
#include "support/temp_dir.h"
#include "support/window_scenarios.h"

namespace morvel::win32 {
namespace {

using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

// --- Driving windows that run their own modal loops ---

// A window of this thread, visible, with this caption.
HWND FindOwnWindow(const std::wstring& caption) {
  struct Search {
    const std::wstring* Caption;
    HWND Found;
  } search{&caption, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        wchar_t text[256] = {};
        GetWindowTextW(hwnd, text, 256);
        if (IsWindowVisible(hwnd) && *s->Caption == text) {
          s->Found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// Steps that act on windows as they appear, run from a 10 ms thread timer,
// so they also run inside the modal loops of boxes and dialogs and inside the
// waits of a write.
class Script {
 public:
  struct Step {
    std::wstring Caption;
    std::function<void(HWND)> Act;
  };
  Script() {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 10, &Script::Tick);
  }
  ~Script() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;
  // When a window with this caption shows, run act with it.
  Script& On(std::string_view caption, std::function<void(HWND)> act) {
    steps_.push_back(Step{FromUtf8(caption), std::move(act)});
    return *this;
  }
  bool Done() const { return steps_.empty(); }
  // Forgets the steps still to come.
  void Clear() { steps_.clear(); }

 private:
  // The first step whose window shows runs (windows of one caption in the
  // order of their steps): a window that comes when another was expected is
  // still answered, and the run goes on.
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    Script* self = current_;
    if (self == nullptr || self->busy_ || self->steps_.empty()) return;
    for (auto step = self->steps_.begin(); step != self->steps_.end(); ++step) {
      HWND window = FindOwnWindow(step->Caption);
      if (window == nullptr) continue;
      Step taken = std::move(*step);
      self->steps_.erase(step);
      self->busy_ = true;
      taken.Act(window);
      self->busy_ = false;
      return;
    }
  }
  static inline Script* current_ = nullptr;
  UINT_PTR timer_ = 0;
  bool busy_ = false;
  std::deque<Step> steps_;
};

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// A key as the keyboard would send it to the window that has the focus.
void PressKey(WPARAM key) {
  HWND focus = GetFocus();
  PostMessageW(focus, WM_KEYDOWN, key, 1);
  PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
}

std::string Text(HWND hwnd) {
  return WindowText(hwnd);
}

std::string BoxText(HWND box) {
  return Text(GetDlgItem(box, BoxTextId));
}

// The captions of a box's buttons, left to right.
std::vector<std::string> BoxButtons(HWND box) {
  std::vector<std::pair<LONG, std::string>> found;
  for (int bit = 0; bit < MsgButtonCount; ++bit) {
    if (HWND button = GetDlgItem(box, BoxFirstButtonId + bit)) {
      RECT r{};
      GetWindowRect(button, &r);
      found.emplace_back(r.left, Text(button));
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> captions;
  for (auto& [left, caption] : found) captions.push_back(caption);
  return captions;
}

// A control's rectangle in its window's client coordinates.
RECT ClientRectOf(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::string FontFace(HWND control, int* height = nullptr, bool* bold = nullptr) {
  auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  LOGFONTW lf{};
  GetObjectW(font, sizeof(lf), &lf);
  if (height) *height = lf.lfHeight;
  if (bold) *bold = lf.lfWeight >= FW_BOLD;
  return ToUtf8(lf.lfFaceName);
}

std::string CellText(HWND grid, int row, int column) {
  wchar_t text[260] = {};
  ListView_GetItemText(grid, row, column, text, 260);
  return ToUtf8(text);
}

void WriteFile(const std::filesystem::path& path, std::size_t size, unsigned seed) {
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>((i * 151 + seed) & 0xFF));
}

std::uint32_t SumOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::uint32_t sum = 0;
  for (char c; in.get(c);) sum += static_cast<unsigned char>(c);
  return sum;
}

// A sum as the write log gives it: eight hexadecimal digits.
std::string Digits(std::uint32_t sum) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(sum));
  return digits;
}

// What the rate line shows each time the progress bar steps on (position 1
// and later), seen from the bar's own window procedure: an empty text where
// the line was hidden.
class RateLineWatch {
 public:
  RateLineWatch(HWND bar, HWND rate) : bar_(bar), rate_(rate) {
    SetWindowSubclass(bar_, &RateLineWatch::BarProc, 1, reinterpret_cast<DWORD_PTR>(this));
  }
  ~RateLineWatch() { RemoveWindowSubclass(bar_, &RateLineWatch::BarProc, 1); }
  RateLineWatch(const RateLineWatch&) = delete;
  RateLineWatch& operator=(const RateLineWatch&) = delete;

  std::vector<std::string> Lines;

 private:
  static LRESULT CALLBACK BarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR data) {
    auto* self = reinterpret_cast<RateLineWatch*>(data);
    if (message == PBM_SETPOS && wParam > 0 && IsWindowVisible(hwnd)) {
      self->Lines.push_back(IsWindowVisible(self->rate_) ? WindowText(self->rate_) : std::string());
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
  }
  HWND bar_;
  HWND rate_;
};

// --- The fixture: a folder of firmware files and the main window in it ---

class Win32Window : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Ok());
    WriteFile(folder_.Path() / "QB318_V0211.dat", 5000, 1);
    WriteFile(folder_.Path() / "QB318_V0210.dat", 3000, 2);
    WriteFile(folder_.Path() / "readme.txt", 10, 3);
    cwd_ = std::make_unique<ScopedCurrentDir>(folder_.Path());
  }
  void TearDown() override {
    frm_.reset();
    Pump();
    cwd_.reset();
  }

  void Open(MainWindowOptions options = {}, int port = 5) {
    // The pointer away from where the window opens: an earlier test's real
    // pointer over one of its buttons would set a guidance text at once.
    SetCursorPos(0, 0);
    options.EndsMessageLoop = false;
    if (!options.PortNumberStep) {
      options.PortNumberStep = [this, port](std::optional<IoFailure>*) {
        frm_->State().PortNumber = port;
      };
    }
    frm_ = std::make_unique<TfrmMain>(std::move(options));
    ASSERT_TRUE(frm_->Create());
    frm_->Show();
    Pump();
  }
  HWND C(std::string_view name) const { return frm_->Control(name); }
  std::string Guidance() const { return Text(C("Label1")); }

  TempDir folder_;
  std::unique_ptr<ScopedCurrentDir> cwd_;
  std::unique_ptr<TfrmMain> frm_;
};

// Sends WM_DPICHANGED as Windows does, with the rectangle it suggests.
void ChangeDpi(HWND window, int dpi) {
  RECT outer{};
  GetWindowRect(window, &outer);
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  const SIZE size = ScaledOuterSize(layout::MainWindow(), style, exStyle, dpi);
  RECT suggested{outer.left, outer.top, outer.left + size.cx, outer.top + size.cy};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  Pump();
}

// Every guidance text is read whole at every density, whatever font the
// system draws Tahoma in (the Windows stage runs this with a Japanese font in
// its place, whose lines are taller than Tahoma's): wrapped to the label's width in the font
// the label has, as the label draws it, it is no taller than the label. A
// short text keeps the table's font.
TEST_F(Win32Window, EveryGuidanceTextIsShownWhole) {
  Open();
  HWND label = frm_->Control("Label1");
  const layout::FontSpec design = layout::FindControl(layout::MainWindow(), "Label1")->Font;
  const auto fontHeight = [label] {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)), sizeof(font), &font);
    return static_cast<int>(-font.lfHeight);
  };
  const int start = frm_->Dpi();
  for (const int dpi : {144, 120, 96, start}) {
    ChangeDpi(frm_->Handle(), dpi);
    for (const std::string& text : testing_support::EveryGuidanceText()) {
      SCOPED_TRACE(std::to_string(dpi) + " DPI: " + text);
      frm_->Ui().SetGuidanceText(text);
      Pump();
      EXPECT_EQ(WindowText(label), text);
      RECT room{};
      GetClientRect(label, &room);
      HDC dc = GetDC(label);
      const HGDIOBJ old =
          SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
      const std::wstring wide = FromUtf8(text);
      RECT needed{0, 0, room.right, 0};
      DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &needed,
                DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_LEFT);
      SelectObject(dc, old);
      ReleaseDC(label, dc);
      EXPECT_LE(needed.bottom, room.bottom);
      EXPECT_LE(needed.right, room.right);
      EXPECT_LE(fontHeight(), layout::ScaleToDpi(design.PixelHeight, dpi));
      EXPECT_GE(fontHeight(), layout::ScaleToDpi(layout::SmallestGuidanceFont, dpi));
    }
    frm_->Ui().SetGuidanceText(CloseGuidance);
    EXPECT_EQ(fontHeight(), layout::ScaleToDpi(design.PixelHeight, dpi));
    frm_->Ui().SetGuidanceText("");
  }
}

TEST_F(Win32Window, WindowShapeAndPlace) {
  Open();
  HWND w = frm_->Handle();
  RECT client{};
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 617);
  EXPECT_EQ(client.bottom, 397);
  EXPECT_EQ(Text(w), "MORVEL for ZR-484 Series");
  const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_TRUE(GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_APPWINDOW);
  // Centred on the desktop's work area.
  RECT outer{}, area{};
  GetWindowRect(w, &outer);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  EXPECT_LE(std::abs((outer.left + outer.right) - (area.left + area.right)), 1);
  EXPECT_LE(std::abs((outer.top + outer.bottom) - (area.top + area.bottom)), 1);
}

TEST_F(Win32Window, ControlsStandWhereTheLayoutPutsThem) {
  Open();
  const layout::WindowSpec& spec = layout::MainWindow();
  int windows = 0;
  for (const layout::ControlSpec& c : spec.Controls) {
    HWND h = C(c.Name);
    if (h == nullptr) continue;
    ++windows;
    const layout::Rect want = *layout::ClientRect(spec, c.Name);
    const RECT got = ClientRectOf(h);
    EXPECT_EQ(got.left, want.Left) << c.Name;
    EXPECT_EQ(got.top, want.Top) << c.Name;
    EXPECT_EQ(got.right - got.left, want.Width) << c.Name;
    EXPECT_EQ(got.bottom - got.top, want.Height) << c.Name;
    if (c.Kind == layout::ControlKind::Button) {
      EXPECT_EQ(Text(h), c.Caption) << c.Name;
    }
  }
  EXPECT_EQ(windows, 13);  // the panels and pictures are painted by the window
  int height = 0;
  bool bold = false;
  EXPECT_EQ(FontFace(C("Label3"), &height, &bold), "Arial");
  EXPECT_EQ(height, -12);
  EXPECT_TRUE(bold);
  EXPECT_EQ(FontFace(C("Label2"), &height, &bold), "System");
  EXPECT_TRUE(bold);
  EXPECT_EQ(FontFace(C("Label1"), &height), "Tahoma");
  EXPECT_EQ(height, -11);
  EXPECT_EQ(FontFace(C("Memo1"), &height), "Courier New");
  EXPECT_EQ(height, -11);
  EXPECT_EQ(FontFace(C("btnWRITE")), "Arial");
  // The write log: read-only, but enabled so that its text can be selected and copied.
  EXPECT_TRUE(IsWindowEnabled(C("Memo1")));
  EXPECT_TRUE(GetWindowLongPtrW(C("Memo1"), GWL_STYLE) & ES_READONLY);
  // It starts with the facts of the file selected at start-up.
  EXPECT_EQ(Text(C("Memo1"))
                .rfind("Image QB318_V0211.dat\r\n  5000 bytes, sent as 5 blocks\r\n"
                       "  checksum " +
                           Digits(SumOf(folder_.Path() / "QB318_V0211.dat")) + " (PC)\r\n",
                       0),
            0u)
      << Text(C("Memo1"));
  EXPECT_FALSE(IsWindowVisible(C("ProgressBar")));
  // The rate line under the bar: hidden, centred, in the guidance text's font.
  EXPECT_FALSE(IsWindowVisible(C("lblRate")));
  EXPECT_EQ(FontFace(C("lblRate"), &height), "Tahoma");
  EXPECT_EQ(height, -11);
  EXPECT_TRUE(GetWindowLongPtrW(C("lblRate"), GWL_STYLE) & SS_CENTER);
}

// What MSAA and UI Automation name a control by: its window text (a button, a
// label; the list and the progress bar, which draw none), or the label right
// before it among the window's controls (the list, the write log, the
// progress bar), which holds the name from the layout table.
TEST_F(Win32Window, EveryControlIsNamedForAssistiveTechnology) {
  Open();
  const layout::WindowSpec& spec = layout::MainWindow();
  int labelled = 0;
  for (const layout::ControlSpec& c : spec.Controls) {
    HWND h = C(c.Name);
    if (h == nullptr) continue;
    if (c.Kind == layout::ControlKind::Button) {
      EXPECT_EQ(Text(h), c.Caption) << c.Name;
      continue;
    }
    if (c.AccessibleName.empty() || c.Kind == layout::ControlKind::StatusBar) continue;
    ++labelled;
    HWND label = GetWindow(h, GW_HWNDPREV);
    ASSERT_NE(label, nullptr) << c.Name;
    wchar_t cls[32] = {};
    GetClassNameW(label, cls, 32);
    EXPECT_EQ(lstrcmpiW(cls, WC_STATICW), 0) << c.Name;
    EXPECT_EQ(Text(label), c.AccessibleName) << c.Name;
    EXPECT_TRUE(GetWindowLongPtrW(label, GWL_STYLE) & WS_VISIBLE) << c.Name;
    if (c.Kind != layout::ControlKind::Memo) {
      EXPECT_EQ(Text(h), c.AccessibleName) << c.Name;
    }
  }
  EXPECT_EQ(labelled, 3);  // the list, the write log and the progress bar
  // The label takes no room and no keyboard focus.
  HWND label = GetWindow(C("grdFileList"), GW_HWNDPREV);
  RECT r{};
  GetWindowRect(label, &r);
  EXPECT_EQ(r.right - r.left, 0);
  EXPECT_FALSE(GetWindowLongPtrW(label, GWL_STYLE) & WS_TABSTOP);
}

TEST_F(Win32Window, StartUpFillsTheWindow) {
  Open();
  EXPECT_EQ(Text(C("Label2")), "MORVEL Ver.2.00");
  EXPECT_EQ(Text(C("Label3")), "COM Port:COM5");
  HWND grid = C("grdFileList");
  ASSERT_EQ(ListView_GetItemCount(grid), 2);
  EXPECT_EQ(CellText(grid, 0, 0), "QB318_V0211.dat");
  EXPECT_EQ(CellText(grid, 1, 0), "QB318_V0210.dat");
  EXPECT_EQ(ListView_GetNextItem(grid, -1, LVNI_SELECTED), 0);
  EXPECT_EQ(frm_->State().SelectedFile, "QB318_V0211.dat");
  // The table's widths; a column whose names or dates need more (in the
  // font the system draws) is wider, and the empty last column gives that up.
  int total = 0;
  int tableTotal = 0;
  for (int column = 0; column < FileGridColumns; ++column) {
    if (column + 1 < FileGridColumns) {
      EXPECT_GE(ListView_GetColumnWidth(grid, column), layout::GridColumnWidths[column]);
    }
    total += ListView_GetColumnWidth(grid, column);
    tableTotal += layout::GridColumnWidths[column];
  }
  EXPECT_EQ(total, tableTotal);
  wchar_t heading[64] = {};
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT;
  col.pszText = heading;
  col.cchTextMax = 64;
  ListView_GetColumn(grid, 0, &col);
  EXPECT_EQ(ToUtf8(heading), "Data File");
  ListView_GetColumn(grid, 1, &col);
  EXPECT_EQ(ToUtf8(heading), "Date");
  RECT row{};
  ListView_GetItemRect(grid, 0, &row, LVIR_BOUNDS);
  // A row: a cell of the row height and the grid line below it.
  EXPECT_EQ(row.bottom - row.top, layout::GridRowHeight + 1);
  const DWORD ex = ListView_GetExtendedListViewStyle(grid);
  EXPECT_TRUE(ex & LVS_EX_GRIDLINES);
  EXPECT_TRUE(ex & LVS_EX_FULLROWSELECT);
  // The user can drag the dividers.
  EXPECT_FALSE(GetWindowLongPtrW(ListView_GetHeader(grid), GWL_STYLE) & HDS_NOSIZING);
  EXPECT_TRUE(IsWindowEnabled(C("btnWRITE")));
  // The folder in the status bar's first panel.
  wchar_t folder[MAX_PATH] = {};
  SendMessageW(C("StatusBar1"), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(folder));
  EXPECT_EQ(std::filesystem::path(folder), std::filesystem::current_path());
  EXPECT_EQ(Guidance(), "");
  EXPECT_EQ(frm_->LampShown(), Lamp::Ready);
}

TEST_F(Win32Window, TheLampIsDrawnInTheStatusBar) {
  Open();
  HWND bar = C("StatusBar1");
  int edges[2] = {};
  EXPECT_EQ(SendMessageW(bar, SB_GETPARTS, 2, reinterpret_cast<LPARAM>(edges)), 2);
  EXPECT_EQ(edges[0], layout::StatusPanelWidths[0]);
  EXPECT_EQ(edges[1] - edges[0], layout::StatusPanelWidths[1]);
  // The lamp's window lies over the status bar's second panel.
  HWND lampWindow = frm_->LampWindow();
  RECT lampAt{}, barAt{};
  GetWindowRect(lampWindow, &lampAt);
  GetWindowRect(bar, &barAt);
  // The lamp is the program's own picture, pixel for pixel, laid over the bar.
  const layout::ControlSpec* lamp = layout::FindControl(layout::MainWindow(), "imgGreen");
  EXPECT_EQ(lampAt.left - barAt.left, lamp->Bounds.Left);
  EXPECT_EQ(lampAt.top - barAt.top, lamp->Bounds.Top);
  const auto drawn = [&](HWND window, int left, int top, const PixelPicture& picture) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const PixelPicture expected =
        picture.Over(static_cast<std::uint32_t>(GetRValue(GetSysColor(COLOR_BTNFACE))) << 16 |
                     static_cast<std::uint32_t>(GetGValue(GetSysColor(COLOR_BTNFACE))) << 8 |
                     GetBValue(GetSysColor(COLOR_BTNFACE)));
    HDC dc = GetDC(window);
    int differ = 0;
    for (int y = 0; y < picture.Height; ++y) {
      for (int x = 0; x < picture.Width; ++x) {
        const COLORREF c = GetPixel(dc, left + x, top + y);
        const std::uint32_t want = expected.At(x, y);
        if (GetRValue(c) != ((want >> 16) & 0xFF) || GetGValue(c) != ((want >> 8) & 0xFF) ||
            GetBValue(c) != (want & 0xFF)) {
          ++differ;
        }
      }
    }
    ReleaseDC(window, dc);
    return differ;
  };
  EXPECT_EQ(drawn(lampWindow, 0, 0, LampPicture(Lamp::Ready)), 0);
  frm_->Ui().SetStatusLamp(LampWriting);
  EXPECT_EQ(drawn(lampWindow, 0, 0, LampPicture(Lamp::Writing)), 0);
  EXPECT_EQ(frm_->LampShown(), Lamp::Writing);
  frm_->Ui().SetStatusLamp(LampTrouble);
  EXPECT_EQ(drawn(lampWindow, 0, 0, LampPicture(Lamp::Trouble)), 0);
  // The logo: the same 141 x 24 picture as the Qt window's.
  const layout::Rect logo = *layout::ClientRect(layout::MainWindow(), "Image1");
  EXPECT_EQ(drawn(frm_->Handle(), logo.Left, logo.Top, LogoPicture()), 0);
}

TEST_F(Win32Window, TheProgressWindow) {
  Open();
  frm_->Ui().CreateProgressWindow("MORVEL");
  HWND progress = frm_->ProgressWindowHandle();
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(IsWindowVisible(progress));
  EXPECT_EQ(Text(progress), "MORVEL");
  // Owned by the main window (no taskbar button of its own), on top, a
  // caption without title-bar buttons.
  EXPECT_EQ(GetWindow(progress, GW_OWNER), frm_->Handle());
  EXPECT_TRUE(GetWindowLongPtrW(progress, GWL_EXSTYLE) & WS_EX_TOPMOST);
  const LONG_PTR style = GetWindowLongPtrW(progress, GWL_STYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_FALSE(style & WS_SYSMENU);
  RECT client{}, outer{}, main{};
  GetClientRect(progress, &client);
  EXPECT_EQ(client.right, 186);
  EXPECT_EQ(client.bottom, 104);
  GetWindowRect(progress, &outer);
  GetWindowRect(frm_->Handle(), &main);
  EXPECT_EQ(outer.left, main.left + 150);
  EXPECT_EQ(outer.top, main.top + 150);
  HWND label = FindWindowExW(progress, nullptr, WC_STATICW, nullptr);
  HWND cancel = FindWindowExW(progress, nullptr, WC_BUTTONW, nullptr);
  EXPECT_EQ(Text(label), "Now writing...");
  EXPECT_EQ(Text(cancel), "Cancel");
  const RECT at = ClientRectOf(cancel);
  EXPECT_EQ(at.left, 56);
  EXPECT_EQ(at.top, 56);
  int height = 0;
  EXPECT_EQ(FontFace(cancel, &height), "Arial");
  EXPECT_EQ(height, -12);
  // Its close command does nothing; Cancel asks the running wait to stop.
  SendMessageW(progress, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(IsWindowVisible(progress));
  frm_->State().AbortRequested = 0;
  SendMessageW(cancel, BM_CLICK, 0, 0);
  EXPECT_EQ(frm_->State().AbortRequested, 1);

  // Activated while disabled, the main window passes the activation on.
  frm_->Ui().SetMainWindowEnabled(false);
  SetActiveWindow(frm_->Handle());
  SendMessageW(frm_->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(GetActiveWindow(), progress);
  frm_->Ui().SetMainWindowEnabled(true);
  frm_->Ui().HideProgressWindow();
  EXPECT_FALSE(IsWindowVisible(progress));
  frm_->Ui().ReleaseProgressWindow();
  EXPECT_FALSE(IsWindow(progress));
}

// The system's side of the hold during a write, recorded.
class RecordingWriteHold final : public WriteHoldSystem {
 public:
  bool Hold(std::string_view reason, std::string*) override {
    Calls.push_back("hold " + std::string(reason));
    return true;
  }
  void Release() override { Calls.push_back("release"); }
  std::vector<std::string> Calls;
};

// A log-off or shutdown waits while a write talks to the radio: the window
// answers WM_QUERYENDSESSION with 0 then (its reason given to Windows), and
// with 1 at rest and while the box of a failed attempt waits for the user.
TEST_F(Win32Window, TheSessionsEndWaitsWhileAWriteTalksToTheRadio) {
  RecordingWriteHold system;
  MainWindowOptions options;
  options.HoldDuringWrite = &system;
  Open(std::move(options));
  HWND main = frm_->Handle();
  EXPECT_EQ(SendMessageW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  // The selected file goes: its "File read error" box comes while the
  // attempt runs (the radio heard nothing, so no box follows it). That the
  // hold is given back before a box after an attempt is the core tests'.
  std::filesystem::remove(folder_.Path() / "QB318_V0211.dat");
  std::vector<LRESULT> answers;
  Script script;
  const auto answer = [&](HWND box) {
    answers.push_back(SendMessageW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
    PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
  };
  script.On("エラー", answer);
  frm_->Logic().btnWRITEClick();
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(answers, (std::vector<LRESULT>{FALSE}));
  EXPECT_EQ(system.Calls,
            (std::vector<std::string>{"hold " + std::string(WriteHoldReason), "release"}));
  EXPECT_EQ(SendMessageW(main, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP), TRUE);
}

TEST_F(Win32Window, MinimiseAndRestoreActOnTheMainWindow) {
  Open();
  SendMessageW(frm_->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(frm_->Handle()));
  SendMessageW(frm_->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(frm_->Handle()));
  RECT client{};
  GetClientRect(frm_->Handle(), &client);
  EXPECT_EQ(client.right, 617);
}

TEST_F(Win32Window, KeysMoveTheSelection) {
  Open();
  HWND grid = C("grdFileList");
  SetFocus(grid);
  SendMessageW(grid, WM_KEYDOWN, VK_DOWN, 0);
  Pump();
  EXPECT_EQ(frm_->State().SelectedFile, "QB318_V0210.dat");
  // Reload returns the selection to the top row.
  SendMessageW(C("btnReload"), BM_CLICK, 0, 0);
  EXPECT_EQ(frm_->State().SelectedFile, "QB318_V0211.dat");
  EXPECT_EQ(ListView_GetNextItem(grid, -1, LVNI_SELECTED), 0);
}

// --- Message boxes ---

struct BoxSeen {
  std::string Caption, Text;
  std::vector<std::string> Buttons;
  RECT Rect{};
  bool Icon = false;
};

BoxSeen Look(HWND box) {
  BoxSeen seen{Text(box), BoxText(box), BoxButtons(box), {}, GetDlgItem(box, BoxIconId) != nullptr};
  GetWindowRect(box, &seen.Rect);
  return seen;
}

TEST_F(Win32Window, ConfirmationBoxAtItsPlace) {
  Open();
  for (const auto& [how, expected] :
       std::vector<std::pair<std::string, int>>{{"enter", 1}, {"escape", 1}, {"close", 2}}) {
    BoxSeen seen;
    Script script;
    script.On("確認", [&, how = how](HWND box) {
      seen = Look(box);
      if (how == "enter") PressKey(VK_RETURN);
      if (how == "escape") PressKey(VK_ESCAPE);
      if (how == "close") PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    EXPECT_EQ(frm_->Ui().ShowMessageAt("Ok ?", mtConfirmation, mbOKOnly, 250, 150), expected)
        << how;
    EXPECT_EQ(seen.Caption, "確認");
    EXPECT_EQ(seen.Text, "Ok ?");
    EXPECT_EQ(seen.Buttons, std::vector<std::string>{"OK"});
    EXPECT_TRUE(seen.Icon);
    EXPECT_EQ(seen.Rect.left, 250);
    EXPECT_EQ(seen.Rect.top, 150);
  }
}

TEST_F(Win32Window, ErrorBoxButtonsAndResults) {
  Open();
  for (const auto& [how, expected] : std::vector<std::pair<std::string, int>>{
           {"enter", 1}, {"escape", 2}, {"close", 2}, {"click-cancel", 2}}) {
    BoxSeen seen;
    Script script;
    script.On("エラー", [&, how = how](HWND box) {
      seen = Look(box);
      if (how == "enter") PressKey(VK_RETURN);
      if (how == "escape") PressKey(VK_ESCAPE);
      if (how == "close") PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
      if (how == "click-cancel") {
        PostMessageW(GetDlgItem(box, BoxFirstButtonId + mbCancel), BM_CLICK, 0, 0);
      }
    });
    EXPECT_EQ(frm_->Ui().ShowMessageAt("Problem on COM port", mtError, mbOKCancel, -1, 200),
              expected)
        << how;
    EXPECT_EQ(seen.Caption, "エラー");
    EXPECT_EQ(seen.Buttons, (std::vector<std::string>{"OK", "キャンセル"}));
    // Centred across the screen, its top at 200.
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    EXPECT_LE(std::abs(seen.Rect.left + seen.Rect.right - screen), 1);
    EXPECT_EQ(seen.Rect.top, 200);
  }
}

TEST_F(Win32Window, EveryKindAndButtonCaption) {
  Open();
  const MsgButtons all = (1u << MsgButtonCount) - 1;
  BoxSeen seen;
  Script script;
  script.On("警告", [&](HWND box) {
    seen = Look(box);
    PressKey(VK_ESCAPE);  // Cancel is the escape button
  });
  EXPECT_EQ(frm_->Ui().ShowMessageAt("100% %s", mtWarning, all, -1, -1), mrCancel);
  EXPECT_EQ(seen.Text, "100% %s");
  EXPECT_EQ(seen.Buttons,
            (std::vector<std::string>{"はい(&Y)", "いいえ(&N)", "OK", "キャンセル", "中止(&A)",
                                      "再試行(&R)", "無視(&I)", "すべて(&A)", "すべていいえ(&O)",
                                      "すべてはい(&A)", "ヘルプ(&H)"}));
  Script custom;
  custom.On("MORVEL for ZR-484 Series", [&](HWND box) {
    seen = Look(box);
    PressKey(VK_RETURN);  // Yes is the default without OK
  });
  EXPECT_EQ(frm_->Ui().ShowMessageAt("x", mtCustom, ButtonBit(mbYes) | ButtonBit(mbNo), -1, -1),
            mrYes);
  EXPECT_FALSE(seen.Icon);
  Script info;
  info.On("情報", [&](HWND box) {
    seen = Look(box);
    PressKey(VK_ESCAPE);  // No is the escape button without Cancel
  });
  EXPECT_EQ(
      frm_->Ui().ShowMessageAt("x", mtInformation, ButtonBit(mbYes) | ButtonBit(mbNo), -1, -1),
      mrNo);
  EXPECT_TRUE(seen.Icon);
}

// --- The configuration dialog ---

struct DialogSeen {
  std::vector<std::string> Items;
  int Selected = -2;
  std::string Caption, Focused;
  RECT Client{};
};

DialogSeen LookAtDialog(HWND dialog) {
  DialogSeen seen;
  seen.Caption = Text(dialog);
  GetClientRect(dialog, &seen.Client);
  HWND list = nullptr;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM data) -> BOOL {
        wchar_t cls[32] = {};
        GetClassNameW(child, cls, 32);
        if (lstrcmpiW(cls, WC_COMBOBOXW) == 0) *reinterpret_cast<HWND*>(data) = child;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&list));
  const int count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t text[64] = {};
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    seen.Items.push_back(ToUtf8(text));
  }
  seen.Selected = static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0));
  seen.Focused = Text(GetFocus());
  return seen;
}

HWND DialogList(HWND dialog) {
  return FindWindowExW(dialog, nullptr, WC_COMBOBOXW, nullptr);
}
HWND DialogButton(HWND dialog, const wchar_t* caption) {
  return FindWindowExW(dialog, nullptr, WC_BUTTONW, caption);
}

TEST_F(Win32Window, ConfigurePreselectsAndSavesTheChosenPort) {
  MainWindowOptions options;
  options.PortList = [] {
    return std::vector<PortOffer>{
        {1, "COM1"}, {3, "COM3   (CBX-9)"}, {12, "COM12   (CBX-7)"}, {30, "COM30"}};
  };
  Open(std::move(options), 3);
  DialogSeen seen;
  Script script;
  script.On("Configuration", [&](HWND dialog) {
    seen = LookAtDialog(dialog);
    SendMessageW(DialogList(dialog), CB_SETCURSEL, 2, 0);
    PostMessageW(DialogButton(dialog, L"&Ok"), BM_CLICK, 0, 0);
  });
  SendMessageW(C("btnConfig"), BM_CLICK, 0, 0);
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(seen.Caption, "Configuration");
  EXPECT_EQ(seen.Client.right, 311);
  EXPECT_EQ(seen.Client.bottom, 139);
  EXPECT_EQ(seen.Items,
            (std::vector<std::string>{"COM1", "COM3   (CBX-9)", "COM12   (CBX-7)", "COM30"}));
  EXPECT_EQ(seen.Selected, 1);
  EXPECT_EQ(seen.Focused, "&Ok");
  EXPECT_EQ(frm_->State().PortNumber, 12);
  EXPECT_EQ(Text(C("Label3")), "COM Port:COM12");
  std::ifstream saved(folder_.Path() / "MORVEL.ini");
  std::string content((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content.substr(0, 2), "12");
}

TEST_F(Win32Window, ConfigureKeys) {
  MainWindowOptions options;
  options.PortList = [] { return std::vector<PortOffer>{{1, "COM1"}, {30, "COM30"}}; };
  Open(std::move(options), 3);
  // COM3 is not listed: the first label is preselected. Alt+P moves the focus
  // to the list; Enter there does nothing; Esc cancels.
  DialogSeen seen, afterAltP;
  bool stillOpen = false;
  Script script;
  script.On("Configuration", [&](HWND dialog) {
    seen = LookAtDialog(dialog);
    MSG msg{GetFocus(), WM_SYSCHAR, 'p', 1 << 29, 0, {}};
    IsDialogMessageW(dialog, &msg);
    afterAltP = LookAtDialog(dialog);
    SendMessageW(DialogList(dialog), CB_SETCURSEL, 1, 0);
    MSG enter{GetFocus(), WM_KEYDOWN, VK_RETURN, 1, 0, {}};
    IsDialogMessageW(dialog, &enter);
    Pump();
    stillOpen = IsWindow(dialog) && IsWindowVisible(dialog);
    PressKey(VK_ESCAPE);
  });
  SendMessageW(C("btnConfig"), BM_CLICK, 0, 0);
  EXPECT_EQ(seen.Selected, 0);
  EXPECT_EQ(afterAltP.Focused.empty() || afterAltP.Focused == "COM1", true) << afterAltP.Focused;
  EXPECT_NE(afterAltP.Focused, "&Ok");
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(frm_->State().PortNumber, 3);
  EXPECT_EQ(Text(C("Label3")), "COM Port:COM3");
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "MORVEL.ini"));
}

TEST_F(Win32Window, ConfigureClosedWithItsCloseBoxChangesNothing) {
  MainWindowOptions options;
  options.PortList = [] { return std::vector<PortOffer>{{3, "COM3"}, {7, "COM7"}}; };
  Open(std::move(options), 3);
  Script script;
  script.On("Configuration", [&](HWND dialog) {
    SendMessageW(DialogList(dialog), CB_SETCURSEL, 1, 0);
    PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  });
  SendMessageW(C("btnConfig"), BM_CLICK, 0, 0);
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(frm_->State().PortNumber, 3);
  EXPECT_EQ(Text(C("Label3")), "COM Port:COM3");
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "MORVEL.ini"));
}

TEST_F(Win32Window, ConfigureWithNoPortShowsTheSettingError) {
  MainWindowOptions options;
  options.PortList = [] { return std::vector<PortOffer>{}; };
  Open(std::move(options), 3);
  BoxSeen box;
  HWND configDialog = nullptr;
  HWND boxOwner = nullptr;
  bool dialogTookInput = true;
  Script script;
  script.On("Configuration", [&](HWND dialog) {
    configDialog = dialog;
    PostMessageW(DialogButton(dialog, L"&Ok"), BM_CLICK, 0, 0);
  });
  script.On("エラー", [&](HWND b) {
    box = Look(b);
    boxOwner = GetWindow(b, GW_OWNER);
    dialogTookInput = IsWindowEnabled(configDialog) != FALSE;
    PressKey(VK_RETURN);
  });
  SendMessageW(C("btnConfig"), BM_CLICK, 0, 0);
  EXPECT_EQ(box.Text, "COM port Setting Error");
  // The dialog's own box belongs to the dialog, which takes no input under it.
  ASSERT_NE(configDialog, nullptr);
  EXPECT_EQ(boxOwner, configDialog);
  EXPECT_FALSE(dialogTookInput);
  EXPECT_EQ(frm_->State().PortNumber, 3);
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "MORVEL.ini"));
}

// --- Browse ---

TEST_F(Win32Window, BrowseListsTheChosenFolder) {
  TempDir other;
  WriteFile(other.Path() / "QB318_V0400.dat", 10, 5);
  MainWindowOptions options;
  std::string offered;
  options.FolderDialog = [&](HWND, const std::string& initial) -> std::optional<std::string> {
    offered = initial;
    return other.Str();
  };
  Open(std::move(options));
  SendMessageW(C("btnBrowse"), BM_CLICK, 0, 0);
  EXPECT_EQ(std::filesystem::path(offered), folder_.Path());
  EXPECT_EQ(ListView_GetItemCount(C("grdFileList")), 1);
  EXPECT_EQ(frm_->State().SelectedFile, "QB318_V0400.dat");
  EXPECT_EQ(std::filesystem::current_path(), other.Path());
}

// Folder and file names outside ASCII come through the ANSI calls of the core
// as UTF-8 (the manifest's code page) and show as they are.
TEST_F(Win32Window, JapaneseFolderAndFileNames) {
  const std::filesystem::path folder = folder_.Path() / std::filesystem::u8path("ファーム更新");
  std::filesystem::create_directory(folder);
  WriteFile(folder / std::filesystem::u8path("QB318_V0500.dat"), 10, 6);
  WriteFile(folder / std::filesystem::u8path("データ.dat"), 10, 7);
  EXPECT_EQ(GetACP(), CP_UTF8);
  MainWindowOptions options;
  options.Arguments = {"-M"};
  options.FolderDialog = [&](HWND, const std::string&) -> std::optional<std::string> {
    return ToUtf8(folder.wstring());
  };
  Open(std::move(options));
  SendMessageW(C("btnBrowse"), BM_CLICK, 0, 0);
  HWND grid = C("grdFileList");
  ASSERT_EQ(ListView_GetItemCount(grid), 2);
  std::vector<std::string> names{CellText(grid, 0, 0), CellText(grid, 1, 0)};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"QB318_V0500.dat", "データ.dat"}));
  wchar_t shown[MAX_PATH] = {};
  SendMessageW(C("StatusBar1"), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(shown));
  EXPECT_EQ(std::wstring(shown), folder.wstring());
}

TEST_F(Win32Window, TheShellFolderBrowser) {
  Open();
  // Cancelled: nothing changes.
  Script cancel;
  cancel.On(SelectDirectoryTitle,
            [](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
  EXPECT_FALSE(RunSelectDirectoryDialog(frm_->Handle(), folder_.Str()).has_value());
  // Confirmed at once: the folder it opened at.
  Script ok;
  RECT rect{};
  ok.On(SelectDirectoryTitle, [&](HWND dialog) {
    GetWindowRect(dialog, &rect);
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  const auto chosen = RunSelectDirectoryDialog(frm_->Handle(), folder_.Str());
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(std::filesystem::path(*chosen), folder_.Path());
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  EXPECT_LE(std::abs((rect.left + rect.right) - (area.left + area.right)), 1);
}

// --- The write log ---

// The write log cannot be edited: typing, deleting, cutting and pasting
// leave it; but its text can be selected and copied. Esc in it closes
// nothing; Tab leaves it for the controls in the keyboard order.
TEST_F(Win32Window, TheWriteLogTakesNoEditsButCopies) {
  Open();
  HWND memo = C("Memo1");
  const std::string log = Text(memo);
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(IsWindowEnabled(memo));
  SetFocus(memo);
  EXPECT_EQ(GetFocus(), memo);
  SendMessageW(memo, EM_SETSEL, 0, -1);
  for (WPARAM c : {WPARAM{'x'}, WPARAM{VK_BACK}, WPARAM{VK_RETURN}})
    SendMessageW(memo, WM_CHAR, c, 1);
  SendMessageW(memo, WM_KEYDOWN, VK_DELETE, 1);
  SendMessageW(memo, WM_CUT, 0, 0);
  if (OpenClipboard(frm_->Handle())) {
    EmptyClipboard();
    const std::wstring pasted = L"pasted";
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (pasted.size() + 1) * sizeof(wchar_t));
    std::memcpy(GlobalLock(data), pasted.c_str(), (pasted.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(data);
    SetClipboardData(CF_UNICODETEXT, data);
    CloseClipboard();
  }
  SendMessageW(memo, WM_PASTE, 0, 0);
  Pump();
  EXPECT_EQ(Text(memo), log);
  SendMessageW(memo, EM_SETSEL, 0, -1);
  SendMessageW(memo, WM_COPY, 0, 0);
  std::string copied;
  if (OpenClipboard(frm_->Handle())) {
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      copied = ToUtf8(static_cast<const wchar_t*>(GlobalLock(data)));
      GlobalUnlock(data);
    }
    CloseClipboard();
  }
  EXPECT_EQ(copied, log);
  SetFocus(memo);
  PressKey(VK_ESCAPE);
  frm_->ProcessMessages();
  frm_->ProcessMessages();
  ASSERT_TRUE(IsWindow(frm_->Handle()));
  EXPECT_EQ(GetFocus(), memo);
  PressKey(VK_TAB);
  frm_->ProcessMessages();
  EXPECT_EQ(GetFocus(), C("grdFileList"));
}

// The number of the COM port with the simulated radio behind it, for the
// scenarios' writes (0: none).
int RadioPort() {
  const char* port = std::getenv("MORVEL_TEST_COM");
  return port ? std::atoi(port) : 0;
}

// --- The table of window scenarios (tests/support/window_scenarios.h) ---

using testing_support::Answer;
using testing_support::Key;
using testing_support::Radio;
using testing_support::SeenWindow;

std::string WithoutAmpersands(std::string text) {
  std::erase(text, '&');
  return text;
}

// The push buttons of a window, left to right, "&" removed.
std::vector<std::string> ButtonsOf(HWND window) {
  std::vector<std::pair<LONG, std::string>> found;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[32] = {};
    GetClassNameW(child, cls, 32);
    if (std::wstring(cls) != WC_BUTTONW || !IsWindowVisible(child)) continue;
    RECT r{};
    GetWindowRect(child, &r);
    found.emplace_back(r.left, WithoutAmpersands(Text(child)));
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> captions;
  for (auto& [left, caption] : found) captions.push_back(caption);
  return captions;
}

class Win32WindowDriver final : public testing_support::WindowDriver {
 public:
  ~Win32WindowDriver() override {
    script_.reset();
    rate_.reset();
    frm_.reset();
    Pump();
    cwd_.reset();
  }

  std::string CannotUse(Radio radio) override {
    if (radio == Radio::Absent) return {};
    if (RadioPort() == 0) return "MORVEL_TEST_COM names no simulated radio";
    if (radio == Radio::Slow && std::getenv("MORVEL_TEST_RADIO_SLOW") == nullptr) {
      return "needs a radio that answers slowly (MORVEL_TEST_RADIO_SLOW)";
    }
    return {};
  }

  std::filesystem::path FolderOfFiles() override { return folder_.Path(); }

  void Open(const std::vector<std::string>& files, Radio radio, bool connected,
            std::chrono::milliseconds replyTimeout) override {
    // One date for every file: the rows are in the order of their names.
    const auto written = std::filesystem::file_time_type::clock::now();
    for (const std::string& file : files) {
      WriteFile(folder_.Path() / Utf8Path(file), 3000, 1);
      std::filesystem::last_write_time(folder_.Path() / Utf8Path(file), written);
    }
    cwd_ = std::make_unique<ScopedCurrentDir>(folder_.Path());
    const int port = radio != Radio::Absent && connected ? RadioPort() : 9;
    MainWindowOptions options;
    options.EndsMessageLoop = false;
    if (replyTimeout.count() > 0) options.ReplyTimeout = replyTimeout;
    options.PortList = [] {
      return std::vector<PortOffer>{{1, "COM1"}, {9, "COM9"}, {12, "COM12"}};
    };
    options.PortNumberStep = [this, port](std::optional<IoFailure>*) {
      frm_->State().PortNumber = port;
    };
    // Browse chooses the folder it starts at: a listing that shows.
    options.FolderDialog = [](HWND, const std::string& initialFolder) {
      return std::optional<std::string>(initialFolder);
    };
    // The pointer rests outside the window: the window system's own moves
    // (when windows come and go under it) then reach no control.
    SetCursorPos(0, 0);
    frm_ = std::make_unique<TfrmMain>(std::move(options));
    ASSERT_TRUE(frm_->Create());
    frm_->Show();
    Pump();
    script_ = std::make_unique<Script>();
    rate_ = std::make_unique<RateLineWatch>(C("ProgressBar"), C("lblRate"));
  }

  void MoveTo(int x, int y) override {
    // The window under the point takes the move: a disabled control, a label
    // (which lets the pointer through) and a painted control leave it to the
    // main window; over the list's heading row it is the heading's.
    HWND main = frm_->Handle();
    POINT at{x, y};
    HWND target = ChildWindowFromPointEx(main, at, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
    if (target == nullptr || target == main ||
        SendMessageW(target, WM_NCHITTEST, 0, 0) == HTTRANSPARENT) {
      target = main;
    } else if (HWND heading = ListView_GetHeader(target); heading != nullptr) {
      POINT inGrid = at;
      MapWindowPoints(main, target, &inGrid, 1);
      if (ChildWindowFromPoint(target, inGrid) == heading) target = heading;
    }
    wchar_t cls[32] = {};
    GetClassNameW(target, cls, 32);
    if (std::wstring(cls) == WC_STATICW) target = main;
    MapWindowPoints(main, target, &at, 1);
    SendMessageW(target, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
  }

  void ClickAt(std::string_view control, int x, int y) override {
    HWND target = C(control);
    ASSERT_NE(target, nullptr) << control;
    // The control's own coordinates, from its outer top-left corner.
    RECT outer{};
    GetWindowRect(target, &outer);
    POINT at{outer.left + x, outer.top + y};
    ScreenToClient(target, &at);
    PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    PostMessageW(target, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    frm_->ProcessMessages();
  }

  void Focus(std::string_view control) override { SetFocus(C(control)); }

  void RemoveFile(const std::string& name) override {
    std::error_code error;
    ASSERT_TRUE(std::filesystem::remove(folder_.Path() / Utf8Path(name), error))
        << name << " " << error;
  }

  void Press(Key key, char letter) override {
    HWND focus = GetFocus();
    switch (key) {
      case Key::Tab: {
        MSG msg{focus, WM_KEYDOWN, VK_TAB, 1, 0, {}};
        IsDialogMessageW(frm_->Handle(), &msg);
        break;
      }
      case Key::AltLetter:
        // As the keyboard sends them, through the window's message loop.
        PostMessageW(focus, WM_SYSCHAR, static_cast<WPARAM>(std::tolower(letter)), 1 << 29);
        break;
      case Key::Letter:
        PostMessageW(focus, WM_CHAR, static_cast<WPARAM>(letter), 1);
        break;
      case Key::Down:
        SendMessageW(focus, WM_KEYDOWN, VK_DOWN, 1);
        break;
      case Key::Enter:
        PressKey(VK_RETURN);
        break;
      case Key::Escape:
        PressKey(VK_ESCAPE);
        break;
    }
    if (frm_->Handle() != nullptr) frm_->ProcessMessages();
    Pump();
  }

  // The window that owns a modal one, by its name in the layout table.
  std::string OwnerName(HWND owner) {
    if (owner == nullptr) return {};
    if (owner == frm_->Handle()) return "frmMain";
    if (owner == frm_->ProgressWindowHandle()) return "frmMsg";
    const std::string title = Text(owner);
    return title == ConfigDialogTitle ? "frmConfig" : title;
  }

  void WhenShown(std::string_view caption, Answer how, SeenWindow* seen, bool connectRadio,
                 std::string_view keys) override {
    script_->On(caption, [this, how, seen, connectRadio, keys = std::string(keys)](HWND window) {
      seen->Caption = Text(window);
      if (HWND text = GetDlgItem(window, BoxTextId)) seen->Text = Text(text);
      if (window == frm_->ProgressWindowHandle()) {
        seen->Text = Text(FindWindowExW(window, nullptr, WC_STATICW, nullptr));
      }
      seen->Buttons = ButtonsOf(window);
      seen->LampThen = LampShown();
      seen->GuidanceThen = Text(C("Label1"));
      seen->MainTookInput = IsWindowEnabled(frm_->Handle()) != FALSE;
      seen->WriteLookedEnabled = IsWindowEnabled(C("btnWRITE")) != FALSE;
      seen->Owner = OwnerName(GetWindow(window, GW_OWNER));
      seen->RateLineThen = ReadRateLine();
      RECT place{};
      RECT main{};
      GetWindowRect(window, &place);
      GetWindowRect(frm_->Handle(), &main);
      seen->Place = std::pair(static_cast<int>(place.left - main.left),
                              static_cast<int>(place.top - main.top));
      if (connectRadio) frm_->State().PortNumber = RadioPort();
      for (const char key : keys) {
        // As the keyboard sends them, through the dialog's own handling.
        const bool alt = key >= 'A' && key <= 'Z';
        PostMessageW(GetFocus(), alt ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(std::tolower(key)),
                     alt ? 1 << 29 : 1);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
          if (IsWindow(window) && IsDialogMessageW(window, &msg)) continue;
          TranslateMessage(&msg);
          DispatchMessageW(&msg);
        }
        if (!IsWindow(window) || !IsWindowVisible(window)) {
          seen->FocusTrail.emplace_back();
          return;
        }
        seen->FocusTrail.push_back(DialogControlName(GetFocus()));
      }
      switch (how) {
        case Answer::Enter:
          PressKey(VK_RETURN);
          break;
        case Answer::Escape:
        case Answer::ProgressEscape:
          PressKey(VK_ESCAPE);
          break;
        case Answer::CloseBox:
          PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
          break;
        case Answer::Cancel:
          SendMessageW(frm_->Handle(), WM_CLOSE, 0, 0);
          seen->MainStayedOpen = IsWindow(frm_->Handle()) != FALSE;
          PostMessageW(FindWindowExW(window, nullptr, WC_BUTTONW, L"Cancel"), BM_CLICK, 0, 0);
          break;
        case Answer::Look:
          break;
      }
    });
  }

  void StopWaiting() override { script_->Clear(); }

  // A window of another program in front, active: what a user left the
  // main window for.
  void PutAnotherWindowInFront(HWND& other) {
    other = CreateWindowExW(0, WC_STATICW, L"他のウィンドウ", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                            0, 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    SetActiveWindow(other);
    Pump();
    EXPECT_EQ(GetActiveWindow(), other);
  }

  // Lets the messages run until the window is the active one, 3 s at most.
  void WaitUntilActive(HWND window) {
    for (int i = 0; i < 300 && GetActiveWindow() != window; ++i) {
      Pump();
      Sleep(10);
    }
  }

  void Reactivate(testing_support::Activation how) override {
    HWND main = frm_->Handle();
    HWND other = nullptr;
    PutAnotherWindowInFront(other);
    if (other == nullptr) return;
    switch (how) {
      case testing_support::Activation::FromAnotherWindow:
        // What Alt+Tab does: the window becomes the foreground window.
        SetForegroundWindow(main);
        break;
      case testing_support::Activation::CaptionClick: {
        // A click of the mouse on the middle of its title bar, as the
        // system's input delivers it.
        RECT outer{};
        GetWindowRect(main, &outer);
        SetCursorPos((outer.left + outer.right) / 2,
                     outer.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2);
        INPUT clicks[2] = {};
        clicks[0].type = clicks[1].type = INPUT_MOUSE;
        clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(2, clicks, sizeof(INPUT));
        break;
      }
    }
    WaitUntilActive(main);
    Pump();
    EXPECT_EQ(GetActiveWindow(), main);
    DestroyWindow(other);
    SetCursorPos(0, 0);
    Pump();
  }

  void StartAgain() override {
    HWND main = frm_->Handle();
    HWND other = nullptr;
    PutAnotherWindowInFront(other);
    if (other == nullptr) return;
    // What the program's second start does before it ends.
    EXPECT_TRUE(AskHolderToShow(SingleInstanceName, ToUtf8(TfrmMain::ClassName)));
    WaitUntilActive(main);
    DestroyWindow(other);
    Pump();
  }

  void DragRows(int fromRow, int toRow) override {
    HWND grid = C("grdFileList");
    const auto centre = [grid](int row) {
      RECT r{};
      ListView_GetItemRect(grid, row, &r, LVIR_BOUNDS);
      return MAKELPARAM(40, (r.top + r.bottom) / 2);
    };
    PostMessageW(grid, WM_LBUTTONDOWN, MK_LBUTTON, centre(fromRow));
    const int step = toRow >= fromRow ? 1 : -1;
    for (int row = fromRow; row != toRow + step; row += step) {
      PostMessageW(grid, WM_MOUSEMOVE, MK_LBUTTON, centre(row));
    }
    PostMessageW(grid, WM_LBUTTONUP, 0, centre(toRow));
    frm_->ProcessMessages();
  }

  bool RowShown(int row) override {
    HWND grid = C("grdFileList");
    RECT item{};
    RECT client{};
    RECT heading{};
    ListView_GetItemRect(grid, row, &item, LVIR_BOUNDS);
    GetClientRect(grid, &client);
    GetWindowRect(ListView_GetHeader(grid), &heading);
    return item.top >= heading.bottom - heading.top && item.bottom <= client.bottom;
  }

  int ShowBox(int kind, MsgButtons buttons) override {
    return frm_->Ui().ShowMessageAt("Box text", kind, buttons, -1, -1);
  }

  bool AllAnswered() override {
    for (int i = 0; i < 1000 && !script_->Done(); ++i) {
      Pump();
      Sleep(10);
    }
    return script_->Done();
  }

  std::string Guidance() override { return Text(C("Label1")); }
  // The lamp as assistive technology reads it: the name of its window.
  Lamp LampShown() override {
    const std::string name = Text(frm_->LampWindow());
    for (Lamp lamp : {Lamp::Ready, Lamp::Writing, Lamp::Trouble}) {
      if (name == LampName(lamp)) return lamp;
    }
    ADD_FAILURE() << "the lamp is named " << name;
    return Lamp::Ready;
  }

  std::string Focused() override {
    HWND focus = GetFocus();
    for (const layout::ControlSpec& c : layout::MainWindow().Controls) {
      if (HWND h = C(c.Name); h != nullptr && (h == focus || h == GetParent(focus))) {
        return std::string(c.Name);
      }
    }
    return {};
  }

  std::optional<int> HighlightedRow() override {
    const int row = ListView_GetNextItem(C("grdFileList"), -1, LVNI_SELECTED);
    if (row < 0) return std::nullopt;
    return row;
  }

  // The name in the highlighted row, as the list shows it.
  std::string SelectedFile() override {
    const std::optional<int> row = HighlightedRow();
    return row ? CellText(C("grdFileList"), *row, 0) : std::string();
  }
  std::string PortLabel() override { return Text(C("Label3")); }
  std::string Memo() override { return Text(C("Memo1")); }
  std::string ReadRateLine() override {
    return IsWindowVisible(C("lblRate")) ? Text(C("lblRate")) : std::string();
  }
  std::vector<std::string> RateLinesAsTheBarMoved() override { return rate_->Lines; }
  bool TakesInput() override { return IsWindowEnabled(frm_->Handle()) != FALSE; }
  bool WindowOpen() override { return frm_->Handle() != nullptr && IsWindow(frm_->Handle()); }
  bool Active() override { return GetActiveWindow() == frm_->Handle(); }

 private:
  HWND C(std::string_view name) const { return frm_->Control(name); }

  static std::filesystem::path Utf8Path(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
  }

  // A control of the configuration dialog by its name in the layout table.
  static std::string DialogControlName(HWND control) {
    const int index = GetDlgCtrlID(control) - FirstControlId;
    const auto& controls = layout::ConfigDialog().Controls;
    if (index < 0 || static_cast<std::size_t>(index) >= controls.size()) return {};
    return std::string(controls[static_cast<std::size_t>(index)].Name);
  }

  TempDir folder_;
  std::unique_ptr<ScopedCurrentDir> cwd_;
  std::unique_ptr<TfrmMain> frm_;
  std::unique_ptr<Script> script_;
  std::unique_ptr<RateLineWatch> rate_;
};

class WindowScenarios : public testing_support::ScenarioTest {};

TEST_P(WindowScenarios, OnTheWin32Window) {
  Win32WindowDriver driver;
  RunOn(driver);
}

INSTANTIATE_TEST_SUITE_P(Table, WindowScenarios, testing_support::ScenarioIndexes(),
                         testing_support::ScenarioTestName);

}  // namespace
}  // namespace morvel::win32

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES |
                                                      ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const int result = RUN_ALL_TESTS();
  CoUninitialize();
  return result;
}
