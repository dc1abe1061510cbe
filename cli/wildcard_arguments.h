// File arguments with wildcards, expanded by the program itself where the
// command shell leaves that to it (cmd.exe and PowerShell on Windows pass
// "*.dat" as typed; a POSIX shell has expanded it already).
#pragma once

#include <string>
#include <vector>

namespace morvel::cli {

// Each argument that holds '*' or '?' and is no option (it does not start
// with '-') becomes the files it matches, in name order, each spelled as the
// pattern's folder part followed by the file's name; folders are left out.
// The name rule is the file list's (WildcardMatch: the long name, '?' one
// character). An argument that matches nothing stays as it was typed, so the
// command says that the file does not exist.
std::vector<std::string> ExpandFileWildcards(const std::vector<std::string>& arguments);

}  // namespace morvel::cli
