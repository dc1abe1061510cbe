// The start-up sequence of the main window, free of the toolkit: the command-line
// switch, the version label, caption and settings file name, the grid headings,
// WRITE disabled, the firmware folder and first listing, the port number, the
// port label, the reply timer's interval and the green lamp.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/version.h"
#include "base/shared_state.h"
#include "base/user_interface.h"
#include "files/firmware_list.h"
#include "serial/port_setting.h"

namespace morvel {

class RadioLink;

// True when the first argument (after the program name) is exactly "-M", "-m",
// "/M" or "/m". No other argument or position is looked at.
bool ParseShowAllSwitch(std::span<const std::string_view> arguments);

// What the sequence shows besides the file list (which reports through its own
// FirmwareListView) and the lamp and timer (through the UserInterface).
class StartupView {
 public:
  virtual ~StartupView() = default;
  // Label2: "MORVEL Ver.2.00".
  virtual void SetVersionLabel(std::string_view text) = 0;
  // The main window's caption: "MORVEL for ZR-484 Series".
  virtual void SetWindowCaption(std::string_view text) = 0;
  // Label3: "COM Port:COM3".
  virtual void SetPortLabel(std::string_view text) = 0;
};

// The port step: the remembered port, else the first-start probe.
using PortStep = std::function<void(std::optional<IoFailure>* failure)>;
// The real one: LoadOrProbePort on the link.
// A port found by the first-start probe that cannot be remembered is still
// used; the user is told so through ui, and start-up goes on.
PortStep LoadOrProbePortStep(RadioLink& link, UserInterface& ui);

// Where the version data and the environment come from (the program's own by default).
struct StartupSources {
  const VersionSource* Version = nullptr;  // nullptr: ProgramVersion()
  EnvironmentLookup Environment;           // empty: ReadEnvironmentVariable
};

// The steps in the order they run.
enum class StartupStep {
  CommandLine = 1,
  VersionLabel,
  Caption,
  SettingsFileName,
  GridHeadings,
  WriteDisabled,
  FirmwareFolder,
  FirstListing,
  PortNumber,
  PortLabel,
  ReplyTimer,
  GreenLamp,
};

struct StartupResult {
  // The last step that ran to its end (StartDirectory is taken before step 1).
  StartupStep LastCompleted = StartupStep::CommandLine;
  // Set when an error ended the sequence early; it has been shown already with
  // UserInterface::ShowErrorReport, and the later steps did not run.
  std::optional<std::string> ErrorText;
  bool Completed() const { return !ErrorText && LastCompleted == StartupStep::GreenLamp; }
};

// Runs the sequence. StartDirectory becomes the current directory first.
// A failing version lookup ends it after the command-line step; an input/output
// failure of the port step ends it after the first listing. The taskbar styling
// that follows is the window's own.
StartupResult RunStartupSequence(std::span<const std::string_view> arguments, SharedState& state,
                                 UserInterface& ui, StartupView& view, FirmwareList& list,
                                 const PortStep& portStep, const StartupSources& sources = {});

}  // namespace morvel
