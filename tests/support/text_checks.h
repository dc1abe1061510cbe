// Small checks on the texts a test reads back (a program's output, a log).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvel::testing_support {

inline bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The lines of text, each without its line feed; a last line without one
// counts too.
inline std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t end; (end = text.find('\n', from)) != std::string_view::npos; from = end + 1) {
    lines.emplace_back(text.substr(from, end - from));
  }
  if (from < text.size()) lines.emplace_back(text.substr(from));
  return lines;
}

}  // namespace morvel::testing_support
