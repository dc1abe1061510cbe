// The version lookup and the label derived from it.
#include "app/version.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/text.h"

namespace morvel {
namespace {

// The path of the translation list, whose first 4-byte entry (language, then code page) picks the
// string table that GetVersionString searches.
constexpr std::string_view TranslationPath = "\\VarFileInfo\\Translation";

// Four upper-case hex digits, zero-padded: 0x409 gives "0409". The 8-byte buffer holds the at most
// four digits of a 16-bit value and the terminating NUL.
std::string Hex4(std::uint16_t value) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(value));
  return digits;
}

// Language 0x0409, code page 0x04E4 and key "ProductName" give
// "\\StringFileInfo\\040904E4\\ProductName", the language's four digits before the code page's.
std::string StringTablePath(std::uint16_t language, std::uint16_t codePage, std::string_view key) {
  std::string path = "\\StringFileInfo\\";
  path += Hex4(language);
  path += Hex4(codePage);
  path += '\\';
  path += key;
  return path;
}

bool SamePath(std::string_view a, std::string_view b) {
  return EqualsIgnoringAsciiCase(a, b);
}

// The block that InMemoryVersionInfo reads out: for each value, the path's
// length (4 bytes, little-endian), the path, the value's length, the value.
void PutLength(std::vector<std::uint8_t>& out, std::size_t length) {
  // Writes the low byte first: a length of 300 (0x12C) becomes 2C 01 00 00. Only the low 32 bits
  // are written.
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>((length >> shift) & 0xFF));
  }
}

// Reads a 4-byte little-endian length at at and moves at past it. It gives false when fewer than 4
// bytes remain, leaving at where it was. It also gives false when fewer than length bytes follow,
// with at already moved; Query stops scanning in both cases.
bool GetLength(std::span<const std::uint8_t> data, std::size_t& at, std::size_t& length) {
  if (data.size() - at < 4) {
    return false;
  }
  length = 0;
  for (int k = 0; k < 4; ++k) {
    length |= static_cast<std::size_t>(data[at + static_cast<std::size_t>(k)]) << (8 * k);
  }
  at += 4;
  return data.size() - at >= length;
}

// "Ver." parts: the text before the first dot, the rest staying for the next cut.
std::string CutAtDot(std::string& rest) {
  // With no dot the part is empty and rest is left whole, so every later cut of the same text also
  // finds nothing.
  const std::size_t dot = rest.find('.');
  if (dot == std::string::npos) {
    return {};
  }
  std::string part = rest.substr(0, dot);
  rest.erase(0, dot + 1);
  return part;
}

std::string LastTwoOfZeroAnd(const std::string& number) {
  // Prefixing a zero and keeping the last two characters pads to two digits: "0" gives "00", "5"
  // gives "05", "15" gives "15" (from "015"), "123" gives "23".
  const std::string padded = "0" + number;
  return padded.size() > 2 ? padded.substr(padded.size() - 2) : padded;
}

}  // namespace

// Entries keep the order of the calls. A repeated path is stored again, and Query returns the
// first one added.
InMemoryVersionInfo& InMemoryVersionInfo::Add(std::string_view path, std::string_view bytes) {
  entries_.emplace_back(std::string(path), std::string(bytes));
  return *this;
}

InMemoryVersionInfo& InMemoryVersionInfo::AddTranslation(std::uint16_t language,
                                                         std::uint16_t codePage) {
  // Little-endian, as GetVersionString reads it back: language 0x0409 and code page 0x04E4 give
  // the bytes 09 04 E4 04.
  const char entry[4] = {static_cast<char>(language & 0xFF), static_cast<char>(language >> 8),
                         static_cast<char>(codePage & 0xFF), static_cast<char>(codePage >> 8)};
  return Add(TranslationPath, std::string_view(entry, sizeof entry));
}

InMemoryVersionInfo& InMemoryVersionInfo::AddString(std::uint16_t language, std::uint16_t codePage,
                                                    std::string_view key, std::string_view value) {
  std::string stored(value);
  // The NUL becomes part of the stored value, so a lookup returns it the way VersionValues
  // documents it.
  stored.push_back('\0');
  return Add(StringTablePath(language, codePage, key), stored);
}

std::uint32_t InMemoryVersionInfo::InfoSize() const {
  std::size_t size = 0;
  for (const auto& [path, bytes] : entries_) {
    // Eight bytes for the two 4-byte lengths ReadInfo writes per entry; the translation entry
    // takes 8 + 24 + 4 = 36 bytes.
    size += 8 + path.size() + bytes.size();
  }
  return static_cast<std::uint32_t>(size);
}

bool InMemoryVersionInfo::ReadInfo(std::span<std::uint8_t> buffer) const {
  // The block is built in full first, so a buffer that is too small is left untouched. In a larger
  // buffer the bytes past the block are not written.
  std::vector<std::uint8_t> block;
  for (const auto& [path, bytes] : entries_) {
    PutLength(block, path.size());
    block.insert(block.end(), path.begin(), path.end());
    PutLength(block, bytes.size());
    block.insert(block.end(), bytes.begin(), bytes.end());
  }
  if (buffer.size() < block.size()) {
    return false;
  }
  std::memcpy(buffer.data(), block.data(), block.size());
  return true;
}

std::span<const std::uint8_t> InMemoryVersionInfo::Query(std::span<const std::uint8_t> data,
                                                         std::string_view path) const {
  std::size_t at = 0;
  // A linear scan in the order the entries were added. A length that runs past the data stops the
  // scan, and the result is then an empty span.
  while (at < data.size()) {
    std::size_t pathLength = 0;
    if (!GetLength(data, at, pathLength)) {
      break;
    }
    const std::string_view found(reinterpret_cast<const char*>(data.data() + at), pathLength);
    at += pathLength;
    std::size_t valueLength = 0;
    if (!GetLength(data, at, valueLength)) {
      break;
    }
    if (SamePath(found, path)) {
      // A value of length 0 gives an empty span, which GetVersionString treats as no value.
      return data.subspan(at, valueLength);
    }
    at += valueLength;
  }
  return {};
}

std::optional<VersionFailure> GetVersionString(std::uint8_t index, std::string& value,
                                               const VersionInfoSource& source) {
  // Each early return here leaves value as it was and reports no failure; only a missing
  // translation list is a failure.
  if (index >= VersionKeys.size()) {
    return std::nullopt;
  }
  const std::uint32_t size = source.InfoSize();
  if (size == 0) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> buffer(size);
  if (!source.ReadInfo(buffer)) {
    return std::nullopt;
  }
  const std::span<const std::uint8_t> data(buffer);
  const std::span<const std::uint8_t> translation = source.Query(data, TranslationPath);
  if (translation.empty()) {
    return VersionFailure{std::string(VersionLookupFailedText)};
  }
  std::uint8_t entry[4] = {0, 0, 0, 0};
  // Only the first entry is used. A list shorter than 4 bytes has its missing bytes read as zero.
  std::memcpy(entry, translation.data(), std::min<std::size_t>(translation.size(), sizeof entry));
  const auto language = static_cast<std::uint16_t>(entry[0] | (entry[1] << 8));
  const auto codePage = static_cast<std::uint16_t>(entry[2] | (entry[3] << 8));
  const std::span<const std::uint8_t> found =
      source.Query(data, StringTablePath(language, codePage, VersionKeys[index]));
  // An absent string leaves value unchanged, so the caller's default stays.
  if (!found.empty()) {
    value.assign(reinterpret_cast<const char*>(found.data()), found.size());
  }
  return std::nullopt;
}

std::string MakeVersionText(std::string_view fileVersion, std::string_view releaseVersion) {
  if (fileVersion.empty()) {
    return {};
  }
  std::string rest(fileVersion);
  const std::string major = CutAtDot(rest);
  const std::string minor = CutAtDot(rest);
  const std::string release = CutAtDot(rest);
  std::string text = "Ver." + major + "." + LastTwoOfZeroAnd(minor);
  if (releaseVersion == "NO") {
    text += "." + LastTwoOfZeroAnd(release);
  }
  return text;
}

std::optional<VersionFailure> BuiltInVersion::Read(VersionValues& values) const {
  values = values_;
  return std::nullopt;
}

std::optional<VersionFailure> VersionInfoSource::Read(VersionValues& values) const {
  VersionValues found;
  // Both values go into a local first, so a failure of either lookup leaves values as they were. A
  // string the data lacks leaves its field empty.
  if (auto failure = GetVersionString(ProductNameKey, found.ProductName, *this)) {
    return failure;
  }
  if (auto failure = GetVersionString(FileVersionKey, found.FileVersion, *this)) {
    return failure;
  }
  values = std::move(found);
  return std::nullopt;
}

std::optional<VersionFailure> DeriveVersionLabel(VersionLabel& label, const VersionSource& source,
                                                 const EnvironmentLookup& environment) {
  VersionValues values;
  if (auto failure = source.Read(values)) {
    return failure;
  }
  const std::string& product = values.ProductName;
  const std::string& fileVersion = values.FileVersion;
  VersionLabel derived;
  if (!fileVersion.empty()) {
    std::optional<std::string> release;
    // An empty EnvironmentLookup is not called. An unset variable becomes an empty value, which is
    // not "NO", so only two numbers are shown.
    if (environment) {
      release = environment(ReleaseVersionVariable);
    }
    derived.VersionText = MakeVersionText(fileVersion, release.value_or(std::string()));
  }
  if (!product.empty()) {
    // Drops the last character, the NUL the lookup keeps: "MORVEL\0" gives "MORVEL".
    derived.ProductTitle = product.substr(0, product.size() - 1);
  }
  // With neither value the label is a single blank.
  derived.LabelText = derived.ProductTitle + " " + derived.VersionText;
  label = std::move(derived);
  return std::nullopt;
}

std::string WindowCaptionFor(std::string_view productTitle) {
  return std::string(productTitle) + std::string(CaptionSuffix);
}

std::string SettingsFileNameFor(std::string_view productTitle) {
  return std::string(productTitle) + std::string(SettingsFileSuffix);
}

}  // namespace morvel
