// The main window's start-up sequence, free of the toolkit.
#include "app/startup.h"

#include <utility>
#include <vector>

#include "base/lamp.h"
#include "files/file_search.h"
#include "radio/U_Radio.h"
#include "radio/first_start_probe.h"

namespace morvel {

bool ParseShowAllSwitch(std::span<const std::string_view> arguments) {
  if (arguments.empty()) {
    return false;
  }
  const std::string_view first = arguments.front();
  return first == "-M" || first == "-m" || first == "/M" || first == "/m";
}

PortStep LoadOrProbePortStep(RadioLink& link, UserInterface& ui) {
  // The step keeps references to link and ui, so both must outlive it.
  return [&link, &ui](std::optional<IoFailure>* failure) {
    std::optional<IoFailure> found;
    // A probed port that cannot be saved is reported here and its failure dropped, so start-up
    // goes on with that port.
    if (LoadOrProbePort(link, &found) == PortSource::ProbedNotRemembered) {
      const SharedState& state = link.State();
      ui.ShowErrorReport(PortNotRememberedText(
          state.PortNumber, SettingsFilePath(state.StartDirectory, state.SettingsFileName), found));
      return;
    }
    // failure may be null; a found failure is then dropped without being reported.
    if (failure != nullptr) *failure = std::move(found);
  };
}

StartupResult RunStartupSequence(std::span<const std::string_view> arguments, SharedState& state,
                                 UserInterface& ui, StartupView& view, FirmwareList& list,
                                 const PortStep& portStep, const StartupSources& sources) {
  StartupResult result;
  // fail returns a copy of result whose LastCompleted is still the last step that finished, so the
  // steps after it never run.
  auto fail = [&](std::string text) {
    ui.ShowErrorReport(text);
    result.ErrorText = std::move(text);
    return result;
  };

  // When the current folder cannot be read, StartDirectory keeps whatever it held.
  if (std::optional<std::string> here = GetCurrentFolder()) {
    state.StartDirectory = std::move(*here);
  }

  state.ShowAllDataFiles = ParseShowAllSwitch(arguments);
  result.LastCompleted = StartupStep::CommandLine;

  VersionLabel label;
  // Sources that are null or empty fall back to the program's own version data and environment.
  const VersionSource& version = sources.Version != nullptr ? *sources.Version : ProgramVersion();
  const EnvironmentLookup environment =
      sources.Environment ? sources.Environment : EnvironmentLookup(ReadEnvironmentVariable);
  if (std::optional<VersionFailure> failure = DeriveVersionLabel(label, version, environment)) {
    return fail(std::move(failure->Text));
  }
  state.ProductTitle = label.ProductTitle;
  view.SetVersionLabel(label.LabelText);
  result.LastCompleted = StartupStep::VersionLabel;

  view.SetWindowCaption(WindowCaptionFor(state.ProductTitle));
  result.LastCompleted = StartupStep::Caption;

  // The settings file name is derived from ProductTitle, so this step must follow the version
  // step.
  state.SettingsFileName = SettingsFileNameFor(state.ProductTitle);
  result.LastCompleted = StartupStep::SettingsFileName;

  list.SetHeadings();
  result.LastCompleted = StartupStep::GridHeadings;

  list.SetWriteEnabled(false);
  result.LastCompleted = StartupStep::WriteDisabled;

  list.TakeCurrentFolder();
  result.LastCompleted = StartupStep::FirmwareFolder;

  list.btnReloadClick();
  result.LastCompleted = StartupStep::FirstListing;

  // Without a port step, PortNumber still counts as done and the label shows the port number state
  // already holds.
  if (portStep) {
    std::optional<IoFailure> failure;
    portStep(&failure);
    if (failure) {
      return fail(std::move(failure->Text));
    }
  }
  result.LastCompleted = StartupStep::PortNumber;

  view.SetPortLabel(PortLabelText(state.PortNumber));
  result.LastCompleted = StartupStep::PortLabel;

  result.LastCompleted = StartupStep::ReplyTimer;

  ui.SetStatusLamp(LampReady);
  result.LastCompleted = StartupStep::GreenLamp;
  return result;
}

}  // namespace morvel
