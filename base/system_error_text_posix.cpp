// The system's words for an errno value: on POSIX systems the codes of the
// system are the C library's.
#include "base/system_error_text.h"

namespace morvel {

std::string SystemErrorText(std::int64_t code) {
  return ErrnoText(static_cast<int>(code));
}

}  // namespace morvel
