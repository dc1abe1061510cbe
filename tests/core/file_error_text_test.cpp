// The words for a file that cannot be opened or created: a failed std::fopen
// or file stream leaves a C library errno, told in the C library's words on
// every system (on Windows it is not a code the system's own words are for).
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "base/file_name.h"
#include "base/system_error_text.h"
#include "radio/image_file.h"
#include "radio/write_trace.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"

namespace morvel {
namespace {

using testing_support::ManualClock;
using testing_support::TempDir;

TEST(ErrnoText, TheCLibrarysWordsOnEverySystem) {
  const struct {
    int Code;
    const char* Words;
  } cases[] = {
      {ENOENT, "No such file or directory"},
      {EACCES, "Permission denied"},
      {ENOSPC, "No space left on device"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrnoText(c.Code), c.Words) << c.Code;
}

TEST(FileFailure, AnImageThatIsNotThereIsToldInTheCLibrarysWords) {
  const TempDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::string missing = TextFromPath(dir.Path() / PathFromText("QB318_V0003\xC3\xA9.dat"));
  const ImageRead read = ReadImageFacts(missing);
  EXPECT_EQ(read.Status, ImageReadStatus::CannotOpen);
  EXPECT_EQ(read.Failure, "cannot open the file " + missing + " (No such file or directory)");
}

TEST(FileFailure, ATraceInAFolderThatIsNotThereIsToldInTheCLibrarysWords) {
  const TempDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::string trace = TextFromPath(dir.Path() / "no such folder" / "trace.txt");
  const ManualClock clock;
  std::string failure;
  EXPECT_EQ(WriteTraceFile::Create(trace, clock, "morvel", {}, failure), nullptr);
  EXPECT_EQ(failure, "cannot write the trace to " + trace + " (No such file or directory)");
}

}  // namespace
}  // namespace morvel
