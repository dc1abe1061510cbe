// The first-start probe: with no settings file, the first of COM1 to COM10
// that opens becomes the port and is remembered. It borrows the radio link's
// port slot, so it lives beside the link.
#pragma once

#include <cstdint>
#include <optional>

#include "serial/port_setting.h"

namespace morvel {

class RadioLink;

// The ports that the first-start probe tries, in this order, and its line settings.
inline constexpr std::int32_t FirstProbedPort = 1;
inline constexpr std::int32_t LastProbedPort = 10;
inline constexpr std::uint32_t ProbeBaudRate = 4800;

// Whether the first-start probe remembers the port it finds (a dry run
// changes no file, so it does not).
enum class PortMemory { Remember, Forget };

// Where the port of LoadOrProbePort came from.
enum class PortSource {
  SettingsFile,         // the settings file held it; no probe ran
  NoPortFound,          // none of COM1..COM10 opened: PortNumber 0, nothing saved
  Probed,               // the probe found it, and it was remembered
  ProbedNotRemembered,  // the probe found it, but SavePortSetting failed: used, not remembered
  ProbedForgotten,      // the probe found it, and was asked not to remember it
};

// True when COM<n> opens at 4800 baud, 8 data bits, no parity, two stop bits.
// Opens it through the link (RadioLink::OpenProbedPort, the link's port slot);
// sends nothing and holds no open port when it returns.
bool ProbePort(RadioLink& link, std::int32_t n);
// PortNumber := the first of COM1..COM10 that opens, saved (unless memory says
// Forget); 0 and nothing saved when none does.
PortSource RunFirstStartProbe(RadioLink& link, std::optional<IoFailure>* failure = nullptr,
                              PortMemory memory = PortMemory::Remember);
// The start-up step: LoadPortSetting, else the first-start probe.
PortSource LoadOrProbePort(RadioLink& link, std::optional<IoFailure>* failure = nullptr,
                           PortMemory memory = PortMemory::Remember);

}  // namespace morvel
