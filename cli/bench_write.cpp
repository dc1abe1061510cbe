/*
 * Writes one firmware image through several ports at the same time, giving each port its own
 * thread, its own SharedState and its own RadioLink. Before any thread starts, the receipt is
 * checked against the image and opened for appending, so a bad receipt ends the command with no
 * port touched. Each thread reports through either a JsonUi or a BenchLineUi and fills its own
 * BenchResult slot. If there is a receipt, the thread also appends one JSON line to it. The main
 * thread polls a countdown of running writes and forwards any cancel to every state. It then joins
 * the threads, prints a summary and turns the outcomes into an exit code.
 */
#include "cli/bench_write.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "base/file_name.h"
#include "base/message_box.h"
#include "base/sha256.h"
#include "base/system_error_text.h"
#include "base/text.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/json_ui.h"
#include "radio/U_Radio.h"
#include "serial/port_doctor.h"
#include "serial/port_name.h"

namespace morvel::cli {
namespace {

// One output shared by the threads: whole lines, one at a time.
std::mutex benchOutputMutex;

// The newline is added here and the write happens under benchOutputMutex, so one port's line
// cannot be split by another thread's output. The result is WriteText's.
bool BenchWriteLine(std::FILE* stream, const std::string& line) {
  const std::lock_guard<std::mutex> lock(benchOutputMutex);
  return WriteText(stream, line + "\n");
}

// A port's face on the terminal: its lines with the port's name in front, a
// line each tenth of the way, a late answer, and how it ended. Every box
// takes the answer that gives up, so a failed write is not tried again.
class BenchLineUi final : public WindowlessUserInterface {
 public:
  explicit BenchLineUi(std::string port) : port_(std::move(port)) {}

  // The message text is ignored. Every box is answered with its escape button, or with
  // CloseBoxResult when EscapeButton finds none (a negative index).
  int ShowMessageAt(std::string_view, int, MsgButtons buttons, int, int) override {
    const int escape = EscapeButton(buttons);
    return escape < 0 ? CloseBoxResult : ButtonResult(MsgButtonBit(escape));
  }

  void OnWriteEvent(const WriteEvent& event) override {
    switch (event.Kind) {
      case WriteEventKind::Started:
        Say("port open (" + std::string(event.Device.empty() ? "-" : event.Device) + "), " +
            std::to_string(event.BlockCount) + " blocks to send");
        return;
      case WriteEventKind::Block: {
        // BlockCount is raised to at least 1 so the divisions below cannot divide by zero. Block
        // is zero-based, so done is the count of blocks sent, clamped into 0..total.
        const int total = std::max(event.BlockCount, 1);
        const int done = std::clamp(event.Block + 1, 0, total);
        const int tenth = done * 10 / total;
        // Only the first block of each new tenth, and the last block, are printed. With 250
        // blocks, index 0 prints "block 1 of 250 (0%)" and index 24 prints "block 25 of 250
        // (10%)". Indexes 25 to 48 stay in tenth 1 and are skipped.
        if (tenth == lastTenth_ && done != total) return;
        lastTenth_ = tenth;
        Say("block " + std::to_string(done) + " of " + std::to_string(total) + " (" +
            std::to_string(done * 100 / total) + "%)");
        return;
      }
      case WriteEventKind::Waiting:
        Say(WaitingText(event));
        return;
      case WriteEventKind::Completed:
        Say("completed, checksum " + std::string(event.Checksum) + " (PC)");
        return;
      case WriteEventKind::Failed:
        Say("failed: " + EscapeControlCharacters(event.Reason));
        return;
      case WriteEventKind::Cancelled:
        Say("cancelled");
        return;
      // These kinds produce no line in this view.
      case WriteEventKind::StartByte:
      case WriteEventKind::Reply:
      case WriteEventKind::Silence:
      case WriteEventKind::DriverError:
        return;
    }
  }

 private:
  void Say(const std::string& text) { BenchWriteLine(stderr, port_ + ": " + text); }

  std::string port_;
  // Starts at -1 so the first Block event always prints.
  int lastTenth_ = -1;
};

// How one radio's write ended.
struct BenchResult {
  std::string Port;
  std::string Device;
  std::optional<std::string> UsbSerial;  // the adapter's, where the system tells it
  WriteOutcome Outcome = WriteOutcome::None;
  std::string Reason;
  // Measured on steady_clock from the thread's start, so link setup and the wait for the result
  // count too.
  double Seconds = 0;
  std::string Time;  // when it ended, UTC
};

// Splits the system time into a whole day and the time since midnight, then prints it to the
// second with a Z suffix. The 32-byte buffer holds the 20 characters of a four-digit year.
std::string BenchUtcNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{floor<seconds>(now - day)};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

// Only Completed and Cancelled have names of their own. GaveUp, NotStarted, Refused, None and any
// value outside the switch all read "failed".
std::string_view BenchOutcomeName(WriteOutcome outcome) {
  switch (outcome) {
    case WriteOutcome::Completed:
      return "completed";
    case WriteOutcome::Cancelled:
      return "cancelled";
    case WriteOutcome::GaveUp:
    case WriteOutcome::NotStarted:
    case WriteOutcome::Refused:
    case WriteOutcome::None:
      break;
  }
  return "failed";
}

// The receipt's line of one radio (JSON Lines).
std::string ReceiptLine(const BenchWrite& bench, const ImageRead& read, const BenchResult& r) {
  const ImageFacts& facts = read.Facts;
  char seconds[32];
  // One decimal place, so 12.36 seconds becomes "12.4". An empty Device or Reason, a missing
  // serial and a missing hash are each written as JSON null.
  std::snprintf(seconds, sizeof seconds, "%.1f", r.Seconds);
  return "{\"time\":" + JsonString(r.Time) + ",\"port\":" + JsonString(r.Port) +
         ",\"device\":" + (r.Device.empty() ? "null" : JsonString(r.Device)) +
         ",\"usb_serial\":" + (r.UsbSerial ? JsonString(*r.UsbSerial) : "null") +
         ",\"image\":" + JsonString(bench.File) + ",\"size\":" + std::to_string(facts.FileLength) +
         ",\"sha256\":" + (facts.Sha256 ? JsonString(Sha256Hex(*facts.Sha256)) : "null") +
         ",\"checksum\":" + JsonString(FormatChecksumDigits(facts.Checksum)) +
         ",\"outcome\":" + JsonString(BenchOutcomeName(r.Outcome)) +
         ",\"reason\":" + (r.Reason.empty() ? "null" : JsonString(r.Reason)) +
         ",\"seconds\":" + seconds + "}";
}

}  // namespace

// std::filesystem::equivalent compares the files both paths lead to. A failed check sets ec and
// gives false, so a receipt that does not exist yet never counts as the image.
bool ReceiptIsTheImage(const std::string& receipt, const std::string& image) {
  std::error_code ec;
  return std::filesystem::equivalent(PathFromText(receipt), PathFromText(image), ec) && !ec;
}

int RunBenchWrite(const BenchWrite& bench, const ImageRead& read,
                  std::span<const std::uint8_t> bytes, ByteFlag& cancel) {
  // The receipt is opened (for appending) before any port: one that cannot
  // be written, or that is the image, ends the command before a radio is woken.
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  // Declared before the threads, so FileCloser closes the file on every return path, and only
  // after each thread has been joined.
  std::unique_ptr<std::FILE, FileCloser> receipt;
  if (!bench.ReceiptFile.empty()) {
    if (ReceiptIsTheImage(bench.ReceiptFile, bench.File)) {
      WriteText(stderr, "morvel-cli write: the receipt " +
                            EscapeControlCharacters(bench.ReceiptFile) +
                            " is the image file itself; nothing was written\n");
      return ExitFailed;
    }
    // Cleared so that a failure which sets no errno prints no stale reason.
    errno = 0;
    receipt.reset(OpenFileByName(bench.ReceiptFile, "ab"));
    if (!receipt) {
      const int error = errno;
      WriteText(stderr, "morvel-cli write: cannot write the receipt " +
                            EscapeControlCharacters(bench.ReceiptFile) +
                            (error != 0 ? " (" + ErrnoText(error) + ")" : std::string()) +
                            "; nothing was written\n");
      return ExitFailed;
    }
  }

  // Both vectors are filled before any thread starts and are never resized afterwards, so each
  // thread's reference to its slot stays valid. Each SharedState lives on the heap at a fixed
  // address.
  std::vector<BenchResult> results(bench.Ports.size());
  std::vector<std::unique_ptr<SharedState>> states;
  for (std::size_t i = 0; i < bench.Ports.size(); ++i) {
    auto state = std::make_unique<SharedState>();
    state->ProductTitle = bench.ProductTitle;
    state->StartDirectory = bench.StartDirectory;
    state->FirmwareFolder = bench.StartDirectory;
    state->SelectedFile = bench.File;
    state->PortNumber = bench.Ports[i].Number;
    // The port's label: the device path when one was given, otherwise the COM name of the number.
    results[i].Port =
        bench.Ports[i].Device.empty() ? ComName(bench.Ports[i].Number) : bench.Ports[i].Device;
    states.push_back(std::move(state));
  }

  // Counts threads that have not reached their last statement. Only the main loop reads it.
  std::atomic<std::size_t> running{bench.Ports.size()};
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < bench.Ports.size(); ++i) {
    // Everything is captured by reference except i. This is sound only because every thread is
    // joined before the captured locals go out of scope.
    threads.emplace_back([&, i] {
      SharedState& state = *states[i];
      BenchResult& result = results[i];
      const auto began = std::chrono::steady_clock::now();
      std::optional<JsonUi> json;
      std::optional<BenchLineUi> lines;
      if (bench.Json) {
        json.emplace(
            state, [](std::string_view line) { return BenchWriteLine(stdout, std::string(line)); });
        json->TagPort(result.Port);
      } else {
        lines.emplace(result.Port);
      }
      // Exactly one of the two was emplaced above.
      UserInterface& ui = json ? static_cast<UserInterface&>(*json) : *lines;
      RadioLink link(state, ui);
      // The device behind the port, as the port's opening tells it.
      struct DeviceOfStart final : WriteEventReader {
        std::string Device;
        void OnWriteEvent(const WriteEvent& event) override {
          if (event.Kind == WriteEventKind::Started) Device = std::string(event.Device);
        }
      } device;
      link.AddWriteEventReader(device);
      link.UseImage(read, bytes);
      if (!bench.Ports[i].Device.empty()) link.SetDeviceOverride(bench.Ports[i].Device);
      // A cancel that came before this write began ends it unstarted.
      if (cancel == 0) link.RunWriteProcedure();
      if (json) json->Finish(link);
      // A link that reports None is recorded as cancelled.
      result.Outcome =
          link.LastOutcome() == WriteOutcome::None ? WriteOutcome::Cancelled : link.LastOutcome();
      result.Reason = link.LastFailureReason();
      // Every result that did not complete gets a reason, so the receipt and the summary always
      // have one.
      if (result.Outcome != WriteOutcome::Completed && result.Reason.empty()) {
        result.Reason = result.Outcome == WriteOutcome::Cancelled ? "cancelled" : "failed";
      }
      // Unhooked before the link and the reader go out of scope.
      link.RemoveWriteEventReader(device);
      result.Device = device.Device;
      result.Seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      result.Time = BenchUtcNow();
      if (receipt) {
        // The USB serial is looked up only when a receipt is kept, and this happens outside the
        // lock. The receipt line shares the console's mutex and is flushed at once, so each
        // radio's line reaches the file as that radio ends.
        result.UsbSerial = PortUsbSerial(*SystemPortView(), result.Port, result.Device);
        const std::lock_guard<std::mutex> lock(benchOutputMutex);
        const std::string line = ReceiptLine(bench, read, result) + "\n";
        std::fwrite(line.data(), 1, line.size(), receipt.get());
        std::fflush(receipt.get());
      }
      // Decremented last, after the receipt line, so the main loop cannot finish while a thread
      // still writes.
      --running;
    });
  }
  // A cancel (Ctrl-C, SIGTERM, SIGHUP) reaches every write, also one that is
  // only starting (each write clears its flag when it begins).
  while (running > 0) {
    // Checked every 20 ms. The flags are set again on each pass, not just once.
    if (cancel != 0) {
      for (const auto& state : states) state->AbortRequested = 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // running only reaches zero at each thread's final statement, and join waits for every thread to
  // exit.
  for (std::thread& thread : threads) thread.join();

  bool allCompleted = true;
  bool anyCancelled = false;
  std::string summary;
  for (const BenchResult& r : results) {
    // A completed port shows the image's checksum. Any other outcome shows its reason, with
    // control characters escaped.
    allCompleted = allCompleted && r.Outcome == WriteOutcome::Completed;
    anyCancelled = anyCancelled || r.Outcome == WriteOutcome::Cancelled;
    summary += EscapeControlCharacters(r.Port) + ": " + std::string(BenchOutcomeName(r.Outcome)) +
               (r.Outcome == WriteOutcome::Completed
                    ? ", checksum " + FormatChecksumDigits(read.Facts.Checksum) + " (PC)"
                    : ": " + EscapeControlCharacters(r.Reason)) +
               "\n";
  }
  // In JSON mode the per-port lines have already gone to stdout, so the summary is left out.
  if (!bench.Json) WriteText(stdout, summary);
  if (allCompleted) return ExitCompleted;
  // For example, one port completed and one cancelled gives ExitCancelled. An empty port list
  // leaves allCompleted true and gives ExitCompleted.
  return anyCancelled || cancel != 0 ? ExitCancelled : ExitFailed;
}

}  // namespace morvel::cli
