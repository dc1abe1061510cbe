// Error texts built on the system's words (system_error_text_posix.cpp,
// system_error_text_win32.cpp).
#include "base/system_error_text.h"

namespace morvel {

std::string IoErrorText(std::int64_t code, std::string_view action, std::string_view path) {
  return "I/O error " + std::to_string(code) + " " + std::string(action) + " " + std::string(path) +
         ": " + SystemErrorText(code);
}

}  // namespace morvel
