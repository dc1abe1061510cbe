// The single-copy guard: a name that exactly one running copy of the program
// holds. Windows: a named mutex ("MORVEL"). Elsewhere: an exclusive lock on a
// per-user lock file in a folder that only that user can reach
// ($XDG_RUNTIME_DIR, else a private folder in the user's cache folder), which
// the system drops when the holder ends, however it ends.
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

}  // namespace morvel
