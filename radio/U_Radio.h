// The radio link and the writing procedure: the program's side of the
// conversation with the radio's firmware loader. One start byte 0x07, one 0x06
// back, then the image in 1024-byte blocks, each answered by one byte.
//
// Toolkit-free: it reaches the user only through the UserInterface it is given
// and shares the main window's flags through SharedState.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/shared_state.h"
#include "base/user_interface.h"
#include "serial/dc_RsDrv.h"

namespace morvel {

inline constexpr std::uint8_t StartByte = 0x07;
inline constexpr std::uint8_t AckByte = 0x06;
inline constexpr std::uint8_t NakByte = 0x15;
inline constexpr std::size_t BlockSize = 1024;
inline constexpr std::size_t ImageCapacity = 262144;
inline constexpr int ReplyTimeoutMs = 3000;
inline constexpr int IdlePauseMs = 10;
inline constexpr std::size_t ReceiveAreaSize = 2048;
inline constexpr std::uint32_t WriteBaudRate = 38400;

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
inline constexpr std::string_view ConfirmText = "Ok ?";
inline constexpr std::string_view ComProblemText = "Problem on COM port";
inline constexpr std::string_view FileReadErrorFormat = "File read error  File Name = %s";
inline constexpr std::string_view FileFormatErrorText =
    "The file cannot be opened.\r\nThe file format is not correct.";

// Offsets of the two positioned boxes from the main window's top-left corner.
inline constexpr ScreenPoint ConfirmBoxOffset{250, 150};
inline constexpr ScreenPoint ComProblemBoxOffset{150, 150};

// How the last RunWriteProcedure ended.
enum class WriteOutcome {
  None,       // no write has run yet
  Completed,  // the transfer ran through and the "Ok ?" box was closed
  Cancelled,  // Cancel during an attempt
  GaveUp,     // a failed attempt and Cancel in the "Problem on COM port" box
};

class RadioLink {
 public:
  RadioLink(SharedState& state, UserInterface& ui);
  ~RadioLink();
  RadioLink(const RadioLink&) = delete;
  RadioLink& operator=(const RadioLink&) = delete;

  // Opens RadioPort on COM<PortNumber> (or on the device named by
  // SetDeviceOverride) with the baud rate, 8N1.
  bool OpenRadioPort(std::uint32_t baudRate);
  // Closes the link of RadioPort and releases the driver; nothing when no driver is held.
  void CloseRadioPort();
  // Waits for count bytes (1 to BlockSize; callers ask for 1): 0 arrived (or
  // Cancel ended the wait, destination untouched), 1 the driver's Read failed
  // (or count out of range), 2 no byte for 3000 ms.
  int ReceiveReply(TCRsDrv& port, std::span<std::uint8_t> destination, int count);
  // Opens the write link and exchanges StartByte/AckByte.
  bool Handshake();
  // Loads SelectedFile, sums it and sends it block by block: 0 ran through, 1 stopped.
  int SendImage();
  // The reply timer's tick: switches it off and sets ReplyTimedOut.
  void TimerComTimer();
  // What WRITE does, from the click to the end.
  void RunWriteProcedure();
  // The progress window's Cancel.
  void btnWCancelClick();

  // The command line's --port DEVICE: a device path opened in place of
  // COM<PortNumber>. Empty (the default) opens COM<PortNumber>.
  void SetDeviceOverride(std::string device) { DeviceOverride_ = std::move(device); }
  const std::string& DeviceOverride() const { return DeviceOverride_; }

  // The driver of the open link (also borrowed by the first-start probe).
  std::unique_ptr<TCRsDrv> RadioPort;
  // "COM" and the port number, set each time a link is opened.
  std::string RadioPortName;
  // "CHECKSUM\r\n        %8.8X (PC)", built by SendImage.
  std::string ChecksumText;

  // Why the latest attempt failed, in one line for a log or a terminal (the
  // driver's LastError with the system's reason, or the step that failed);
  // kept before the driver is released. Empty after a completed write.
  const std::string& LastFailureReason() const { return LastFailureReason_; }
  WriteOutcome LastOutcome() const { return LastOutcome_; }
  // Bytes read from the file by the latest SendImage, and the file's length
  // (larger than BytesRead when the file was cut at ImageCapacity).
  std::size_t BytesRead() const { return BytesRead_; }
  std::uintmax_t FileLength() const { return FileLength_; }

  SharedState& State() { return state_; }
  UserInterface& Ui() { return ui_; }

 private:
  // Reads SelectedFile into image (zero-filled, ImageCapacity + BlockSize
  // bytes); false after a message box when it cannot be used.
  bool LoadImage(std::span<std::uint8_t> image);
  // The failure reason of a driver call: step, LastError and the system's words.
  void KeepDriverFailure(std::string_view step, const TCRsDrv& port);

  SharedState& state_;
  UserInterface& ui_;
  std::string DeviceOverride_;
  std::string LastFailureReason_;
  WriteOutcome LastOutcome_ = WriteOutcome::None;
  std::size_t BytesRead_ = 0;
  std::uintmax_t FileLength_ = 0;
};

// The checksum of an image: the sum of its bytes, unsigned, in 32 bits.
std::uint32_t ImageChecksum(std::span<const std::uint8_t> image);
// The checksum text for a byte sum.
std::string FormatChecksumText(std::uint32_t sum);

}  // namespace morvel
