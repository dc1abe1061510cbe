// A writing bench for tests of the radio link: a simulated radio published as
// COM7 in a private port map folder (MORVEL_PORT_DIR names it while the bench
// lives), and the shared state, recording user interface and radio link that
// write to it. Image files go into the bench's own folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/shared_state.h"
#include "radio/U_Radio.h"
#include "support/recording_ui.h"
#include "support/scoped_env_posix.h"
#include "support/temp_dir.h"
#include "tools/sim_radio_posix.h"

namespace morvel::testing_support {

// Bytes 0..n-1 of a fixed pattern with no run of zero bytes, different in
// every block, so that a block sent twice, dropped or shifted shows.
std::vector<std::uint8_t> PatternBytes(std::size_t n);
// What goes on the wire for a file: its first ImageCapacity bytes, padded
// with zero bytes to whole blocks, plus one zero block when they fill whole blocks.
std::vector<std::uint8_t> ExpectedWire(std::span<const std::uint8_t> file);

class SimLinkBench {
 private:
  TempDir dir_;
  std::filesystem::path portDir_;
  ScopedEnv env_;
  std::unique_ptr<sim::SimRadio> radio_;
  std::string error_;

 public:
  static constexpr int Port = 7;

  // What the radio's thread calls for every event (SimRadio::SetEventHandler).
  using EventHandler = std::function<void(const sim::SimEvent&)>;

  // Starts a radio with these options (its port and folder are the bench's),
  // and the event handler when one is given.
  explicit SimLinkBench(sim::SimRadioOptions options = {}, EventHandler events = {});
  ~SimLinkBench();
  SimLinkBench(const SimLinkBench&) = delete;
  SimLinkBench& operator=(const SimLinkBench&) = delete;

  // Empty when the bench is ready; else why it is not.
  const std::string& Error() const { return error_; }
  sim::SimRadio& Radio() { return *radio_; }
  // Stops the radio and starts a new one with these options on the same port.
  bool ReplaceRadio(sim::SimRadioOptions options, EventHandler events = {});
  // The port map folder and the folder for image files.
  const std::filesystem::path& PortDir() const { return portDir_; }
  std::filesystem::path Folder() const { return dir_.Path() / "images"; }
  // Writes the bytes to a file of the bench's folder and selects it.
  void SelectFile(std::string_view name, std::span<const std::uint8_t> bytes);

  SharedState State;
  RecordingUi Ui{State};
  RadioLink Link{State, Ui};
};

}  // namespace morvel::testing_support
