// The system's words for a GetLastError() value (FormatMessageW, in the
// system's language, whatever its script).
#include <windows.h>

#include "base/system_error_text.h"
#include "base/wide_text_win32.h"

namespace morvel {

std::string SystemErrorText(std::int64_t code) {
  wchar_t buffer[512] = {};
  DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(code), 0, buffer,
                                  sizeof buffer / sizeof buffer[0], nullptr);
  while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' ||
                        buffer[length - 1] == L' ' || buffer[length - 1] == L'.' ||
                        buffer[length - 1] == L'\x3002')) {  // the ideographic full stop
    --length;
  }
  const std::string words = ToUtf8(std::wstring_view(buffer, length));
  return words.empty() ? "error " + std::to_string(code) : words;
}

}  // namespace morvel
