// morvel-cli simulate: a simulated radio on a pseudo-terminal, published as a
// COM port, for trying the writer (or testing it) without a radio; or on a unix
// socket, the far end of a virtual machine's serial line.
#include "cli/cli.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/file_name.h"
#include "base/system_error_text.h"
#include "base/text.h"
#include "base/unique_handle.h"
#include "serial/port_name.h"
#include "tools/sim_radio_posix.h"
#include "tools/sim_replay_posix.h"

namespace morvel::cli {
namespace {

constexpr std::string_view Usage =
    "usage: morvel-cli simulate [OPTIONS]\n"
    "\n"
    "Plays the radio's firmware loader on a pseudo-terminal and publishes it as\n"
    "COMn in the port map folder, until interrupted (Ctrl-C or SIGTERM). It\n"
    "answers the start byte 07 with 06 and every 1024-byte block with 06, and\n"
    "prints each session and block with the byte count and byte sum so far.\n"
    "\n"
    "options:\n"
    "  --port N          publish as COMN (default 5)\n"
    "  --port-dir DIR    the port map folder (default: $MORVEL_PORT_DIR, else\n"
    "                    $XDG_CONFIG_HOME/morvel/ports, else ~/.config/morvel/ports)\n"
    "  --socket PATH     serve a unix stream socket at PATH instead (a virtual\n"
    "                    machine's serial line connects to it; no COM port is\n"
    "                    published); the line's connection ending counts as the\n"
    "                    host closing the port, and the next connection is served\n"
    "  --silent          never answer\n"
    "  --wrong-ack BYTE  answer the start byte with BYTE instead of 06\n"
    "  --reply-at K:BYTE answer block K with BYTE (blocks count from 0; repeatable)\n"
    "  --silent-from K   no answer to block K and every later block\n"
    "  --delay MS        wait MS milliseconds before every answer\n"
    "  --pace            answer no sooner than the bytes could come at 38400 baud\n"
    "                    (about 267 ms a block)\n"
    "  --replay TRACE    answer as the radio of a write trace (write --trace) did:\n"
    "                    its last attempt's answers with their delays, silent\n"
    "                    where it fell silent and after the block where the\n"
    "                    traced write stopped (replaces --silent, --wrong-ack,\n"
    "                    --reply-at, --silent-from and --delay); status 1 when\n"
    "                    the trace holds no conversation with a radio\n"
    "  --once            end after a session with at least one block, once the\n"
    "                    host closes the port or sends nothing for 2 seconds\n"
    "  --report FILE     keep a key=value report in FILE (sessions, blocks, bytes,\n"
    "                    sum, start_reply, last_reply, replies, ...), rewritten\n"
    "                    before each answer goes out and at the end\n"
    "  --image FILE      keep the bytes received in the latest session in FILE\n"
    "  --ctty            run in a session of its own with the pseudo-terminal as\n"
    "                    its controlling terminal (needed when Wine opens the port)\n"
    "  --quiet           print sessions only, not every block\n"
    "  --help            show this text\n"
    "\n"
    "BYTE is hexadecimal (15 or 0x15). A start byte is 07 after the host opened\n"
    "the port, or a lone 07 between blocks; the image of a session is every\n"
    "block received after its start byte.\n";

// --once checks this every 100 ms, so the end comes up to about 100 ms after the 2 seconds pass.
constexpr auto OnceIdleTime = std::chrono::seconds(2);

// Radio goes whole to SimRadio; Once, Quiet and Ctty only steer the serving loop, the printing and
// the fork.
struct Settings {
  sim::SimRadioOptions Radio;
  bool Once = false;
  bool Quiet = false;
  bool Ctty = false;
  // Empty means no replay: ParseArguments refuses an empty value, so it is empty only when
  // --replay was not given.
  std::string ReplayTrace;  // --replay
};

// The write end of the pipe that the signal handler wakes the main loop with.
std::atomic<int> signalPipeFd{-1};
// The simulator's process when --ctty runs it as a child.
std::atomic<pid_t> childPid{-1};

// Does only async-signal-safe work: one byte into the non-blocking pipe wakes the poll in Serve.
// When the pipe is full the write fails quietly, but a byte is already waiting, so the loop still
// wakes.
void OnStopSignal(int) {
  // errno is restored so the interrupted code never sees a value the write left behind.
  const int saved = errno;
  const int fd = signalPipeFd.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
  }
  errno = saved;
}

// In the --ctty parent, each forwarded signal becomes SIGTERM to the child, whose own handler then
// ends its loop; while childPid is still -1 it does nothing.
void ForwardStopSignal(int) {
  const pid_t child = childPid.load();
  if (child > 0) ::kill(child, SIGTERM);
}

// sa_flags stays zero (no SA_RESTART), so a blocked poll or waitpid returns EINTR, and both
// callers go round again.
void SetHandler(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signalNumber, &action, nullptr);
}

std::optional<std::uint64_t> ParseCount(std::string_view text) {
  return ParseDecimal<std::uint64_t>(text);
}

// Takes one or two hex digits after an optional 0x or 0X: "15" gives 0x15, "0x7" gives 7; "",
// "0x", "123" and "1g" are refused. The value is at most 0xFF, so the cast keeps it whole.
std::optional<std::uint8_t> ParseByte(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
  if (text.empty() || text.size() > 2) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

// The "none" text goes to sim::HexByte for the no-answer case, as when the report holds
// sim::NoReply.
std::string Hex(int reply) {
  return sim::HexByte(reply, "none");
}

// Returns ExitUsage so callers can set the exit code and print the message in one expression.
int SimulateUsageError(const std::string& message) {
  std::fprintf(stderr, "morvel-cli simulate: %s\n(see 'morvel-cli simulate --help')\n",
               message.c_str());
  return ExitUsage;
}

// --replay: the trace's radio in place of the answers the options chose.
bool ApplyReplay(Settings& settings) {
  // Binary mode hands the trace's bytes to ReplayFromTrace unchanged.
  std::ifstream in(PathFromText(settings.ReplayTrace), std::ios::binary);
  if (!in) {
    // errno is taken before fprintf, which may change it.
    const int error = errno;
    std::fprintf(stderr, "morvel-cli simulate: cannot read the trace %s (%s)\n",
                 EscapeControlCharacters(settings.ReplayTrace).c_str(), ErrnoText(error).c_str());
    return false;
  }
  std::string failure;
  const std::optional<sim::SimReplay> replay = sim::ReplayFromTrace(in, failure);
  if (!replay) {
    std::fprintf(stderr, "morvel-cli simulate: cannot replay %s: %s\n",
                 EscapeControlCharacters(settings.ReplayTrace).c_str(),
                 EscapeControlCharacters(failure).c_str());
    return false;
  }
  // Only the answer fields are replaced. Port, socket, pace, report, image and ctty settings from
  // the command line stay, and because this runs after parsing, --replay wins over --silent,
  // --wrong-ack and the others wherever they stand.
  sim::SimRadioOptions& radio = settings.Radio;
  const sim::SimRadioOptions& traced = replay->Options;
  radio.Silent = traced.Silent;
  radio.StartReply = traced.StartReply;
  radio.StartReplyDelay = traced.StartReplyDelay;
  radio.BlockReplies = traced.BlockReplies;
  radio.BlockReplyDelays = traced.BlockReplyDelays;
  radio.SilentFromBlock = traced.SilentFromBlock;
  radio.ReplyDelay = traced.ReplyDelay;
  std::printf("replaying %s: %s\n", EscapeControlCharacters(settings.ReplayTrace).c_str(),
              EscapeControlCharacters(replay->Summary).c_str());
  // The replay line is flushed so it comes out before anything Serve prints.
  std::fflush(stdout);
  return true;
}

// Parses the arguments; nullopt with *exitCode set when the command ends here.
std::optional<Settings> ParseArguments(std::span<const std::string_view> args, int* exitCode) {
  // Options are applied in order: a repeated option overwrites, except --reply-at, which adds one
  // block per use (the same K twice keeps the last byte).
  Settings settings;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // value() moves i onto the option's value, so the loop does not read it again as an option; it
    // gives nullopt when the option is the last argument.
    const auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    // missing and bad set the exit code and return nullopt_t, which converts to an empty
    // optional<Settings> at "return missing();".
    const auto missing = [&] {
      *exitCode = SimulateUsageError(std::string(arg) + " needs a value");
      return std::nullopt;
    };
    const auto bad = [&](std::string_view given) {
      *exitCode = SimulateUsageError("bad value for " + std::string(arg) + ": '" +
                                     std::string(given) + "'");
      return std::nullopt;
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(Usage.data(), stdout);
      *exitCode = ExitCompleted;
      return std::nullopt;
    } else if (arg == "--port") {
      const auto text = value();
      if (!text) return missing();
      const auto number = ParseCount(*text);
      // The bound 1 to 0x7FFFFFFF keeps the cast to int from overflowing.
      if (!number || *number < 1 || *number > 0x7FFFFFFF) return bad(*text);
      settings.Radio.PortNumber = static_cast<int>(*number);
    } else if (arg == "--port-dir") {
      const auto text = value();
      if (!text) return missing();
      if (text->empty()) return bad(*text);
      settings.Radio.PortDir = std::string(*text);
    } else if (arg == "--socket") {
      const auto text = value();
      if (!text) return missing();
      if (text->empty()) return bad(*text);
      settings.Radio.SocketPath = std::string(*text);
    } else if (arg == "--silent") {
      settings.Radio.Silent = true;
    } else if (arg == "--wrong-ack") {
      const auto text = value();
      if (!text) return missing();
      const auto byte = ParseByte(*text);
      if (!byte) return bad(*text);
      settings.Radio.StartReply = *byte;
    } else if (arg == "--reply-at") {
      const auto text = value();
      if (!text) return missing();
      // The first colon splits: "3:15" answers block 3 with 0x15, while "3:" fails because
      // ParseByte refuses an empty text.
      const std::size_t colon = text->find(':');
      if (colon == std::string_view::npos) return bad(*text);
      const auto block = ParseCount(text->substr(0, colon));
      const auto byte = ParseByte(text->substr(colon + 1));
      if (!block || !byte) return bad(*text);
      settings.Radio.BlockReplies[*block] = *byte;
    } else if (arg == "--silent-from") {
      const auto text = value();
      if (!text) return missing();
      const auto block = ParseCount(*text);
      if (!block) return bad(*text);
      settings.Radio.SilentFromBlock = *block;
    } else if (arg == "--delay") {
      const auto text = value();
      if (!text) return missing();
      const auto ms = ParseCount(*text);
      // The delay is capped at one hour, 3,600,000 ms.
      if (!ms || *ms > 3'600'000) return bad(*text);
      settings.Radio.ReplyDelay = std::chrono::milliseconds(*ms);
    } else if (arg == "--replay") {
      const auto text = value();
      if (!text) return missing();
      if (text->empty()) return bad(*text);
      settings.ReplayTrace = std::string(*text);
    } else if (arg == "--pace") {
      settings.Radio.Pace = true;
    } else if (arg == "--once") {
      settings.Once = true;
    } else if (arg == "--report") {
      const auto text = value();
      if (!text) return missing();
      if (text->empty()) return bad(*text);
      settings.Radio.ReportFile = std::string(*text);
    } else if (arg == "--image") {
      const auto text = value();
      if (!text) return missing();
      if (text->empty()) return bad(*text);
      settings.Radio.ImageFile = std::string(*text);
    } else if (arg == "--ctty") {
      settings.Ctty = true;
      // --ctty sets both: Ctty picks ServeInOwnSession, and ControllingTerminal tells SimRadio to
      // take the pseudo-terminal as controlling terminal.
      settings.Radio.ControllingTerminal = true;
    } else if (arg == "--quiet") {
      settings.Quiet = true;
    } else {
      *exitCode = SimulateUsageError("unknown option '" + std::string(arg) + "'");
      return std::nullopt;
    }
  }
  return settings;
}

// What --once looks at, filled in on the radio's thread.
struct Progress {
  // Guards all three fields, written by the event handler and read by Serve's loop.
  std::mutex Mutex;
  // Reset at each Session event, so --once looks only at the current session.
  bool HadBlock = false;
  // Set by any non-Session, non-Block event, such as HostClosed, once the session has had a block.
  bool ClosedAfterBlock = false;
  // Compared with OnceIdleTime to end a --once run whose host has stopped sending.
  MonotonicClock::TimePoint LastBlock{};
};

// Each line is flushed so a program reading a pipe sees every event as it happens.
void PrintEvent(const sim::SimEvent& event, bool quiet) {
  switch (event.Kind) {
    case sim::SimEventKind::Session:
      std::printf("session %llu: start byte, answer %s\n",
                  static_cast<unsigned long long>(event.Session), Hex(event.Reply).c_str());
      break;
    case sim::SimEventKind::Block:
      // Returning here also skips the flush, since nothing was printed.
      if (quiet) return;
      std::printf("session %llu block %llu: answer %s; %llu blocks, %llu bytes, sum %s\n",
                  static_cast<unsigned long long>(event.Session),
                  static_cast<unsigned long long>(event.Block), Hex(event.Reply).c_str(),
                  static_cast<unsigned long long>(event.Blocks),
                  static_cast<unsigned long long>(event.Bytes), sim::Hex32(event.Sum).c_str());
      break;
    case sim::SimEventKind::HostClosed:
      if (event.Session == 0) {
        std::printf("host closed the port\n");
      } else {
        std::printf("host closed the port: session %llu, %llu blocks, %llu bytes, sum %s\n",
                    static_cast<unsigned long long>(event.Session),
                    static_cast<unsigned long long>(event.Blocks),
                    static_cast<unsigned long long>(event.Bytes), sim::Hex32(event.Sum).c_str());
      }
      break;
  }
  std::fflush(stdout);
}

// Serves until a stop signal, the parent's end (parentFd closes) or --once.
int Serve(const Settings& settings, int parentFd) {
  // Self-pipe: OnStopSignal writes to one end and the loop polls the other.
  std::array<int, 2> ends{};
  if (::pipe(ends.data()) != 0) {
    std::perror("morvel-cli simulate: pipe");
    return ExitFailed;
  }
  const UniqueFd signalRead(ends[0]);
  const UniqueFd signalWrite(ends[1]);
  // Non-blocking keeps the handler from ever waiting on a full pipe; close-on-exec keeps the ends
  // out of any program started through exec.
  for (const int fd : ends) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  // The handler sees the descriptor only now that the pipe is ready, and before any handler is
  // installed.
  signalPipeFd = signalWrite.Get();
  SetHandler(SIGINT, OnStopSignal);
  SetHandler(SIGTERM, OnStopSignal);
  // Closing the pseudo-terminal hangs up a controlling terminal.
  SetHandler(SIGHUP, settings.Ctty ? SIG_IGN : OnStopSignal);

  Progress progress;
  sim::SimRadio radio(settings.Radio);
  // The handler runs on the radio's thread. The lock is released before printing, so the main
  // loop's check never waits on standard output.
  radio.SetEventHandler([&progress, quiet = settings.Quiet](const sim::SimEvent& event) {
    {
      const std::lock_guard lock(progress.Mutex);
      if (event.Kind == sim::SimEventKind::Session) {
        progress.HadBlock = false;
        progress.ClosedAfterBlock = false;
      } else if (event.Kind == sim::SimEventKind::Block) {
        progress.HadBlock = true;
        progress.LastBlock = SteadyClock().Now();
      } else if (progress.HadBlock) {
        progress.ClosedAfterBlock = true;
      }
    }
    PrintEvent(event, quiet);
  });
  if (!radio.Start()) {
    std::fprintf(stderr, "morvel-cli simulate: %s\n", radio.Error().c_str());
    // The descriptor is cleared before the pipe closes on return, so a late signal writes to no
    // stale descriptor.
    signalPipeFd = -1;
    return ExitFailed;
  }
  // An empty SocketPath means pseudo-terminal mode, where a COM name is published.
  if (settings.Radio.SocketPath.empty()) {
    std::printf("Simulated radio on %s (%s via %s)\n", ComName(settings.Radio.PortNumber).c_str(),
                radio.SlavePath().c_str(), radio.PublishedPath().c_str());
  } else {
    std::printf("Simulated radio on the socket %s\n", radio.SlavePath().c_str());
  }
  std::fflush(stdout);

  for (;;) {
    // The second entry is the parent's lifeline; with parentFd at -1, only the signal pipe is
    // polled.
    std::array<pollfd, 2> fds{{{signalRead.Get(), POLLIN, 0}, {parentFd, POLLIN, 0}}};
    // --once wakes every 100 ms to check the idle time; otherwise poll waits until a signal byte
    // or the lifeline.
    const int ready = ::poll(fds.data(), parentFd >= 0 ? 2 : 1, settings.Once ? 100 : -1);
    // EINTR just goes round again; any other poll error ends serving.
    if (ready < 0 && errno != EINTR) break;
    // A byte on the signal pipe, or a hang-up on the lifeline when the parent's write end closes,
    // ends the loop.
    if (ready > 0 && (fds[0].revents != 0 || fds[1].revents != 0)) break;
    if (settings.Once) {
      const std::lock_guard lock(progress.Mutex);
      // Example: with the last block at 10.0 s and the host still open, the first wake at or after
      // 12.0 s ends the loop.
      if (progress.HadBlock &&
          (progress.ClosedAfterBlock || SteadyClock().Now() - progress.LastBlock >= OnceIdleTime)) {
        break;
      }
    }
  }
  // The radio is stopped before Report is read, so the report no longer changes.
  radio.Stop();
  signalPipeFd = -1;

  const sim::SimRadioReport report = radio.Report();
  std::printf(
      "Report: %llu sessions; latest: start answer %s, %llu blocks, %llu bytes, sum %s, "
      "last answer %s\n",
      static_cast<unsigned long long>(report.Sessions), Hex(report.StartReply).c_str(),
      static_cast<unsigned long long>(report.Blocks), static_cast<unsigned long long>(report.Bytes),
      sim::Hex32(report.Sum).c_str(),
      Hex(report.Replies.empty() ? sim::NoReply : report.Replies.back()).c_str());
  std::fflush(stdout);
  // Serving that started ends with status 0, whatever stopped it.
  return ExitCompleted;
}

// --ctty: the simulator runs in a child that leads a new session (a process
// group leader, as a shell makes every command, cannot start one). The parent
// stays with the user's terminal, passes Ctrl-C and SIGTERM on, and returns
// the child's result; the child ends when the parent goes away.
int ServeInOwnSession(const Settings& settings) {
  // Lifeline: the child polls the read end, and the parent holds the write end until the child is
  // reaped. If the parent dies, the write end closes and the child's poll sees a hang-up.
  std::array<int, 2> ends{};
  if (::pipe(ends.data()) != 0) {
    std::perror("morvel-cli simulate: pipe");
    return ExitFailed;
  }
  UniqueFd lifelineRead(ends[0]);
  UniqueFd lifelineWrite(ends[1]);
  // Flushed before fork so buffered text is not written once by each process.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("morvel-cli simulate: fork");
    return ExitFailed;
  }
  if (child == 0) {
    // The child drops its copy of the write end; otherwise its own copy would keep the lifeline
    // open and the parent's end would go unseen.
    lifelineWrite.Reset();
    // A fork child is never a process group leader, so setsid can make it lead a new session.
    if (::setsid() < 0) {
      std::perror("morvel-cli simulate: setsid");
      std::fflush(stderr);
      ::_exit(ExitFailed);
    }
    const int result = Serve(settings, lifelineRead.Get());
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(result);
  }
  // The parent keeps only the write end; its being open is what keeps the child serving.
  lifelineRead.Reset();
  // childPid is set before the handlers, so a forwarded signal always has a target.
  childPid = child;
  SetHandler(SIGINT, ForwardStopSignal);
  SetHandler(SIGTERM, ForwardStopSignal);
  SetHandler(SIGHUP, ForwardStopSignal);
  int status = 0;
  // Forwarded signals interrupt waitpid with EINTR; it is retried until the child is reaped.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  lifelineWrite.Reset();
  // A child ended by a signal gives ExitFailed.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return ExitFailed;
}

// Parsing ends the command on --help or a usage error; a trace that cannot be replayed gives
// status 1 before any port is opened.
int RunSimulate(std::span<const std::string_view> args) {
  int exitCode = ExitCompleted;
  std::optional<Settings> settings = ParseArguments(args, &exitCode);
  if (!settings) return exitCode;
  if (!settings->ReplayTrace.empty() && !ApplyReplay(*settings)) return ExitFailed;
  if (settings->Ctty) return ServeInOwnSession(*settings);
  return Serve(*settings, -1);
}

// The command is registered during static initialisation under "simulate".
const CommandRegistrar RegisterSimulate({"simulate", "run a simulated radio on a pseudo-terminal",
                                         RunSimulate});

}  // namespace
}  // namespace morvel::cli
