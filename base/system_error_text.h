// The operating system's words for an error code.
#pragma once

#include <cstdint>
#include <string>

namespace morvel {

// The system's words for code (errno on POSIX, GetLastError() on Windows),
// without a line break or full stop at the end; "error N" when the system has
// none for it.
std::string SystemErrorText(std::int64_t code);

}  // namespace morvel
