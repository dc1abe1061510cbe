// A simulated radio: the radio's firmware loader played on the master side of a
// pseudo-terminal, so that the program (or a test) can write an image to
// "COMn" without a radio. The slave side is published as COMn in the port map
// folder (a symbolic link to /dev/pts/N), where the serial driver finds it.
// It can serve a unix stream socket instead: the far end of a serial line that
// a virtual machine connects to it (a UART or a USB serial adapter of a QEMU
// guest, whose kernel drives the line with its own driver).
//
// The loader's side of the exchange: a start byte 0x07 is answered with one
// byte (0x06), then every 1024 bytes received form a block that is answered
// with one byte (0x06). The loader does not know how many blocks come: the
// image of a session is everything received since its start byte.
//
// A start byte is recognised
//   - as the first byte after the radio started or after the host closed the
//     port (every other byte is ignored then and counted as stray);
//   - within a session, as a 0x07 at a block boundary that comes alone: no
//     other byte follows it within StartByteSettle. A block that merely begins
//     with 0x07 is taken as a block at once when its bytes come together, as
//     they do when the host writes the block in one call.
//
// The radio serves the pseudo-terminal (or the socket) on its own thread with
// poll(), so its own turnaround is a few microseconds. POSIX only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/unique_handle.h"

namespace morvel::sim {

// The value of a reply that was not sent.
inline constexpr int NoReply = -1;

// How long a lone 0x07 at a block boundary waits for a following byte before
// it counts as a new start byte.
inline constexpr std::chrono::milliseconds StartByteSettle{50};

// The time one byte takes on the line at 38400 baud, 8N1 (10 bits).
inline constexpr std::chrono::nanoseconds LineByteTime{1'000'000'000LL * 10 / 38400};

struct SimRadioOptions {
  // Published as COM<PortNumber> in PortDir.
  int PortNumber = 5;
  // The port map folder; empty: the program's own (MORVEL_PORT_DIR, else
  // $XDG_CONFIG_HOME/morvel/ports, else ~/.config/morvel/ports). Created when missing.
  std::string PortDir;

  // Serve a unix stream socket at this path instead of a pseudo-terminal; no
  // port is published then. Each connection is a line: the bytes that come
  // are what the host sent, and the connection's end (the virtual machine
  // ended) counts as the host closing the port. One connection at a time: a new one replaces the
  // one in use, which counts as closed (QEMU keeps an unplugged adapter's
  // connection open, and plugs the next adapter in on a new one). A socket
  // left at the path is replaced; anything else there makes Start fail.
  std::string SocketPath;

  // Never answer anything.
  bool Silent = false;
  // The answer to a start byte.
  std::uint8_t StartReply = 0x06;
  // The answer to each block, except where BlockReplies names another one
  // (block indexes count from 0 within a session).
  std::uint8_t BlockReply = 0x06;
  std::map<std::uint64_t, std::uint8_t> BlockReplies;
  // No answer to the block of this index and every later one.
  std::optional<std::uint64_t> SilentFromBlock;
  // Every answer waits this long (after the line time when pacing).
  std::chrono::milliseconds ReplyDelay{0};
  // In place of ReplyDelay: the delay of the start byte's answer, and of the
  // answers to the blocks these indexes name (a replayed trace's latencies).
  std::optional<std::chrono::microseconds> StartReplyDelay;
  std::map<std::uint64_t, std::chrono::microseconds> BlockReplyDelays;
  // Answer no earlier than the bytes could have come at 38400 baud: a block's
  // answer waits until 1024 byte times after its first byte arrived.
  bool Pace = false;

  // Keep the bytes of the latest session (SimRadioReport::Image).
  bool RecordImage = true;
  // Keep the host's turnaround of every block (SimRadioReport::Turnarounds).
  bool RecordTurnaround = true;

  // Make the slave the calling process's controlling terminal before it is
  // published, so that no other process (wineserver, say) takes it as its
  // own. The process must lead a session without one (setsid() first), and it
  // gets SIGHUP when Stop closes the pseudo-terminal. The radio keeps no slave
  // descriptor open either way, so it sees the host closing the port.
  bool ControllingTerminal = false;

  // When set, rewritten (whole, through a temporary file and a rename) at every
  // start byte and every block, before the answer goes out, and at Stop: the
  // report as key=value lines (see FormatReport).
  std::string ReportFile;
  // When set, holds the bytes of the latest session: emptied at each start byte,
  // each block appended before its answer goes out.
  std::string ImageFile;
};

// What happened, as the radio's thread reports it.
enum class SimEventKind {
  Session,     // a start byte began session Session; Reply: its answer
  Block,       // block Block of the session was received; Reply: its answer
  HostClosed,  // the host closed the port (or the socket's connection ended)
};

struct SimEvent {
  SimEventKind Kind = SimEventKind::Session;
  std::uint64_t Session = 0;  // 1 for the first session
  std::uint64_t Block = 0;    // index within the session
  int Reply = NoReply;
  std::uint64_t Blocks = 0;  // blocks of the session so far
  std::uint64_t Bytes = 0;   // bytes of the session's image so far
  std::uint32_t Sum = 0;     // byte sum of the session's image so far
};

struct SimRadioReport {
  std::uint64_t Sessions = 0;       // start bytes recognised
  std::uint64_t TotalBlocks = 0;    // blocks of all sessions
  std::uint64_t StrayBytes = 0;     // bytes outside any session
  std::uint64_t HostCloses = 0;     // times the host was seen closing the port
  std::uint64_t FailedReplies = 0;  // answers that could not be written

  // The latest session.
  int StartReply = NoReply;         // the answer to its start byte
  std::uint64_t Blocks = 0;         // whole blocks received
  std::uint64_t Bytes = 0;          // bytes of those blocks
  std::uint64_t PendingBytes = 0;   // bytes of an unfinished block
  std::uint32_t Sum = 0;            // 32-bit byte sum of the blocks
  std::vector<int> Replies;         // the answer to each block, or NoReply
  std::vector<std::uint8_t> Image;  // the blocks (when recorded)

  // From the answer to a block leaving the radio (the moment before it is
  // written) to the first byte of the next block arriving (the moment its
  // read returned), for every such pair (all sessions).
  std::vector<std::chrono::nanoseconds> Turnarounds;
};

// A reply byte as two upper-case hex digits, or `none` for no reply (< 0).
std::string HexByte(int value, std::string_view none = "-");
// A byte sum as eight upper-case hex digits.
std::string Hex32(std::uint32_t value);

// The host's turnaround over a set of samples: how many, the median, the
// 90th percentile (nearest rank) and the longest.
struct TurnaroundSummary {
  std::size_t Count = 0;
  std::chrono::nanoseconds P50{};
  std::chrono::nanoseconds P90{};
  std::chrono::nanoseconds Max{};
};
// nullopt when there are no samples.
std::optional<TurnaroundSummary> SummarizeTurnarounds(
    std::vector<std::chrono::nanoseconds> samples);

// The report as key=value lines: port, slave, sessions, blocks, bytes, sum
// (8 upper-case hex digits), start_reply, last_reply, replies (hex bytes
// separated by commas; "-" for no answer), pending_bytes, total_blocks,
// stray_bytes, host_closes, failed_replies; when turnarounds were recorded
// (all sessions), also turnarounds (their number), turnaround_p50_us,
// turnaround_p90_us and turnaround_max_us (microseconds, rounded down).
std::string FormatReport(const SimRadioReport& report, int portNumber,
                         const std::string& slavePath);

class SimRadio {
 public:
  explicit SimRadio(SimRadioOptions options);
  ~SimRadio();
  SimRadio(const SimRadio&) = delete;
  SimRadio& operator=(const SimRadio&) = delete;

  // Creates the pseudo-terminal, publishes it and starts serving it (or
  // listens on the socket). False with Error() telling why; nothing is left
  // behind then.
  bool Start();
  // Stops serving, closes the pseudo-terminal and removes the published link
  // when it still points at this radio's slave (or closes and removes the
  // socket). Safe to call more than once.
  void Stop();

  const std::string& Error() const { return error_; }
  // /dev/pts/N (the socket's path when serving one), and the link that names
  // it (<port dir>/COMn; empty when serving a socket).
  const std::string& SlavePath() const { return slavePath_; }
  const std::string& PublishedPath() const { return publishedPath_; }
  const SimRadioOptions& Options() const { return options_; }

  // A copy of the report so far.
  SimRadioReport Report() const;
  // Takes the turnaround samples gathered so far.
  std::vector<std::chrono::nanoseconds> TakeTurnarounds();

  // Waits until the condition holds on the report, or the time runs out.
  bool WaitFor(const std::function<bool(const SimRadioReport&)>& condition,
               std::chrono::milliseconds timeout) const;
  // Waits until `count` blocks were received in all sessions together.
  bool WaitForBlocks(std::uint64_t count, std::chrono::milliseconds timeout) const;

  // Called on the radio's thread for every event, after the answer (if any)
  // went out. Set it before Start.
  void SetEventHandler(std::function<void(const SimEvent&)> handler);

 private:
  class Engine;

  void Run();
  bool StartPseudoTerminal();
  bool StartSocket();
  // Records why Start failed and closes what it opened; false.
  bool Abandon(std::string message);

  SimRadioOptions options_;
  std::string error_;
  std::string slavePath_;
  std::string publishedPath_;
  // The line: the pseudo-terminal's master, or the socket's connection of the
  // moment (taken and closed on the radio's thread while it runs).
  UniqueFd lineFd_;
  // The listening socket when serving one.
  UniqueFd listenFd_;
  UniqueFd wakeReadFd_;
  UniqueFd wakeWriteFd_;
  std::thread thread_;
  std::function<void(const SimEvent&)> handler_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  SimRadioReport report_;
};

}  // namespace morvel::sim
