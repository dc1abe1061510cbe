#include "app/win32/folder_dialog_win32.h"

#include <shlobj.h>

#include "app/win32/controls_win32.h"
#include "base/screen.h"
#include "base/wide_text_win32.h"

namespace morvel::win32 {

namespace {

int CALLBACK BrowseCallback(HWND hwnd, UINT message, LPARAM item, LPARAM data) {
  switch (message) {
    case BFFM_INITIALIZED: {
      SetWindowTextW(hwnd, FromUtf8(SelectDirectoryTitle).c_str());
      SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, data);
      RECT r{};
      GetWindowRect(hwnd, &r);
      const RECT area = WorkArea();
      const ScreenPoint at = CentredIn(
          ScreenSize{r.right - r.left, r.bottom - r.top},
          ScreenRect{area.left, area.top, area.right - area.left, area.bottom - area.top});
      SetWindowPos(hwnd, nullptr, at.X, at.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      break;
    }
    case BFFM_SELCHANGED: {
      // Browsing for computers greys OK for everything that is not a
      // computer, file-system folders included, which would leave no folder
      // to choose. A folder with a file-system path is a valid choice: OK is
      // enabled again once the shell has finished its own check of the item.
      wchar_t path[MAX_PATH] = {};
      if (SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(item), path) &&
          path[0] != L'\0') {
        PostMessageW(hwnd, BFFM_ENABLEOK, 0, TRUE);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

}  // namespace

UINT FolderDialogShellFlags(const FolderDialogOptions& options) {
  UINT flags = 0;
  if (options.ReturnOnlyFileSystemFolders) flags |= BIF_RETURNONLYFSDIRS;
  if (options.BrowseForComputer) flags |= BIF_BROWSEFORCOMPUTER;
  return flags;
}

std::optional<std::string> RunSelectDirectoryDialog(HWND owner, const std::string& initialFolder) {
  const std::wstring initial = FromUtf8(initialFolder);
  const std::wstring title = FromUtf8(SelectDirectoryTitle);
  wchar_t displayName[MAX_PATH] = {};
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.pszDisplayName = displayName;
  info.lpszTitle = title.c_str();
  info.ulFlags = FolderDialogShellFlags(FolderDialogFlags);
  info.lpfn = BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(initial.c_str());
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (chosen == nullptr) return std::nullopt;
  wchar_t path[MAX_PATH] = {};
  std::optional<std::string> result;
  if (SHGetPathFromIDListW(chosen, path) && path[0] != L'\0') {
    result = ToUtf8(path);
  } else {
    result = ToUtf8(displayName);
  }
  CoTaskMemFree(chosen);
  return result;
}

}  // namespace morvel::win32
