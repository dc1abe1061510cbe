// The Win32 main window's look at any density and for assistive technology,
// under Wine (or Windows): the layout at a new density (WM_DPICHANGED, which
// Wine never sends, is sent here with a chosen density), the progress bar's
// colour, the lamp's accessible name, and the folder browser's options.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <oleacc.h>
#include <shlobj.h>
#include <uxtheme.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/dpi_scale.h"
#include "app/folder_dialog.h"
#include "app/message_box_layout.h"
#include "app/win32/folder_dialog_win32.h"
#include "app/win32/fw_win32.h"
#include "app/win32/message_box_win32.h"
#include "app/window_layout.h"
#include "base/lamp.h"
#include "base/wide_text_win32.h"
#include "support/scoped_current_dir.h"
#include "support/temp_dir.h"
#include "support/window_scenarios.h"

namespace morvel::win32 {
namespace {

using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Runs `step` from a 10 ms thread timer (so also inside a modal loop) until it
// returns true; when the limit passes first, runs `giveUp` once instead (to
// close what the step waited for). One at a time.
class Poll {
 public:
  Poll(std::function<bool()> step, std::function<void()> giveUp,
       std::chrono::milliseconds limit = std::chrono::seconds(30))
      : step_(std::move(step)),
        giveUp_(std::move(giveUp)),
        deadline_(GetTickCount64() + static_cast<ULONGLONG>(limit.count())) {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 10, &Poll::Tick);
  }
  ~Poll() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  Poll(const Poll&) = delete;
  Poll& operator=(const Poll&) = delete;
  bool Done() const { return done_; }
  bool TimedOut() const { return timedOut_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    Poll* self = current_;
    if (self == nullptr || self->done_ || self->timedOut_ || self->busy_) return;
    self->busy_ = true;
    if (GetTickCount64() > self->deadline_) {
      self->timedOut_ = true;
      self->giveUp_();
    } else {
      self->done_ = self->step_();
    }
    self->busy_ = false;
  }
  static inline Poll* current_ = nullptr;
  std::function<bool()> step_;
  std::function<void()> giveUp_;
  ULONGLONG deadline_;
  UINT_PTR timer_ = 0;
  bool busy_ = false;
  bool done_ = false;
  bool timedOut_ = false;
};

// A control's rectangle in its parent's client coordinates.
RECT PlaceOf(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

int FontHeight(HWND control) {
  auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  LOGFONTW lf{};
  GetObjectW(font, sizeof(lf), &lf);
  return lf.lfHeight;
}

// What the control draws, as WM_PRINTCLIENT draws it into a bitmap.
class Drawn {
 public:
  explicit Drawn(HWND control) {
    GetClientRect(control, &rect_);
    HDC screen = GetDC(control);
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, rect_.right, rect_.bottom);
    old_ = SelectObject(dc_, bitmap_);
    ReleaseDC(control, screen);
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc_),
                 PRF_CLIENT | PRF_ERASEBKGND);
  }
  ~Drawn() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Drawn(const Drawn&) = delete;
  Drawn& operator=(const Drawn&) = delete;
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
  int Width() const { return rect_.right; }
  int Height() const { return rect_.bottom; }

 private:
  RECT rect_{};
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

class Win32Look : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Ok());
    cwd_ = std::make_unique<ScopedCurrentDir>(folder_.Path());
    MainWindowOptions options;
    options.EndsMessageLoop = false;
    options.PortNumberStep = [this](std::optional<IoFailure>*) { frm_->State().PortNumber = 5; };
    frm_ = std::make_unique<TfrmMain>(std::move(options));
    ASSERT_TRUE(frm_->Create());
    frm_->Show();
    Pump();
  }
  void TearDown() override {
    frm_.reset();
    Pump();
    cwd_.reset();
  }

  // Sends WM_DPICHANGED as Windows does, with the rectangle it suggests.
  void ChangeDpi(int dpi) {
    RECT outer{};
    GetWindowRect(frm_->Handle(), &outer);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(frm_->Handle(), GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(frm_->Handle(), GWL_EXSTYLE));
    const SIZE size = ScaledOuterSize(layout::MainWindow(), style, exStyle, dpi);
    RECT suggested{outer.left, outer.top, outer.left + size.cx, outer.top + size.cy};
    SendMessageW(frm_->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    Pump();
  }

  // Every control, font and part of the window where the table puts it at dpi.
  void ExpectLaidOutAt(int dpi) {
    SCOPED_TRACE("at " + std::to_string(dpi) + " DPI");
    const layout::WindowSpec& spec = layout::MainWindow();
    EXPECT_EQ(frm_->Dpi(), dpi);
    RECT client{};
    GetClientRect(frm_->Handle(), &client);
    const layout::ClientSize size = layout::ScaledClientSize(spec, dpi);
    EXPECT_EQ(client.right, size.Width);
    EXPECT_EQ(client.bottom, size.Height);
    int windows = 0;
    for (const layout::ControlSpec& c : spec.Controls) {
      HWND h = frm_->Control(c.Name);
      if (h == nullptr) continue;
      ++windows;
      const layout::Rect want = layout::ScaleToDpi(*layout::ClientRect(spec, c.Name), dpi);
      const RECT got = PlaceOf(h);
      EXPECT_EQ(got.left, want.Left) << c.Name;
      EXPECT_EQ(got.top, want.Top) << c.Name;
      EXPECT_EQ(got.right - got.left, want.Width) << c.Name;
      if (c.Kind != layout::ControlKind::DropDown) {
        EXPECT_EQ(got.bottom - got.top, want.Height) << c.Name;
      }
      EXPECT_EQ(FontHeight(h), -layout::ScaleToDpi(c.Font.PixelHeight, dpi)) << c.Name;
      // Nothing clipped: every control that the table puts inside the client
      // area is inside it at this density too.
      const layout::Rect table = *layout::ClientRect(spec, c.Name);
      if (layout::Rect{0, 0, spec.ClientWidth, spec.ClientHeight}.Contains(table)) {
        EXPECT_LE(got.right, client.right) << c.Name;
        EXPECT_LE(got.bottom, client.bottom) << c.Name;
      }
    }
    EXPECT_GT(windows, 10);
    HWND grid = frm_->Control("grdFileList");
    for (int column = 0; column < FileGridColumns; ++column) {
      EXPECT_EQ(ListView_GetColumnWidth(grid, column),
                layout::ScaleToDpi(layout::GridColumnWidths[column], dpi))
          << "column " << column;
    }
    int edges[2] = {};
    SendMessageW(frm_->Control("StatusBar1"), SB_GETPARTS, 2, reinterpret_cast<LPARAM>(edges));
    EXPECT_EQ(edges[0], layout::ScaleToDpi(layout::StatusPanelWidths[0], dpi));
    const layout::Rect lamp = layout::ScaleToDpi(*layout::ClientRect(spec, "imgGreen"), dpi);
    const RECT lampAt = PlaceOf(frm_->LampWindow());
    EXPECT_EQ(lampAt.left, lamp.Left);
    EXPECT_EQ(lampAt.top, lamp.Top);
    EXPECT_EQ(lampAt.right - lampAt.left, lamp.Width);
    EXPECT_EQ(lampAt.bottom - lampAt.top, lamp.Height);
  }

  TempDir folder_;
  std::unique_ptr<ScopedCurrentDir> cwd_;
  std::unique_ptr<TfrmMain> frm_;
};

// A file of the folder last written at a local time.
void WriteFileAt(const std::filesystem::path& path, WORD month, WORD day, WORD hour, WORD minute) {
  { std::ofstream(path) << "firmware"; }
  SYSTEMTIME local{2013, month, 0, day, hour, minute, 58, 0};
  FILETIME localTime{};
  FILETIME utc{};
  SystemTimeToFileTime(&local, &localTime);
  LocalFileTimeToFileTime(&localTime, &utc);
  HANDLE file = CreateFileW(path.wstring().c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  SetFileTime(file, nullptr, nullptr, &utc);
  CloseHandle(file);
}

// Every text of the window is shown whole at every density: the guidance
// texts leave the label's last column blank (a word cut at its edge would
// cover it), the names and dates of the list and its headings fit their
// columns with the list's padding, and the labels' texts fit their width.
TEST_F(Win32Look, EveryTextIsWholeAtEveryDensity) {
  // The widest dates of the month/day format: two-digit months, days and hours.
  WriteFileAt(folder_.Path() / "QB318_V0211.dat", 12, 28, 22, 58);
  WriteFileAt(folder_.Path() / "QB318_V0210.dat", 11, 30, 10, 0);
  frm_->Logic().btnReloadClick();
  HWND grid = frm_->Control("grdFileList");
  ASSERT_EQ(ListView_GetItemCount(grid), 2);
  // What a list view adds to a text's width in a column that shows it whole.
  constexpr int ListTextPadding = 12;
  const auto textWidth = [](HWND control, const std::wstring& text) {
    HDC dc = GetDC(control);
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return static_cast<int>(size.cx);
  };
  for (const int dpi : {96, 120, 144, 192}) {
    SCOPED_TRACE("at " + std::to_string(dpi) + " DPI");
    ChangeDpi(dpi);
    HWND label = frm_->Control("Label1");
    for (const std::string& text : testing_support::EveryGuidanceText()) {
      frm_->Ui().SetGuidanceText(text);
      Pump();
      const Drawn drawn(label);
      const COLORREF background = drawn.At(0, drawn.Height() - 1);
      int inkAtEdge = 0;
      for (int y = 0; y < drawn.Height(); ++y) {
        if (drawn.At(drawn.Width() - 1, y) != background) ++inkAtEdge;
      }
      EXPECT_EQ(inkAtEdge, 0) << text.substr(0, 40);
    }
    for (int row = 0; row < 2; ++row) {
      for (int column = 0; column + 1 < FileGridColumns; ++column) {
        wchar_t cell[128] = {};
        ListView_GetItemText(grid, row, column, cell, 128);
        RECT box{};
        ListView_GetSubItemRect(grid, row, column, LVIR_LABEL, &box);
        EXPECT_LE(ListView_GetStringWidth(grid, cell) + ListTextPadding, box.right - box.left)
            << ToUtf8(cell);
      }
    }
    HWND heading = ListView_GetHeader(grid);
    for (int column = 0; column + 1 < FileGridColumns; ++column) {
      wchar_t text[64] = {};
      HDITEMW item{};
      item.mask = HDI_TEXT | HDI_WIDTH;
      item.pszText = text;
      item.cchTextMax = 64;
      Header_GetItem(heading, column, &item);
      EXPECT_LE(textWidth(heading, text) + ListTextPadding, item.cxy) << ToUtf8(text);
    }
    for (const char* name : {"Label2", "Label3"}) {
      HWND control = frm_->Control(name);
      RECT client{};
      GetClientRect(control, &client);
      EXPECT_LE(textWidth(control, FromUtf8(WindowText(control))), client.right) << name;
    }
  }
}

TEST_F(Win32Look, StartsAtItsMonitorsDensity) {
  EXPECT_EQ(frm_->Dpi(), WindowDpi(frm_->Handle()));
  ExpectLaidOutAt(frm_->Dpi());
}

TEST_F(Win32Look, LaysItselfOutAgainWhenTheDensityChanges) {
  const int start = frm_->Dpi();
  // Densities whose window fits the test's 1024 x 768 screen (the system
  // keeps a window within the screen's size).
  for (const int dpi : {144, 120, 96, start}) {
    ChangeDpi(dpi);
    ExpectLaidOutAt(dpi);
  }
}

// The mouse over the window's background is matched against the table in
// its own pixels: at 144 DPI the lower right pixel of the logo is still the
// logo (which leaves the guidance text as it is), the next one to the right
// is the bare panel (which empties it).
SIZE SizeOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// A box over the window at 144 DPI is laid out at the window's density: its
// buttons and icon at the scaled sizes, its font the message font of that
// density, and its text whole in its control; placed at the window's corner +
// 150 (at 96 DPI) it shows at the corner + 225, where the progress window does.
TEST_F(Win32Look, AtAHigherDensityABoxIsScaledAndItsTextWhole) {
  ChangeDpi(144);
  const std::string text =
      "Problem on COM port\r\nA second line, long enough to be measured in the box's own font";
  struct Seen {
    HWND Owner = nullptr;
    RECT Place{};
    SIZE Ok{}, Cancel{}, Icon{}, Label{}, Needed{};
    LONG FontHeight = 0;
  } seen;
  const auto box = [] {
    HWND found = FindWindowW(nullptr, FromUtf8(KindCaption(mtError)).c_str());
    return found != nullptr && IsWindowVisible(found) ? found : nullptr;
  };
  Poll answer(
      [&] {
        HWND shown = box();
        if (shown == nullptr) return false;
        seen.Owner = GetWindow(shown, GW_OWNER);
        GetWindowRect(shown, &seen.Place);
        HWND ok = GetDlgItem(shown, BoxFirstButtonId + mbOK);
        seen.Ok = SizeOf(ok);
        seen.Cancel = SizeOf(GetDlgItem(shown, BoxFirstButtonId + mbCancel));
        seen.Icon = SizeOf(GetDlgItem(shown, BoxIconId));
        HWND label = GetDlgItem(shown, BoxTextId);
        seen.Label = SizeOf(label);
        // The text as the label draws it, wrapped at the label's width.
        auto* font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
        LOGFONTW logFont{};
        GetObjectW(font, sizeof(logFont), &logFont);
        seen.FontHeight = logFont.lfHeight;
        HDC dc = GetDC(label);
        HGDIOBJ old = SelectObject(dc, font);
        const std::wstring wide = FromUtf8(text);
        RECT r{0, 0, seen.Label.cx, 0};
        DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &r,
                  DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        SelectObject(dc, old);
        ReleaseDC(label, dc);
        seen.Needed = SIZE{r.right - r.left, r.bottom - r.top};
        PostMessageW(ok, BM_CLICK, 0, 0);
        return true;
      },
      [&] {
        if (HWND shown = box()) PostMessageW(shown, WM_CLOSE, 0, 0);
      });
  RECT main{};
  GetWindowRect(frm_->Handle(), &main);
  EXPECT_EQ(frm_->Ui().ShowMessageAt(text, mtError, mbOKCancel, main.left + 150, main.top + 150),
            mrOk);
  ASSERT_TRUE(answer.Done()) << "the box did not show";
  EXPECT_EQ(seen.Owner, frm_->Handle());
  EXPECT_EQ(seen.Place.left, main.left + 225);
  EXPECT_EQ(seen.Place.top, main.top + 225);
  const MessageBoxMetrics metrics = MessageBoxMetricsAt(144);
  EXPECT_EQ(seen.Ok.cx, metrics.ButtonWidth);   // 113
  EXPECT_EQ(seen.Ok.cy, metrics.ButtonHeight);  // 38
  EXPECT_EQ(seen.Cancel.cy, metrics.ButtonHeight);
  EXPECT_GE(seen.Cancel.cx, metrics.ButtonWidth);
  EXPECT_EQ(seen.Icon.cx, metrics.IconSize);  // 48
  EXPECT_EQ(seen.Icon.cy, metrics.IconSize);
  EXPECT_EQ(seen.FontHeight, MessageFontAt(144).lfHeight);
  EXPECT_GT(std::abs(MessageFontAt(144).lfHeight), std::abs(MessageFontAt(96).lfHeight));
  EXPECT_GT(seen.Needed.cy, 0);
  EXPECT_LE(seen.Needed.cx, seen.Label.cx);
  EXPECT_LE(seen.Needed.cy, seen.Label.cy);
}

// The progress window keeps its offset from the main window's corner at the
// main window's density: 150 pixels at 96 DPI are 225 at 144.
TEST_F(Win32Look, AtAHigherDensityTheProgressWindowsOffsetIsScaled) {
  for (const int dpi : {144, 96}) {
    ChangeDpi(dpi);
    frm_->Ui().CreateProgressWindow("MORVEL");
    RECT main{};
    RECT progress{};
    GetWindowRect(frm_->Handle(), &main);
    ASSERT_NE(frm_->ProgressWindowHandle(), nullptr);
    GetWindowRect(frm_->ProgressWindowHandle(), &progress);
    EXPECT_EQ(progress.left - main.left, layout::ScaleToDpi(150, dpi)) << dpi;
    EXPECT_EQ(progress.top - main.top, layout::ScaleToDpi(150, dpi)) << dpi;
    frm_->Ui().ReleaseProgressWindow();
    Pump();
  }
}

TEST_F(Win32Look, AtAHigherDensityTheMouseFindsTheControlsWhereTheyAre) {
  ChangeDpi(144);
  const layout::Rect logo =
      layout::ScaleToDpi(*layout::ClientRect(layout::MainWindow(), "Image1"), 144);
  const auto moveTo = [&](int x, int y) {
    SendMessageW(frm_->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    return WindowText(frm_->Control("Label1"));
  };
  // Over the logo, which explains nothing, the panel explains the focused
  // list; just beyond it, over the bare background, nothing.
  SetFocus(frm_->Control("grdFileList"));
  SendMessageW(frm_->Control("btnClose"), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  ASSERT_EQ(WindowText(frm_->Control("Label1")), CloseGuidance);
  EXPECT_EQ(moveTo(logo.Right() - 1, logo.Bottom() - 1), FileListGuidance);
  EXPECT_EQ(moveTo(logo.Left, logo.Top), FileListGuidance);
  EXPECT_EQ(moveTo(logo.Right(), logo.Bottom() - 1), "");
}

TEST_F(Win32Look, TheProgressBarDrawsTheTablesGreenInSegments) {
  HWND bar = frm_->Control("ProgressBar");
  // A write of 101 blocks whose block 50 has been written: the bar is half full.
  WriteEvent event;
  event.Kind = WriteEventKind::Started;
  event.BlockCount = 101;
  frm_->Ui().OnWriteEvent(event);
  frm_->Ui().ShowProgressBar(true);
  event.Kind = WriteEventKind::Block;
  event.Block = 50;
  frm_->Ui().OnWriteEvent(event);
  Pump();
  // No visual style: the theme's bar would ignore the colour it is given.
  EXPECT_EQ(GetWindowTheme(bar), nullptr);
  const Drawn drawn(bar);
  const COLORREF green =
      RGB(layout::ProgressBarColour[0], layout::ProgressBarColour[1], layout::ProgressBarColour[2]);
  const int y = drawn.Height() / 2;
  int greenPixels = 0;
  int gaps = 0;
  bool inGreen = false;
  for (int x = 0; x < drawn.Width() * 45 / 100; ++x) {
    const bool isGreen = drawn.At(x, y) == green;
    if (isGreen) ++greenPixels;
    if (inGreen && !isGreen) ++gaps;
    inGreen = isGreen;
  }
  EXPECT_GT(greenPixels, drawn.Width() / 4) << std::hex << drawn.At(6, y);
  // Segments: the filled part is broken by gaps.
  EXPECT_GE(gaps, 2);
  // The unfilled part shows no green.
  for (int x = drawn.Width() * 60 / 100; x < drawn.Width() - 2; ++x) {
    EXPECT_NE(drawn.At(x, y), green) << x;
  }
}

TEST_F(Win32Look, TheLampIsNamedAfterItsState) {
  struct Case {
    Lamp State;
    const char* Name;
  };
  const Case cases[] = {
      {LampWriting, "Writing"},
      {LampTrouble, "Last write failed"},
      {LampReady, "Ready"},
  };
  HWND lamp = frm_->LampWindow();
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(WindowText(lamp), "Ready");
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  for (const Case& c : cases) {
    frm_->Ui().SetStatusLamp(c.State);
    EXPECT_EQ(WindowText(lamp), c.Name) << c.Name;
    // What a screen reader asks for: the name of the lamp's accessible object.
    // (__uuidof: MinGW's static IID_IAccessible is the import's address.)
    IAccessible* accessible = nullptr;
    const HRESULT found =
        AccessibleObjectFromWindow(lamp, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&accessible));
    ASSERT_TRUE(SUCCEEDED(found)) << std::hex << static_cast<unsigned long>(found);
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    EXPECT_EQ(accessible->get_accName(self, &name), S_OK) << c.Name;
    EXPECT_EQ(ToUtf8(name != nullptr ? std::wstring(name, SysStringLen(name)) : std::wstring()),
              c.Name);
    SysFreeString(name);
    accessible->Release();
  }
  CoUninitialize();
}

TEST_F(Win32Look, TheLampIsDrawnInItsColour) {
  HWND lamp = frm_->LampWindow();
  const auto centre = [&] {
    const Drawn drawn(lamp);
    return drawn.At(drawn.Width() / 2, drawn.Height() * 2 / 3);
  };
  const COLORREF green = centre();
  EXPECT_GT(GetGValue(green), 150) << std::hex << green;
  EXPECT_LT(GetRValue(green), 100) << std::hex << green;
  frm_->Ui().SetStatusLamp(LampWriting);
  const COLORREF red = centre();
  EXPECT_GT(GetRValue(red), 150) << std::hex << red;
  EXPECT_LT(GetGValue(red), 100) << std::hex << red;
  frm_->Ui().SetStatusLamp(LampTrouble);
  const COLORREF yellow = centre();
  EXPECT_GT(GetRValue(yellow), 150) << std::hex << yellow;
  EXPECT_GT(GetGValue(yellow), 150) << std::hex << yellow;
}

// --- The folder browser ---

TEST(Win32FolderDialog, AsksTheShellForFileSystemFoldersAndComputersOnly) {
  EXPECT_EQ(FolderDialogShellFlags(FolderDialogFlags),
            static_cast<UINT>(BIF_RETURNONLYFSDIRS | BIF_BROWSEFORCOMPUTER));
  EXPECT_EQ(FolderDialogShellFlags(FolderDialogOptions{}), 0u);
}

// Browsing for computers alone would grey OK for every folder; a folder of the
// file system can be chosen all the same, and the dialog is centred on the
// work area.
TEST(Win32FolderDialog, AFileSystemFolderCanBeConfirmed) {
  TempDir folder;
  ASSERT_TRUE(folder.Ok());
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  RECT placed{};
  bool okEnabled = false;
  const auto dialog = [] {
    HWND found = FindWindowW(nullptr, FromUtf8(SelectDirectoryTitle).c_str());
    return found != nullptr && IsWindowVisible(found) ? found : nullptr;
  };
  // Once it shows, the folder is selected (as the user would click it; Wine
  // selects the initial folder without showing it in the tree, and may move
  // to the desktop when the tree takes the focus); then OK is waited for.
  const std::wstring path = folder.Path().wstring();
  int ticksSinceSelected = -1;
  Poll confirm(
      [&] {
        HWND shown = dialog();
        if (shown == nullptr) return false;
        if (ticksSinceSelected < 0) {
          SendMessageW(shown, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(path.c_str()));
          ticksSinceSelected = 0;
          return false;
        }
        HWND ok = GetDlgItem(shown, IDOK);
        // A few ticks for the shell's own check of the item to be done.
        if (++ticksSinceSelected < 5 || ok == nullptr || !IsWindowEnabled(ok)) return false;
        okEnabled = true;
        GetWindowRect(shown, &placed);
        PostMessageW(shown, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(ok));
        return true;
      },
      [&] {
        if (HWND shown = dialog()) PostMessageW(shown, WM_COMMAND, IDCANCEL, 0);
      });
  const std::optional<std::string> chosen = RunSelectDirectoryDialog(nullptr, folder.Str());
  CoUninitialize();
  EXPECT_TRUE(okEnabled) << "OK stayed grey on a file-system folder";
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(std::filesystem::path(*chosen), folder.Path());
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  EXPECT_LE(std::abs((placed.left + placed.right) - (area.left + area.right)), 1);
  EXPECT_LE(std::abs((placed.top + placed.bottom) - (area.top + area.bottom)), 1);
}

}  // namespace
}  // namespace morvel::win32
