// The one conversion between the program's texts (UTF-8) and the wide
// characters (UTF-16) of the Windows calls. Every name the program hands to
// Windows (files, folders, the settings file, environment variables) and every
// name it gets back goes through here, so a name in any script arrives whole,
// whatever the system's ANSI code page.
#pragma once

#include <string>
#include <string_view>

namespace morvel {

// UTF-8 to UTF-16; a byte that is not part of well-formed UTF-8 becomes U+FFFD.
std::wstring FromUtf8(std::string_view utf8);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::wstring_view wide);

}  // namespace morvel
