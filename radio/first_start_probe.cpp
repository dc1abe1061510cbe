#include "radio/first_start_probe.h"

#include <memory>

#include "radio/U_Radio.h"
#include "serial/port.h"
#include "serial/port_name.h"

namespace morvel {

bool ProbePort(RadioLink& link, std::int32_t n) {
  link.RadioPort = link.NewPort();
  SerialPort& port = *link.RadioPort;
  port.SetBaudRate(ProbeBaudRate);
  port.SetParity(ParityNone);
  port.SetByteSize(8);
  port.SetStopBits(StopBitsTwo);
  link.RadioPortName = ComName(n);
  if (port.Open(link.RadioPortName) != 0) {
    link.RadioPort.reset();
    return false;
  }
  link.CloseRadioPort();
  return true;
}

PortSource RunFirstStartProbe(RadioLink& link, std::optional<IoFailure>* failure) {
  SharedState& state = link.State();
  state.PortNumber = 0;
  for (std::int32_t n = FirstProbedPort; n <= LastProbedPort; ++n) {
    if (ProbePort(link, n)) {
      state.PortNumber = n;
      link.SetNoPortFound(false);
      return SavePortSetting(state, failure) ? PortSource::Probed : PortSource::ProbedNotRemembered;
    }
  }
  link.SetNoPortFound(true);
  return PortSource::NoPortFound;
}

PortSource LoadOrProbePort(RadioLink& link, std::optional<IoFailure>* failure) {
  if (LoadPortSetting(link.State(), failure)) {
    link.SetNoPortFound(false);
    return PortSource::SettingsFile;
  }
  return RunFirstStartProbe(link, failure);
}

}  // namespace morvel
