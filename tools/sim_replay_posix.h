// A write trace (docs/trace.md) turned back into the radio that answered it:
// the simulated radio's options that give the same answers with the same
// delays, fall silent where that radio fell silent and say nothing after the
// point where the traced write stopped. Support replays a user's failed write
// from the trace alone (morvel-cli simulate --replay TRACE). POSIX only.
#pragma once

#include <istream>
#include <optional>
#include <string>

#include "tools/sim_radio_posix.h"

namespace morvel::sim {

struct SimReplay {
  // The answers (values, delays, silences) of the trace's last attempt; every
  // other option is the default.
  SimRadioOptions Options;
  // What is replayed, in one line: "the start byte answered 0x06 after 1.7 ms,
  // blocks 0 to 3 answered, silent from block 4".
  std::string Summary;
};

// The radio of the last attempt in the trace (the lines after its last
// `open`); nullopt with the reason in `failure` when the trace holds no
// conversation with a radio (not a trace, or a write that failed before its
// port opened: then the reason the trace gave).
std::optional<SimReplay> ReplayFromTrace(std::istream& trace, std::string& failure);

}  // namespace morvel::sim
