// The version label: the product name and file version from the program file's
// own version data, the label text "MORVEL Ver.2.00", the window caption and
// the settings file name derived from them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvel {

// The key names of version data, by index.
inline constexpr std::array<std::string_view, 12> VersionKeys = {
    "Comments",     "CompanyName",    "FileDescription", "FileVersion",
    "InternalName", "LegalCopyright", "LegalTrademarks", "OriginalFilename",
    "PrivateBuild", "ProductName",    "ProductVersion",  "SpecialBuild",
};
inline constexpr std::uint8_t FileVersionKey = 3;
inline constexpr std::uint8_t ProductNameKey = 9;

// The failure of a version lookup whose data has no translation list (UTF-8).
inline constexpr std::string_view VersionLookupFailedText = "情報の取得に失敗しました";

// A lookup that the caller reports (an error box in the window, a message on the
// command line) instead of an exception.
struct VersionFailure {
  std::string Text;
};

// The two values the version label is made of, each with its terminating NUL
// as the version lookup gives it ("MORVEL\0", "2.0.0.3\0"); empty when the
// program has none.
struct VersionValues {
  std::string ProductName;
  std::string FileVersion;
};

// Where the version label's values come from.
class VersionSource {
 public:
  virtual ~VersionSource() = default;
  // Puts the values into values; a failure leaves values as they were.
  [[nodiscard]] virtual std::optional<VersionFailure> Read(VersionValues& values) const = 0;
};

// The values themselves (the build's, where the program file carries no
// version data).
class BuiltInVersion final : public VersionSource {
 public:
  explicit BuiltInVersion(VersionValues values) : values_(std::move(values)) {}
  std::optional<VersionFailure> Read(VersionValues& values) const override;

 private:
  VersionValues values_;
};

// The program file's version data, as Windows keeps it: the values are looked
// up in it with GetVersionString.
class VersionInfoSource : public VersionSource {
 public:
  std::optional<VersionFailure> Read(VersionValues& values) const final;
  // The size of the version data in bytes; 0 when there is none.
  virtual std::uint32_t InfoSize() const = 0;
  // Reads the version data into a buffer of InfoSize() bytes; false when that fails.
  virtual bool ReadInfo(std::span<std::uint8_t> buffer) const = 0;
  // Looks a path ("\\VarFileInfo\\Translation", "\\StringFileInfo\\040904E4\\ProductName")
  // up in data read by ReadInfo. The span holds the reported length: bytes for
  // the translation list, characters with the terminating NUL for a string.
  // Empty when the path has no value.
  virtual std::span<const std::uint8_t> Query(std::span<const std::uint8_t> data,
                                              std::string_view path) const = 0;
};

// Version data kept in memory: the paths and values it is given.
class InMemoryVersionInfo final : public VersionInfoSource {
 public:
  // No version data at all until something is added.
  InMemoryVersionInfo() = default;
  // A value under a query path, bytes as given.
  InMemoryVersionInfo& Add(std::string_view path, std::string_view bytes);
  // "\\VarFileInfo\\Translation" with one entry (language in the low 16 bits).
  InMemoryVersionInfo& AddTranslation(std::uint16_t language, std::uint16_t codePage);
  // "\\StringFileInfo\\<LLLLCCCC>\\<key>" with the value and a terminating NUL.
  InMemoryVersionInfo& AddString(std::uint16_t language, std::uint16_t codePage,
                                 std::string_view key, std::string_view value);

  std::uint32_t InfoSize() const override;
  bool ReadInfo(std::span<std::uint8_t> buffer) const override;
  std::span<const std::uint8_t> Query(std::span<const std::uint8_t> data,
                                      std::string_view path) const override;

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// The running program's own version values. Windows: the program file's
// version resource. Elsewhere: the values built into the program.
const VersionSource& ProgramVersion();

// When the version data holds a value for VersionKeys[index] in the string
// table of its first translation, value becomes it (terminating NUL included).
// No version data, no such value, or an index beyond the table: value is left
// as it was and nullopt comes back. No translation list: value is left as it
// was and the failure VersionLookupFailedText comes back.
[[nodiscard]] std::optional<VersionFailure> GetVersionString(std::uint8_t index, std::string& value,
                                                             const VersionInfoSource& source);

// An environment variable's value, nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;
// The process environment (GetEnvironmentVariableA on Windows, getenv elsewhere).
std::optional<std::string> ReadEnvironmentVariable(std::string_view name);

inline constexpr std::string_view ReleaseVersionVariable = "RELEASEVERSION";
inline constexpr std::string_view CaptionSuffix = " for ZR-484 Series";
inline constexpr std::string_view SettingsFileSuffix = ".ini";

// "Ver." and two numbers ("Ver.2.00"), or three when releaseVersion is exactly
// "NO" ("Ver.2.00.00"), from a FileVersion value; empty for an empty value.
std::string MakeVersionText(std::string_view fileVersion, std::string_view releaseVersion);

struct VersionLabel {
  std::string ProductTitle;  // ProductName without its NUL: "MORVEL"
  std::string VersionText;   // "Ver.2.00"
  std::string LabelText;     // ProductTitle, a blank, VersionText: "MORVEL Ver.2.00"
};

// Reads ProductName and FileVersion and derives the label. RELEASEVERSION is
// read only when there is a FileVersion value. On a failure, label is left as it was.
[[nodiscard]] std::optional<VersionFailure> DeriveVersionLabel(
    VersionLabel& label, const VersionSource& source = ProgramVersion(),
    const EnvironmentLookup& environment = ReadEnvironmentVariable);

// ProductTitle followed by " for ZR-484 Series".
std::string WindowCaptionFor(std::string_view productTitle);
// ProductTitle followed by ".ini".
std::string SettingsFileNameFor(std::string_view productTitle);

}  // namespace morvel
