// The C library's words for an errno value, and error texts built on the
// system's words (system_error_text_posix.cpp, system_error_text_win32.cpp).
#include "base/system_error_text.h"

#include <system_error>

namespace morvel {

std::string ErrnoText(int code) {
  std::string words = std::generic_category().message(code);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.')) {
    words.pop_back();
  }
  return words.empty() ? "error " + std::to_string(code) : words;
}

std::string IoErrorText(std::int64_t code, std::string_view action, std::string_view path) {
  return "I/O error " + std::to_string(code) + " " + std::string(action) + " " + std::string(path) +
         ": " + SystemErrorText(code);
}

}  // namespace morvel
