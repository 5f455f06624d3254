// UpdateRecord through SaveConfig, the dialogue's save, on real files in a
// directory of the test's own: what a save leaves where the name had
// nothing, a longer file, a shorter one, or exactly a record.
#include "record/record_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "save_fixture.h"

namespace brackwen {
namespace {

using testing::ReadFile;
using testing::Sample;
using testing::SampleBytes;
using testing::SaveMessage;
using testing::WriteFile;

class RecordUpdateTest : public testing::InTempDir {};

// What a save leaves, for each thing that had the name before it: the
// record's bytes, and an existing file's tail and inode kept.
TEST_F(RecordUpdateTest, WritesInPlaceOrCreates) {
  const struct {
    const char* name;
    const char* before;  // nullptr: no file
    std::string after;
  } kCases[] = {
      {"no file", nullptr, SampleBytes()},
      {"a longer file", "", SampleBytes() + std::string(26, 'Q')},
      {"a shorter file", "short", SampleBytes()},
      {"a file of exactly a record", "", SampleBytes()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(kConfigFileName);
    struct stat before {};
    if (c.before) {
      std::string old_bytes = c.before;
      if (old_bytes.empty()) old_bytes = std::string(c.after.size() > 174 ? 200 : 174, 'Q');
      WriteFile(dir_ / kConfigFileName, old_bytes);
      stat(kConfigFileName, &before);
    }
    ASSERT_EQ(SaveMessage(Sample()), "");
    EXPECT_EQ(ReadFile(dir_ / kConfigFileName), c.after);
    struct stat after {};
    stat(kConfigFileName, &after);
    if (c.before) {
      EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
    } else {
      const mode_t umask_now = umask(0);
      umask(umask_now);
      EXPECT_EQ(after.st_mode & 0777, 0666 & ~umask_now);
    }
  }
}

}  // namespace
}  // namespace brackwen
