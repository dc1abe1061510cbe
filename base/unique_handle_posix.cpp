/*
 * Closes a POSIX descriptor, giving 0 or the failed close's errno.
 */
#include <unistd.h>

#include <cerrno>

#include "base/unique_handle.h"

namespace morvel {

int FdTraits::Close(int fd) {
  return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace morvel
