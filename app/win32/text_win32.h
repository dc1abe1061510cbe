// The one conversion between the program's texts (UTF-8) and the wide
// characters of the Win32 calls. The program's manifest makes UTF-8 the
// process's ANSI code page, so texts that the core got from the system's
// ANSI calls (folder and file names, dates) are UTF-8 as well.
#pragma once

#include <string>
#include <string_view>

namespace morvel::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

}  // namespace morvel::win32
