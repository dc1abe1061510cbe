// The state that the command-line commands share with the window at start.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/version.h"
#include "cli/cli.h"

namespace morvel::cli {

bool PrepareStartState(std::string_view command, SharedState& state) {
  VersionLabel label;
  if (std::optional<VersionFailure> failure = DeriveVersionLabel(label)) {
    std::fprintf(stderr, "morvel-cli %.*s: %s\n", static_cast<int>(command.size()), command.data(),
                 failure->Text.c_str());
    return false;
  }
  state.ProductTitle = label.ProductTitle;
  state.SettingsFileName = SettingsFileNameFor(state.ProductTitle);
  std::error_code error;
  state.StartDirectory = std::filesystem::current_path(error).string();
  return true;
}

}  // namespace morvel::cli
