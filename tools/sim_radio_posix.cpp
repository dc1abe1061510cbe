// The simulated radio's loader on the master side of a pseudo-terminal, or
// on a unix socket's connection.

#include "tools/sim_radio_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "base/system_error_text.h"
#include "base/unique_handle.h"
#include "serial/port_map_posix.h"

namespace morvel::sim {
namespace {

using Clock = std::chrono::steady_clock;

// A session opens on this byte. Inside a session, this byte arriving alone at a block boundary is
// held in loneStart_. More bytes turn it into block data; StartByteSettle passing without more
// bytes turns it into a new session.
constexpr std::uint8_t StartByteValue = 0x07;
// Every block has exactly this size. A block is answered only once block_ reaches it, and each
// completed block adds this much to sessionBytes_.
constexpr std::size_t BlockBytes = 1024;
// While the host has the port closed, the master reports a hang-up at once:
// look again after a pause that grows to this.
constexpr int LongestClosedPauseMs = 4;

// Yields nullopt when path is missing or is not a link. The error_code overload keeps read_symlink
// from throwing.
std::optional<std::string> ReadLink(const std::string& path) {
  std::error_code error;
  std::filesystem::path target = std::filesystem::read_symlink(path, error);
  if (error) return std::nullopt;
  return target.string();
}

// Builds ".<pid>.<n>" so temporary names from two processes, or from two radios in one process,
// differ. The counter is atomic because several threads may call this at once.
std::string UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  char text[32];
  std::snprintf(text, sizeof text, ".%ld.%u", static_cast<long>(::getpid()), counter++);
  return text;
}

// Loops because write may take fewer bytes than asked. EINTR is retried; any other error returns
// false with part of the data written. A size of zero returns true without touching data, which
// ReplaceFile's nullptr, 0 call relies on.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Replaces path with the given bytes through a temporary file and a rename, so
// that a reader sees the old or the new content, never a part.
bool ReplaceFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  // The temporary sits beside path, so the rename stays within one filesystem.
  const std::string temporary = path + ".tmp" + UniqueSuffix();
  UniqueFd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!file.Valid()) return false;
  // The write and the close are judged separately, because a close can report a lost write; both
  // must succeed before the rename.
  const bool written = WriteAll(file.Get(), data, size);
  const bool closed = file.Close() == 0;
  // On any failure the temporary is removed and path keeps its old content.
  if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Grows the image file by one block per call and creates it if missing. Close runs even when the
// write failed, and both results must be good for a true return.
bool AppendFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (!file.Valid()) return false;
  const bool written = WriteAll(file.Get(), data, size);
  return file.Close() == 0 && written;
}

// A poll() timeout that ends no later than due. poll() counts whole
// milliseconds, so the last part of a wait is slept exactly here instead.
int TimeoutUntil(std::optional<Clock::time_point> due) {
  // No deadline means poll waits until a descriptor is ready.
  if (!due) return -1;
  const Clock::time_point now = Clock::now();
  // A deadline already past gives a zero timeout, so poll only checks readiness.
  if (*due <= now) return 0;
  // Rounding down keeps poll from overshooting. With 2.7 ms left, poll gets 2; the next pass sees
  // 0.7 ms, floors it to 0 and sleeps the remainder here.
  const auto wait = std::chrono::floor<std::chrono::milliseconds>(*due - now);
  if (wait.count() == 0) {
    std::this_thread::sleep_until(*due);
    return 0;
  }
  // Capped at 60 000 ms so the count fits an int; a later deadline is reached over several passes.
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), 60'000));
}

// Returns an empty string when ptsname fails, which StartPseudoTerminal treats as failure and
// reports with errno.
std::string PtySlaveName(int master) {
  // ptsname is not reentrant; Start may run on several threads in a test.
  static std::mutex guard;
  // The lock is held until the static buffer has been copied into the returned string.
  const std::lock_guard lock(guard);
  const char* name = ::ptsname(master);
  return name != nullptr ? name : "";
}

}  // namespace

// Any negative value yields the none text. Otherwise the value is printed as uppercase hex padded
// to two digits; the buffer has room for up to eight.
std::string HexByte(int value, std::string_view none) {
  if (value < 0) return std::string(none);
  char text[9];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
  return text;
}

// Always eight uppercase digits with zero padding, e.g. 1000 gives 000003E8. The buffer holds them
// plus the terminator.
std::string Hex32(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

// Produces one key=value line per field in a fixed order. Replies are joined by commas, e.g.
// "0A,0B" after two answered blocks, or an empty value before any block.
std::string FormatReport(const SimRadioReport& report, int portNumber,
                         const std::string& slavePath) {
  std::string replies;
  for (std::size_t i = 0; i < report.Replies.size(); ++i) {
    if (i > 0) replies += ',';
    replies += HexByte(report.Replies[i]);
  }
  std::string text;
  const auto line = [&text](const char* key, const std::string& value) {
    text += key;
    text += '=';
    text += value;
    text += '\n';
  };
  line("port", ComName(portNumber));
  line("slave", slavePath);
  line("sessions", std::to_string(report.Sessions));
  line("blocks", std::to_string(report.Blocks));
  line("bytes", std::to_string(report.Bytes));
  line("sum", Hex32(report.Sum));
  line("start_reply", HexByte(report.StartReply));
  // The last block's answer, or NoReply's text before any block has completed.
  line("last_reply", HexByte(report.Replies.empty() ? NoReply : report.Replies.back()));
  line("replies", replies);
  line("pending_bytes", std::to_string(report.PendingBytes));
  line("total_blocks", std::to_string(report.TotalBlocks));
  line("stray_bytes", std::to_string(report.StrayBytes));
  line("host_closes", std::to_string(report.HostCloses));
  line("failed_replies", std::to_string(report.FailedReplies));
  // Turnaround lines are written only when at least one sample exists. Nanoseconds are divided by
  // 1000 and truncated, so 1999 ns shows as 1.
  if (const std::optional<TurnaroundSummary> summary = SummarizeTurnarounds(report.Turnarounds)) {
    line("turnarounds", std::to_string(summary->Count));
    line("turnaround_p50_us", std::to_string(summary->P50.count() / 1000));
    line("turnaround_p90_us", std::to_string(summary->P90.count() / 1000));
    line("turnaround_max_us", std::to_string(summary->Max.count() / 1000));
  }
  return text;
}

// Takes the samples by value, so the sort works on the caller's copy.
std::optional<TurnaroundSummary> SummarizeTurnarounds(
    std::vector<std::chrono::nanoseconds> samples) {
  if (samples.empty()) return std::nullopt;
  std::sort(samples.begin(), samples.end());
  // Nearest rank: the smallest sample that at least that share of all reach.
  const auto rank = [&samples](std::size_t percent) {
    const std::size_t n = samples.size();
    // This is ceil(n*percent/100). With n=10 and 90, (900+99)/100 = 9 gives samples[8], the ninth
    // smallest; with n=1 and 50 it gives 1, so samples[0]. The max only matters for percent 0.
    const std::size_t index = (n * percent + 99) / 100;
    return samples[std::max<std::size_t>(index, 1) - 1];
  };
  // After the sort the last sample is the maximum.
  return TurnaroundSummary{samples.size(), rank(50), rank(90), samples.back()};
}

// The loader's state, kept by the radio's thread alone; what others may see is
// copied into the report under the mutex.
class SimRadio::Engine {
 public:
  // Built on the radio's thread by Run. It holds references to the radio and its options, so it
  // must not outlive the radio.
  explicit Engine(SimRadio& radio)
      : radio_(radio),
        options_(radio.options_),
        // The radio's own slave descriptor is closed: nobody has the port open.
        hostClosed_(options_.ControllingTerminal) {
    block_.reserve(BlockBytes);
  }

  void Serve();

 private:
  // An answer byte scheduled for Due. ForBlock marks block answers, whose send time starts a
  // turnaround sample. Event is emitted once the write has been tried.
  struct PendingReply {
    Clock::time_point Due;
    std::uint8_t Byte = 0;
    bool ForBlock = false;
    SimEvent Event;
  };

  // Applies change to the shared report under the mutex, then wakes WaitFor callers after the lock
  // is released.
  template <typename Change>
  void Update(Change change) {
    {
      const std::lock_guard lock(radio_.mutex_);
      change(radio_.report_);
    }
    radio_.changed_.notify_all();
  }

  // The handler runs on the radio's thread with the mutex not held; with no handler, events are
  // dropped.
  void Emit(const SimEvent& event) {
    if (radio_.handler_) radio_.handler_(event);
  }

  // Formats under the lock but writes the file outside it, so file I/O does not hold up Report or
  // WaitFor. A failed write is ignored.
  void WriteReportFile() {
    if (options_.ReportFile.empty()) return;
    std::string text;
    {
      const std::lock_guard lock(radio_.mutex_);
      text = FormatReport(radio_.report_, options_.PortNumber, radio_.slavePath_);
    }
    ReplaceFile(options_.ReportFile, reinterpret_cast<const std::uint8_t*>(text.data()),
                text.size());
  }

  void Consume(const std::uint8_t* data, std::size_t size, Clock::time_point arrived);
  void BeginSession(Clock::time_point arrived);
  void BeginBlock(Clock::time_point arrived);
  void CompleteBlock(Clock::time_point now);
  void Answer(std::optional<std::uint8_t> reply, Clock::time_point due, bool forBlock,
              const SimEvent& event);
  void SendDueReplies();
  void HostClosed();
  // When the next pass must run at the latest: the first due answer or the
  // end of a lone start byte's wait, whichever comes first.
  std::optional<Clock::time_point> NextDeadline() const;

  SimRadio& radio_;
  const SimRadioOptions& options_;

  // Set by a start byte and cleared only by HostClosed. Bytes seen while it is false count as
  // stray.
  bool inSession_ = false;
  // Never reset, so reports and events carry the number of the latest session.
  std::uint64_t session_ = 0;
  // The index of the next block in the session; after CompleteBlock it equals the number of blocks
  // completed.
  std::uint64_t blockIndex_ = 0;
  std::uint64_t sessionBytes_ = 0;
  // A 32-bit sum of every byte of the session's completed blocks, wrapping modulo 2^32.
  std::uint32_t sessionSum_ = 0;
  // Bytes of the block now being filled; it never holds more than BlockBytes.
  std::vector<std::uint8_t> block_;
  // Arrival time of the block's first byte; paced block answers are timed from it.
  Clock::time_point blockStarted_{};
  // A 0x07 at a block boundary with nothing after it yet.
  std::optional<Clock::time_point> loneStart_;
  std::deque<PendingReply> pending_;
  // When the latest block answer left, until the next block's first byte.
  std::optional<Clock::time_point> replySent_;
  bool hostClosed_ = false;
};

// Runs until the wake pipe turns readable or a poll fails with something other than EINTR. Each
// pass first waits for a line or for the host to reopen the pseudo-terminal. It then polls the
// line, the wake pipe and, in socket mode, the listener, feeds read bytes to Consume, and finally
// handles a settled lone start and any answers that have come due.
void SimRadio::Engine::Serve() {
  std::array<std::uint8_t, 4096> buffer{};
  // The closed-host pause doubles on each hang-up: 1, 2, 4, then stays at 4 ms.
  int closedPauseMs = 1;
  // Socket mode is chosen by whether StartSocket left a listening descriptor.
  const bool socket = radio_.listenFd_.Valid();
  // A socket's next connection: the first line, or a new one in place of the
  // line in use (a virtual machine keeps an unplugged adapter's connection
  // open, and plugs the next adapter in on a new one).
  const auto acceptLine = [this] {
    // Only called after poll reported the listener readable. A failed accept is ignored and the
    // loop polls again.
    UniqueFd connection(::accept(radio_.listenFd_.Get(), nullptr, nullptr));
    if (!connection.Valid()) return;
    ::fcntl(connection.Get(), F_SETFD, FD_CLOEXEC);
    ::fcntl(connection.Get(), F_SETFL, ::fcntl(connection.Get(), F_GETFL) | O_NONBLOCK);
    // Replacing a live line first closes out its session as a host close; its waiting answers
    // count as failed.
    if (radio_.lineFd_.Valid()) HostClosed();
    radio_.lineFd_ = std::move(connection);
    // A fresh connection starts with the host present, so no pause is taken.
    hostClosed_ = false;
  };
  for (;;) {
    if (socket && !radio_.lineFd_.Valid()) {
      // No line yet, or the last one went away: wait for the next connection.
      std::array<pollfd, 2> fds{
          {{radio_.listenFd_.Get(), POLLIN, 0}, {radio_.wakeReadFd_.Get(), POLLIN, 0}}};
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // The wake pipe is checked first: a byte from Stop ends Serve even if a connection is also
      // waiting.
      if ((fds[1].revents & POLLIN) != 0) return;
      if ((fds[0].revents & POLLIN) != 0) acceptLine();
      continue;
    }
    if (hostClosed_) {
      // Nobody has the slave open: the master reports a hang-up at once, so
      // look again after a short pause instead of spinning.
      pollfd wake{radio_.wakeReadFd_.Get(), POLLIN, 0};
      // Waiting on the wake pipe, rather than sleeping, lets Stop end the pause at once.
      if (::poll(&wake, 1, closedPauseMs) > 0) return;
      pollfd master{radio_.lineFd_.Get(), POLLIN, 0};
      // A zero timeout only samples the master's state without waiting.
      if (::poll(&master, 1, 0) < 0 && errno != EINTR) return;
      // Still hung up with no data: keep waiting with a longer pause.
      if ((master.revents & POLLIN) == 0 && (master.revents & (POLLHUP | POLLERR)) != 0) {
        closedPauseMs = std::min(closedPauseMs * 2, LongestClosedPauseMs);
        continue;
      }
      // Data is readable or the hang-up has cleared, so the host has opened the slave again; the
      // pause starts over at 1 ms.
      hostClosed_ = false;
      closedPauseMs = 1;
    }

    // The third entry is passed to poll only in socket mode (count 3 against 2), so the
    // pseudo-terminal mode's invalid listener is never polled.
    std::array<pollfd, 3> fds{{{radio_.lineFd_.Get(), POLLIN, 0},
                               {radio_.wakeReadFd_.Get(), POLLIN, 0},
                               {radio_.listenFd_.Get(), POLLIN, 0}}};
    // The timeout ends in time for the first due answer or for a lone start byte's settle time,
    // whichever is first.
    const int ready = ::poll(fds.data(), socket ? 3 : 2, TimeoutUntil(NextDeadline()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Stop takes priority over data already waiting on the line.
    if ((fds[1].revents & POLLIN) != 0) return;
    // A new connection is taken before the old line is read; the old line's end is handled in
    // acceptLine.
    if (socket && (fds[2].revents & POLLIN) != 0) {
      acceptLine();
      continue;
    }

    bool lineEnded = false;
    if ((fds[0].revents & POLLIN) != 0) {
      // One timestamp, taken after the read, serves as the arrival time of every byte in this
      // chunk.
      const ssize_t got = ::read(radio_.lineFd_.Get(), buffer.data(), buffer.size());
      const Clock::time_point arrived = Clock::now();
      if (got > 0) {
        Consume(buffer.data(), static_cast<std::size_t>(got), arrived);
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        lineEnded = true;
      }
    } else if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
      lineEnded = true;
    }
    if (lineEnded) {
      HostClosed();
      // A socket's connection is over for good; a pseudo-terminal's master
      // serves the host's next open.
      if (socket) radio_.lineFd_.Reset();
      continue;
    }

    const Clock::time_point now = Clock::now();
    // A lone start byte with no follow-up within StartByteSettle becomes a new session, timed from
    // when it arrived.
    if (loneStart_ && now - *loneStart_ >= StartByteSettle) {
      const Clock::time_point arrived = *loneStart_;
      loneStart_.reset();
      BeginSession(arrived);
    }
    // Runs on every pass, so answers scheduled earlier leave once their time comes even when no
    // bytes arrived.
    SendDueReplies();
  }
}

// Outside a session, each byte is either the start byte, which opens a session, or stray. Inside a
// session, bytes fill block_, and each full block is completed. Bytes after a start byte in the
// same chunk already belong to the new session.
void SimRadio::Engine::Consume(const std::uint8_t* data, std::size_t size,
                               Clock::time_point arrived) {
  std::size_t i = 0;
  // The held start byte from the previous read is followed by more bytes, so it becomes block
  // data. The block is timed from its arrival.
  if (loneStart_) {
    // More bytes came: the 0x07 was the first byte of a block.
    const Clock::time_point first = *loneStart_;
    loneStart_.reset();
    BeginBlock(first);
    block_.push_back(StartByteValue);
  }
  std::uint64_t stray = 0;
  while (i < size) {
    if (!inSession_) {
      if (data[i++] == StartByteValue) {
        BeginSession(arrived);
      } else {
        ++stray;
      }
      continue;
    }
    if (block_.empty()) {
      // Only a start byte that ends the chunk is ambiguous. A start byte with bytes after it in
      // the same chunk is plain block data.
      if (data[i] == StartByteValue && i + 1 == size) {
        loneStart_ = arrived;
        break;
      }
      BeginBlock(arrived);
    }
    // Takes only what fills the block. With 300 bytes held and 1000 arriving, 724 complete the
    // block and the other 276 begin the next one.
    const std::size_t take = std::min(size - i, BlockBytes - block_.size());
    block_.insert(block_.end(), data + i, data + i + take);
    i += take;
    if (block_.size() == BlockBytes) CompleteBlock(arrived);
  }
  // A held lone start byte is not counted, since it is not in block_. Outside a session,
  // PendingBytes is left as HostClosed set it.
  const std::uint64_t partial = block_.size();
  Update([&](SimRadioReport& report) {
    report.StrayBytes += stray;
    if (inSession_) report.PendingBytes = partial;
  });
}

// A turnaround sample runs from the last block answer written to this block's first byte. It is
// taken only with RecordTurnaround and when no answer is still waiting. replySent_ is reset, so
// each answer gives at most one sample.
void SimRadio::Engine::BeginBlock(Clock::time_point arrived) {
  blockStarted_ = arrived;
  if (replySent_ && pending_.empty() && options_.RecordTurnaround) {
    const auto sample = std::chrono::duration_cast<std::chrono::nanoseconds>(arrived - *replySent_);
    Update([&](SimRadioReport& report) { report.Turnarounds.push_back(sample); });
  }
  replySent_.reset();
}

// Resets the session's counters and report fields. TotalBlocks, StrayBytes, HostCloses,
// FailedReplies and Turnarounds are left to accumulate across sessions.
void SimRadio::Engine::BeginSession(Clock::time_point arrived) {
  inSession_ = true;
  ++session_;
  blockIndex_ = 0;
  sessionBytes_ = 0;
  sessionSum_ = 0;
  block_.clear();
  replySent_.reset();
  // Silent suppresses the start answer, and the report then shows NoReply.
  const std::optional<std::uint8_t> reply =
      options_.Silent ? std::nullopt : std::optional<std::uint8_t>(options_.StartReply);
  Update([&](SimRadioReport& report) {
    report.Sessions = session_;
    report.StartReply = reply ? *reply : NoReply;
    report.Blocks = 0;
    report.Bytes = 0;
    report.PendingBytes = 0;
    report.Sum = 0;
    report.Replies.clear();
    report.Image.clear();
  });
  // Empties the image file, so it holds only the current session's blocks.
  if (!options_.ImageFile.empty()) ReplaceFile(options_.ImageFile, nullptr, 0);
  WriteReportFile();

  SimEvent event;
  event.Kind = SimEventKind::Session;
  event.Session = session_;
  // StartReplyDelay, when set, takes the place of ReplyDelay for the start answer only.
  const Clock::duration delay = options_.StartReplyDelay
                                    ? Clock::duration(*options_.StartReplyDelay)
                                    : Clock::duration(options_.ReplyDelay);
  // With Pace, one byte's line time is added, so the answer leaves no earlier than a real line
  // could have delivered the start byte.
  const Clock::time_point due =
      arrived + (options_.Pace ? LineByteTime : Clock::duration::zero()) + delay;
  Answer(reply, due, false, event);
}

// Picks the answer: none if Silent, or if SilentFromBlock is set and index reaches it. With
// SilentFromBlock 3, blocks 0 to 2 are answered. Otherwise a BlockReplies entry for the index wins
// over BlockReply.
void SimRadio::Engine::CompleteBlock(Clock::time_point now) {
  const std::uint64_t index = blockIndex_++;
  std::optional<std::uint8_t> reply;
  if (!options_.Silent && !(options_.SilentFromBlock && index >= *options_.SilentFromBlock)) {
    const auto chosen = options_.BlockReplies.find(index);
    reply = chosen != options_.BlockReplies.end() ? chosen->second : options_.BlockReply;
  }
  for (const std::uint8_t byte : block_) sessionSum_ += byte;
  sessionBytes_ += BlockBytes;
  Update([&](SimRadioReport& report) {
    // The in-memory image grows only with RecordImage and is cleared at each session start.
    if (options_.RecordImage) report.Image.insert(report.Image.end(), block_.begin(), block_.end());
    ++report.Blocks;
    ++report.TotalBlocks;
    report.Bytes = sessionBytes_;
    report.PendingBytes = 0;
    report.Sum = sessionSum_;
    report.Replies.push_back(reply ? *reply : NoReply);
  });
  if (!options_.ImageFile.empty()) AppendFile(options_.ImageFile, block_.data(), block_.size());
  WriteReportFile();

  SimEvent event;
  event.Kind = SimEventKind::Block;
  event.Session = session_;
  event.Block = index;
  event.Blocks = blockIndex_;
  event.Bytes = sessionBytes_;
  event.Sum = sessionSum_;
  // Paced answers count from the block's first byte plus 1024 byte times. Unpaced answers count
  // from the arrival of the chunk that filled the block. Either way a BlockReplyDelays entry for
  // the index overrides ReplyDelay.
  const Clock::time_point start = options_.Pace ? blockStarted_ : now;
  const Clock::duration lineTime = LineByteTime * static_cast<int>(BlockBytes);
  const auto delayOf = options_.BlockReplyDelays.find(index);
  const Clock::duration delay = delayOf != options_.BlockReplyDelays.end()
                                    ? Clock::duration(delayOf->second)
                                    : Clock::duration(options_.ReplyDelay);
  const Clock::time_point due =
      start + (options_.Pace ? lineTime : Clock::duration::zero()) + delay;
  // Cleared before answering, so the next byte starts a new block; the sum and the image already
  // have the data.
  block_.clear();
  Answer(reply, due, true, event);
}

// Without a reply byte, the event is emitted at once with Reply unset. Otherwise the answer is
// queued and sent now if already due.
void SimRadio::Engine::Answer(std::optional<std::uint8_t> reply, Clock::time_point due,
                              bool forBlock, const SimEvent& event) {
  if (!reply) {
    Emit(event);
    return;
  }
  pending_.push_back(PendingReply{due, *reply, forBlock, event});
  SendDueReplies();
}

void SimRadio::Engine::SendDueReplies() {
  // Only the queue's front is checked, so answers leave in the order they were scheduled; a due
  // answer waits behind an earlier one that is not yet due.
  while (!pending_.empty() && pending_.front().Due <= Clock::now()) {
    PendingReply answer = std::move(pending_.front());
    pending_.pop_front();
    // The turnaround starts before the write: once the byte is written, the
    // host may run (and send its next block) before this thread runs again,
    // and a clock read after the write would leave that time out.
    const Clock::time_point sent = Clock::now();
    ssize_t written;
    do {
      // send() on a socket whose far end went away fails instead of raising SIGPIPE.
      written = radio_.listenFd_.Valid()
                    ? ::send(radio_.lineFd_.Get(), &answer.Byte, 1, MSG_NOSIGNAL)
                    : ::write(radio_.lineFd_.Get(), &answer.Byte, 1);
    } while (written < 0 && errno == EINTR);
    // Only block answers set replySent_, so the start answer never begins a turnaround sample.
    if (written == 1) {
      if (answer.ForBlock) replySent_ = sent;
      answer.Event.Reply = answer.Byte;
    } else {
      Update([](SimRadioReport& report) { ++report.FailedReplies; });
    }
    Emit(answer.Event);
  }
}

// Ends the session and discards the partial block and any held start byte. Waiting answers are
// counted as failed and their events emitted without Reply, followed by a HostClosed event with
// the session's totals. The report file is rewritten before any of these events.
void SimRadio::Engine::HostClosed() {
  hostClosed_ = true;
  inSession_ = false;
  block_.clear();
  loneStart_.reset();
  replySent_.reset();
  // Answers still waiting would go to nobody.
  const std::uint64_t dropped = pending_.size();
  std::vector<SimEvent> unanswered;
  for (const PendingReply& answer : pending_) unanswered.push_back(answer.Event);
  pending_.clear();
  Update([&](SimRadioReport& report) {
    ++report.HostCloses;
    report.FailedReplies += dropped;
    report.PendingBytes = 0;
  });
  WriteReportFile();
  for (const SimEvent& event : unanswered) Emit(event);
  SimEvent closed;
  closed.Kind = SimEventKind::HostClosed;
  closed.Session = session_;
  closed.Blocks = blockIndex_;
  closed.Bytes = sessionBytes_;
  closed.Sum = sessionSum_;
  Emit(closed);
}

// Looks only at the queue's front, matching how SendDueReplies sends.
std::optional<Clock::time_point> SimRadio::Engine::NextDeadline() const {
  std::optional<Clock::time_point> next;
  if (!pending_.empty()) next = pending_.front().Due;
  if (loneStart_) {
    const Clock::time_point settled = *loneStart_ + StartByteSettle;
    if (!next || settled < *next) next = settled;
  }
  return next;
}

SimRadio::SimRadio(SimRadioOptions options) : options_(std::move(options)) {}

// Stop joins the thread, removes what Start published and closes every descriptor.
SimRadio::~SimRadio() {
  Stop();
}

// Records the message, closes every descriptor and clears both paths. It always returns false, so
// failing steps can return its result directly.
bool SimRadio::Abandon(std::string message) {
  error_ = std::move(message);
  lineFd_.Reset();
  listenFd_.Reset();
  wakeReadFd_.Reset();
  wakeWriteFd_.Reset();
  slavePath_.clear();
  publishedPath_.clear();
  return false;
}

// Order matters: the wake pipe exists before the line, the report is reset and written, and only
// then does the thread start. A second Start while running fails without touching anything.
bool SimRadio::Start() {
  if (thread_.joinable()) {
    error_ = "the simulated radio is already running";
    return false;
  }
  error_.clear();

  std::array<int, 2> wake{};
  if (::pipe(wake.data()) != 0) return Abandon("cannot create a pipe: " + SystemErrorText(errno));
  wakeReadFd_.Reset(wake[0]);
  wakeWriteFd_.Reset(wake[1]);
  ::fcntl(wakeReadFd_.Get(), F_SETFD, FD_CLOEXEC);
  ::fcntl(wakeWriteFd_.Get(), F_SETFD, FD_CLOEXEC);

  // An empty SocketPath selects the pseudo-terminal.
  if (!(options_.SocketPath.empty() ? StartPseudoTerminal() : StartSocket())) return false;

  {
    const std::lock_guard lock(mutex_);
    report_ = SimRadioReport{};
  }
  if (!options_.ReportFile.empty()) {
    const std::string text = FormatReport(report_, options_.PortNumber, slavePath_);
    ReplaceFile(options_.ReportFile, reinterpret_cast<const std::uint8_t*>(text.data()),
                text.size());
  }
  // The thread serves until Stop writes to the wake pipe.
  thread_ = std::thread([this] { Run(); });
  return true;
}

bool SimRadio::StartSocket() {
  const std::string& path = options_.SocketPath;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path needs room for the terminator as well, so the longest usable path is one byte shorter
  // than the array.
  if (path.size() >= sizeof address.sun_path) {
    return Abandon("the socket path " + path + " is too long");
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // A socket left behind by an earlier radio is replaced; nothing else is.
  struct stat existing {};
  // lstat examines a link at path itself rather than what it points to.
  if (::lstat(path.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) {
      return Abandon(path + " exists and is not a socket: choose another path");
    }
    if (::unlink(path.c_str()) != 0) {
      return Abandon("cannot replace " + path + ": " + SystemErrorText(errno));
    }
  } else if (errno != ENOENT) {
    return Abandon("cannot examine " + path + ": " + SystemErrorText(errno));
  }
  listenFd_.Reset(::socket(AF_UNIX, SOCK_STREAM, 0));
  if (!listenFd_.Valid()) return Abandon("cannot create a socket: " + SystemErrorText(errno));
  ::fcntl(listenFd_.Get(), F_SETFD, FD_CLOEXEC);
  if (::bind(listenFd_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return Abandon("cannot bind the socket " + path + ": " + SystemErrorText(errno));
  }
  // On failure the socket file that bind created is removed, and errno is saved first because
  // unlink may change it.
  if (::listen(listenFd_.Get(), 1) != 0) {
    const int error = errno;
    ::unlink(path.c_str());
    return Abandon("cannot listen on " + path + ": " + SystemErrorText(error));
  }
  // In socket mode, the report's slave line shows the socket path.
  slavePath_ = path;
  return true;
}

bool SimRadio::StartPseudoTerminal() {
  const auto fail = [this](const std::string& what, int error) {
    return Abandon(what + ": " + SystemErrorText(error));
  };

  std::string folder = options_.PortDir;
  if (folder.empty()) {
    std::optional<std::string> chosen = PortMapFolder();
    if (!chosen) return Abandon("no port map folder: set MORVEL_PORT_DIR or HOME");
    folder = *chosen;
  }

  // O_NOCTTY keeps the master from becoming this process's controlling terminal.
  lineFd_.Reset(::posix_openpt(O_RDWR | O_NOCTTY));
  if (!lineFd_.Valid()) return fail("cannot create a pseudo-terminal", errno);
  const int master = lineFd_.Get();
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    return fail("cannot unlock the pseudo-terminal", errno);
  }
  slavePath_ = PtySlaveName(master);
  if (slavePath_.empty()) return fail("cannot name the pseudo-terminal's slave", errno);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

  // Binary-clean both ways: no echo, no line editing, no CR/LF translation, no
  // XON/XOFF. The master's settings are the slave's; they last while the
  // master is open, whoever opens the slave later.
  termios settings{};
  // cfmakeraw applies the raw settings, and the speed is set on both directions; the call's result
  // decides success.
  if (::tcgetattr(master, &settings) != 0) return fail("cannot read the line settings", errno);
  ::cfmakeraw(&settings);
  ::cfsetispeed(&settings, B38400);
  ::cfsetospeed(&settings, B38400);
  if (::tcsetattr(master, TCSANOW, &settings) != 0) {
    return fail("cannot set the line settings", errno);
  }

  if (options_.ControllingTerminal) {
    // The terminal stays the session's own after its descriptor is closed.
    const UniqueFd slave(::open(slavePath_.c_str(), O_RDWR | O_CLOEXEC));
    if (!slave.Valid()) return fail("cannot open " + slavePath_, errno);
    // TIOCSCTTY succeeds only for a session leader that has no controlling terminal. The slave
    // descriptor closes at the end of this block.
    if (::ioctl(slave.Get(), TIOCSCTTY, 0) != 0) {
      return fail("cannot make " + slavePath_ +
                      " the controlling terminal (the process must lead a session without one)",
                  errno);
    }
  }

  // Publish: COMn in the folder becomes a link to the slave, replaced in one
  // rename. An entry that stands for something else (a file, a folder, a link
  // to a real serial device) is left alone.
  std::error_code made;
  // An existing folder is not an error for create_directories.
  std::filesystem::create_directories(folder, made);
  if (made) return fail("cannot create the port map folder " + folder, made.value());
  const std::string link = folder + "/COM" + std::to_string(options_.PortNumber);
  struct stat existing {};
  // An existing entry may be replaced only if it is a link into the pseudo-terminal folder, or a
  // link whose target no longer exists (stat follows the link). A plain file or folder yields no
  // target and is refused.
  if (::lstat(link.c_str(), &existing) == 0) {
    const std::optional<std::string> target = ReadLink(link);
    const std::string ptyFolder = std::filesystem::path(slavePath_).parent_path().string() + "/";
    struct stat targetStatus {};
    const bool stale =
        target && (target->starts_with(ptyFolder) || ::stat(link.c_str(), &targetStatus) != 0);
    if (!stale) {
      return Abandon(link + " already names " + (target ? *target : std::string("something")) +
                     ", not a pseudo-terminal: choose another port number");
    }
  } else if (errno != ENOENT) {
    return fail("cannot examine " + link, errno);
  }
  // A hidden, uniquely named link is renamed over COMn, so COMn never goes missing between the old
  // and new targets.
  const std::string temporary =
      folder + "/.COM" + std::to_string(options_.PortNumber) + ".new" + UniqueSuffix();
  if (::symlink(slavePath_.c_str(), temporary.c_str()) != 0) {
    return fail("cannot create a link in " + folder, errno);
  }
  if (::rename(temporary.c_str(), link.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return fail("cannot publish " + link, error);
  }
  // Set only once publishing has succeeded, so Stop removes only a link this radio made.
  publishedPath_ = link;
  return true;
}

void SimRadio::Run() {
  Engine engine(*this);
  engine.Serve();
}

// Wakes and joins the thread, then removes the published link only if it still points to this
// radio's slave. It writes the final report, removes the socket file and closes everything.
// Calling it when not running does no harm, which the destructor relies on.
void SimRadio::Stop() {
  if (thread_.joinable()) {
    const std::uint8_t wake = 1;
    while (::write(wakeWriteFd_.Get(), &wake, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  if (!publishedPath_.empty()) {
    if (ReadLink(publishedPath_) == slavePath_) ::unlink(publishedPath_.c_str());
    publishedPath_.clear();
  }
  // Checked before the descriptors close: the final report is written only if Start got as far as
  // a line or a socket.
  const bool started = lineFd_.Valid() || listenFd_.Valid();
  if (started && !options_.ReportFile.empty()) {
    std::string text;
    {
      const std::lock_guard lock(mutex_);
      text = FormatReport(report_, options_.PortNumber, slavePath_);
    }
    ReplaceFile(options_.ReportFile, reinterpret_cast<const std::uint8_t*>(text.data()),
                text.size());
  }
  if (listenFd_.Valid()) {
    listenFd_.Reset();
    ::unlink(options_.SocketPath.c_str());
  }
  lineFd_.Reset();
  wakeReadFd_.Reset();
  wakeWriteFd_.Reset();
}

// Returns a copy taken under the mutex, consistent with the radio thread's updates.
SimRadioReport SimRadio::Report() const {
  const std::lock_guard lock(mutex_);
  return report_;
}

// Moves the samples out and leaves the list empty, so later reports and summaries start from new
// samples.
std::vector<std::chrono::nanoseconds> SimRadio::TakeTurnarounds() {
  const std::lock_guard lock(mutex_);
  return std::exchange(report_.Turnarounds, {});
}

// The condition is checked under the mutex at once and again after every Update. It returns false
// if the timeout passes with the condition still false.
bool SimRadio::WaitFor(const std::function<bool(const SimRadioReport&)>& condition,
                       std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return condition(report_); });
}

// TotalBlocks counts across sessions, so count is a running total, not a per-session one.
bool SimRadio::WaitForBlocks(std::uint64_t count, std::chrono::milliseconds timeout) const {
  return WaitFor([count](const SimRadioReport& report) { return report.TotalBlocks >= count; },
                 timeout);
}

// The handler is called from the radio's thread for every event.
void SimRadio::SetEventHandler(std::function<void(const SimEvent&)> handler) {
  handler_ = std::move(handler);
}

}  // namespace morvel::sim
