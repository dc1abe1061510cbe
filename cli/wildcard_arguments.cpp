/*
 * Passes options, empty arguments and arguments without '*' or '?' through unchanged, and replaces
 * each other argument with the non-folder entries FindEntries finds for it. The names are sorted
 * and prefixed with the pattern's folder part; an argument that finds no file is kept as typed.
 */
#include "cli/wildcard_arguments.h"

#include <algorithm>

#include "files/file_search.h"

namespace morvel::cli {

std::vector<std::string> ExpandFileWildcards(const std::vector<std::string>& arguments) {
  std::vector<std::string> expanded;
  for (const std::string& argument : arguments) {
    if (argument.empty() || argument[0] == '-' ||
        argument.find_first_of("*?") == std::string::npos) {
      expanded.push_back(argument);
      continue;
    }
    const SearchMaskParts parts = SplitSearchMask(argument);
    std::vector<std::string> names;
    for (const FoundEntry& entry : FindEntries(argument)) {
      // FindEntries gives bare names, so the folder part from SplitSearchMask is put back in front
      // of each name below.
      if (!entry.IsFolder) names.push_back(entry.Name);
    }
    if (names.empty()) {
      expanded.push_back(argument);
      continue;
    }
    // std::string's operator< compares bytes, so "B.dat" sorts before "a.dat".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) expanded.push_back(std::string(parts.Folder) + name);
  }
  return expanded;
}

}  // namespace morvel::cli
