// The wildcard rule of the file list, and what the search gives on every
// platform.
#include <cstddef>

#include "base/text.h"
#include "files/file_search.h"

namespace morvel {
namespace {

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0U) == 0x80U;
}

// Length in bytes of the UTF-8 character that starts at text[at]: 1 for ASCII,
// 2..4 for a well-formed sequence, and 1 for a byte that starts no well-formed
// sequence (a stray continuation byte, a cut or overlong sequence, a surrogate,
// a value past U+10FFFF), so a name in another encoding still steps one byte
// at a time and every byte is matched exactly once.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  unsigned char low = 0x80;  // allowed range of the second byte
  unsigned char high = 0xBF;
  if (lead < 0x80) {
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 1;
  }
  if (text.size() - at < length) {
    return 1;
  }
  const auto second = static_cast<unsigned char>(text[at + 1]);
  if (second < low || second > high) {
    return 1;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsContinuation(static_cast<unsigned char>(text[at + i]))) {
      return 1;
    }
  }
  return length;
}

// True when the pattern's character at pattern[p] (of length patternLength)
// equals the name's at name[n] (of length nameLength): ASCII letters fold,
// every other character compares byte for byte.
bool SameCharacter(std::string_view pattern, std::size_t p, std::size_t patternLength,
                   std::string_view name, std::size_t n, std::size_t nameLength) {
  return patternLength == nameLength &&
         EqualsIgnoringAsciiCase(pattern.substr(p, patternLength), name.substr(n, nameLength));
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Greedy scan with one remembered star: on a mismatch, let the last star
  // take one more character and try again from there. Both texts step by
  // whole UTF-8 characters, so '?' takes "あ", "é" or an emoji as one
  // character.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starPattern = std::string_view::npos;
  std::size_t starName = 0;
  while (n < name.size()) {
    const std::size_t nameLength = CharacterLength(name, n);
    const std::size_t patternLength = p < pattern.size() ? CharacterLength(pattern, p) : 0;
    if (p < pattern.size() && pattern[p] == '*') {
      starPattern = p++;
      starName = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || SameCharacter(pattern, p, patternLength,
                                                                         name, n, nameLength))) {
      p += patternLength;
      n += nameLength;
    } else if (starPattern != std::string_view::npos) {
      p = starPattern + 1;
      starName += CharacterLength(name, starName);
      n = starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

SearchMaskParts SplitSearchMask(std::string_view mask) {
  for (std::size_t cut = mask.size(); cut > 0; --cut) {
    if (IsFolderSeparator(mask[cut - 1])) {
      return SearchMaskParts{mask.substr(0, cut), mask.substr(cut)};
    }
  }
  return SearchMaskParts{{}, mask};
}

std::vector<FoundEntry> FindEntries(std::string_view mask) {
  return SearchEntries(mask).Entries;
}

}  // namespace morvel
