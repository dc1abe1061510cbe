/*
 * Tests the per-user lock that keeps a second copy of the program from running, through
 * SingleInstanceGuard's LockLocation, TryAcquire, Held and Release. The fixture points
 * XDG_RUNTIME_DIR at a fresh owner-only temporary folder, so each test has its own lock place. The
 * tests check where the lock file goes, the fallback to a private cache folder, and that a second
 * guard is refused until the first releases, is destroyed or its process is killed. They also
 * check that a link put in place of the lock file is not followed.
 */
#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/scoped_env_posix.h"
#include "support/temp_dir.h"

namespace morvel {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT in SetUp ends the test before its body when the temporary folder could not be made.
    ASSERT_TRUE(dir_.Ok());
    // A runtime folder is the user's alone (mode 0700).
    std::filesystem::permissions(dir_.Path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
  }

  TempDir dir_;
  // Members are built in declaration order, so dir_ must stay above runtime_, whose value reads
  // dir_.Str().
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.Str()};
  const std::string name_ = "MORVEL-test";
};

TEST_F(SingleInstanceTest, LockFileIsPerUserInTheRuntimeFolder) {
  const std::string path = SingleInstanceGuard::LockLocation(name_);
  EXPECT_EQ(std::filesystem::path(path).parent_path(), dir_.Path());
  const std::string file = std::filesystem::path(path).filename().string();
  // rfind with position 0 only matches at the start, so this checks that the file name begins with
  // the lock name and a dash.
  EXPECT_EQ(file.rfind("MORVEL-test-", 0), 0u) << file;
  EXPECT_EQ(file.substr(file.size() - 5), ".lock");

  // A name holding path parts must still give a lock inside the runtime folder, not one up or
  // beside it.
  const std::string odd = SingleInstanceGuard::LockLocation("a/../b");
  EXPECT_EQ(std::filesystem::path(odd).parent_path(), dir_.Path());
}

// Without a private runtime folder the lock goes into a private folder of the
// user's cache folder, never into a folder shared with other users (where
// another user could take the lock first and keep every copy from starting).
TEST_F(SingleInstanceTest, WithoutAPrivateRuntimeFolderTheLockIsInThePrivateCacheFolder) {
  const std::filesystem::path cache = dir_.Path() / "cache";
  const std::filesystem::path shared = dir_.Path() / "shared";
  std::filesystem::create_directory(shared);
  // Mode 0777 makes this folder open to other users, so it must not count as a private runtime
  // folder.
  std::filesystem::permissions(shared, std::filesystem::perms::all);
  ScopedEnv cacheHome("XDG_CACHE_HOME", cache.string());
  // Two cases: XDG_RUNTIME_DIR unset, and XDG_RUNTIME_DIR naming the shared folder; both must fall
  // back to the cache folder.
  for (const std::optional<std::string>& runtime :
       {std::optional<std::string>(), std::optional<std::string>(shared.string())}) {
    SCOPED_TRACE(runtime.value_or("no XDG_RUNTIME_DIR"));
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime);
    const std::filesystem::path path = SingleInstanceGuard::LockLocation(name_);
    EXPECT_EQ(path.parent_path(), cache / "morvel");

    // Both passes use the same lock path, so the second pass can only acquire because the first
    // pass's guards are destroyed at the end of the loop body.
    SingleInstanceGuard guard;
    EXPECT_TRUE(guard.TryAcquire(name_));
    EXPECT_TRUE(guard.Held());
    struct stat status {};
    // lstat rather than stat, so a link to a folder would not pass as the folder itself.
    ASSERT_EQ(::lstat((cache / "morvel").c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_uid, ::geteuid());
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::exists(path));
    SingleInstanceGuard second;
    // A second guard in the same process is refused, so the lock can be tested without starting
    // another process.
    EXPECT_FALSE(second.TryAcquire(name_));
  }
}

TEST_F(SingleInstanceTest, CacheFolderOpenToOthersIsMadePrivate) {
  const std::filesystem::path cache = dir_.Path() / "cache";
  std::filesystem::create_directories(cache / "morvel");
  // The folder already exists with mode 0777; TryAcquire is expected to narrow it to 0700 rather
  // than refuse or use it as is.
  std::filesystem::permissions(cache / "morvel", std::filesystem::perms::all);
  ScopedEnv cacheHome("XDG_CACHE_HOME", cache.string());
  ScopedEnv runtimeDir("XDG_RUNTIME_DIR", std::nullopt);
  SingleInstanceGuard guard;
  EXPECT_TRUE(guard.TryAcquire(name_));
  EXPECT_TRUE(guard.Held());
  struct stat status {};
  ASSERT_EQ(::lstat((cache / "morvel").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(SingleInstanceTest, SecondGuardIsRefusedUntilTheFirstLetsGo) {
  SingleInstanceGuard first;
  ASSERT_TRUE(first.TryAcquire(name_));
  EXPECT_TRUE(first.Held());
  {
    SingleInstanceGuard second;
    EXPECT_FALSE(second.TryAcquire(name_));
    EXPECT_FALSE(second.Held());
    SingleInstanceGuard other;
    // A lock with a different name is independent of the one held.
    EXPECT_TRUE(other.TryAcquire(name_ + "-other"));
    EXPECT_TRUE(other.Held());
  }
  first.Release();
  EXPECT_FALSE(first.Held());
  {
    SingleInstanceGuard third;
    EXPECT_TRUE(third.TryAcquire(name_));
    EXPECT_TRUE(third.Held());
  }  // destroyed: released
  SingleInstanceGuard fourth;
  EXPECT_TRUE(fourth.TryAcquire(name_));
  // The lock file exists while fourth holds it, after earlier holders let go.
  EXPECT_TRUE(std::filesystem::exists(SingleInstanceGuard::LockLocation(name_)));
}

TEST_F(SingleInstanceTest, CopyKilledWithoutCleanupLeavesNoLockBehind) {
  int ready[2];
  // The pipe makes the parent wait until the child holds the lock; without it the parent could try
  // first and wrongly succeed.
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    SingleInstanceGuard held;
    const char answer = (held.TryAcquire(name_) && held.Held()) ? 'y' : 'n';
    if (write(ready[1], &answer, 1) != 1) {
      // _exit, not exit, so the forked child runs none of the test framework's exit handlers.
      _exit(2);
    }
    for (;;) {
      // The child sleeps holding the lock until SIGKILL; no destructor runs, so the lock must be
      // dropped by the system when the process ends.
      pause();
    }
  }
  close(ready[1]);
  char answer = 0;
  const ssize_t got = read(ready[0], &answer, 1);
  close(ready[0]);

  SingleInstanceGuard ours;
  // Tried before the kill, while the child still holds the lock.
  const bool whileChildHolds = ours.TryAcquire(name_);
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);

  // Assertions wait until after waitpid, so a failing one cannot return early and leave the child
  // running.
  ASSERT_EQ(got, 1);
  ASSERT_EQ(answer, 'y');
  EXPECT_FALSE(whileChildHolds);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(ours.TryAcquire(name_));
  EXPECT_TRUE(ours.Held());
}

TEST_F(SingleInstanceTest, LinkInPlaceOfTheLockFileIsNotFollowed) {
  const std::string path = SingleInstanceGuard::LockLocation(name_);
  const std::filesystem::path target = dir_.Path() / "target";
  std::filesystem::create_symlink(target, path);
  SingleInstanceGuard guard;
  // With a link in the lock's place the program is let run, but without holding the lock.
  EXPECT_TRUE(guard.TryAcquire(name_));  // runs, but unguarded
  EXPECT_FALSE(guard.Held());
  // The link's target was not created, so opening the lock did not follow the link.
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace morvel
