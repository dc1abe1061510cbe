/*
 * Makes test data and a bench for radio link tests. PatternBytes and ExpectedWire give a file's
 * bytes and what the link should send for them. SimLinkBench builds a temporary folder holding a
 * port map folder and an image folder, publishes the port map folder through MORVEL_PORT_DIR, and
 * runs a simulated radio on Port there. SelectFile writes an image into the image folder and
 * points the shared state at it.
 */
#include "support/sim_link_posix.h"

#include <algorithm>
#include <fstream>

namespace morvel::testing_support {

std::vector<std::uint8_t> PatternBytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Each byte lies in 1..251, so none is zero; the i / BlockSize term shifts the pattern from
    // one block to the next.
    bytes[i] = static_cast<std::uint8_t>((i * 7 + i / BlockSize * 13) % 251 + 1);
  }
  return bytes;
}

std::vector<std::uint8_t> ExpectedWire(std::span<const std::uint8_t> file) {
  const std::size_t used = std::min(file.size(), ImageCapacity);
  // Always one block more than the whole blocks in used: 0 bytes give one zero block, and exactly
  // 2 * BlockSize bytes give three blocks, the last all zeros.
  std::vector<std::uint8_t> wire((used / BlockSize + 1) * BlockSize, 0);
  std::copy_n(file.begin(), used, wire.begin());
  return wire;
}

// portDir_ is declared after dir_ and before env_, so the path exists when the variable is set.
SimLinkBench::SimLinkBench(sim::SimRadioOptions options, EventHandler events)
    : portDir_(dir_.Path() / "ports"), env_("MORVEL_PORT_DIR", portDir_.string()) {
  State.ProductTitle = "MORVEL";
  State.PortNumber = Port;
  Ui.AttachLink(&Link);
  std::error_code ec;
  std::filesystem::create_directories(portDir_, ec);
  std::filesystem::create_directories(Folder(), ec);
  // On failure no radio is started, and Error() says why.
  if (!dir_.Ok() || ec) {
    error_ = "cannot make the bench's folders";
    return;
  }
  ReplaceRadio(std::move(options), std::move(events));
}

// The link's port closes before the radio stops; radio_ is null when the constructor gave up
// early.
SimLinkBench::~SimLinkBench() {
  Link.CloseRadioPort();
  if (radio_) radio_->Stop();
}

bool SimLinkBench::ReplaceRadio(sim::SimRadioOptions options, EventHandler events) {
  if (radio_) radio_->Stop();
  // Port and folder are always overwritten, so the link's port number reaches the new radio.
  options.PortNumber = Port;
  options.PortDir = portDir_.string();
  radio_ = std::make_unique<sim::SimRadio>(std::move(options));
  if (events) radio_->SetEventHandler(std::move(events));
  if (!radio_->Start()) {
    error_ = "the simulated radio did not start: " + radio_->Error();
    return false;
  }
  return true;
}

void SimLinkBench::SelectFile(std::string_view name, std::span<const std::uint8_t> bytes) {
  const std::filesystem::path path = Folder() / std::string(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  State.SelectedFile = path.string();
}

}  // namespace morvel::testing_support
