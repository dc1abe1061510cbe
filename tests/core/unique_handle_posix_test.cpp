// UniqueFd: one owner for a file descriptor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/system_error_text.h"
#include "base/unique_handle.h"

namespace morvel {
namespace {

// fcntl with F_GETFD returns -1 for a descriptor that is not open, which tells whether the owner
// closed it.
bool IsOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

// Moving hands the descriptor over without closing it, and the old owner is left invalid. Release
// gives it up unclosed, and Reset takes it back. Close returns 0, including when nothing is held.
TEST(UniqueFd, ClosesWhenItGoesAndMovesWithoutClosing) {
  int ends[2] = {-1, -1};
  ASSERT_EQ(::pipe(ends), 0);
  const int readEnd = ends[0];
  {
    UniqueFd first(readEnd);
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first.Valid());
    EXPECT_EQ(second.Get(), readEnd);
    EXPECT_TRUE(IsOpen(readEnd));
  }
  EXPECT_FALSE(IsOpen(readEnd));

  UniqueFd kept(ends[1]);
  const int released = kept.Release();
  EXPECT_FALSE(kept.Valid());
  EXPECT_TRUE(IsOpen(released));
  kept.Reset(released);
  EXPECT_EQ(kept.Close(), 0);
  EXPECT_FALSE(IsOpen(released));
  EXPECT_EQ(kept.Close(), 0) << "closing nothing is no failure";
}

// Close returns the system's error number: a descriptor closed behind the owner's back gives
// EBADF. The read end has no owner, so the test closes it by hand.
TEST(UniqueFd, CloseReportsTheSystemsError) {
  int ends[2] = {-1, -1};
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[1]);
  UniqueFd closedAlready(ends[1]);
  EXPECT_EQ(closedAlready.Close(), EBADF);
  ::close(ends[0]);
  EXPECT_EQ(SystemErrorText(EBADF), "Bad file descriptor");
}

}  // namespace
}  // namespace morvel
