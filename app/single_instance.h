// The single-copy guard: a name that exactly one running copy of the program
// holds. Windows: a named mutex ("MORVEL"). Elsewhere: an exclusive lock on a
// per-user lock file in a folder that only that user can reach
// ($XDG_RUNTIME_DIR, else a private folder in the user's cache folder), which
// the system drops when the holder ends, however it ends.
//
// A start that finds the name held asks the copy that runs to bring its
// window to the front, then ends. Windows: the starting copy (which the
// system lets take the foreground) brings the running copy's window forward
// itself. Elsewhere: the running copy listens on a named pipe beside its lock
// file, and the starting copy writes a byte into it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/unique_handle.h"

namespace morvel {

inline constexpr std::string_view SingleInstanceName = "MORVEL";

class SingleInstanceGuard {
 public:
  SingleInstanceGuard() = default;
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // False when another holder (another copy, or another guard) has the name.
  // True otherwise: this guard then holds the name until Release() or its
  // destruction. When the platform cannot set the guard up at all (no lock file
  // can be opened, no mutex created), the answer is also true and Held() is
  // false: the program then runs unguarded rather than not at all.
  bool TryAcquire(std::string_view name = SingleInstanceName);
  // Gives the name up (nothing when not held); the guard's end does too.
  void Release() { lock_.Reset(); }
  bool Held() const { return lock_.Valid(); }

  // Where the lock lives: the lock file's path elsewhere (empty when the user
  // has no private folder for it), the mutex name on Windows.
  static std::string LockLocation(std::string_view name);

 private:
  // The lock file's descriptor or the mutex handle while the name is held;
  // closing it gives the name up. The platform's file says which values hold
  // one and how it closes.
  struct LockTraits {
    using Value = std::intptr_t;
    static constexpr Value None() { return -1; }
    static bool Valid(Value lock);
    static unsigned long Close(Value lock);
  };
  UniqueHandle<LockTraits> lock_;
};

// The running copy's end of the requests to show its window.
class ShowRequests {
 public:
  ShowRequests() = default;
  ShowRequests(const ShowRequests&) = delete;
  ShowRequests& operator=(const ShowRequests&) = delete;

  // Starts listening for the copy that holds the name (call it after the
  // guard was acquired). False where the platform needs no listener
  // (Windows) or none can be had: requests are then not heard.
  bool Listen(std::string_view name = SingleInstanceName);
  // The descriptor that becomes readable when a request came; -1 while not
  // listening.
  int Descriptor() const { return static_cast<int>(fd_.Get()); }
  // Takes the requests that came: true when there was at least one.
  bool Take();

 private:
  struct FdHolder {
    using Value = std::intptr_t;
    static constexpr Value None() { return -1; }
    static bool Valid(Value fd);
    static unsigned long Close(Value fd);
  };
  UniqueHandle<FdHolder> fd_;
};

// Asks the copy that holds the name to bring its window to the front (a
// start that found the name held). windowClass: the class of the main
// window, by which Windows finds it. True when the request was delivered.
bool AskHolderToShow(std::string_view name, std::string_view windowClass);

}  // namespace morvel
