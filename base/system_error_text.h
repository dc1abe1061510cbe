// The operating system's words for an error code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvel {

// The system's words for code (errno on POSIX, GetLastError() on Windows),
// without a line break or full stop at the end; "error N" when the system has
// none for it.
std::string SystemErrorText(std::int64_t code);

// The C library's words for an errno value, on every system: what a failed
// std::fopen, std::fread or file stream leaves in errno. (On Windows errno is
// not a GetLastError() value: SystemErrorText(ENOENT) would be the words of
// another error.)
std::string ErrnoText(int code);

// The text of an input/output failure on a file: the code, the action, the
// file and the system's words, as "I/O error 28 writing <file>: No space left
// on device".
std::string IoErrorText(std::int64_t code, std::string_view action, std::string_view path);

}  // namespace morvel
