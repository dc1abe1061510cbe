// The state that the command-line commands share with the window at start.
#include <optional>
#include <string>

#include "app/version.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "files/file_search.h"

namespace morvel::cli {

bool PrepareStartState(std::string_view command, SharedState& state) {
  VersionLabel label;
  if (std::optional<VersionFailure> failure = DeriveVersionLabel(label)) {
    WriteText(stderr, "morvel-cli " + std::string(command) + ": " + failure->Text + "\n");
    return false;
  }
  state.ProductTitle = label.ProductTitle;
  state.SettingsFileName = SettingsFileNameFor(state.ProductTitle);
  state.StartDirectory = GetCurrentFolder().value_or(std::string());
  return true;
}

}  // namespace morvel::cli
