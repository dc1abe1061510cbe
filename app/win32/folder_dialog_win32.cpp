#include "app/win32/folder_dialog_win32.h"

#include <shlobj.h>

#include "app/win32/controls_win32.h"
#include "app/win32/text_win32.h"

namespace morvel::win32 {

namespace {

int CALLBACK BrowseCallback(HWND hwnd, UINT message, LPARAM, LPARAM data) {
  if (message != BFFM_INITIALIZED) return 0;
  SetWindowTextW(hwnd, Widen(SelectDirectoryTitle).c_str());
  SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, data);
  // Centred on the work area.
  RECT r{};
  GetWindowRect(hwnd, &r);
  const RECT area = WorkArea();
  SetWindowPos(hwnd, nullptr, area.left + (area.right - area.left - (r.right - r.left)) / 2,
               area.top + (area.bottom - area.top - (r.bottom - r.top)) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER);
  return 0;
}

}  // namespace

std::optional<std::string> RunSelectDirectoryDialog(HWND owner, const std::string& initialFolder) {
  const std::wstring initial = Widen(initialFolder);
  const std::wstring title = Widen(SelectDirectoryTitle);
  wchar_t displayName[MAX_PATH] = {};
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.pszDisplayName = displayName;
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
  info.lpfn = BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(initial.c_str());
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (chosen == nullptr) return std::nullopt;
  wchar_t path[MAX_PATH] = {};
  std::optional<std::string> result;
  if (SHGetPathFromIDListW(chosen, path) && path[0] != L'\0') {
    result = Narrow(path);
  } else {
    result = Narrow(displayName);
  }
  CoTaskMemFree(chosen);
  return result;
}

}  // namespace morvel::win32
