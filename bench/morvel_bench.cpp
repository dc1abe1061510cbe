// morvel_bench: how fast the program writes an image to a radio that answers
// at once, measured against the simulated radio on a pseudo-terminal.
//
//   turnaround: from the radio's answer to a block leaving the radio to the
//               first byte of the next block reaching it (the host's share of
//               every block), taken by the simulated radio itself;
//   whole write: ReadImage + Handshake + SendImage of a 262,144-byte image
//               (257 blocks), the wait for the image to leave the port included.
//
// Besides the program's own radio link it runs two bare hosts on the same
// radio for comparison: one that waits for each answer with poll(), and one
// that sleeps 10 ms whenever nothing has arrived yet.
//
// --pace lets the radio answer no sooner than the bytes could come at 38400
// baud and compares one write with the line's own limit (about 69 s).
// --trace adds the same writes with the write trace on (morvel-cli write
// --trace), into a file, and with --pace compares a traced paced write with an
// untraced one (the trace should cost less than 1 %).
// Run by hand; it is no test.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/shared_state.h"
#include "base/system_error_text.h"
#include "base/text.h"
#include "base/user_interface.h"
#include "radio/U_Radio.h"
#include "radio/write_trace.h"
#include "tools/sim_radio_posix.h"

namespace {

using Clock = std::chrono::steady_clock;
using Nanos = std::chrono::nanoseconds;
using morvel::sim::SimRadio;
using morvel::sim::SimRadioOptions;
using morvel::sim::SimRadioReport;

constexpr int Port = 42;
constexpr std::size_t Blocks = morvel::ImageCapacity / morvel::BlockSize + 1;  // 257
constexpr auto HangGuard = std::chrono::seconds(10);

// A front end that asks nothing: boxes answer OK. The reply timer is the
// link's own, on the steady clock.
using QuietUi = morvel::WindowlessUserInterface;

struct Row {
  std::string Name;
  std::vector<Nanos> Writes;
  std::vector<Nanos> Turnarounds;
  std::string Failure;
};

double Ms(Nanos value) {
  return std::chrono::duration<double, std::milli>(value).count();
}

// Nearest-rank percentile of sorted samples.
Nanos Percentile(const std::vector<Nanos>& sorted, double fraction) {
  if (sorted.empty()) return Nanos::zero();
  const auto rank =
      static_cast<std::size_t>(fraction * static_cast<double>(sorted.size()) + 0.999999);
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

std::vector<std::uint8_t> ImageBytes() {
  std::vector<std::uint8_t> bytes(morvel::ImageCapacity);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 1024 * 13) % 251 + 1);
  }
  return bytes;
}

// Waits until the radio has seen the host close the port, so that the next
// write's start byte is taken at once.
bool WaitForClose(SimRadio& radio, std::uint64_t closes) {
  return radio.WaitFor([closes](const SimRadioReport& r) { return r.HostCloses >= closes; },
                       std::chrono::duration_cast<std::chrono::milliseconds>(HangGuard));
}

// The end of one write, the same for every host: the radio saw the port close
// (closes counts the closes before the write) and received the whole image.
// Empty when so, else what went wrong.
std::string CheckSession(SimRadio& radio, std::uint64_t closes, std::uint32_t expectedSum) {
  if (!WaitForClose(radio, closes + 1)) return "the radio did not see the port close";
  const SimRadioReport report = radio.Report();
  if (report.Blocks != Blocks) {
    return "the radio received " + std::to_string(report.Blocks) + " blocks";
  }
  if (report.Sum != expectedSum) return "the radio's byte sum differs";
  return {};
}

// Writes through the program's radio link; traced into traceFile unless it is empty.
Row RunLink(std::string name, SimRadio& radio, const std::string& file, int writes,
            std::uint32_t expectedSum, const std::string& traceFile = {}) {
  Row row{std::move(name), {}, {}, {}};
  radio.TakeTurnarounds();
  for (int w = 0; w < writes; ++w) {
    morvel::SharedState state;
    state.PortNumber = Port;
    state.SelectedFile = file;
    QuietUi ui;
    std::unique_ptr<morvel::WriteTraceFile> trace;
    if (!traceFile.empty()) {
      std::string failure;
      trace = morvel::WriteTraceFile::Create(traceFile, morvel::SteadyClock(), "morvel_bench", {},
                                             failure);
      if (!trace) {
        row.Failure = failure;
        return row;
      }
    }
    morvel::RadioLink link(state, ui);
    if (trace) link.AddWriteEventReader(trace->Trace());
    const std::uint64_t closes = radio.Report().HostCloses;

    const Clock::time_point start = Clock::now();
    if (!link.ReadImage()) {
      row.Failure = "image: " + link.LastFailureReason();
      return row;
    }
    if (!link.Handshake()) {
      row.Failure = "handshake: " + link.LastFailureReason();
      return row;
    }
    const int sent = link.SendImage();
    const Clock::time_point end = Clock::now();
    link.CloseRadioPort();
    if (sent != 0) {
      row.Failure = "SendImage: " + link.LastFailureReason();
      return row;
    }
    if (trace && trace->OutputLost()) {
      row.Failure = "the trace could not be written";
      return row;
    }
    row.Writes.push_back(end - start);
    if (std::string problem = CheckSession(radio, closes, expectedSum); !problem.empty()) {
      row.Failure = problem;
      return row;
    }
  }
  row.Turnarounds = radio.TakeTurnarounds();
  return row;
}

// A bare host on the slave. waitReply returns when a byte is ready to read
// (or false when none came within the hang guard).
Row RunBareHost(std::string name, SimRadio& radio, const std::vector<std::uint8_t>& image,
                int writes, std::uint32_t expectedSum, const std::function<bool(int)>& waitReply) {
  Row row{std::move(name), {}, {}, {}};
  radio.TakeTurnarounds();
  for (int w = 0; w < writes; ++w) {
    const std::uint64_t closes = radio.Report().HostCloses;
    const int fd = ::open(radio.PublishedPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
      row.Failure = std::string("open: ") + morvel::SystemErrorText(errno);
      return row;
    }
    termios settings{};
    ::tcgetattr(fd, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(fd, TCSANOW, &settings);
    ::tcflush(fd, TCIOFLUSH);

    const auto exchange = [&](const std::uint8_t* data, std::size_t size) {
      std::size_t done = 0;
      while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (n > 0) done += static_cast<std::size_t>(n);
      }
      if (!waitReply(fd)) return false;
      std::uint8_t reply = 0;
      return ::read(fd, &reply, 1) == 1;
    };

    const Clock::time_point start = Clock::now();
    const std::uint8_t startByte = morvel::StartByte;
    bool ok = exchange(&startByte, 1);
    std::vector<std::uint8_t> block(morvel::BlockSize, 0);
    for (std::size_t b = 0; ok && b < Blocks; ++b) {
      std::fill(block.begin(), block.end(), 0);
      if (b * morvel::BlockSize < image.size()) {
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(b * morvel::BlockSize),
                    morvel::BlockSize, block.begin());
      }
      ok = exchange(block.data(), block.size());
    }
    const Clock::time_point end = Clock::now();
    ::close(fd);
    if (!ok) {
      row.Failure = "no answer from the radio";
      return row;
    }
    row.Writes.push_back(end - start);
    if (std::string problem = CheckSession(radio, closes, expectedSum); !problem.empty()) {
      row.Failure = problem;
      return row;
    }
  }
  row.Turnarounds = radio.TakeTurnarounds();
  return row;
}

bool PollWait(int fd) {
  pollfd item{fd, POLLIN, 0};
  const auto guard = std::chrono::duration_cast<std::chrono::milliseconds>(HangGuard);
  return ::poll(&item, 1, static_cast<int>(guard.count())) > 0 && (item.revents & POLLIN) != 0;
}

// What the radio link did in its first form: look, and sleep 10 ms when
// nothing has arrived.
bool SleepAndPollWait(int fd) {
  const Clock::time_point deadline = Clock::now() + HangGuard;
  while (Clock::now() < deadline) {
    pollfd item{fd, POLLIN, 0};
    if (::poll(&item, 1, 0) > 0 && (item.revents & POLLIN) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(morvel::IdlePauseMs));
  }
  return false;
}

void PrintRow(const Row& row) {
  if (!row.Failure.empty()) {
    std::printf("%-34s FAILED: %s\n", row.Name.c_str(), row.Failure.c_str());
    return;
  }
  std::vector<Nanos> writes = row.Writes;
  std::vector<Nanos> turns = row.Turnarounds;
  std::sort(writes.begin(), writes.end());
  std::sort(turns.begin(), turns.end());
  std::printf("%-34s %6zu %10.1f %9.1f %9.1f %9zu %9.3f %9.3f %9.3f\n", row.Name.c_str(),
              writes.size(), Ms(Percentile(writes, 0.5)), Ms(writes.front()), Ms(writes.back()),
              turns.size(), Ms(Percentile(turns, 0.5)), Ms(Percentile(turns, 0.9)),
              turns.empty() ? 0.0 : Ms(turns.back()));
}

void PrintHeader() {
  std::printf("%-34s %6s %10s %9s %9s %9s %9s %9s %9s\n", "", "writes", "write ms", "min", "max",
              "samples", "turn ms", "p90", "max");
  std::printf("%-34s %6s %10s %9s %9s %9s %9s %9s %9s\n", "", "", "median", "", "", "", "median",
              "", "");
}

// --radios N --cli PATH: the bench of radios. N radios paced at 38400 baud,
// one morvel-cli write through all of them at once (its --receipt gives each
// radio's time, as the command measured it), each compared with the line's
// own time for the image.
int RunBenchOfRadios(int radios, const std::string& cli, const std::string& portDir,
                     const std::string& file, const std::filesystem::path& folder) {
  std::vector<std::unique_ptr<SimRadio>> paced;
  std::string command = "'" + cli + "' write";
  for (int i = 0; i < radios; ++i) {
    SimRadioOptions options;
    options.PortNumber = Port + 1 + i;
    options.PortDir = portDir;
    options.RecordImage = false;
    options.RecordTurnaround = false;
    options.Pace = true;
    paced.push_back(std::make_unique<SimRadio>(options));
    if (!paced.back()->Start()) {
      std::fprintf(stderr, "radio %d did not start: %s\n", i, paced.back()->Error().c_str());
      return 1;
    }
    command += " --port " + std::to_string(Port + 1 + i);
  }
  const std::string receipt = (folder / "receipt.jsonl").string();
  command += " --receipt '" + receipt + "' '" + file + "' > /dev/null 2>&1";
  const double lineSeconds = morvel::LineTimeMs(Blocks * morvel::BlockSize, 38400) / 1000.0;
  std::printf(
      "bench of radios: %d radios paced at 38400 baud, one write of %zu blocks through "
      "all (the line's time %.2f s)...\n",
      radios, Blocks, lineSeconds);
  std::fflush(stdout);
  const Clock::time_point began = Clock::now();
  const int status = std::system(command.c_str());
  const double wall = std::chrono::duration<double>(Clock::now() - began).count();
  std::ifstream in(receipt);
  std::string line;
  int completed = 0;
  double worst = 0;
  while (std::getline(in, line)) {
    const std::size_t at = line.find("\"seconds\":");
    const std::size_t port = line.find("\"port\":");
    const double seconds = at == std::string::npos ? 0 : std::atof(line.c_str() + at + 10);
    const bool done = line.find("\"outcome\":\"completed\"") != std::string::npos;
    completed += done ? 1 : 0;
    worst = std::max(worst, seconds);
    const std::string name = port == std::string::npos
                                 ? "?"
                                 : line.substr(port + 8, line.find('"', port + 8) - port - 8);
    std::printf("  %s %s %.1f s, %+.2f %% of the line's time\n", name.c_str(),
                done ? "completed" : "FAILED", seconds, (seconds / lineSeconds - 1) * 100);
  }
  std::printf("status %d, %d of %d completed, slowest %.1f s (%+.2f %%), command %.2f s\n", status,
              completed, radios, worst, (worst / lineSeconds - 1) * 100, wall);
  return completed == radios ? 0 : 1;
}

int Usage(std::FILE* out, int code) {
  std::fputs(
      "usage: morvel_bench [--writes N] [--pace] [--trace] [--no-sleep-poll]\n"
      "       morvel_bench --radios N --cli MORVEL_CLI\n"
      "  --radios N        the bench of radios: N paced radios written at once by\n"
      "                    MORVEL_CLI write --port ... (~69 s); nothing else runs\n"
      "  --writes N        writes per host (default 20)\n"
      "  --pace            also one write against a radio paced at 38400 baud (~69 s)\n"
      "  --trace           also the radio link's writes traced into a file; with\n"
      "                    --pace a traced paced write too (~69 s more)\n"
      "  --no-sleep-poll   leave out the 10 ms sleep-and-poll host (~3 s a write)\n",
      out);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  int writes = 20;
  bool pace = false;
  bool traced = false;
  bool sleepPoll = true;
  int radios = 0;
  std::string cli;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--writes" && i + 1 < argc) {
      const std::optional<int> count = morvel::ParseDecimal<int>(argv[++i]);
      if (!count || *count < 1) return Usage(stderr, 2);
      writes = *count;
    } else if (arg == "--pace") {
      pace = true;
    } else if (arg == "--trace") {
      traced = true;
    } else if (arg == "--no-sleep-poll") {
      sleepPoll = false;
    } else if (arg == "--radios" && i + 1 < argc) {
      const std::optional<int> count = morvel::ParseDecimal<int>(argv[++i]);
      if (!count || *count < 1 || *count > 64) return Usage(stderr, 2);
      radios = *count;
    } else if (arg == "--cli" && i + 1 < argc) {
      cli = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      return Usage(stdout, 0);
    } else {
      return Usage(stderr, 2);
    }
  }

  std::string folderTemplate =
      (std::filesystem::temp_directory_path() / "morvel-bench-XXXXXX").string();
  if (::mkdtemp(folderTemplate.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path folder = folderTemplate;
  const std::string portDir = (folder / "ports").string();
  const std::string file = (folder / "image.dat").string();
  const std::string traceFile = (folder / "trace.txt").string();
  ::setenv("MORVEL_PORT_DIR", portDir.c_str(), 1);
  const std::vector<std::uint8_t> image = ImageBytes();
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
  }
  const std::uint32_t sum = std::accumulate(image.begin(), image.end(), std::uint32_t{0});
  if (radios > 0) {
    if (cli.empty()) return Usage(stderr, 2);
    return RunBenchOfRadios(radios, cli, portDir, file, folder);
  }

  SimRadioOptions options;
  options.PortNumber = Port;
  options.PortDir = portDir;
  options.RecordImage = false;
  std::vector<Row> rows;
  {
    SimRadio radio(options);
    if (!radio.Start()) {
      std::fprintf(stderr, "morvel_bench: %s\n", radio.Error().c_str());
      return 1;
    }
    std::printf("image %zu bytes, %zu blocks; simulated radio answering at once on %s\n\n",
                image.size(), Blocks, radio.SlavePath().c_str());
    rows.push_back(RunLink("radio link (the program)", radio, file, writes, sum));
    if (traced) {
      rows.push_back(RunLink("radio link, traced", radio, file, writes, sum, traceFile));
    }
    rows.push_back(RunBareHost("bare host, poll()", radio, image, writes, sum, PollWait));
    if (sleepPoll) {
      rows.push_back(RunBareHost("bare host, 10 ms sleep-and-poll", radio, image,
                                 std::min(writes, 3), sum, SleepAndPollWait));
    }
  }
  PrintHeader();
  for (const Row& row : rows) PrintRow(row);

  if (pace) {
    options.Pace = true;
    SimRadio radio(options);
    if (!radio.Start()) {
      std::fprintf(stderr, "morvel_bench: %s\n", radio.Error().c_str());
      return 1;
    }
    std::printf("\npaced radio (38400 baud, 8N1): one write, about 69 s...\n");
    std::fflush(stdout);
    const Row row = RunLink("radio link, paced radio", radio, file, 1, sum);
    PrintRow(row);
    // The start byte and every block on the line, and one answer byte each way back.
    const double limit =
        std::chrono::duration<double>(morvel::sim::LineByteTime * (1 + Blocks * morvel::BlockSize))
            .count();
    if (row.Failure.empty()) {
      const double took = std::chrono::duration<double>(row.Writes.front()).count();
      std::printf("line limit %.2f s, took %.2f s: %+.2f%%\n", limit, took,
                  (took - limit) / limit * 100.0);
    }
    if (traced && row.Failure.empty()) {
      std::printf("\nthe same write traced, about 69 s more...\n");
      std::fflush(stdout);
      const Row tracedRow =
          RunLink("radio link, paced radio, traced", radio, file, 1, sum, traceFile);
      PrintRow(tracedRow);
      if (tracedRow.Failure.empty()) {
        const double plain = std::chrono::duration<double>(row.Writes.front()).count();
        const double took = std::chrono::duration<double>(tracedRow.Writes.front()).count();
        std::printf("traced %.2f s against %.2f s untraced: %+.2f%% (at most +1%% expected)\n",
                    took, plain, (took - plain) / plain * 100.0);
      }
      rows.push_back(tracedRow);
    }
    rows.push_back(row);
  }

  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  for (const Row& row : rows) {
    if (!row.Failure.empty()) return 1;
  }
  return 0;
}
