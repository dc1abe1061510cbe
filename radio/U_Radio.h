// The radio link and the writing procedure: the program's side of the
// conversation with the radio's firmware loader. One start byte 0x07, one 0x06
// back, then the image in 1024-byte blocks, each answered by one byte.
//
// Toolkit-free: it reaches the user only through the UserInterface it is given
// and shares the main window's Cancel flag, port number and selected file
// through SharedState.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/shared_state.h"
#include "base/transfer_rate.h"
#include "base/user_interface.h"
#include "base/write_hold.h"
#include "radio/image_file.h"
#include "radio/reply_timer.h"
#include "serial/port.h"

namespace morvel {

inline constexpr std::uint8_t StartByte = 0x07;
inline constexpr std::uint8_t AckByte = 0x06;
inline constexpr std::uint8_t NakByte = 0x15;
inline constexpr std::size_t BlockSize = 1024;
inline constexpr std::size_t ImageCapacity = 262144;
inline constexpr int IdlePauseMs = 10;
inline constexpr std::size_t ReceiveAreaSize = 2048;
inline constexpr std::uint32_t WriteBaudRate = 38400;
// After the last reply the image must have left the port within the time its
// bytes need on the line plus this margin.
inline constexpr int DrainMarginMs = 2000;

// Blocks sent for a file of the given length: indexes 0 through
// ImageBlockCount(length), so one more than the count. A part-block is padded
// with zero bytes, and an exact multiple of BlockSize (262,144 bytes included)
// is followed by one block of zero bytes.
constexpr std::size_t ImageBlockCount(std::uintmax_t fileLength) {
  return static_cast<std::size_t>(
             (fileLength < ImageCapacity ? fileLength : std::uintmax_t{ImageCapacity})) /
         BlockSize;
}

// Texts of the link and of the writing procedure.
inline constexpr std::string_view NowWritingText = "Now writing...";
inline constexpr std::string_view CompletionText =
    "\r\nThe writing procedure is completed.  To terminate the writing procedure, follow the "
    "steps below.\r\n1. Click on the OK button on the screen.\r\n2. Disconnect the DC "
    "cable.\r\n3. Disconnect a USB cable from the radio.";
inline constexpr std::string_view FailureText =
    "No acknowledgement from the radio.  Please do the following procedure again.\r\n1. "
    "Disconnect the DC cable.\r\n2. Connect a USB cable.\r\n3. Connect the DC cable to the "
    "tranceiver, and turn the external power supply unit power on.\r\n4. Press and hold the "
    "[POWER] key while pressing the [F] + [MEMU] + [BAND] keys on the transceiver main panel.";
// The steps that prepare the radio's loader again, the end of FailureText.
inline constexpr std::string_view RadioRecoverySteps =
    "1. Disconnect the DC cable.\r\n2. Connect a USB cable.\r\n3. Connect the DC cable to the "
    "tranceiver, and turn the external power supply unit power on.\r\n4. Press and hold the "
    "[POWER] key while pressing the [F] + [MEMU] + [BAND] keys on the transceiver main panel.";
static_assert(FailureText.ends_with(RadioRecoverySteps));
// A write that failed before its start byte went out: the radio heard nothing,
// so it needs none of the steps above. The guidance says so, with the reason.
inline constexpr std::string_view NotStartedText =
    "The write did not start: nothing was sent to the radio.";
inline constexpr std::string_view NotStartedFileStep =
    "Check the file or choose another one, then write again.";
inline constexpr std::string_view NotStartedPortStep =
    "Check the COM port and the interface cable, then write again.";
// The box of a port that could not be opened (the file has its own boxes).
inline constexpr std::string_view PortNotOpenedText = "The COM port could not be opened.";
// After Cancel: before the start byte the radio heard nothing; after it, its
// loader holds part of an image and must be prepared again.
inline constexpr std::string_view CancelledBeforeStartText =
    "The write was cancelled before anything was sent to the radio.";
inline constexpr std::string_view CancelledText =
    "The write was cancelled.  Please do the following procedure again.";
inline constexpr std::string_view ConfirmText = "Ok ?";
inline constexpr std::string_view ComProblemText = "Problem on COM port";
inline constexpr std::string_view FileReadErrorFormat = "File read error  File Name = %s";
// Why a write fails when the first-start probe found no port (PortNumber 0).
inline constexpr std::string_view NoPortFoundText =
    "no serial port was found (COM1 to COM10 could not be opened): check that the interface "
    "cable is plugged in, that you may open its port and that no other program holds it, then "
    "choose the port (Configure, or --port on the command line)";
inline constexpr std::string_view FileFormatErrorText =
    "The file cannot be opened.\r\nThe file format is not correct.";

// Offsets of the two positioned boxes from the main window's top-left corner.
inline constexpr ScreenPoint ConfirmBoxOffset{250, 150};
inline constexpr ScreenPoint ComProblemBoxOffset{150, 150};

// How the last RunWriteProcedure ended.
enum class WriteOutcome {
  None,        // no write has run yet
  Completed,   // the transfer ran through and the "Ok ?" box was closed
  Cancelled,   // Cancel during an attempt
  GaveUp,      // a failed attempt and Cancel in the "Problem on COM port" box
  NotStarted,  // the file or the port failed before the start byte went out
  Refused,     // the file's bytes were not the ones shown (ExpectShownImage): nothing was sent
};

// Where a write failed before its start byte went out.
enum class NotStartedCause { File, Port };
// The guidance after such a failure: that it failed, why, and what to check;
// none of the radio's recovery steps.
std::string NotStartedGuidance(NotStartedCause cause, std::string_view reason);
// The guidance after Cancel: the radio's recovery steps once the start byte
// went out.
std::string CancelledGuidance(bool startByteSent);

// What the user was shown of a file before writing it: its facts, or nothing
// when it could not be read then.
struct ShownImage {
  std::optional<ImageFacts> Facts;
};

// Why an attempt does not start when the file changed after its facts were shown.
std::string ImageChangedText(std::string_view file);

// The time bytes take on the line at the baud rate (10 bits each with start
// and stop bit), in whole milliseconds rounded up.
constexpr std::uint32_t LineTimeMs(std::uint64_t bytes, std::uint32_t baudRate) {
  return static_cast<std::uint32_t>((bytes * 10 * 1000 + baudRate - 1) / baudRate);
}

// The longest the image written so far may take to leave the port: its line
// time plus DrainMarginMs.
constexpr std::uint32_t DrainTimeMs(std::uint64_t bytes, std::uint32_t baudRate) {
  return LineTimeMs(bytes, baudRate) + static_cast<std::uint32_t>(DrainMarginMs);
}

class RadioLink {
 public:
  // Ports come from the factory (the real driver unless told otherwise).
  RadioLink(SharedState& state, UserInterface& ui, PortFactory ports = SystemPortFactory());
  ~RadioLink();
  RadioLink(const RadioLink&) = delete;
  RadioLink& operator=(const RadioLink&) = delete;

  // Where new ports come from; the first-start probe takes its ports here too.
  void SetPortFactory(PortFactory ports) { ports_ = std::move(ports); }
  std::unique_ptr<SerialPort> NewPort() const { return ports_(); }
  // The clock of the reply timer (SteadyClock unless told otherwise); it must
  // outlive the link.
  void SetClock(const MonotonicClock& clock) { timerCom_.SetClock(clock); }
  // The silence after which a wait gives up; ReplyTimeoutMs unless told otherwise.
  void SetReplyTimeout(std::chrono::milliseconds timeout) { replyTimeout_ = timeout; }
  std::chrono::milliseconds ReplyTimeout() const { return replyTimeout_; }

  // Opens RadioPort on COM<PortNumber> (or on the device named by
  // SetDeviceOverride) with the baud rate, 8N1. A write that waits for the
  // port lets the front end handle its events and stops on Cancel.
  bool OpenRadioPort(std::uint32_t baudRate);
  // The first-start probe's open: a port from the factory into RadioPort,
  // opened on name with the baud rate, 8 data bits, no parity and the stop
  // bits; RadioPortName := name. False, with no port held, when it does not
  // open (no failure reason is kept: a probe expects most ports to fail).
  bool OpenProbedPort(std::string_view name, std::uint32_t baudRate, std::int32_t stopBits);
  // Closes the link of RadioPort and releases the driver; nothing when no driver is held.
  void CloseRadioPort();
  // Waits for count bytes (1 to BlockSize; callers ask for 1): 0 arrived (or
  // Cancel ended the wait, destination untouched), 1 the driver's Read failed
  // (or count out of range), 2 no byte for 3000 ms. While it waits, each whole
  // second past the first without an answer is told as a Waiting event (for
  // the block the write awaits, else for the start byte, since the wait began).
  int ReceiveReply(SerialPort& port, std::span<std::uint8_t> destination, int count);
  // Reads SelectedFile whole into the image (zero-filled, ImageCapacity +
  // BlockSize bytes, ReadImageFile) and sets ChecksumText; false after a
  // message box when the file cannot be used, and false without one when its
  // checksum is not the expected one. Runs before the port is opened, so a
  // refused file sends nothing to the radio.
  bool ReadImage();
  // Everything a write does before its first byte to the radio, and nothing
  // sent: reads and checks the image, opens the write link with the write's
  // settings (a serial port that no other program holds) and closes it again,
  // the port's own settings restored. False with LastFailureReason.
  bool DryRun();
  // Opens the write link and exchanges StartByte/AckByte.
  bool Handshake();
  // Sends the image ReadImage read, block by block, and waits until it has
  // left the port: 0 ran through, 1 stopped.
  int SendImage();
  // The reply timer's tick: switches it off and sets ReplyTimedOut.
  void TimerComTimer();
  // The latest wait for the radio ended in silence (a tick of TimerCom);
  // cleared when the next wait begins.
  bool ReplyTimedOut() const { return replyTimedOut_; }
  // What WRITE does, from the click to the end: the Cancel flag left set by
  // the previous write is cleared first.
  void RunWriteProcedure();
  // The same with the Cancel flag as it is: a cancel that came before the
  // write began (an interrupt of the command line, which can come at any
  // moment) ends it at once as cancelled, with no byte sent.
  void RunWriteProcedureKeepingCancel();
  // The progress window's Cancel.
  void btnWCancelClick();

  // Another reader of the write events, after the user interface (a trace);
  // it must outlive the link or be removed first.
  void AddWriteEventReader(WriteEventReader& reader) { readers_.push_back(&reader); }
  void RemoveWriteEventReader(const WriteEventReader& reader) { std::erase(readers_, &reader); }

  // Set by the first-start probe when none of COM1 to COM10 opened, which
  // leaves PortNumber 0: a write through port 0 then says that no port was
  // found instead of naming a COM0 that was never there.
  void SetNoPortFound(bool none) { noPortFound_ = none; }
  bool NoPortFound() const { return noPortFound_; }
  // True when a write would go through port 0 that the probe did not find:
  // no --port device, PortNumber 0 and no port found.
  bool WritesWithoutPort() const {
    return deviceOverride_.empty() && state_.PortNumber == 0 && noPortFound_;
  }

  // The checksum a write's image must have (the command line's --expect): an
  // image that sums to another is refused by ReadImage. None by default.
  void SetExpectedChecksum(std::optional<std::uint32_t> sum) { expectedChecksum_ = sum; }
  // The same for the image's SHA-256 (--expect with 64 digits): an image whose
  // SHA-256 is another, or could not be taken, is refused by ReadImage.
  void SetExpectedSha256(std::optional<Sha256Digest> digest) { expectedSha256_ = digest; }

  // What the user was shown of the file to write (the window's log is headed
  // by its facts and checksum): each attempt's own read of the file must find
  // the same bytes, else the write ends before the port opens, as Refused,
  // with ImageChangedText. None (the default): no such check.
  void ExpectShownImage(std::optional<ShownImage> shown) { shownImage_ = std::move(shown); }

  // What keeps the machine awake and holds off the session's end while an
  // attempt talks to the radio (the system's own unless told otherwise); it
  // must outlive the link.
  void SetWriteHoldSystem(WriteHoldSystem& system) { holdSystem_ = &system; }

  // The command line's --port DEVICE: a device path opened in place of
  // COM<PortNumber>. Empty (the default) opens COM<PortNumber>.
  void SetDeviceOverride(std::string device) { deviceOverride_ = std::move(device); }
  const std::string& DeviceOverride() const { return deviceOverride_; }

  // The port of the open link (also the first-start probe's); nullptr while
  // no port is held.
  SerialPort* RadioPort() const { return radioPort_.get(); }
  // "COM" and the port number (or the device), set each time a link is opened.
  const std::string& RadioPortName() const { return radioPortName_; }
  // "CHECKSUM\r\n        %8.8X (PC)", built by ReadImage.
  const std::string& ChecksumText() const { return checksumText_; }
  // The eight digits of ChecksumText; empty before the first image was read.
  const std::string& Checksum() const { return checksumDigits_; }
  // The reply timer: runs during each wait for the radio.
  const ReplyTimer& TimerCom() const { return timerCom_; }

  // Why the latest attempt failed, in one line for a log or a terminal (the
  // driver's LastError with the system's reason, or the step that failed);
  // kept before the driver is released. Empty after a completed write.
  const std::string& LastFailureReason() const { return lastFailureReason_; }
  WriteOutcome LastOutcome() const { return lastOutcome_; }
  // Whether the latest attempt went as far as sending the start byte (tried
  // to: a start byte that failed to go out may have reached the radio).
  bool StartByteSent() const { return startByteSent_; }
  // Bytes read from the file by the latest ReadImage, and the file's length
  // (larger than BytesRead when the file was cut at ImageCapacity).
  std::size_t BytesRead() const { return image_.Facts.BytesRead; }
  std::uintmax_t FileLength() const { return image_.Facts.FileLength; }
  // What the latest ReadImage read: the facts of the image, or why it failed.
  const ImageRead& Image() const { return image_; }
  // The image bytes the latest ReadImage read (ImageCapacity + BlockSize, zero-filled).
  std::span<const std::uint8_t> ImageBytes() const { return imageBytes_; }
  // An image read once by the caller (for several links at once): every
  // attempt takes it in place of reading SelectedFile again.
  void UseImage(const ImageRead& read, std::span<const std::uint8_t> bytes) {
    givenImage_ = read;
    givenBytes_.assign(bytes.begin(), bytes.end());
  }
  // The device behind the port that the latest DryRun opened.
  const std::string& DryRunDevice() const { return dryRunDevice_; }

  SharedState& State() { return state_; }
  UserInterface& Ui() { return ui_; }

 private:
  // Reads SelectedFile into image_; false (reason kept) when it cannot be used.
  bool LoadImage();
  // The failure reason of a driver call: step, LastError and the system's words.
  void KeepDriverFailure(std::string_view step, const SerialPort& port);
  // After the last reply: waits, handling events, until every byte written has
  // left the port. 0 it has, 1 not in time (or Cancel).
  int DrainImage(std::uint64_t bytesSent);
  // Sends a write event of the current attempt, with its time, port, file and
  // block count filled in (its time too, unless it has one), to the user
  // interface and the other readers; the event's time.
  MonotonicClock::TimePoint Tell(WriteEvent event);
  void Tell(WriteEventKind kind) {
    WriteEvent event;
    event.Kind = kind;
    Tell(event);
  }
  // The events of a wait for one reply byte to what went out at `sentAt`
  // (block -1: the start byte): Reply when it came, Silence when none did.
  void TellReply(int received, int block, std::uint8_t value, MonotonicClock::TimePoint sentAt);
  // Tells a Waiting event when another whole second past the first has gone by
  // since `since` without an answer; nextSecond counts the seconds told.
  void TellWaitingIfDue(MonotonicClock::TimePoint since, std::int64_t& nextSecond);
  int BlockCountOfImage() const { return static_cast<int>(ImageBlockCount(BytesRead())) + 1; }

  SharedState& state_;
  UserInterface& ui_;
  PortFactory ports_;
  std::unique_ptr<SerialPort> radioPort_;
  std::string radioPortName_;
  std::string checksumText_;
  ReplyTimer timerCom_{SteadyClock()};
  bool replyTimedOut_ = false;
  std::chrono::milliseconds replyTimeout_{ReplyTimeoutMs};
  std::vector<std::uint8_t> imageBytes_;
  ImageRead image_;
  bool imageRead_ = false;
  std::string checksumDigits_;  // the eight digits of checksumText_
  std::vector<WriteEventReader*> readers_;
  TransferMeter meter_;
  // The latest ReceiveReply copied its bytes (it also gives 0 on Cancel).
  bool replyCopied_ = false;
  // What the next ReceiveReply awaits: the block (-1: the start byte) and
  // when it was written; none: the start byte, from the wait's own start.
  int awaitedBlock_ = -1;
  std::optional<MonotonicClock::TimePoint> awaitedSince_;
  std::optional<std::uint32_t> expectedChecksum_;
  std::optional<ImageRead> givenImage_;
  std::vector<std::uint8_t> givenBytes_;
  std::optional<Sha256Digest> expectedSha256_;
  std::optional<ShownImage> shownImage_;
  std::unique_ptr<WriteHoldSystem> ownHold_ = SystemWriteHold();
  WriteHoldSystem* holdSystem_ = ownHold_.get();
  // The latest ReadImage found other bytes than the ones shown.
  bool imageChanged_ = false;
  std::string dryRunDevice_;
  std::string deviceOverride_;
  bool noPortFound_ = false;
  std::string lastFailureReason_;
  bool startByteSent_ = false;
  WriteOutcome lastOutcome_ = WriteOutcome::None;
};

// The checksum of an image: the sum of its bytes, unsigned, in 32 bits.
std::uint32_t ImageChecksum(std::span<const std::uint8_t> image);
// The checksum text for a byte sum.
std::string FormatChecksumText(std::uint32_t sum);
// Its eight digits: "0009C4F8".
std::string FormatChecksumDigits(std::uint32_t sum);

}  // namespace morvel
