// The command line's face of the writing procedure for programs that read it
// (morvel-cli write --json): every step of a write as one JSON object on a
// line of its own (JSON Lines), driven by the link's write events, and nothing
// else on that output. Boxes take the answer that gives up, so a failed
// attempt is not tried again; what a person would read in a box goes to
// standard error.
//
// The lines, each with an "event" field:
//   {"event":"start","port":"COM7","device":"/dev/ttyUSB0","file":"QB318_V0211.dat",
//    "bytes":262144,"blocks":257}
//   {"event":"block","block":1,"bytes":1024,"bytes_per_second":3790,"seconds_left":68.4}
//   {"event":"waiting","index":37,"seconds":2,"limit":3,
//    "text":"waiting for the radio's answer to block 37: 2 s of 3"}
//   {"event":"done","checksum":"0009B9B4"}
//   {"event":"failed","reason":"no answer to the start byte within 3 s"}
//   {"event":"cancelled"}
// A write refused before its port opened because the file's checksum is not
// the one given with --expect ends with
//   {"event":"failed","reason":"...","checksum":"0009C4F8","expected":"0009C4F9"}
// (with a SHA-256 given: "sha256" and "expected", 64 digits each)
// and a dry run (--dry-run) that found everything ready with
//   {"event":"ready","port":"COM7","device":"/dev/ttyUSB0","file":"QB318_V0211.dat",
//    "bytes":5000,"blocks":5,"checksum":"0009C4F8"}
// "device" is null when the device behind the port is not known;
// "bytes_per_second" and "seconds_left" (the rate the link measured from the
// moment the first block began) are null until they can be measured.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/shared_state.h"
#include "base/user_interface.h"

namespace morvel {
class RadioLink;
struct ImageRead;
}  // namespace morvel

namespace morvel::cli {

// The text as a JSON string, quotes included. Quotes, backslashes and control
// characters are escaped; every byte that is not part of a well-formed UTF-8
// sequence becomes U+FFFD, so the result is always valid UTF-8.
std::string JsonString(std::string_view text);

// The facts of an image file as one JSON object (morvel-cli info --json):
//   {"file":"QB318_V0211.dat","size":5000,"bytes":5000,"blocks":5,
//    "checksum":"0009C4F8","sha256":"9f86d0...","seconds":1.3,"warnings":["partial_block"]}
// "size" is the file's length, "bytes" what is written of it, "seconds" the
// blocks' time on the line at 38400 baud; a file that cannot be read gives
//   {"file":"x.dat","error":"cannot open the file x.dat (No such file or directory)"}
std::string ImageFactsJson(std::string_view file, const ImageRead& read);

class JsonUi final : public WindowlessUserInterface {
 public:
  // Takes one line without its line end; false when it could not be written.
  using LineSink = std::function<bool(std::string_view line)>;

  // Lines go to standard output, each flushed as it is written.
  static LineSink StandardOutput();

  explicit JsonUi(SharedState& state, LineSink sink = StandardOutput());

  // After the writing procedure: the closing line ("done", "failed" or
  // "cancelled") from how the link's write ended, unless the link's events
  // already brought one.
  void Finish(const RadioLink& link);
  // Every line also names this port ("port" first; the start line has its own):
  // for several writes at once on one output.
  void TagPort(std::string port) { portTag_ = std::move(port); }
  // True once a line could not be written; later lines are dropped.
  bool OutputLost() const { return outputLost_; }

  // The closing line of a write refused because the file's checksum (8
  // digits) or SHA-256 (64) is not the expected one; field names which:
  // "checksum" or "sha256".
  void ChecksumRefused(std::string_view reason, std::string_view field, std::string_view actual,
                       std::string_view expected);
  // The closing line of a dry run that found everything ready for a write.
  void DryRunReady(const RadioLink& link);

  void OnWriteEvent(const WriteEvent& event) override;

  int ShowMessageAt(std::string_view text, int kind, MsgButtons buttons, int x, int y) override;
  void ShowErrorReport(std::string_view text) override;
  void ProcessMessages() override;

 private:
  void Emit(const std::string& line);

  SharedState& state_;
  LineSink sink_;
  bool outputLost_ = false;
  bool closed_ = false;  // the latest attempt's closing line went out
  std::string portTag_;
};

}  // namespace morvel::cli
