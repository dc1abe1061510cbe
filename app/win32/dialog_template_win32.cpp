/*
 * Builds a dialog template in memory: the header, an empty menu and class entry, then the caption
 * as null-terminated UTF-16 words, copied into DWORD-aligned storage.
 */
#include "app/win32/dialog_template_win32.h"

#include <cstring>

namespace morvel::win32 {

DialogTemplate::DialogTemplate(DWORD style, DWORD exStyle, std::wstring_view caption) {
  std::vector<WORD> words;
  DLGTEMPLATE header{};
  header.style = style;
  header.dwExtendedStyle = exStyle;
  header.cdit = 0;
  words.resize(sizeof(header) / sizeof(WORD));
  std::memcpy(words.data(), &header, sizeof(header));
  words.push_back(0);  // no menu
  words.push_back(0);  // the standard dialog class
  for (wchar_t c : caption) words.push_back(static_cast<WORD>(c));
  words.push_back(0);
  // Rounds up to whole DWORDs, e.g. 17 words (34 bytes) take 9 DWORDs, and the extra bytes are
  // zero.
  storage_.resize((words.size() * sizeof(WORD) + sizeof(DWORD) - 1) / sizeof(DWORD));
  std::memcpy(storage_.data(), words.data(), words.size() * sizeof(WORD));
}

}  // namespace morvel::win32
