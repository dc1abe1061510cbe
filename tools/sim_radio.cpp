// The simulated radio's loader on the master side of a pseudo-terminal.

#include "tools/sim_radio.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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
#include "serial/port_map_posix.h"

namespace morvel::sim {
namespace {

using Clock = std::chrono::steady_clock;

// A session opens when this byte arrives while none is open. Inside a session it is ordinary data,
// except when it arrives alone at a block boundary (see lone_start_).
constexpr std::uint8_t StartByteValue = 0x07;
// Blocks are cut by count alone, with no framing. If a host sends 1500 bytes, the first 1024
// complete a block and get an answer, and 476 stay pending.
constexpr std::size_t BlockBytes = 1024;
// While the host has the port closed, the master reports a hang-up at once:
// look again after a pause that grows to this.
constexpr int LongestClosedPauseMs = 4;

// Returns nullopt when the path does not exist, is not a symlink or cannot be read. A link's
// target comes back as stored, not resolved, so Stop can compare it with slavePath_ as text.
std::optional<std::string> ReadLink(const std::string& path) {
  std::error_code error;
  std::filesystem::path target = std::filesystem::read_symlink(path, error);
  if (error) return std::nullopt;
  return target.string();
}

// Joins the process id with a per-process counter. Temporaries from different processes, and from
// repeated calls in one process, then get distinct names: a process with id 4321 yields ".4321.0",
// then ".4321.1".
std::string UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  char text[32];
  std::snprintf(text, sizeof text, ".%ld.%u", static_cast<long>(::getpid()), counter++);
  return text;
}

// write may take fewer bytes than asked, so this loops until all are written. An interrupted call
// is retried, while any other error returns false after an unknown prefix may already have been
// written.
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
  // The temporary sits beside the target, so the rename stays within one directory and replaces
  // the old file in a single step.
  const std::string temporary = path + ".tmp" + UniqueSuffix();
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, data, size);
  const bool closed = ::close(fd) == 0;
  // The rename is attempted only after both the write and the close succeeded. On any failure the
  // temporary is removed and the old file stays as it was.
  if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Opens and closes the file on each call, so every finished block reaches the image file at once.
// The close is attempted even when the write failed, and either failure gives false.
bool AppendFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, data, size);
  return ::close(fd) == 0 && written;
}

// A poll() timeout that ends no later than due. poll() counts whole
// milliseconds, so the last part of a wait is slept exactly here instead.
int TimeoutUntil(std::optional<Clock::time_point> due) {
  // No deadline gives -1, which makes poll wait until a descriptor is ready.
  if (!due) return -1;
  const Clock::time_point now = Clock::now();
  if (*due <= now) return 0;
  // Example: a deadline 2.7 ms away floors to 2, so poll waits 2 ms. On the next pass 0.7 ms
  // remains, which floors to 0, so the thread sleeps until the deadline and returns 0.
  const auto wait = std::chrono::floor<std::chrono::milliseconds>(*due - now);
  if (wait.count() == 0) {
    std::this_thread::sleep_until(*due);
    return 0;
  }
  // A deadline further than a minute away only costs an extra loop pass, since the cap keeps the
  // value inside int.
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), 60'000));
}

// Resets the descriptor to -1, so a second call, or a call on a descriptor never opened, does
// nothing. Start's abandon path and Stop both rely on this.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// An empty result means ptsname failed; Start treats that as a failure.
std::string PtySlaveName(int master) {
  // ptsname is not reentrant; Start may run on several threads in a test.
  static std::mutex guard;
  const std::lock_guard lock(guard);
  const char* name = ::ptsname(master);
  return name != nullptr ? name : "";
}

}  // namespace

std::string HexByte(int value, std::string_view none) {
  // Negative values, such as NoReply, print as the none text; anything else prints as two
  // uppercase hex digits.
  if (value < 0) return std::string(none);
  char text[9];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
  return text;
}

std::string Hex32(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

// Writes one key=value line per field in a fixed order, for example "replies=0A,0B". The
// turnaround lines appear only when at least one sample exists.
std::string FormatReport(const SimRadioReport& report, int PortNumber,
                         const std::string& SlavePath) {
  std::string replies;
  for (std::size_t i = 0; i < report.replies.size(); ++i) {
    if (i > 0) replies += ',';
    replies += HexByte(report.replies[i]);
  }
  std::string text;
  const auto line = [&text](const char* key, const std::string& value) {
    text += key;
    text += '=';
    text += value;
    text += '\n';
  };
  line("port", ComName(PortNumber));
  line("slave", SlavePath);
  line("sessions", std::to_string(report.sessions));
  line("blocks", std::to_string(report.blocks));
  line("bytes", std::to_string(report.bytes));
  line("sum", Hex32(report.sum));
  line("start_reply", HexByte(report.StartReply));
  // Before any block has been answered this falls back to NoReply, which prints as HexByte's none
  // text.
  line("last_reply", HexByte(report.replies.empty() ? NoReply : report.replies.back()));
  line("replies", replies);
  line("pending_bytes", std::to_string(report.PendingBytes));
  line("total_blocks", std::to_string(report.TotalBlocks));
  line("stray_bytes", std::to_string(report.StrayBytes));
  line("host_closes", std::to_string(report.HostCloses));
  line("failed_replies", std::to_string(report.FailedReplies));
  if (const std::optional<TurnaroundSummary> summary = SummarizeTurnarounds(report.turnarounds)) {
    line("turnarounds", std::to_string(summary->count));
    // Samples are nanoseconds, so dividing by 1000 truncates to whole microseconds: 1999 ns prints
    // as 1.
    line("turnaround_p50_us", std::to_string(summary->p50.count() / 1000));
    line("turnaround_p90_us", std::to_string(summary->p90.count() / 1000));
    line("turnaround_max_us", std::to_string(summary->max.count() / 1000));
  }
  return text;
}

std::optional<TurnaroundSummary> SummarizeTurnarounds(
    std::vector<std::chrono::nanoseconds> samples) {
  // The samples arrive by value, so the sort below reorders only this function's own vector.
  if (samples.empty()) return std::nullopt;
  std::sort(samples.begin(), samples.end());
  // Nearest rank: the smallest sample that at least that share of all reach.
  const auto rank = [&samples](std::size_t percent) {
    const std::size_t n = samples.size();
    // Example: with 10 samples, p50 gives (500+99)/100 = 5, which is samples[4], and p90 gives 9,
    // which is samples[8]. With one sample both give index 1, which is samples[0]. The max keeps
    // the index at least 1, so subtracting 1 cannot wrap.
    const std::size_t index = (n * percent + 99) / 100;
    return samples[std::max<std::size_t>(index, 1) - 1];
  };
  return TurnaroundSummary{samples.size(), rank(50), rank(90), samples.back()};
}

// The loader's state, kept by the radio's thread alone; what others may see is
// copied into the report under the mutex.
class SimRadio::Engine {
 public:
  // Built on the radio's thread by Run. It keeps references to the radio and its options, so it
  // must not outlive the SimRadio.
  explicit Engine(SimRadio& radio)
      : radio_(radio),
        options_(radio.options_),
        // The radio's own slave descriptor is closed: nobody has the port open.
        host_closed_(options_.ControllingTerminal) {
    // Reserving a full block up front means filling block_ never reallocates.
    block_.reserve(BlockBytes);
  }

  void Serve();

 private:
  // One answer byte waiting for its due time. for_block marks block answers, whose send time
  // starts a turnaround measurement. The event is emitted once the write has been attempted.
  struct PendingReply {
    Clock::time_point due;
    std::uint8_t byte = 0;
    bool for_block = false;
    SimEvent event;
  };

  // The change runs under the mutex, and waiters are notified after the lock is released. Every
  // report change therefore wakes WaitFor to re-check its condition.
  template <typename Change>
  void Update(Change change) {
    {
      const std::lock_guard lock(radio_.mutex_);
      change(radio_.report_);
    }
    radio_.changed_.notify_all();
  }

  // The handler runs on the radio's thread, without the mutex held.
  void Emit(const SimEvent& event) {
    if (radio_.handler_) radio_.handler_(event);
  }

  // The report is formatted under the lock but written to disk after the lock is released. File
  // I/O therefore never holds up Report or WaitFor callers.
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
  void Answer(std::optional<std::uint8_t> reply, Clock::time_point due, bool for_block,
              const SimEvent& event);
  void SendDueReplies();
  void HostClosed();
  // When the next pass must run at the latest: the first due answer or the
  // end of a lone start byte's wait, whichever comes first.
  std::optional<Clock::time_point> NextDeadline() const;

  SimRadio& radio_;
  const SimRadioOptions& options_;

  // False until a start byte is seen, and false again after the host closes the port.
  bool in_session_ = false;
  // Counts sessions from 1 and is never reset, so each event carries a session number distinct
  // from the others in this run.
  std::uint64_t session_ = 0;
  std::uint64_t block_index_ = 0;
  std::uint64_t session_bytes_ = 0;
  // A plain byte sum that wraps modulo 2^32.
  std::uint32_t session_sum_ = 0;
  std::vector<std::uint8_t> block_;
  // The arrival time of the read that began the current block; it is the start of the paced line
  // time.
  Clock::time_point block_started_{};
  // A 0x07 at a block boundary with nothing after it yet.
  std::optional<Clock::time_point> lone_start_;
  std::deque<PendingReply> pending_;
  // When the latest block answer left, until the next block's first byte.
  std::optional<Clock::time_point> reply_sent_;
  bool host_closed_ = false;
};

void SimRadio::Engine::Serve() {
  std::array<std::uint8_t, 4096> buffer{};
  // The pause doubles from 1 to 2 to 4 ms while the port stays closed, and returns to 1 once the
  // host reopens it.
  int closed_pause_ms = 1;
  for (;;) {
    if (host_closed_) {
      // Nobody has the slave open: the master reports a hang-up at once, so
      // look again after a short pause instead of spinning.
      pollfd wake{radio_.wakeReadFd_, POLLIN, 0};
      // A byte on the wake pipe means Stop was called, and returning ends the thread.
      if (::poll(&wake, 1, closed_pause_ms) > 0) return;
      pollfd master{radio_.masterFd_, POLLIN, 0};
      if (::poll(&master, 1, 0) < 0 && errno != EINTR) return;
      // Only a hang-up or error with no data counts as still closed. Data, or no event at all,
      // means the host has reopened the slave.
      if ((master.revents & POLLIN) == 0 && (master.revents & (POLLHUP | POLLERR)) != 0) {
        closed_pause_ms = std::min(closed_pause_ms * 2, LongestClosedPauseMs);
        continue;
      }
      host_closed_ = false;
      closed_pause_ms = 1;
    }

    std::array<pollfd, 2> fds{{{radio_.masterFd_, POLLIN, 0}, {radio_.wakeReadFd_, POLLIN, 0}}};
    // The timeout comes from NextDeadline, so poll wakes in time for a due answer or a settling
    // start byte. It waits without limit when neither exists.
    const int ready = ::poll(fds.data(), fds.size(), TimeoutUntil(NextDeadline()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake pipe is checked before the master, so data still unread when Stop is called is
    // dropped.
    if ((fds[1].revents & POLLIN) != 0) return;

    if ((fds[0].revents & POLLIN) != 0) {
      // The master is non-blocking, so a wake with nothing to read gives EAGAIN, which is ignored.
      // End of file or any other error is treated as the host closing the port.
      const ssize_t got = ::read(radio_.masterFd_, buffer.data(), buffer.size());
      const Clock::time_point arrived = Clock::now();
      if (got > 0) {
        Consume(buffer.data(), static_cast<std::size_t>(got), arrived);
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        HostClosed();
        continue;
      }
    } else if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
      HostClosed();
      continue;
    }

    const Clock::time_point now = Clock::now();
    // A start byte that stayed alone for StartByteSettle opens a new session, timed from the
    // byte's arrival rather than from now.
    if (lone_start_ && now - *lone_start_ >= StartByteSettle) {
      const Clock::time_point arrived = *lone_start_;
      lone_start_.reset();
      BeginSession(arrived);
    }
    // Runs on every pass, including passes that ended on a timeout, because a timeout exists only
    // to send due answers.
    SendDueReplies();
  }
}

void SimRadio::Engine::Consume(const std::uint8_t* data, std::size_t size,
                               Clock::time_point arrived) {
  std::size_t i = 0;
  // Data followed a held start byte, so it was data all along. It becomes the block's first byte,
  // and the block is timed from its own arrival.
  if (lone_start_) {
    // More bytes came: the 0x07 was the first byte of a block.
    const Clock::time_point first = *lone_start_;
    lone_start_.reset();
    BeginBlock(first);
    block_.push_back(StartByteValue);
  }
  std::uint64_t stray = 0;
  while (i < size) {
    if (!in_session_) {
      // Outside a session every byte other than the start byte is counted as stray and dropped.
      // The start byte opens a session, and the rest of the same read becomes its data.
      if (data[i++] == StartByteValue) {
        BeginSession(arrived);
      } else {
        ++stray;
      }
      continue;
    }
    if (block_.empty()) {
      // A start byte is held back only when it is the last byte of this read and falls at a block
      // boundary. From the byte alone, the engine cannot yet tell a new session from a block that
      // begins with it. Serve decides once StartByteSettle has passed.
      if (data[i] == StartByteValue && i + 1 == size) {
        lone_start_ = arrived;
        break;
      }
      BeginBlock(arrived);
    }
    // Example: with 700 bytes buffered and a 500-byte read, take is 324. That completes the block,
    // and the remaining 176 bytes start the next block on the following iteration.
    const std::size_t take = std::min(size - i, BlockBytes - block_.size());
    block_.insert(block_.end(), data + i, data + i + take);
    i += take;
    if (block_.size() == BlockBytes) CompleteBlock(arrived);
  }
  const std::uint64_t partial = block_.size();
  Update([&](SimRadioReport& report) {
    report.StrayBytes += stray;
    // PendingBytes tracks the partial block only while a session is open; after the example above
    // it is 176.
    if (in_session_) report.PendingBytes = partial;
  });
}

void SimRadio::Engine::BeginBlock(Clock::time_point arrived) {
  block_started_ = arrived;
  // The sample runs from the previous block answer's write to this block's first byte. It is taken
  // only when no answers are still queued.
  if (reply_sent_ && pending_.empty() && options_.RecordTurnaround) {
    const auto sample =
        std::chrono::duration_cast<std::chrono::nanoseconds>(arrived - *reply_sent_);
    Update([&](SimRadioReport& report) { report.turnarounds.push_back(sample); });
  }
  reply_sent_.reset();
}

// Resets the per-session counters and report fields and empties the image file. TotalBlocks,
// StrayBytes, HostCloses, FailedReplies and the turnarounds carry over from earlier sessions.
void SimRadio::Engine::BeginSession(Clock::time_point arrived) {
  in_session_ = true;
  ++session_;
  block_index_ = 0;
  session_bytes_ = 0;
  session_sum_ = 0;
  block_.clear();
  reply_sent_.reset();
  const std::optional<std::uint8_t> reply =
      options_.silent ? std::nullopt : std::optional<std::uint8_t>(options_.StartReply);
  Update([&](SimRadioReport& report) {
    report.sessions = session_;
    report.StartReply = reply ? *reply : NoReply;
    report.blocks = 0;
    report.bytes = 0;
    report.PendingBytes = 0;
    report.sum = 0;
    report.replies.clear();
    report.image.clear();
  });
  if (!options_.ImageFile.empty()) ReplaceFile(options_.ImageFile, nullptr, 0);
  WriteReportFile();

  SimEvent event;
  event.kind = SimEvent::Kind::Session;
  event.session = session_;
  // With pacing, one byte's line time is added. A start byte arriving at t is answered at t +
  // LineByteTime + ReplyDelay, or at t + ReplyDelay without pacing.
  const Clock::time_point due =
      arrived + (options_.pace ? LineByteTime : Clock::duration::zero()) + options_.ReplyDelay;
  Answer(reply, due, false, event);
}

void SimRadio::Engine::CompleteBlock(Clock::time_point now) {
  const std::uint64_t index = block_index_++;
  std::optional<std::uint8_t> reply;
  // silent suppresses every answer, and SilentFromBlock suppresses answers from that zero-based
  // index on. With SilentFromBlock set to 3, blocks 0 to 2 are answered and later blocks are
  // recorded as NoReply. Otherwise BlockReplies overrides BlockReply per index.
  if (!options_.silent && !(options_.SilentFromBlock && index >= *options_.SilentFromBlock)) {
    const auto chosen = options_.BlockReplies.find(index);
    reply = chosen != options_.BlockReplies.end() ? chosen->second : options_.BlockReply;
  }
  for (const std::uint8_t byte : block_) session_sum_ += byte;
  session_bytes_ += BlockBytes;
  Update([&](SimRadioReport& report) {
    if (options_.RecordImage) report.image.insert(report.image.end(), block_.begin(), block_.end());
    ++report.blocks;
    ++report.TotalBlocks;
    report.bytes = session_bytes_;
    report.PendingBytes = 0;
    report.sum = session_sum_;
    report.replies.push_back(reply ? *reply : NoReply);
  });
  if (!options_.ImageFile.empty()) AppendFile(options_.ImageFile, block_.data(), block_.size());
  WriteReportFile();

  SimEvent event;
  event.kind = SimEvent::Kind::Block;
  event.session = session_;
  event.block = index;
  event.blocks = block_index_;
  event.bytes = session_bytes_;
  event.sum = session_sum_;
  // With pacing, the answer is due 1024 byte times after the block's first byte, plus ReplyDelay.
  // Without pacing, it is due ReplyDelay after the read that completed the block.
  const Clock::time_point start = options_.pace ? block_started_ : now;
  const Clock::duration line_time = LineByteTime * static_cast<int>(BlockBytes);
  const Clock::time_point due =
      start + (options_.pace ? line_time : Clock::duration::zero()) + options_.ReplyDelay;
  // Clearing the block before Answer makes the next loop pass in Consume begin a fresh block.
  block_.clear();
  Answer(reply, due, true, event);
}

void SimRadio::Engine::Answer(std::optional<std::uint8_t> reply, Clock::time_point due,
                              bool for_block, const SimEvent& event) {
  // With no answer to send, the event goes out at once with no reply set. Otherwise the answer is
  // queued and due answers are sent immediately, so an answer with zero delay leaves within
  // Consume.
  if (!reply) {
    Emit(event);
    return;
  }
  pending_.push_back(PendingReply{due, *reply, for_block, event});
  SendDueReplies();
}

void SimRadio::Engine::SendDueReplies() {
  // Only the front entry is checked, so answers leave in the order they were queued.
  while (!pending_.empty() && pending_.front().due <= Clock::now()) {
    PendingReply answer = std::move(pending_.front());
    pending_.pop_front();
    // The turnaround starts before the write: once the byte is written, the
    // host may run (and send its next block) before this thread runs again,
    // and a clock read after the write would leave that time out.
    const Clock::time_point sent = Clock::now();
    ssize_t written;
    do {
      written = ::write(radio_.masterFd_, &answer.byte, 1);
    } while (written < 0 && errno == EINTR);
    if (written == 1) {
      if (answer.for_block) reply_sent_ = sent;
      answer.event.reply = answer.byte;
    } else {
      Update([](SimRadioReport& report) { ++report.FailedReplies; });
    }
    Emit(answer.event);
  }
}

// Ends the session, so the next bytes need a fresh start byte. Queued answers are counted as
// failed, and their events are emitted without a reply. The counters are not reset, so the
// HostClosed event carries the totals of the session that was cut off.
void SimRadio::Engine::HostClosed() {
  host_closed_ = true;
  in_session_ = false;
  block_.clear();
  lone_start_.reset();
  reply_sent_.reset();
  // Answers still waiting would go to nobody.
  const std::uint64_t dropped = pending_.size();
  std::vector<SimEvent> unanswered;
  for (const PendingReply& answer : pending_) unanswered.push_back(answer.event);
  pending_.clear();
  Update([&](SimRadioReport& report) {
    ++report.HostCloses;
    report.FailedReplies += dropped;
    report.PendingBytes = 0;
  });
  WriteReportFile();
  for (const SimEvent& event : unanswered) Emit(event);
  SimEvent closed;
  closed.kind = SimEvent::Kind::HostClosed;
  closed.session = session_;
  closed.blocks = block_index_;
  closed.bytes = session_bytes_;
  closed.sum = session_sum_;
  Emit(closed);
}

std::optional<Clock::time_point> SimRadio::Engine::NextDeadline() const {
  std::optional<Clock::time_point> next;
  if (!pending_.empty()) next = pending_.front().due;
  if (lone_start_) {
    const Clock::time_point settled = *lone_start_ + StartByteSettle;
    if (!next || settled < *next) next = settled;
  }
  return next;
}

// Only stores the options; nothing is opened until Start.
SimRadio::SimRadio(SimRadioOptions options) : options_(std::move(options)) {}

SimRadio::~SimRadio() {
  // Stopping here joins the thread and removes the published link before the members go away.
  Stop();
}

bool SimRadio::Start() {
  if (thread_.joinable()) {
    error_ = "the simulated radio is already running";
    return false;
  }
  error_.clear();
  // Closes every descriptor and clears both paths, leaving the object ready for another Start.
  const auto abandon = [this](std::string message) {
    error_ = std::move(message);
    CloseFd(slaveFd_);
    CloseFd(masterFd_);
    CloseFd(wakeReadFd_);
    CloseFd(wakeWriteFd_);
    slavePath_.clear();
    publishedPath_.clear();
    return false;
  };
  const auto fail = [&abandon](const std::string& what, int error) {
    return abandon(what + ": " + SystemErrorText(error));
  };

  // The PortDir option takes precedence; otherwise PortMapFolder chooses the folder.
  std::string folder = options_.PortDir;
  if (folder.empty()) {
    std::optional<std::string> chosen = PortMapFolder();
    if (!chosen) {
      error_ = "no port map folder: set MORVEL_PORT_DIR or HOME";
      return false;
    }
    folder = *chosen;
  }

  masterFd_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (masterFd_ < 0) return fail("cannot create a pseudo-terminal", errno);
  if (::grantpt(masterFd_) != 0 || ::unlockpt(masterFd_) != 0) {
    return fail("cannot unlock the pseudo-terminal", errno);
  }
  slavePath_ = PtySlaveName(masterFd_);
  if (slavePath_.empty()) return fail("cannot name the pseudo-terminal's slave", errno);
  ::fcntl(masterFd_, F_SETFD, FD_CLOEXEC);
  ::fcntl(masterFd_, F_SETFL, ::fcntl(masterFd_, F_GETFL) | O_NONBLOCK);

  // Binary-clean both ways: no echo, no line editing, no CR/LF translation, no
  // XON/XOFF. The master's settings are the slave's; they last while the
  // master is open, whoever opens the slave later.
  termios settings{};
  if (::tcgetattr(masterFd_, &settings) != 0) return fail("cannot read the line settings", errno);
  ::cfmakeraw(&settings);
  ::cfsetispeed(&settings, B38400);
  ::cfsetospeed(&settings, B38400);
  if (::tcsetattr(masterFd_, TCSANOW, &settings) != 0) {
    return fail("cannot set the line settings", errno);
  }

  // This works only if the process leads a session that has no controlling terminal.
  if (options_.ControllingTerminal) {
    slaveFd_ = ::open(slavePath_.c_str(), O_RDWR | O_CLOEXEC);
    if (slaveFd_ < 0) return fail("cannot open " + slavePath_, errno);
    if (::ioctl(slaveFd_, TIOCSCTTY, 0) != 0) {
      return fail("cannot make " + slavePath_ +
                      " the controlling terminal (the process must lead a session without one)",
                  errno);
    }
    // The terminal stays the session's own after its descriptor is closed.
    CloseFd(slaveFd_);
  }

  // Stop writes one byte into this pipe to break Serve out of poll.
  std::array<int, 2> wake{};
  if (::pipe(wake.data()) != 0) return fail("cannot create a pipe", errno);
  wakeReadFd_ = wake[0];
  wakeWriteFd_ = wake[1];
  ::fcntl(wakeReadFd_, F_SETFD, FD_CLOEXEC);
  ::fcntl(wakeWriteFd_, F_SETFD, FD_CLOEXEC);

  // Publish: COMn in the folder becomes a link to the slave, replaced in one
  // rename. An entry that stands for something else (a file, a folder, a link
  // to a real serial device) is left alone.
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) return fail("cannot create the port map folder " + folder, made.value());
  const std::string link = folder + "/COM" + std::to_string(options_.PortNumber);
  struct stat existing {};
  if (::lstat(link.c_str(), &existing) == 0) {
    const std::optional<std::string> target = ReadLink(link);
    const std::string pty_folder = std::filesystem::path(slavePath_).parent_path().string() + "/";
    struct stat target_status {};
    // An existing entry is replaced only if it is a link that points into the slave's own folder
    // (an earlier pseudo-terminal) or a link whose target no longer exists. A regular file or
    // folder makes ReadLink return nullopt, so Start refuses.
    const bool stale =
        target && (target->starts_with(pty_folder) || ::stat(link.c_str(), &target_status) != 0);
    if (!stale) {
      return abandon(link + " already names " + (target ? *target : std::string("something")) +
                     ", not a pseudo-terminal: choose another port number");
    }
  } else if (errno != ENOENT) {
    return fail("cannot examine " + link, errno);
  }
  // A dot-named temporary link in the same folder. The rename below swaps it over COMn in one
  // step, so the link is never missing.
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
  publishedPath_ = link;

  {
    const std::lock_guard lock(mutex_);
    // Resetting under the lock means Report after a restart shows only the new run.
    report_ = SimRadioReport{};
  }
  if (!options_.ReportFile.empty()) {
    const std::string text = FormatReport(report_, options_.PortNumber, slavePath_);
    ReplaceFile(options_.ReportFile, reinterpret_cast<const std::uint8_t*>(text.data()),
                text.size());
  }
  // The thread starts last, so the Engine sees every descriptor and path already set.
  thread_ = std::thread([this] { Run(); });
  return true;
}

void SimRadio::Run() {
  // The Engine lives on the thread's stack, so all loader state is discarded when Serve returns.
  Engine engine(*this);
  engine.Serve();
}

void SimRadio::Stop() {
  if (thread_.joinable()) {
    const std::uint8_t wake = 1;
    // The byte wakes Serve's poll, and join then waits for it to return.
    while (::write(wakeWriteFd_, &wake, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  if (!publishedPath_.empty()) {
    // The link is removed only while it still points at this radio's slave. A link that something
    // else has since replaced is left alone.
    if (ReadLink(publishedPath_) == slavePath_) ::unlink(publishedPath_.c_str());
    publishedPath_.clear();
  }
  // masterFd_ is open only after a successful Start, so the final report is written once per run
  // and not on a repeated Stop.
  if (masterFd_ >= 0 && !options_.ReportFile.empty()) {
    std::string text;
    {
      const std::lock_guard lock(mutex_);
      text = FormatReport(report_, options_.PortNumber, slavePath_);
    }
    ReplaceFile(options_.ReportFile, reinterpret_cast<const std::uint8_t*>(text.data()),
                text.size());
  }
  CloseFd(slaveFd_);
  CloseFd(masterFd_);
  CloseFd(wakeReadFd_);
  CloseFd(wakeWriteFd_);
}

SimRadioReport SimRadio::Report() const {
  const std::lock_guard lock(mutex_);
  return report_;
}

std::vector<std::chrono::nanoseconds> SimRadio::TakeTurnarounds() {
  const std::lock_guard lock(mutex_);
  // Hands over the samples recorded so far and empties the list. Successive calls return disjoint
  // sets, and the report file then shows only later samples.
  return std::exchange(report_.turnarounds, {});
}

bool SimRadio::WaitFor(const std::function<bool(const SimRadioReport&)>& condition,
                       std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The condition is checked under the mutex before waiting, so a condition already met returns
  // true at once. The result is false if the timeout passes first.
  return changed_.wait_for(lock, timeout, [&] { return condition(report_); });
}

bool SimRadio::WaitForBlocks(std::uint64_t count, std::chrono::milliseconds timeout) const {
  // TotalBlocks counts across all sessions, so the count includes blocks from earlier sessions.
  return WaitFor([count](const SimRadioReport& report) { return report.TotalBlocks >= count; },
                 timeout);
}

void SimRadio::SetEventHandler(std::function<void(const SimEvent&)> handler) {
  // The handler is later called from the radio's thread, not from the caller's.
  handler_ = std::move(handler);
}

}  // namespace morvel::sim
