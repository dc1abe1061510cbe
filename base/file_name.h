// Files and folders reached by their full names. Inside the program a name is
// UTF-8 text; these give it to the system whole: the bytes as they are on
// POSIX systems, UTF-16 on Windows (file_name_posix.cpp, file_name_win32.cpp).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace morvel {

// The path of a name (a file, a folder, either relative or absolute).
std::filesystem::path PathFromText(std::string_view name);
// The name of a path, as the program holds names.
std::string TextFromPath(const std::filesystem::path& path);

// Whether Windows takes a file name (its last part) for a device rather than
// a file: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9 (also with the
// superscript digits ¹ ² ³), CONIN$ and CONOUT$, in any case, whatever follows
// a dot or a colon, with spaces before it ("COM1.dat", "nul.txt", "Aux .x").
// A path to such a name is given to Windows whole (\\?\ and the full path),
// so that the file is opened, never the device. The rule is the same on every
// system; only Windows acts on it.
bool IsWindowsDeviceName(std::string_view name);

// std::fopen of a name; nullptr with errno set when it fails. A name that
// holds a NUL character names no file (EINVAL), rather than the file named by
// its part before the NUL.
std::FILE* OpenFileByName(std::string_view name, const char* mode);

}  // namespace morvel
