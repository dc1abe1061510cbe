// The window program on Windows: one copy at a time, the main window, the
// message loop.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/single_instance.h"
#include "app/win32/fw_win32.h"
#include "app/win32/text_win32.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
  morvel::SingleInstanceGuard guard;
  if (!guard.TryAcquire(morvel::SingleInstanceName)) return 0;  // another copy runs

  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES |
                                                      ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  // The folder browser needs COM on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

  morvel::win32::MainWindowOptions options;
  int count = 0;
  if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) options.Arguments.push_back(morvel::win32::Narrow(argv[i]));
    LocalFree(argv);
  }
  {
    morvel::win32::TfrmMain frmMain(std::move(options));
    if (frmMain.Create()) {
      frmMain.Show(show);
      frmMain.RunMessageLoop();
    }
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}
