// The folder the desktop window starts in, and the folder last chosen with Browse.
#include "app/start_folder.h"

#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "base/system_error_text.h"
#include "base/text.h"
#include "files/file_search.h"

namespace morvel {
namespace {

namespace fs = std::filesystem;

// Paths are UTF-8 texts inside the program (bytes as the system has them on
// POSIX, where the u8 forms copy them unchanged).
fs::path PathOf(std::string_view text) {
  // Going through std::u8string makes the path constructor take the bytes as UTF-8 rather than in
  // the locale's narrow encoding.
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string TextOf(const fs::path& path) {
  // The inverse of PathOf: the path's UTF-8 form, copied byte for byte into a plain string.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::optional<std::string> AbsoluteValue(const EnvironmentLookup& environment,
                                         std::string_view name) {
  std::optional<std::string> value = environment(name);
  // An unset, empty or relative value counts as unset, so HOME="" or HOME="home/u" gives nullopt
  // and never a folder relative to the current directory.
  if (!value || value->empty() || !PathOf(*value).is_absolute()) return std::nullopt;
  return value;
}

std::string ErrorWords(const std::error_code& error) {
  // Codes of the system category are worded by SystemErrorText; codes of any other category, such
  // as the generic one, use their own message.
  return error.category() == std::system_category() ? SystemErrorText(error.value())
                                                    : error.message();
}

// Creates the folder and any missing folder above it; each one created is
// readable and writable by its owner only.
bool CreateOwnerFolders(const fs::path& folder, std::error_code& error) {
  error.clear();
  // A folder that exists already is taken as it is, whoever owns it; only folders this call
  // creates get their permissions set.
  if (fs::is_directory(folder, error)) return true;
  const fs::path parent = folder.parent_path();
  // The recursion climbs to the first existing ancestor; parent != folder stops it at the root,
  // whose parent_path is the root itself.
  if (!parent.empty() && parent != folder && !CreateOwnerFolders(parent, error)) return false;
  // create_directory returns false with no error when the folder exists by now, for example made
  // by another process; that counts as success when it is a directory.
  if (!fs::create_directory(folder, error)) return !error && fs::is_directory(folder, error);
  // replace sets exactly owner_all (0700), whatever mode the umask left on the new folder.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  return !error;
}

bool Enter(const std::string& folder, std::error_code& error) {
  // This changes the process-wide current directory, so every later relative path resolves against
  // it.
  fs::current_path(PathOf(folder), error);
  return !error;
}

std::string CurrentOr(const std::string& fallback) {
  // The current directory is read back after Enter, so Folder holds the system's form: a relative
  // argument comes back absolute. The given text is used only when that read fails.
  return GetCurrentFolder().value_or(fallback);
}

// Where a desktop menu (or a service manager) starts a program that was given
// no folder: the home folder, or the root folder.
bool StartedByTheDesktop(const std::optional<std::string>& current,
                         const std::optional<std::string>& home) {
  if (!current) return true;  // the folder it was started in is gone
  const fs::path here = PathOf(*current);
  // A root with nothing after it is the root folder, such as "/".
  if (here.has_root_path() && here.relative_path().empty()) return true;
  if (!home) return false;
  std::error_code error;
  // equivalent compares the files themselves, so a home reached through a link still matches; any
  // error, such as a missing home, counts as not the home.
  return fs::equivalent(here, PathOf(*home), error) && !error;
}

}  // namespace

std::optional<std::string> HomeFolder(const EnvironmentLookup& environment) {
  return AbsoluteValue(environment, "HOME");
}

std::optional<fs::path> LastFolderFile(const EnvironmentLookup& environment) {
  fs::path state;
  // An absolute XDG_STATE_HOME wins; otherwise, with HOME=/home/u, the file is
  // /home/u/.local/state/morvel/last-folder.
  if (std::optional<std::string> xdg = AbsoluteValue(environment, "XDG_STATE_HOME")) {
    state = PathOf(*xdg);
  } else if (std::optional<std::string> home = HomeFolder(environment)) {
    state = PathOf(*home) / ".local" / "state";
  } else {
    return std::nullopt;
  }
  return state / "morvel" / PathOf(LastFolderFileName);
}

std::optional<std::string> ReadLastFolder(const fs::path& file) {
  // A folder's name is far shorter than this; anything longer is not ours.
  constexpr std::streamsize MaxBytes = 65536;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte more than the limit is read, so a file longer than MaxBytes shows as got == MaxBytes
  // + 1 and is refused rather than cut short.
  std::string text(static_cast<std::size_t>(MaxBytes) + 1, '\0');
  in.read(text.data(), MaxBytes + 1);
  const std::streamsize got = in.gcount();
  // Reaching the end sets eof and fail but not bad, so a short file passes; bad means the read
  // itself failed.
  if (got > MaxBytes || in.bad()) return std::nullopt;
  text.resize(static_cast<std::size_t>(got));
  // Only the one newline that RememberLastFolder writes is dropped; any other trailing character
  // stays part of the folder.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.empty() || !PathOf(text).is_absolute()) return std::nullopt;
  return text;
}

std::optional<std::string> RememberLastFolder(const fs::path& file, std::string_view folder) {
  const std::string where = TextOf(file);
  // ReadLastFolder refuses an empty or relative folder too, so one is refused here before anything
  // is created.
  if (folder.empty() || !PathOf(folder).is_absolute()) {
    return "cannot remember the folder '" + std::string(folder) + "': not an absolute folder";
  }
  std::error_code error;
  if (!CreateOwnerFolders(file.parent_path(), error)) {
    return "cannot create " + TextOf(file.parent_path()) + ": " + ErrorWords(error);
  }
  std::random_device random;
  // The random number keeps two copies that write at once from sharing one temporary file, for
  // example ".last-folder.12345.tmp".
  const fs::path temporary = file.parent_path() / PathOf("." + TextOf(file.filename()) + "." +
                                                         std::to_string(random()) + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) {
      out.write(folder.data(), static_cast<std::streamsize>(folder.size()));
      out.put('\n');
      out.close();
    }
    // out is false after a failed open, write or close, so a disk that fills at close counts as
    // well; the partial temporary file is removed.
    if (!out) {
      fs::remove(temporary, error);
      return "cannot write " + TextOf(temporary);
    }
  }
  fs::rename(temporary, file, error);
  if (error) {
    // The reason is worded before the cleanup, which uses its own error code so that it cannot
    // overwrite error.
    const std::string words = ErrorWords(error);
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return "cannot replace " + where + ": " + words;
  }
  return std::nullopt;
}

StartFolderResult EnterStartFolder(const std::optional<std::string>& argument,
                                   const std::optional<std::string>& home,
                                   const std::optional<std::string>& lastBrowsed) {
  StartFolderResult result;
  std::error_code error;
  // The current folder is read before any Enter, so every Current result names the folder the
  // program was started in.
  const std::optional<std::string> current = GetCurrentFolder();
  if (argument) {
    result.Source = StartFolderSource::Argument;
    if (Enter(*argument, error)) {
      result.Folder = CurrentOr(*argument);
      return result;
    }
    // A file (or anything else that is no folder): its folder, the file selected.
    const fs::path path = PathOf(*argument);
    std::error_code statusError;
    const fs::file_status status = fs::status(path, statusError);
    if (!statusError && fs::exists(status) && !fs::is_directory(status) && path.has_filename()) {
      // A bare name such as "fw.dat" has no parent path, so its folder is ".".
      const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
      if (Enter(TextOf(parent), error)) {
        result.Folder = CurrentOr(TextOf(parent));
        result.SelectFile = TextOf(path.filename());
        return result;
      }
    }
    // error holds the last failing Enter: the argument's own, or its parent's. The code then falls
    // through to the remembered folder and home, and Source is overwritten there.
    result.Failure =
        "cannot open '" + EscapeControlCharacters(*argument) + "': " + ErrorWords(error);
  } else if (!StartedByTheDesktop(current, home)) {
    result.Source = StartFolderSource::Current;
    result.Folder = *current;
    return result;
  }
  // A remembered folder that is gone or cannot be entered falls through to home.
  if (lastBrowsed && Enter(*lastBrowsed, error)) {
    result.Source = StartFolderSource::LastBrowsed;
    result.Folder = CurrentOr(*lastBrowsed);
    return result;
  }
  if (home && Enter(*home, error)) {
    result.Source = StartFolderSource::Home;
    result.Folder = CurrentOr(*home);
    return result;
  }
  // Nothing could be entered, so the program stays where it started; Folder is empty when that
  // folder was gone too.
  result.Source = StartFolderSource::Current;
  result.Folder = current.value_or(std::string());
  return result;
}

}  // namespace morvel
