/*
 * Sets up a pseudo-terminal pair and moves bytes through its master end under deadlines. The
 * constructor opens the master, unlocks the slave, records the slave's path and makes the master
 * raw and non-blocking; a failed step leaves master_ empty and error_ set, so Ok() is false.
 * WriteMaster and ReadMaster loop on non-blocking reads and writes, waiting with poll between
 * tries. ExpectLineSettingsAsBefore compares a terminal's current flags with a saved copy.
 */
#include "pty_posix.h"

#include "base/system_error_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace morvel::testing_support {

namespace {

// Raw mode with VMIN and VTIME both zero makes a read return at once with whatever is waiting,
// even nothing, so no read blocks on the terminal.
bool MakeRaw(int fd) {
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) return false;
  ::cfmakeraw(&settings);
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

using Clock = std::chrono::steady_clock;

// Clamps to zero so a passed deadline gives poll a zero timeout, which returns at once, rather
// than a negative one, which would wait without limit.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

bool WaitReadable(int fd, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pollfd item{fd, POLLIN, 0};
    const int ready = ::poll(&item, 1, MillisecondsLeft(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    // A signal restarts the poll with the time left to the same deadline; any other error counts
    // as not readable.
    if (errno != EINTR) return false;
  }
}

PtyPair::PtyPair() {
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master.Valid()) {
    error_ = std::string("posix_openpt: ") + SystemErrorText(errno);
    return;
  }
  if (::grantpt(master.Get()) != 0 || ::unlockpt(master.Get()) != 0) {
    error_ = std::string("grantpt/unlockpt: ") + SystemErrorText(errno);
    return;
  }
  char path[128] = {};
  if (::ptsname_r(master.Get(), path, sizeof path) != 0) {
    error_ = std::string("ptsname_r: ") + SystemErrorText(errno);
    return;
  }
  // The master is made non-blocking so the read and write loops see EAGAIN and keep their own
  // deadlines.
  const int flags = ::fcntl(master.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(master.Get(), F_SETFL, flags | O_NONBLOCK) != 0 ||
      !MakeRaw(master.Get())) {
    error_ = std::string("master setup: ") + SystemErrorText(errno);
    return;
  }
  // Path and master are stored only after every step worked, so any failure above leaves Ok()
  // false.
  slavePath_ = path;
  master_ = std::move(master);
}

UniqueFd PtyPair::OpenSlave() const {
  UniqueFd slave(::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  // A slave that cannot be made raw is closed and returned invalid.
  if (slave.Valid() && !MakeRaw(slave.Get())) slave.Reset();
  return slave;
}

bool PtyPair::WriteMaster(std::span<const std::uint8_t> data, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t result = ::write(master_.Get(), data.data() + done, data.size() - done);
    if (result > 0) {
      done += static_cast<std::size_t>(result);
      continue;
    }
    // EAGAIN means the pair is full; the deadline is fixed at the start, so progress does not
    // extend it, and poll waits at most 10 ms for room before the next try.
    if (result < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (Clock::now() >= deadline) return false;
    pollfd item{master_.Get(), POLLOUT, 0};
    (void)::poll(&item, 1, 10);
  }
  return true;
}

std::vector<std::uint8_t> PtyPair::ReadMaster(std::size_t count, int timeoutMs) {
  std::vector<std::uint8_t> received;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (received.size() < count) {
    std::uint8_t chunk[4096];
    const ssize_t result =
        ::read(master_.Get(), chunk, std::min(sizeof chunk, count - received.size()));
    if (result > 0) {
      received.insert(received.end(), chunk, chunk + result);
      // Each chunk that arrives restarts the deadline, so timeoutMs bounds the gap between bytes,
      // not the whole read: with 5000 ms, three chunks 4 s apart all arrive.
      deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
      continue;
    }
    if (Clock::now() >= deadline) break;
    if (result < 0 && errno == EIO) {
      // No slave is open (yet, or any more): nothing to wait on but time.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    (void)WaitReadable(master_.Get(), MillisecondsLeft(deadline));
  }
  return received;
}

// ASSERT_EQ returns from this function when tcgetattr fails, so no flag is compared then.
void ExpectLineSettingsAsBefore(int fd, const termios& before) {
  termios after{};
  ASSERT_EQ(::tcgetattr(fd, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
}

}  // namespace morvel::testing_support
