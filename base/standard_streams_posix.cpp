#include <fcntl.h>
#include <unistd.h>

#include "base/standard_streams.h"

namespace morvel {

void KeepStandardStreamsOpen() {
  // An open gives the lowest free descriptor: each one below 3 that it gives
  // was closed and now stays open on the null device (read and write both, so
  // that neither fails where the program expects it to work).
  for (;;) {
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened < 0) return;
    if (opened > STDERR_FILENO) {
      ::close(opened);
      return;
    }
  }
}

}  // namespace morvel
