/*
 * Picks the radio's port at start-up: the settings file's port when it loads, else the first of
 * COM1 to COM10 that opens through the link's own port slot, saved unless told to forget. Each
 * outcome sets the link's NoPortFound flag, which a write through port 0 checks.
 */
#include "radio/first_start_probe.h"

#include <memory>

#include "radio/U_Radio.h"
#include "serial/port.h"
#include "serial/port_name.h"

namespace morvel {

bool ProbePort(RadioLink& link, std::int32_t n) {
  if (!link.OpenProbedPort(ComName(n), ProbeBaudRate, StopBitsTwo)) return false;
  link.CloseRadioPort();
  return true;
}

PortSource RunFirstStartProbe(RadioLink& link, std::optional<IoFailure>* failure,
                              PortMemory memory) {
  SharedState& state = link.State();
  // Set to 0 before the loop so that it stays 0 when no port opens.
  state.PortNumber = 0;
  for (std::int32_t n = FirstProbedPort; n <= LastProbedPort; ++n) {
    if (ProbePort(link, n)) {
      state.PortNumber = n;
      link.SetNoPortFound(false);
      if (memory == PortMemory::Forget) return PortSource::ProbedForgotten;
      // A port that opened but could not be saved is still used, as ProbedNotRemembered.
      return SavePortSetting(SettingsFilePath(state.StartDirectory, state.SettingsFileName), n,
                             failure)
                 ? PortSource::Probed
                 : PortSource::ProbedNotRemembered;
    }
  }
  link.SetNoPortFound(true);
  return PortSource::NoPortFound;
}

PortSource LoadOrProbePort(RadioLink& link, std::optional<IoFailure>* failure, PortMemory memory) {
  SharedState& state = link.State();
  if (LoadPortSetting(SettingsFilePath(state.StartDirectory, state.SettingsFileName),
                      state.PortNumber, failure)) {
    link.SetNoPortFound(false);
    return PortSource::SettingsFile;
  }
  return RunFirstStartProbe(link, failure, memory);
}

}  // namespace morvel
