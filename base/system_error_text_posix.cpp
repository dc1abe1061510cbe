// The system's words for an errno value (strerror's, taken thread-safely).
#include <system_error>

#include "base/system_error_text.h"

namespace morvel {

std::string SystemErrorText(std::int64_t code) {
  std::string words = std::generic_category().message(static_cast<int>(code));
  while (!words.empty() && (words.back() == '\n' || words.back() == '.')) words.pop_back();
  return words.empty() ? "error " + std::to_string(code) : words;
}

}  // namespace morvel
