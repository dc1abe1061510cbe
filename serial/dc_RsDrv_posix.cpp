// TCRsDrv on POSIX systems: a tty driven through termios.
//
// The port is opened without becoming the controlling terminal and without
// waiting for carrier, held as exclusively as the system allows (TIOCEXCL,
// which root bypasses, and flock, which binds only programs that take it too),
// set to raw 8-bit mode with no flow control and the four line
// settings, and left non-blocking: reads take what has arrived, writes wait
// with poll() in short slices. The settings found at open are put back at
// close, so that a terminal named by mistake is left as it was, and so is a USB
// adapter's low-latency mode.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "base/account_names_posix.h"
#include "base/eintr_posix.h"
#include "serial/dc_RsDrv.h"
#include "serial/port_map_posix.h"

namespace morvel {

namespace {

int Descriptor(NativeHandle handle) {
  return static_cast<int>(handle);
}

// The calls on the port, each made again when a signal interrupted it.
template <typename... Args>
int Ioctl(int fd, unsigned long request, Args... args) {
  return RetryInterrupted([&] { return ::ioctl(fd, request, args...); });
}
int GetLineSettings(int fd, termios& settings) {
  return RetryInterrupted([&] { return ::tcgetattr(fd, &settings); });
}
int SetLineSettings(int fd, const termios& settings) {
  return RetryInterrupted([&] { return ::tcsetattr(fd, TCSANOW, &settings); });
}

struct SpeedCode {
  std::uint32_t Rate;
  speed_t Code;
};

constexpr SpeedCode SpeedCodes[] = {
    {50, B50},           {75, B75},     {110, B110},   {134, B134},     {150, B150},
    {200, B200},         {300, B300},   {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},       {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
#ifdef B57600
    {57600, B57600},
#endif
#ifdef B115200
    {115200, B115200},
#endif
#ifdef B230400
    {230400, B230400},
#endif
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
#ifdef B1152000
    {1152000, B1152000},
#endif
#ifdef B1500000
    {1500000, B1500000},
#endif
#ifdef B2000000
    {2000000, B2000000},
#endif
#ifdef B2500000
    {2500000, B2500000},
#endif
#ifdef B3000000
    {3000000, B3000000},
#endif
#ifdef B3500000
    {3500000, B3500000},
#endif
#ifdef B4000000
    {4000000, B4000000},
#endif
};

std::optional<speed_t> SpeedCodeFor(std::uint32_t rate) {
  for (const SpeedCode& speed : SpeedCodes) {
    if (speed.Rate == rate) return speed.Code;
  }
  return std::nullopt;
}

// The character-size, parity and stop-bit flags of the line settings; nullopt
// for a combination that a serial line cannot carry. Parity and stop bits use
// the low byte of their codes only. One and a half stop bits exist with five
// data bits only, and five data bits take no two stop bits: with five data
// bits, CSTOPB gives one and a half.
std::optional<tcflag_t> FrameFlags(std::uint8_t byteSize, std::int32_t parity,
                                   std::int32_t stopBits) {
  tcflag_t flags = 0;
  switch (byteSize) {
    case 5:
      flags |= CS5;
      break;
    case 6:
      flags |= CS6;
      break;
    case 7:
      flags |= CS7;
      break;
    case 8:
      flags |= CS8;
      break;
    default:
      return std::nullopt;
  }
  switch (parity & 0xFF) {
    case ParityNone:
      break;
    case ParityOdd:
      flags |= PARENB | PARODD;
      break;
    case ParityEven:
      flags |= PARENB;
      break;
#ifdef CMSPAR
    case ParityMark:
      flags |= PARENB | PARODD | CMSPAR;
      break;
    case ParitySpace:
      flags |= PARENB | CMSPAR;
      break;
#endif
    default:
      return std::nullopt;
  }
  switch (stopBits & 0xFF) {
    case StopBitsOne:
      break;
    case StopBitsOneAndHalf:
      if (byteSize != 5) return std::nullopt;
      flags |= CSTOPB;
      break;
    case StopBitsTwo:
      if (byteSize == 5) return std::nullopt;
      flags |= CSTOPB;
      break;
    default:
      return std::nullopt;
  }
  return flags;
}

tcflag_t FrameMask() {
  tcflag_t mask = CSIZE | PARENB | PARODD | CSTOPB;
#ifdef CMSPAR
  mask |= CMSPAR;
#endif
  return mask;
}

// Raw 8-bit-clean mode: no input or output processing, no echo, no signals,
// no software or hardware flow control, the receiver on and the modem's
// carrier ignored; reads return at once (VMIN 0, VTIME 0).
void MakeRaw(termios& settings, tcflag_t frame) {
  settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                             ICRNL | IXON | IXOFF | IXANY | INPCK);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_lflag &=
      ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  settings.c_cflag &= ~FrameMask();
#ifdef CRTSCTS
  settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
#endif
  settings.c_cflag |= frame | CLOCAL | CREAD;
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
}

// A device driver takes what it can of a tcsetattr and still reports success;
// the settings read back tell whether it took the line settings whole.
bool LineSettingsTaken(const termios& wanted, const termios& actual) {
  tcflag_t mask = FrameMask();
  if ((wanted.c_cflag & PARENB) == 0) {
    mask &= ~static_cast<tcflag_t>(PARODD);
#ifdef CMSPAR
    mask &= ~static_cast<tcflag_t>(CMSPAR);
#endif
  }
  return (wanted.c_cflag & mask) == (actual.c_cflag & mask) &&
         cfgetospeed(&wanted) == cfgetospeed(&actual) &&
         cfgetispeed(&wanted) == cfgetispeed(&actual);
}

void ChangeModemLine(int fd, int line, bool raise) {
  // Ports without modem lines (a pseudo-terminal) refuse; that is no failure.
  (void)Ioctl(fd, raise ? TIOCMBIS : TIOCMBIC, &line);
}

// USB serial adapters hold received bytes for a while before passing them on;
// ask for them at once. Adapters and pseudo-terminals that cannot are fine.
// True when this turned the mode on; the flag outlives the descriptor (an FTDI
// adapter keeps its 1 ms latency timer), so whoever turned it on turns it off.
#ifdef __linux__
// The flag as the int that serial_struct keeps its flags in.
constexpr int LowLatencyFlag = static_cast<int>(ASYNC_LOW_LATENCY);
#endif

// marked: set while the mode may be on because of this call, so that a
// signal that ends the program meanwhile turns it off too.
bool AskForLowLatency([[maybe_unused]] int fd, [[maybe_unused]] std::atomic<bool>* marked) {
#ifdef __linux__
  serial_struct serial{};
  if (Ioctl(fd, TIOCGSERIAL, &serial) == 0 && (serial.flags & LowLatencyFlag) == 0) {
    serial.flags |= LowLatencyFlag;
    if (marked != nullptr) marked->store(true);
    const bool on = Ioctl(fd, TIOCSSERIAL, &serial) == 0;
    if (marked != nullptr) marked->store(on);
    return on;
  }
#endif
  return false;
}

// Takes back what AskForLowLatency turned on, leaving the other serial flags
// as they are now.
void EndLowLatency([[maybe_unused]] int fd) {
#ifdef __linux__
  serial_struct serial{};
  if (Ioctl(fd, TIOCGSERIAL, &serial) == 0 && (serial.flags & LowLatencyFlag) != 0) {
    serial.flags &= ~LowLatencyFlag;
    (void)Ioctl(fd, TIOCSSERIAL, &serial);
  }
#endif
}

// Waits at most milliseconds until fd takes more output. False (with error
// set) when the port reports a condition instead; true also when the time ran
// out.
bool WaitWritable(int fd, int milliseconds, int& error) {
  pollfd item{fd, POLLOUT, 0};
  const int ready = ::poll(&item, 1, milliseconds);
  if (ready < 0) {
    if (errno == EINTR) return true;
    error = errno;
    return false;
  }
  if (ready == 0 || (item.revents & POLLOUT) != 0) return true;
  error = (item.revents & POLLNVAL) != 0 ? EBADF : EIO;
  return false;
}

// Who may open a device that refused us: its owner, and its group when the
// group may read and write it; with the advice to join the dialout group
// where that is the group.
std::string AccessText(const std::string& device) {
  struct stat status {};
  if (::stat(device.c_str(), &status) != 0) return device;
  const std::string owner = UserNameOf(status.st_uid);
  const bool groupMay = (status.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  if (!groupMay) return device + " can be opened only by its owner " + owner;
  const std::string group = GroupNameOf(status.st_gid);
  std::string text = device + " can be opened by its owner " + owner + " and the group " + group;
  if (group == "dialout") text += ": add your user to the dialout group and log in again";
  return text;
}

// What a signal handler needs to put an open port back as Open found it: the
// descriptor, the line settings saved at Open and whether Open turned on the
// low-latency mode. Kept in static storage, written by the driver before the
// descriptor is published and read by RestoreOpenPortsNow, which calls only
// tcsetattr and ioctl on them (both safe in a signal handler). A record is
// taken when a port opens and given back just before its descriptor closes,
// so the handler never touches a descriptor that was closed or reused.
struct SignalRestoreRecord {
  std::atomic<int> Fd{-1};
  std::atomic<bool> SettingsSaved{false};
  std::atomic<bool> LowLatencyTurnedOn{false};
  termios Settings{};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// More ports than the program ever holds at once (one, and the probe's).
std::array<SignalRestoreRecord, 8> SignalRestoreRecords;

// The record of fd, taken when none is; nullptr when all are in use (that
// port is then put back by Close only).
SignalRestoreRecord* TakeRestoreRecord(int fd) {
  for (SignalRestoreRecord& record : SignalRestoreRecords) {
    int free = -1;
    if (record.Fd.compare_exchange_strong(free, fd)) return &record;
  }
  return nullptr;
}

SignalRestoreRecord* RestoreRecordOf(int fd) {
  for (SignalRestoreRecord& record : SignalRestoreRecords) {
    if (record.Fd.load() == fd) return &record;
  }
  return nullptr;
}

void GiveBackRestoreRecord(int fd) {
  if (SignalRestoreRecord* record = RestoreRecordOf(fd)) {
    record->SettingsSaved.store(false);
    record->LowLatencyTurnedOn.store(false);
    record->Fd.store(-1);
  }
}

}  // namespace

void TCRsDrv::Release() {
  const int fd = Descriptor(handle_);
  handle_ = InvalidNativeHandle;
  deviceName_.clear();
  savedLineSettings_.clear();
  lowLatencyTurnedOn_ = false;
  heldByte_.reset();
  // A pseudo-terminal's slave keeps its exclusive mark while the master is
  // open: take it off, or the next open of the port is refused.
  (void)Ioctl(fd, TIOCNXCL);
  (void)RetryInterrupted([fd] { return ::flock(fd, LOCK_UN); });
  GiveBackRestoreRecord(fd);
  (void)::close(fd);
}

void RestoreOpenPortsNow() {
  const int savedErrno = errno;
  for (SignalRestoreRecord& record : SignalRestoreRecords) {
    const int fd = record.Fd.load();
    if (fd < 0) continue;
    if (record.SettingsSaved.load()) (void)SetLineSettings(fd, record.Settings);
    if (record.LowLatencyTurnedOn.load()) EndLowLatency(fd);
    (void)Ioctl(fd, TIOCNXCL);
  }
  errno = savedErrno;
}

std::int32_t TCRsDrv::Open(std::string_view name) {
  ClearError();
  portName_ = name;

  std::string why;
  const std::optional<std::string> device = ResolvePortDevice(name, &why);
  if (!device) {
    Fail("Port Open Error", 0);
    systemError_ = why;
    return 1;
  }
  const int fd = RetryInterrupted(
      [&] { return ::open(device->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
  if (fd < 0) {
    const int error = errno;
    Fail("Port Open Error", error);
    if (error == EACCES || error == EPERM) systemError_ += ": " + AccessText(*device);
    return 1;
  }
  // The name was checked before the open; the device opened must be the same kind.
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) {
    (void)::close(fd);
    Fail("Port Open Error", 0);
    systemError_ = *device + " is not a character device";
    return 1;
  }
  // Exclusive use: the lock first (every program that locks the port too,
  // root's included, is refused), then the tty's own exclusive mark (it
  // refuses further opens by anyone but root).
  if (RetryInterrupted([fd] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
    const int error = errno == EWOULDBLOCK ? EBUSY : errno;
    (void)::close(fd);
    Fail("Port Open Error", error);
    return 1;
  }
  if (Ioctl(fd, TIOCEXCL) != 0) {
    const int error = errno;
    (void)::close(fd);
    Fail("Port Open Error", error);
    // A character device that takes no terminal calls (/dev/zero, a sound
    // card) is no serial port: say that rather than "Inappropriate ioctl".
    if (error == ENOTTY) systemError_ = *device + " is not a serial port";
    return 1;
  }
  handle_ = fd;
  deviceName_ = *device;
  // From here on a signal that ends the program puts the port back first.
  SignalRestoreRecord* const record = TakeRestoreRecord(fd);
  lowLatencyTurnedOn_ =
      AskForLowLatency(fd, record != nullptr ? &record->LowLatencyTurnedOn : nullptr);

  const auto failOpen = [this](std::string_view text, int error) {
    Fail(text, error);
    RestoreLineSettings();
    Release();
    return 1;
  };

  // The receive and transmit queues are the kernel's own: there is nothing
  // to size here (InQueueSize and OutQueueSize still cap reads and writes).
  PurgeQueues();

  termios settings{};
  if (GetLineSettings(fd, settings) != 0) return failOpen("SetCommTimeouts Error", errno);
  // Kept for Close: a terminal named as the port by mistake gets its own
  // settings back.
  savedLineSettings_.resize(sizeof settings);
  std::memcpy(savedLineSettings_.data(), &settings, sizeof settings);
  if (record != nullptr) {
    record->Settings = settings;
    record->SettingsSaved.store(true);
  }
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (SetLineSettings(fd, settings) != 0) return failOpen("SetCommTimeouts Error", errno);

  if (GetLineSettings(fd, settings) != 0) return failOpen("SetCommState Error", errno);
  const std::optional<speed_t> speed = SpeedCodeFor(baudRate_);
  const std::optional<tcflag_t> frame = FrameFlags(byteSize_, parity_, stopBits_);
  if (!speed || !frame) return failOpen("SetCommState Error", EINVAL);
  MakeRaw(settings, *frame);
  if (::cfsetispeed(&settings, *speed) != 0 || ::cfsetospeed(&settings, *speed) != 0) {
    return failOpen("SetCommState Error", EINVAL);
  }
  if (SetLineSettings(fd, settings) != 0) return failOpen("SetCommState Error", errno);
  termios taken{};
  if (GetLineSettings(fd, taken) != 0) return failOpen("SetCommState Error", errno);
  if (!LineSettingsTaken(settings, taken)) return failOpen("SetCommState Error", EINVAL);

  ChangeModemLine(fd, TIOCM_DTR, true);
  Notify(PortEvent::DtrOn);
  ChangeModemLine(fd, TIOCM_RTS, true);
  Notify(PortEvent::RtsOn);
  return 0;
}

void TCRsDrv::LowerModemLine(bool rts) {
  ChangeModemLine(Descriptor(handle_), rts ? TIOCM_RTS : TIOCM_DTR, false);
  Notify(rts ? PortEvent::RtsOff : PortEvent::DtrOff);
}

void TCRsDrv::PurgeQueues() {
  const int fd = Descriptor(handle_);
  (void)RetryInterrupted([fd] { return ::tcflush(fd, TCIOFLUSH); });
  heldByte_.reset();
  Notify(PortEvent::Purge);
}

void TCRsDrv::RestoreLineSettings() {
  if (lowLatencyTurnedOn_) EndLowLatency(Descriptor(handle_));
  lowLatencyTurnedOn_ = false;
  if (savedLineSettings_.size() != sizeof(termios)) return;
  termios settings{};
  std::memcpy(&settings, savedLineSettings_.data(), sizeof settings);
  (void)SetLineSettings(Descriptor(handle_), settings);
}

std::optional<std::uint32_t> TCRsDrv::OutputQueued() {
  int queued = 0;
  if (Ioctl(Descriptor(handle_), TIOCOUTQ, &queued) != 0 || queued < 0) return std::nullopt;
  return static_cast<std::uint32_t>(queued);
}

bool TCRsDrv::WritePass(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t& taken,
                        std::int64_t& code) {
  // The port is non-blocking: take what it holds now, else wait a slice for room.
  const int fd = Descriptor(handle_);
  taken = 0;
  for (;;) {
    const ssize_t result = ::write(fd, bytes, size);
    if (result > 0) {
      taken = static_cast<std::uint32_t>(result);
      return true;
    }
    int error = result == 0 ? EIO : errno;
    if (error == EINTR) continue;
    if ((error == EAGAIN || error == EWOULDBLOCK) &&
        WaitWritable(fd, static_cast<int>(WriteSliceMs), error)) {
      return true;
    }
    code = error;
    return false;
  }
}

std::uint32_t TCRsDrv::ReadArrived(std::uint8_t* bytes, std::uint32_t request) {
  const int fd = Descriptor(handle_);
  const ssize_t result = RetryInterrupted([&] { return ::read(fd, bytes, request); });
  // A read that fails gives nothing, and the next InputCount reports the
  // port's trouble.
  return result > 0 ? static_cast<std::uint32_t>(result) : 0;
}

std::int32_t TCRsDrv::InputCount() {
  ClearError();
  if (handle_ == InvalidNativeHandle) {
    Fail("Invalid Handle Error", 0);
    return -1;
  }
  int waiting = 0;
  if (Ioctl(Descriptor(handle_), FIONREAD, &waiting) != 0 || waiting < 0) {
    Fail("ClearCommError", waiting < 0 ? EIO : errno);
    return -1;
  }
  return waiting;
}

bool TCRsDrv::WaitInput(std::uint32_t milliseconds) {
  if (handle_ == InvalidNativeHandle) return true;  // the next call reports it
  // poll measures the wait; the clock tells what is left of it after a
  // signal interrupted it.
  const MonotonicClock::TimePoint deadline =
      clock_->Now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock_->Now());
    const int timeout = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
        left.count(), 0, std::numeric_limits<int>::max()));
    pollfd item{Descriptor(handle_), POLLIN, 0};
    const int ready = ::poll(&item, 1, timeout);
    if (ready > 0) return true;  // input, or an error or hang-up that the next call shows
    if (ready == 0) return false;
    if (errno != EINTR) return true;
    if (timeout == 0) return false;
  }
}

}  // namespace morvel
