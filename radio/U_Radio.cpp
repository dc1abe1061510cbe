#include "radio/U_Radio.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include "base/message_box.h"
#include "base/system_error_text.h"
#include "base/text.h"
#include "serial/port_doctor.h"
#include "serial/port_holder.h"

#include "serial/port_name.h"

namespace morvel {
namespace {

std::string DriverSuffix(const SerialPort& port) {
  if (port.SystemError().empty()) return {};
  return " (" + port.SystemError() + ")";
}

}  // namespace

std::uint32_t ImageChecksum(std::span<const std::uint8_t> image) {
  return std::accumulate(image.begin(), image.end(), std::uint32_t{0},
                         [](std::uint32_t sum, std::uint8_t byte) { return sum + byte; });
}

std::string FormatChecksumDigits(std::uint32_t sum) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%8.8X", static_cast<unsigned>(sum));
  return digits;
}

std::string FormatChecksumText(std::uint32_t sum) {
  return "CHECKSUM\r\n        " + FormatChecksumDigits(sum) + " (PC)";
}

std::string NotStartedGuidance(NotStartedCause cause, std::string_view reason) {
  std::string text(NotStartedText);
  if (!reason.empty()) text += "\r\n" + std::string(reason);
  text += "\r\n";
  text += cause == NotStartedCause::File ? NotStartedFileStep : NotStartedPortStep;
  return text;
}

std::string CancelledGuidance(bool startByteSent) {
  if (!startByteSent) return std::string(CancelledBeforeStartText);
  return std::string(CancelledText) + "\r\n" + std::string(RadioRecoverySteps);
}

RadioLink::RadioLink(SharedState& state, UserInterface& ui, PortFactory ports)
    : state_(state), ui_(ui), ports_(std::move(ports)) {}

RadioLink::~RadioLink() {
  CloseRadioPort();
}

bool RadioLink::OpenRadioPort(std::uint32_t baudRate) {
  radioPort_ = NewPort();
  radioPort_->SetBaudRate(baudRate);
  radioPort_->SetParity(ParityNone);
  radioPort_->SetByteSize(8);
  radioPort_->SetStopBits(StopBitsOne);
  radioPortName_ = deviceOverride_.empty() ? ComName(state_.PortNumber) : deviceOverride_;
  if (radioPort_->Open(radioPortName_) != 0) {
    if (WritesWithoutPort()) {
      lastFailureReason_ = NoPortFoundText;
      radioPort_.reset();
      return false;
    }
    lastFailureReason_ =
        radioPort_->LastError() + ": " + radioPortName_ + DriverSuffix(*radioPort_);
    // A busy port names the programs that hold it, where the system can tell
    // within its time; Cancel (Ctrl-C) ends that search at once.
    if (const std::string held = BusyPortHolderText(radioPortName_, radioPort_->SystemErrorCode(),
                                                    [this] { return state_.AbortRequested != 0; });
        !held.empty()) {
      lastFailureReason_ += ", " + held;
    }
    // What the port doctor finds that explains the failure.
    lastFailureReason_ += OpenFailureDoctorText(radioPortName_, radioPort_->SystemErrorCode());
    WriteEvent error;
    error.Kind = WriteEventKind::DriverError;
    error.Reason = lastFailureReason_;
    error.ErrorCode = radioPort_->SystemErrorCode();
    Tell(error);
    radioPort_.reset();
    return false;
  }
  // A write the port does not take keeps the window alive and ends on Cancel.
  radioPort_->SetWriteWait([this] {
    ui_.ProcessMessages();
    return state_.AbortRequested == 0;
  });
  return true;
}

bool RadioLink::OpenProbedPort(std::string_view name, std::uint32_t baudRate,
                               std::int32_t stopBits) {
  radioPort_ = NewPort();
  radioPort_->SetBaudRate(baudRate);
  radioPort_->SetParity(ParityNone);
  radioPort_->SetByteSize(8);
  radioPort_->SetStopBits(stopBits);
  radioPortName_ = name;
  if (radioPort_->Open(radioPortName_) == 0) return true;
  radioPort_.reset();
  return false;
}

void RadioLink::CloseRadioPort() {
  if (!radioPort_) return;
  radioPort_->Close();
  radioPort_.reset();
}

void RadioLink::KeepDriverFailure(std::string_view step, const SerialPort& port) {
  lastFailureReason_ = std::string(step);
  if (!port.LastError().empty()) lastFailureReason_ += ": " + port.LastError();
  lastFailureReason_ += DriverSuffix(port);
  WriteEvent error;
  error.Kind = WriteEventKind::DriverError;
  error.Reason = lastFailureReason_;
  error.ErrorCode = port.SystemErrorCode();
  Tell(error);
}

void RadioLink::TimerComTimer() {
  timerCom_.Stop();
  replyTimedOut_ = true;
}

MonotonicClock::TimePoint RadioLink::Tell(WriteEvent event) {
  if (event.At == MonotonicClock::TimePoint{}) event.At = timerCom_.Clock().Now();
  event.Port = radioPortName_;
  const std::string device = radioPort_ ? radioPort_->DeviceName() : std::string();
  event.Device = device;
  event.File = state_.SelectedFile;
  event.BlockCount = BlockCountOfImage();
  ui_.OnWriteEvent(event);
  for (WriteEventReader* reader : readers_) reader->OnWriteEvent(event);
  return event.At;
}

void RadioLink::TellReply(int received, int block, std::uint8_t value,
                          MonotonicClock::TimePoint sentAt) {
  if (received == 0 && !replyCopied_) return;  // Cancel ended the wait
  if (received == 1) return;                   // told as the driver's error
  WriteEvent event;
  event.Kind = received == 0 ? WriteEventKind::Reply : WriteEventKind::Silence;
  event.Block = block;
  event.Value = value;
  // One moment for both, so the reply's time less the block's is its latency.
  event.At = timerCom_.Clock().Now();
  event.Latency = event.At - sentAt;
  Tell(event);
}

void RadioLink::btnWCancelClick() {
  state_.AbortRequested = 1;
}

int RadioLink::ReceiveReply(SerialPort& port, std::span<std::uint8_t> destination, int count) {
  if (count < 1 || static_cast<std::size_t>(count) > BlockSize ||
      destination.size() < static_cast<std::size_t>(count)) {
    return 1;
  }
  const auto wanted = static_cast<std::size_t>(count);
  std::array<std::uint8_t, ReceiveAreaSize> work{};
  std::size_t fill = 0;
  std::size_t total = 0;
  int result = 0;

  replyCopied_ = false;
  replyTimedOut_ = false;
  timerCom_.SetInterval(replyTimeout_);
  timerCom_.Start();
  const MonotonicClock::TimePoint since = awaitedSince_.value_or(timerCom_.Clock().Now());
  awaitedSince_.reset();
  std::int64_t nextSecond = 1;
  // Set when the timer ran out with a byte already waiting: the next pass
  // takes it, and only a timer that runs out again after that is silence.
  bool lookedAgain = false;
  while (state_.AbortRequested == 0) {
    std::uint32_t n = 0;
    if (port.Read(static_cast<std::uint32_t>(count), std::span(work).subspan(fill), n) != 0) {
      result = 1;
      break;
    }
    if (replyTimedOut_) {
      result = 2;  // whatever this pass read is dropped
      break;
    }
    if (n == 0) {
      // In place of a fixed 10 ms pause: returns as soon as a byte is on its way.
      port.WaitInput(IdlePauseMs);
    } else {
      timerCom_.Stop();
      total += n;
      if (total >= wanted) {
        std::copy_n(work.begin(), wanted, destination.begin());
        replyCopied_ = true;
        result = 0;
        break;
      }
      fill += n;
      timerCom_.Start();
    }
    ui_.ProcessMessages();
    if (state_.AbortRequested == 0 && !timerCom_.Expired()) TellWaitingIfDue(since, nextSecond);
    // The timer ticks where the window's events are handled, so a tick at the
    // end of one pass ends the wait in the next. Before it declares silence,
    // it looks once more for a byte that is already there: a process that was
    // stopped (Ctrl-Z, a machine that stalled it) finds its time gone when it
    // goes on, while the reply came long before. A byte that arrived counts.
    if (timerCom_.Expired()) {
      if (!lookedAgain && port.InputCount() > 0) {
        lookedAgain = true;
      } else {
        TimerComTimer();
      }
    }
  }
  timerCom_.Stop();
  return result;
}

void RadioLink::TellWaitingIfDue(MonotonicClock::TimePoint since, std::int64_t& nextSecond) {
  // Told once the answer is more than a second late, then once a second
  // (the latest whole second when the program was held up for longer).
  const MonotonicClock::TimePoint now = timerCom_.Clock().Now();
  const auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - since);
  if (now - since <= std::chrono::seconds(nextSecond) || waited >= replyTimeout_) return;
  nextSecond = waited.count() + 1;
  WriteEvent event;
  event.Kind = WriteEventKind::Waiting;
  event.At = now;
  event.Block = awaitedBlock_;
  event.Latency = waited;
  event.Limit = replyTimeout_;
  Tell(event);
}

bool RadioLink::Handshake() {
  if (!OpenRadioPort(WriteBaudRate)) return false;
  WriteEvent opened;
  opened.Kind = WriteEventKind::Started;
  opened.Bytes = BytesRead();
  opened.Settings = LineSettings{WriteBaudRate, 8, 'N', "1"};
  Tell(opened);

  const std::array<std::uint8_t, 1> start{StartByte};
  startByteSent_ = true;
  if (radioPort_->Write(start, 1) != 0) {
    if (state_.AbortRequested != 0) {
      lastFailureReason_ = "cancelled while the start byte was being sent";
    } else {
      KeepDriverFailure("the start byte could not be sent", *radioPort_);
    }
    CloseRadioPort();
    return false;
  }
  WriteEvent startEvent;
  startEvent.Kind = WriteEventKind::StartByte;
  startEvent.Value = StartByte;
  const MonotonicClock::TimePoint startSent = Tell(startEvent);

  std::array<std::uint8_t, 1> reply{};
  awaitedBlock_ = -1;
  awaitedSince_ = startSent;
  const int result = ReceiveReply(*radioPort_, reply, 1);
  TellReply(result, -1, reply[0], startSent);
  if (state_.AbortRequested != 0) {
    lastFailureReason_ = "cancelled while waiting for the answer to the start byte";
    CloseRadioPort();
    return false;
  }
  if (result == 1) {
    KeepDriverFailure("reading the answer to the start byte failed", *radioPort_);
    CloseRadioPort();
    return false;
  }
  if (result == 2) {
    lastFailureReason_ = "no answer to the start byte within " + DurationText(replyTimeout_);
    CloseRadioPort();
    return false;
  }
  if (reply[0] == AckByte) return true;

  char text[64];
  std::snprintf(text, sizeof text, "wrong answer 0x%02X to the start byte",
                static_cast<unsigned>(reply[0]));
  lastFailureReason_ = text;
  CloseRadioPort();
  return false;
}

std::string ImageChangedText(std::string_view file) {
  return "the file " + std::string(file) +
         " changed since it was shown: its bytes are not the ones its facts and checksum told; "
         "nothing was sent";
}

bool RadioLink::ReadImage() {
  imageRead_ = false;
  imageChanged_ = false;
  if (!LoadImage()) return false;
  const std::uint32_t sum = image_.Facts.Checksum;
  checksumText_ = FormatChecksumText(sum);
  checksumDigits_ = FormatChecksumDigits(sum);
  // The bytes that go out are the ones read here: they must be the ones the
  // user was shown (and compared the checksum of).
  if (shownImage_ && shownImage_->Facts != image_.Facts) {
    imageChanged_ = true;
    lastFailureReason_ = ImageChangedText(state_.SelectedFile);
    return false;
  }
  if (expectedChecksum_ && *expectedChecksum_ != sum) {
    lastFailureReason_ = "the file " + state_.SelectedFile + " sums to " + checksumDigits_ +
                         ", not to the expected " + FormatChecksumDigits(*expectedChecksum_);
    return false;
  }
  if (expectedSha256_ && image_.Facts.Sha256 != expectedSha256_) {
    lastFailureReason_ = "the file " + state_.SelectedFile + " has the SHA-256 " +
                         ImageSha256Text(image_.Facts) + ", not the expected " +
                         Sha256Hex(*expectedSha256_);
    return false;
  }
  imageRead_ = true;
  return true;
}

bool RadioLink::LoadImage() {
  const std::string& name = state_.SelectedFile;
  // A file this link's trace writes into is never an image (a trace named
  // like one, in a folder the window browsed to).
  if (const std::optional<FileIdentity> file = IdentityOfFile(name)) {
    for (const WriteEventReader* reader : readers_) {
      if (!reader->WritesInto(*file)) continue;
      lastFailureReason_ = "the file " + name + " is the trace of the writes, not a firmware image";
      ShowMessageFmt(ui_, FileReadErrorFormat, name, mtError, mbOKOnly);
      return false;
    }
  }
  if (givenImage_) {
    image_ = *givenImage_;
    imageBytes_ = givenBytes_;
  } else {
    image_ = ReadImageFile(name, imageBytes_);
  }
  if (!image_.Ok()) {
    lastFailureReason_ = image_.Failure;
    ShowMessageFmt(ui_, FileReadErrorFormat, name, mtError, mbOKOnly);
    return false;
  }
  if (image_.Facts.BytesRead == 0) {
    lastFailureReason_ = "the file " + name + " is empty";
    ShowMessageBox(ui_, FileFormatErrorText, mtError, mbOKOnly);
    return false;
  }
  return true;
}

bool RadioLink::DryRun() {
  lastFailureReason_.clear();
  dryRunDevice_.clear();
  if (!ReadImage()) return false;
  if (!OpenRadioPort(WriteBaudRate)) return false;
  dryRunDevice_ = radioPort_->DeviceName();
  CloseRadioPort();
  return true;
}

int RadioLink::SendImage() {
  if (!radioPort_) {
    lastFailureReason_ = "the link is not open";
    return 1;
  }
  if (!imageRead_) {
    lastFailureReason_ = "no image was read";
    return 1;
  }

  // The bar's range and position follow the write events.
  ui_.ShowProgressBar(true);
  const std::size_t blockCount = ImageBlockCount(BytesRead());

  // The Cancel flag is left as it is: a cancel that came since the handshake
  // (between the radio's answer and the first block) stops the write here.
  meter_.Start(timerCom_.Clock().Now(), (blockCount + 1) * BlockSize);
  std::array<std::uint8_t, 1> reply{};
  std::uint64_t sent = 0;
  for (std::size_t i = 0; i <= blockCount; ++i) {
    if (i == 0 && state_.AbortRequested != 0) {
      lastFailureReason_ = "cancelled before block 0 was sent";
      return 1;
    }
    const auto block = std::span<const std::uint8_t>(imageBytes_).subspan(i * BlockSize, BlockSize);
    if (radioPort_->Write(block, BlockSize) != 0) {
      if (state_.AbortRequested != 0) {
        lastFailureReason_ = "cancelled while block " + std::to_string(i) + " was being sent";
      } else {
        KeepDriverFailure("block " + std::to_string(i) + " could not be sent", *radioPort_);
      }
      return 1;
    }
    sent += BlockSize;
    WriteEvent written;
    written.Kind = WriteEventKind::Block;
    written.Block = static_cast<int>(i);
    written.Bytes = sent;
    written.At = timerCom_.Clock().Now();
    // The pace so far: the blocks the radio answered (all before this one)
    // over the time since the first began to go out. Counting the block just
    // written too would take a radio that answers slowly for twice as fast
    // early on and promise too little time left.
    written.Rate = meter_.At(written.At, sent - BlockSize);
    Tell(written);
    if (state_.AbortRequested != 0) {
      lastFailureReason_ = "cancelled after block " + std::to_string(i);
      return 1;
    }
    awaitedBlock_ = static_cast<int>(i);
    awaitedSince_ = written.At;
    const int received = ReceiveReply(*radioPort_, reply, 1);
    awaitedBlock_ = -1;
    TellReply(received, static_cast<int>(i), reply[0], written.At);
    if (received == 1) {
      KeepDriverFailure("reading the reply to block " + std::to_string(i) + " failed", *radioPort_);
      return 1;
    }
    if (received == 2) {
      lastFailureReason_ =
          "no reply to block " + std::to_string(i) + " within " + DurationText(replyTimeout_);
      return 1;
    }
  }
  // Cancel while the last reply was awaited: that reply never came, so the
  // write is not reported as completed.
  if (state_.AbortRequested != 0) {
    lastFailureReason_ = "cancelled while waiting for the reply to the last block";
    return 1;
  }
  return DrainImage(sent);
}

int RadioLink::DrainImage(std::uint64_t bytesSent) {
  // A radio that answers a block with more than one byte lets the blocks run
  // ahead of the line; closing the port would throw away what is still queued.
  const auto limit = std::chrono::milliseconds(DrainTimeMs(bytesSent, WriteBaudRate));
  const MonotonicClock::TimePoint deadline = timerCom_.Clock().Now() + limit;
  for (;;) {
    if (radioPort_->Drain(IdlePauseMs)) return 0;
    ui_.ProcessMessages();
    if (state_.AbortRequested != 0) {
      lastFailureReason_ = "cancelled while the image was leaving the port";
      return 1;
    }
    if (timerCom_.Clock().Now() >= deadline) {
      KeepDriverFailure("the image did not leave the port", *radioPort_);
      return 1;
    }
  }
}

}  // namespace morvel
