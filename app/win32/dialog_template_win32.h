// An in-memory dialog template with a style, a caption and no controls: the
// dialogs of this program create their controls themselves, at pixel
// positions, when they are initialised.
#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

namespace morvel::win32 {

class DialogTemplate {
 public:
  DialogTemplate(DWORD style, DWORD exStyle, std::wstring_view caption);
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(storage_.data()); }

 private:
  std::vector<DWORD> storage_;  // DWORD-aligned, as the dialog manager needs
};

}  // namespace morvel::win32
