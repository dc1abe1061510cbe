// A pseudo-terminal pair for tests that need a real tty: the test keeps the
// master end and hands the slave's path to the code under test, which opens it
// like a serial port. Bytes written to the master arrive at the slave as
// received data; bytes the slave writes can be read from the master.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/unique_handle.h"

namespace morvel::testing_support {

using morvel::UniqueFd;

// True when fd has input (or a hang-up or error) within timeoutMs.
bool WaitReadable(int fd, int timeoutMs);

class PtyPair {
 public:
  // Opens a master (raw, non-blocking) and unlocks its slave. Ok() tells
  // whether that worked; Error() says why not.
  PtyPair();
  ~PtyPair() = default;
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool Ok() const { return master_.Valid(); }
  const std::string& Error() const { return error_; }
  int Master() const { return master_.Get(); }
  const std::string& SlavePath() const { return slavePath_; }

  // Opens the slave a second time for the test itself (raw, non-blocking, not
  // as the controlling terminal); invalid on failure.
  UniqueFd OpenSlave() const;

  // Writes all of data to the master, waiting while the pair is full; false
  // when it could not within timeoutMs.
  bool WriteMaster(std::span<const std::uint8_t> data, int timeoutMs = 5000);
  // Reads from the master until count bytes came or timeoutMs passed without
  // one; returns what came.
  std::vector<std::uint8_t> ReadMaster(std::size_t count, int timeoutMs = 5000);
  // Closes the master: the slave's side then sees a hang-up.
  void CloseMaster() { master_.Reset(); }

 private:
  UniqueFd master_;
  std::string slavePath_;
  std::string error_;
};

// A test failure for each line setting of the terminal fd that differs from
// `before` (local, input, output and control flags, and VMIN).
void ExpectLineSettingsAsBefore(int fd, const termios& before);

}  // namespace morvel::testing_support
