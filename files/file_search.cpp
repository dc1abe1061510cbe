// The wildcard rule used where the platform has no wildcard search of its own,
// and what the search gives on every platform.
#include <cstddef>

#include "base/text.h"
#include "files/file_search.h"

namespace morvel {

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Greedy scan with one remembered star: on a mismatch, let the last star
  // take one more character and try again from there.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starPattern = std::string_view::npos;
  std::size_t starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starPattern = p++;
      starName = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || AsciiUpper(pattern[p]) == AsciiUpper(name[n]))) {
      ++p;
      ++n;
    } else if (starPattern != std::string_view::npos) {
      p = starPattern + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

std::vector<FoundEntry> FindEntries(std::string_view mask) {
  return SearchEntries(mask).Entries;
}

}  // namespace morvel
