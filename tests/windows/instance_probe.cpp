// Takes the program's single-copy guard and says what happened, for the test
// that starts two copies at once:
//   "acquired"  the guard is held until standard input ends, then "released"
//               (status 0);
//   "refused"   another copy holds it (status 1);
//   "unguarded" the guard could not be set up at all (status 2).
#include <cstdio>

#include "app/single_instance.h"

int main() {
  morvel::SingleInstanceGuard guard;
  if (!guard.TryAcquire()) {
    std::puts("refused");
    return 1;
  }
  if (!guard.Held()) {
    std::puts("unguarded");
    return 2;
  }
  std::puts("acquired");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  guard.Release();
  std::puts("released");
  return 0;
}
