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

#include "app/shared_state.h"
#include "app/user_interface.h"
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

  // Opens RadioPort on COM<PortNumber> with the baud rate, 8N1.
  bool OpenRadioPort(std::uint32_t baudRate);
  // Closes the link of RadioPort and releases the driver.
  void CloseRadioPort();
  // Waits for count bytes (callers ask for 1): 0 arrived (or Cancel ended the
  // wait), 1 the driver's Read failed, 2 no byte for 3000 ms.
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
  // Bytes read from the file by the latest SendImage (before the cut to the
  // image capacity the file may have been longer: FileLength tells).
  std::size_t BytesRead() const { return BytesRead_; }
  std::uintmax_t FileLength() const { return FileLength_; }

  SharedState& State() { return state_; }
  UserInterface& Ui() { return ui_; }

 private:
  SharedState& state_;
  UserInterface& ui_;
  std::string LastFailureReason_;
  WriteOutcome LastOutcome_ = WriteOutcome::None;
  std::size_t BytesRead_ = 0;
  std::uintmax_t FileLength_ = 0;
};

// The checksum text for a byte sum.
std::string FormatChecksumText(std::uint32_t sum);

}  // namespace morvel
