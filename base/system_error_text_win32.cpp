// The system's words for a GetLastError() value (FormatMessage, in the
// system's language).
#include <windows.h>

#include "base/system_error_text.h"

namespace morvel {

std::string SystemErrorText(std::int64_t code) {
  char buffer[512] = {};
  DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
  while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' ||
                        buffer[length - 1] == ' ' || buffer[length - 1] == '.')) {
    --length;
  }
  const std::string words(buffer, length);
  return words.empty() ? "error " + std::to_string(code) : words;
}

}  // namespace morvel
