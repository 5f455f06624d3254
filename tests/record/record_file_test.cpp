// The early check of a save, CheckSavable, beside the save itself: both
// refuse a record the user may not write, in the same words, and leave it
// as it was.
#include "record/record_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "save_fixture.h"

namespace brackwen {
namespace {

using testing::AsUnprivileged;
using testing::kNobody;
using testing::ReadFile;
using testing::Sample;
using testing::SavableMessage;
using testing::SaveMessage;
using testing::WriteFile;

class RecordFileTest : public testing::InTempDir {};

TEST_F(RecordFileTest, ReadOnlyFileOrDirectoryIsReportedAndLeftAlone) {
  // The save and the early check refuse alike, as an unprivileged user.
  const auto refused = [] {
    constexpr char kDenied[] = "cannot open brackwen.cnf: Permission denied";
    return AsUnprivileged(
        [&] { return SaveMessage(Sample()) == kDenied && SavableMessage(kConfigFileName) == kDenied ? 0 : 1; });
  };
  WriteFile(dir_ / kConfigFileName, "old");
  chmod(kConfigFileName, 0444);
  ASSERT_EQ(chown(".", geteuid() == 0 ? kNobody : geteuid(), geteuid() == 0 ? kNobody : getegid()), 0);
  EXPECT_EQ(refused(), 0);
  EXPECT_EQ(ReadFile(dir_ / kConfigFileName), "old");
  std::filesystem::remove(kConfigFileName);
  chmod(".", 0555);
  EXPECT_EQ(refused(), 0);
  chmod(".", 0755);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

}  // namespace
}  // namespace brackwen
