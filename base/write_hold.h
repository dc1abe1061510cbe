// While a firmware write runs, the machine must not go to sleep and the
// session must not end under it: a radio left with half an image may not
// start again. A WriteHold asks the system for that for as long as it lives
// (one write), through a WriteHoldSystem: on Linux a logind inhibitor lock
// for sleep and shutdown over the system bus (write_hold_posix.cpp), on
// Windows SetThreadExecutionState (write_hold_win32.cpp). Where the system
// cannot be asked (no system bus, no logind), the write goes on without.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace morvel {

// The reason the system shows for the hold (a logind inhibitor's "why", the
// Windows shutdown screen's text).
inline constexpr std::string_view WriteHoldReason = "A firmware write is in progress";
// Who holds it, as logind lists its inhibitors.
inline constexpr std::string_view WriteHoldWho = "MORVEL";

// The system's side of a hold: the calls that take it and give it back.
class WriteHoldSystem {
 public:
  virtual ~WriteHoldSystem() = default;
  // Asks the system to keep the machine awake and to hold off the session's
  // end, giving the reason; true when it took the hold (Release gives it
  // back), false when it could not be asked or said no, with why in *why.
  virtual bool Hold(std::string_view reason, std::string* why) = 0;
  // Gives back the hold that Hold took.
  virtual void Release() = 0;
};

// The system's own hold for this platform.
std::unique_ptr<WriteHoldSystem> SystemWriteHold();

// Holds the system for as long as it lives, and releases it however the
// write ends (an exception included).
class WriteHold {
 public:
  explicit WriteHold(WriteHoldSystem& system) : system_(system) {
    held_ = system_.Hold(WriteHoldReason, &why_);
  }
  ~WriteHold() {
    if (held_) system_.Release();
  }
  WriteHold(const WriteHold&) = delete;
  WriteHold& operator=(const WriteHold&) = delete;

  bool Held() const { return held_; }
  // Why it is not held (empty when it is).
  const std::string& Why() const { return why_; }

 private:
  WriteHoldSystem& system_;
  bool held_ = false;
  std::string why_;
};

}  // namespace morvel
