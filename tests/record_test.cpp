// ConfigRecord's bytes, and SaveConfig on real files in a temporary
// directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "record/record_file.h"
#include "record/record_lock.h"
#include "record/record_update.h"
#include "support/golden_record.h"
#include "support/proc.h"
#include "support/temp_dir.h"
#include "support/typical_record.h"

namespace brackwen {
namespace {

// What the dialogue's save and the early check say: "" when they succeed,
// else the one line of their error.
std::string SaveMessage(const ConfigRecord& record, const std::string& path = kConfigFileName,
                        const SaveOptions& options = {}) {
  return SaveConfig(record, path, options).error;
}
std::string SavableMessage(const std::string& path) {
  const Status savable = CheckSavable(path);
  return savable.ok() ? "" : savable.error();
}

using testing::ChangeDir;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr uid_t kNobody = 65534;

// The typical record with lines that show the fill and the cut at 40.
ConfigRecord Sample() {
  ConfigRecord record = testing::TypicalRecord();
  record.Line1 = ConfigRecord::MakeLine("Hello");
  record.Line2 = ConfigRecord::MakeLine(std::string(40, 'x'));
  record.Line3 = ConfigRecord::MakeLine(std::string(45, 'y'));
  record.Line4 = ConfigRecord::MakeLine("");
  return record;
}

std::string SampleBytes() {
  return testing::RecordBytes(testing::kTypicalNumbers, {"Hello", std::string(40, 'x'), std::string(40, 'y'), ""});
}

TEST(ConfigRecordTest, BytesFollowTheFileLayout) {
  const auto bytes = Sample().ToBytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), SampleBytes());
}

TEST(ConfigRecordTest, NumbersAreLittleEndianSixteenBit) {
  const struct {
    std::int16_t value;
    unsigned char low, high;
  } kCases[] = {{0, 0x00, 0x00}, {255, 0xff, 0x00}, {256, 0x00, 0x01}, {-1, 0xff, 0xff}, {-32768, 0x00, 0x80}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    ConfigRecord record;
    record.FillChar = c.value;
    const auto bytes = record.ToBytes();
    EXPECT_EQ(bytes[8], c.low);
    EXPECT_EQ(bytes[9], c.high);
  }
}

class SaveConfigTest : public ::testing::Test {
 protected:
  // Empties the directory that the test works in, which stays its own.
  void Clear() const {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) std::filesystem::remove_all(entry);
  }
  TempDir dir_;
  ChangeDir in_dir_{dir_.path()};
};

// What a save leaves, for each thing that had the name before it: the
// record's bytes, and an existing file's tail and inode kept.
TEST_F(SaveConfigTest, WritesInPlaceOrCreates) {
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

TEST_F(SaveConfigTest, RefusesWhatIsNotARegularFile) {
  const struct {
    const char* name;
    std::function<void()> make;
    const char* error;
  } kCases[] = {
      {"directory", [] { mkdir(kConfigFileName, 0755); }, "cannot open brackwen.cnf: Is a directory"},
      // No reader: the open must fail at once rather than wait for one.
      {"fifo", [] { mkfifo(kConfigFileName, 0644); }, "cannot open brackwen.cnf: not a regular file"},
      {"device", [] { symlink("/dev/null", kConfigFileName); }, "cannot open brackwen.cnf: not a regular file"},
      {"dangling link", [] { symlink("nowhere", kConfigFileName); },
       "cannot open brackwen.cnf: 'brackwen.cnf' is a symbolic link to a missing file"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    c.make();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SaveMessage(Sample()), c.error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    std::filesystem::remove(kConfigFileName);
  }
}

// Runs `body` as an unprivileged user: in a child that drops to nobody when
// the suite runs as root, so that permissions bind whoever runs it. Returns
// the child's exit status.
int AsUnprivileged(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(125);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SaveConfigTest, ReadOnlyFileOrDirectoryIsReportedAndLeftAlone) {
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

// Runs SaveConfig in a child whose file size limit is `limit` bytes, and
// returns its message.
std::string SaveWithSizeLimit(rlim_t limit) {
  int pipe_fds[2];
  EXPECT_EQ(pipe(pipe_fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    struct rlimit rl = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    signal(SIGXFSZ, SIG_IGN);  // as the caller's hold does: a write error, not a death
    const std::string message = SaveMessage(Sample());
    [[maybe_unused]] ssize_t n = write(pipe_fds[1], message.data(), message.size());
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string message;
  char buffer[256];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "the size limit must not kill the program";
  return message;
}

TEST_F(SaveConfigTest, WriteThatFailsPartWay) {
  // A new file that cannot be filled never gets the name, and nothing is left.
  EXPECT_EQ(SaveWithSizeLimit(100), "error writing brackwen.cnf: File too large");
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));

  // An existing file gets back the bytes the write replaced, byte for
  // byte, a tail kept and a short file cut back to its size.
  for (const size_t size : {200u, 150u, 50u}) {
    SCOPED_TRACE(size);
    std::string old_bytes(size, 'Q');
    for (size_t i = 0; i < size; ++i) old_bytes[i] = static_cast<char>('A' + i % 26);
    WriteFile(dir_ / kConfigFileName, old_bytes);
    EXPECT_EQ(SaveWithSizeLimit(100), "error writing brackwen.cnf: File too large (nothing was changed)");
    EXPECT_EQ(ReadFile(dir_ / kConfigFileName), old_bytes);
  }
}

// A save killed outright at each of its steps, the usual way and as on a
// file system without unnamed files: the name holds either what it held
// before or the whole record, never an empty or partial one; the usual way
// leaves nothing else at all.
TEST_F(SaveConfigTest, KilledAtEachStep) {
  const std::string old_bytes(200, 'Q');
  const struct {
    SaveSteps::Point step;
    bool existing;
    std::string left;  // what brackwen.cnf holds afterwards; empty: no such file
  } kCases[] = {
      {SaveSteps::kOpened, false, ""},
      {SaveSteps::kWritten, false, ""},
      {SaveSteps::kLinked, false, SampleBytes()},
      {SaveSteps::kOpened, true, old_bytes},
      {SaveSteps::kWritten, true, SampleBytes() + old_bytes.substr(174)},
  };
  for (const bool named_only : {false, true}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::to_string(c.step) + (c.existing ? " over an existing file" : " of a new file") +
                   (named_only ? ", under a temporary name" : ""));
      Clear();
      if (c.existing) WriteFile(dir_ / kConfigFileName, old_bytes);
      static SaveSteps::Point kill_at;
      kill_at = c.step;
      const pid_t pid = fork();
      if (pid == 0) {
        SaveSteps steps;
        steps.at = [](SaveSteps::Point step) {
          if (step == kill_at) raise(SIGKILL);
        };
        steps.named_only = named_only;
        SaveMessage(Sample(), kConfigFileName, {.steps = &steps});
        _exit(0);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status));
      if (c.left.empty()) {
        EXPECT_FALSE(std::filesystem::exists(dir_ / kConfigFileName));
      } else {
        EXPECT_EQ(ReadFile(dir_ / kConfigFileName), c.left);
        EXPECT_EQ(std::filesystem::hard_link_count(dir_ / kConfigFileName), 1u);
      }
      if (!named_only) {
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), c.left.empty() ? 0 : 1)
            << "a name beside the record";
      }
    }
  }
}

// Names as long as the system allows are created and changed, both ways,
// and leave no other name.
TEST_F(SaveConfigTest, NamesUpToTheLimitWork) {
  for (const bool named_only : {false, true}) {
    for (const size_t length : {250u, 255u}) {
      SCOPED_TRACE(std::to_string(length) + (named_only ? " bytes, under a temporary name" : " bytes"));
      Clear();
      const std::string name(length, 'n');
      SaveSteps steps;
      steps.named_only = named_only;
      EXPECT_EQ(SavableMessage(name), "");
      ASSERT_EQ(SaveMessage(Sample(), name, {.steps = &steps}), "");
      ConfigRecord changed = Sample();
      changed.BoxFore = 3;
      ASSERT_EQ(SaveMessage(changed, name, {.steps = &steps}), "");
      EXPECT_EQ(ReadFile(dir_ / name)[0], 3);
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
    }
  }
}

// The backup as on a file system without unnamed files: created under its
// own name, with the record's permission bits only and every byte.
TEST_F(SaveConfigTest, BackupsUnderTheirOwnNameWhereNoUnnamedFileCanBeMade) {
  const std::string old_bytes = SampleBytes() + "the tail";
  WriteFile(dir_ / kConfigFileName, old_bytes);
  chmod(kConfigFileName, 04751);
  SaveSteps steps;
  steps.named_only = true;
  ConfigRecord changed = Sample();
  changed.BoxFore = 3;
  const SaveResult saved = UpdateRecord(kConfigFileName, WriteWhole(changed), {.backup = true, .steps = &steps});
  ASSERT_TRUE(saved.Succeeded()) << saved.error;
  struct stat info;
  ASSERT_EQ(lstat(saved.backup_name.c_str(), &info), 0) << saved.backup_name;
  EXPECT_EQ(info.st_mode & 07777, 0751u);
  EXPECT_EQ(ReadFile(dir_ / saved.backup_name), old_bytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);
}

TEST_F(SaveConfigTest, KeepsTheInodeOfAnExistingFile) {
  WriteFile(dir_ / kConfigFileName, "old");
  struct stat before, after;
  stat(kConfigFileName, &before);
  ASSERT_EQ(SaveMessage(Sample()), "");
  stat(kConfigFileName, &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
}

// An expected refusal, with the path its link points to in place of VICTIM.
std::string WithVictim(const char* error, const std::string& victim) {
  std::string expected = error ? error : "";
  if (const size_t at = expected.find("VICTIM"); at != std::string::npos) expected.replace(at, 6, victim);
  return expected;
}

// The link rules, as root beside an unprivileged user: a link is followed
// only when it is root's or the caller's, and a file with more than one link
// is used only where nobody but its owner could have placed the name. The
// save, the early check and a read all judge alike; a refused case never
// touches the root-only file.
TEST_F(SaveConfigTest, LinksAreTrustedOnlyFromTheUserOrRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to plant links as another user";
  const struct {
    const char* name;
    uid_t directory_owner;
    mode_t directory_mode;
    std::function<void(const std::string& victim)> plant;
    const char* error;  // nullptr: followed, and the victim written
  } kCases[] = {
      {"a symlink of the directory's owner", kNobody, 0755,
       [](const std::string& victim) {
         ASSERT_EQ(AsUnprivileged([&] { return symlink(victim.c_str(), kConfigFileName); }), 0);
       },
       "cannot open brackwen.cnf: it is a symbolic link owned by nobody (uid 65534), who is neither you nor root; "
       "not followed (it points to VICTIM: give that path with -f if it is meant)"},
      {"a symlink of root in nobody's folder", kNobody, 0755,
       [](const std::string& victim) { ASSERT_EQ(symlink(victim.c_str(), kConfigFileName), 0); }, nullptr},
      {"a hard link of a root file in nobody's folder", kNobody, 0755,
       [](const std::string& victim) { ASSERT_EQ(link(victim.c_str(), kConfigFileName), 0); },
       "cannot open brackwen.cnf: it is a file with 2 links in a directory of nobody (uid 65534), who is neither "
       "you nor the file's owner; refused: give the file's own path with -f, if it has one"},
      {"a hard link in a 1777 directory", 0, 01777,
       [](const std::string& victim) { ASSERT_EQ(link(victim.c_str(), kConfigFileName), 0); },
       "cannot open brackwen.cnf: it is a file with 2 links in a directory that others than its owner may write; "
       "refused: give the file's own path with -f, if it has one"},
      {"the caller's own hard link in the caller's 0755 folder", 0, 0755,
       [](const std::string& victim) { ASSERT_EQ(link(victim.c_str(), kConfigFileName), 0); }, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir victim_dir;
    chmod(victim_dir.path().c_str(), 0755);
    const std::string victim = (victim_dir / "precious").string();
    WriteFile(victim, "precious");
    chmod(victim.c_str(), 0600);
    std::filesystem::remove(kConfigFileName);
    ASSERT_EQ(chown(".", c.directory_owner, c.directory_owner), 0);
    chmod(".", c.directory_mode);
    c.plant(victim);
    const std::string read_error = ReadRecordFile(kConfigFileName).error;
    const std::string check = SavableMessage(kConfigFileName);
    const std::string message = SaveMessage(Sample());
    if (!c.error) {
      EXPECT_EQ(read_error, "");
      EXPECT_EQ(check, "");
      EXPECT_EQ(message, "");
      EXPECT_EQ(ReadFile(victim), SampleBytes());
    } else {
      const std::string expected = WithVictim(c.error, victim);
      EXPECT_EQ(read_error, expected);
      EXPECT_EQ(check, expected);
      EXPECT_EQ(message, expected);
      EXPECT_EQ(ReadFile(victim), "precious");
    }
    std::filesystem::remove(kConfigFileName);
    ASSERT_EQ(chown(".", 0, 0), 0);
    chmod(".", 0755);
  }
}

// Runs `make` as nobody (when root) in the current directory.
void AsNobody(const std::function<void()>& make) {
  ASSERT_EQ(AsUnprivileged([&] {
              make();
              return 0;
            }),
            0);
}

// A file no save of ours may touch, and a watch that sees any open of it.
class Victim {
 public:
  Victim() : watch_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    WriteFile(path(), "precious");
    inotify_add_watch(watch_, path().c_str(), IN_OPEN | IN_MODIFY);
  }
  ~Victim() { close(watch_); }
  std::filesystem::path path() const { return dir_ / "precious"; }
  // Never opened (unless `may_open`: a hard link to it can only be judged
  // once open), never changed.
  bool Untouched(bool may_open = false) const {
    char events[4096];
    const ssize_t n = read(watch_, events, sizeof events);
    bool changed = false;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
      changed |= (event->mask & IN_MODIFY) != 0 || !may_open;
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
    return !changed && ReadFile(path()) == "precious";
  }

 private:
  TempDir dir_;
  int watch_;
};

// Chains of links in a sticky directory that anyone may write, as /tmp:
// every link on the way obeys the owner rule, not only the last.
TEST_F(SaveConfigTest, EveryLinkOfAChainIsJudged) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to plant links as another user";
  chmod(".", 01777);
  const struct {
    const char* name;
    std::function<void(const Victim&)> plant;
    const char* error;  // nullptr: followed
  } kCases[] = {
      {"own -> foreign -> target",
       [](const Victim& v) {
         symlink("l2", kConfigFileName);
         AsNobody([&] { symlink(v.path().c_str(), "l2"); });
       },
       "cannot open brackwen.cnf: 'l2' is a symbolic link owned by nobody (uid 65534), who is neither you nor root; "
       "not followed (it points to VICTIM: give that path with -f if it is meant)"},
      {"foreign -> own -> target",
       [](const Victim& v) {
         symlink(v.path().c_str(), "l2");
         AsNobody([] { symlink("l2", kConfigFileName); });
       },
       "cannot open brackwen.cnf: it is a symbolic link owned by nobody (uid 65534), who is neither you nor root; "
       "not followed (it points to l2: give that path with -f if it is meant)"},
      {"own -> own -> target",
       [](const Victim& v) {
         symlink("l2", kConfigFileName);
         symlink(v.path().c_str(), "l2");
       },
       nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(kConfigFileName);
    std::filesystem::remove("l2");
    Victim victim;
    c.plant(victim);
    if (c.error) {
      const std::string expected = WithVictim(c.error, victim.path());
      EXPECT_EQ(SaveMessage(Sample()), expected);
      EXPECT_EQ(SavableMessage(kConfigFileName), expected);
      EXPECT_TRUE(victim.Untouched());
    } else {
      EXPECT_EQ(SaveMessage(Sample()), "");
      EXPECT_EQ(ReadFile(victim.path()), SampleBytes());
    }
  }
}

// Another user's link earlier on the path, standing for a directory, is
// judged as a last name is: "link/precious" never reaches the victim.
TEST_F(SaveConfigTest, AForeignLinkToADirectoryOnThePathIsJudged) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to plant a link as another user";
  chmod(".", 01777);
  Victim victim;
  const std::string folder = victim.path().parent_path().string();
  AsNobody([&] { symlink(folder.c_str(), "link"); });
  const std::string expected =
      "cannot open link/precious: 'link' is a symbolic link owned by nobody (uid 65534), who is neither you nor "
      "root; not followed (it points to " +
      folder + ": give that path with -f if it is meant)";
  EXPECT_EQ(SaveMessage(Sample(), "link/precious"), expected);
  EXPECT_EQ(SavableMessage("link/precious"), expected);
  EXPECT_TRUE(victim.Untouched());
  std::filesystem::remove("link");
}

// What has the name is changed between the look and the open, as a racing
// user would: each change is refused or survived, and nothing outside the
// record's own file is ever opened.
TEST_F(SaveConfigTest, RacesBetweenTheLookAndTheOpen) {
  const bool root = geteuid() == 0;
  chmod(".", 01777);
  static std::function<void()> swap;
  const struct {
    const char* name;
    bool needs_root;
    std::function<void(const Victim&)> change;
    const char* error;
    bool may_open = false;
  } kCases[] = {
      {"a foreign symlink", true,
       [](const Victim& v) {
         std::filesystem::remove(kConfigFileName);
         AsNobody([&] { symlink(v.path().c_str(), kConfigFileName); });
       },
       "cannot open brackwen.cnf: it is a symbolic link owned by nobody (uid 65534), who is neither you nor root; "
       "not followed (it points to VICTIM: give that path with -f if it is meant)"},
      {"a FIFO", false,
       [](const Victim&) {
         std::filesystem::remove(kConfigFileName);
         mkfifo(kConfigFileName, 0666);
       },
       "cannot open brackwen.cnf: not a regular file"},
      {"a directory", false,
       [](const Victim&) {
         std::filesystem::remove(kConfigFileName);
         mkdir(kConfigFileName, 0755);
       },
       "cannot open brackwen.cnf: Is a directory"},
      {"another user's hard link", true,
       [](const Victim& v) {
         std::filesystem::remove(kConfigFileName);
         ASSERT_EQ(chown(v.path().c_str(), kNobody, kNobody), 0);
         ASSERT_EQ(link(v.path().c_str(), kConfigFileName), 0);
       },
       "cannot open brackwen.cnf: it is a file with 2 links in a directory that others than its owner may write; "
       "refused: give the file's own path with -f, if it has one",
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && !root) continue;
    std::filesystem::remove_all(kConfigFileName);
    WriteFile(dir_ / kConfigFileName, "old");
    Victim victim;
    swap = [&] { c.change(victim); };
    SaveSteps steps;
    steps.at = [](SaveSteps::Point step) {
      if (step == SaveSteps::kLooked && swap) std::exchange(swap, nullptr)();
    };
    const auto start = std::chrono::steady_clock::now();
    const std::string expected = WithVictim(c.error, victim.path());
    EXPECT_EQ(SaveMessage(Sample(), kConfigFileName, {.steps = &steps}), expected);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "never waits on a FIFO";
    EXPECT_TRUE(victim.Untouched(c.may_open));
  }
  if (!root) GTEST_SKIP() << "the foreign link and hard link cases need root, to act as another user";
}

// Temporary names planted in advance, as links to a victim or as a FIFO,
// are passed over: the new record is made under a fresh name.
TEST_F(SaveConfigTest, PlantedTemporaryNamesArePassedOver) {
  Victim victim;
  const std::string base = std::string(".") + kConfigFileName + "." + std::to_string(getpid()) + ".";
  symlink(victim.path().c_str(), (base + "0").c_str());
  mkfifo((base + "1").c_str(), 0666);
  SaveSteps steps;  // temporary names are only where no unnamed file can be made
  steps.named_only = true;
  EXPECT_EQ(SaveMessage(Sample(), kConfigFileName, {.steps = &steps}), "");
  EXPECT_EQ(ReadFile(dir_ / kConfigFileName), SampleBytes());
  EXPECT_TRUE(victim.Untouched());
  EXPECT_TRUE(std::filesystem::is_symlink(base + "0"));
  EXPECT_TRUE(std::filesystem::is_fifo(base + "1"));
  EXPECT_FALSE(std::filesystem::exists(base + "2"));
}

// Another user swaps the record between a file and a link to a root-only
// file as fast as it can, beside many saves: every refusal names the link,
// none is a bare errno, and the victim is never changed. Saves go on until
// the swapper has been met a number of times, however the two are
// scheduled; only a swapper that never ran could make it give up.
TEST_F(SaveConfigTest, ASwapLoopIsRefusedByItsLinkEveryTime) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
  chmod(".", 01777);
  Victim victim;
  const std::string target = victim.path().string();
  const pid_t swapper = fork();
  if (swapper == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(125);
    for (;;) {
      symlink(target.c_str(), "next-link");
      rename("next-link", kConfigFileName);
      close(open("next-file", O_WRONLY | O_CREAT | O_EXCL, 0666));
      rename("next-file", kConfigFileName);
    }
  }
  // Each save syncs, so a loaded disk makes every one slow: a handful of
  // meetings is enough to show the rule, and bounds the time.
  constexpr int kRefusalsWanted = 5;
  constexpr int kMostSaves = 500000;
  int refused = 0;
  int saves = 0;
  for (; saves < kMostSaves && (refused < kRefusalsWanted || saves < 200); ++saves) {
    const std::string message = SaveMessage(Sample());
    if (message.empty()) continue;
    ++refused;
    ASSERT_NE(message.find("is a symbolic link owned by nobody"), std::string::npos) << message;
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  EXPECT_GE(refused, kRefusalsWanted) << "the swapper was met " << refused << " times in " << saves << " saves";
  EXPECT_TRUE(victim.Untouched());
}

// The lock's wait: a lock held by another open of the file is had as soon
// as it is let go; held for the whole wait, it times out; a stop ends the
// wait. The helper thread that waits in the kernel never outlives it.
TEST(LockTest, TheWaitEndsByTheHandOverTheTimeOrAStop) {
  TempDir dir;
  const std::filesystem::path file = dir / "locked";
  WriteFile(file, "x");
  auto open_file = [&] { return UniqueFd(open(file.c_str(), O_RDWR | O_CLOEXEC)); };
  UniqueFd holder = open_file();
  ASSERT_EQ(LockFile(holder.get(), LockKind::kExclusive).state, LockResult::State::kLocked);

  UniqueFd waiter = open_file();
  EXPECT_EQ(LockFile(waiter.get(), LockKind::kShared, {.limit = std::chrono::milliseconds(50)}).state,
            LockResult::State::kTimedOut);
  int asked = 0;
  const LockWait stop_at_once = {.limit = std::chrono::seconds(30), .stop = [&] { return ++asked > 0; }};
  EXPECT_EQ(LockFile(waiter.get(), LockKind::kExclusive, stop_at_once).state, LockResult::State::kStopped);
  EXPECT_EQ(asked, 1);
  // A stop that leaves by an exception takes the helper with it.
  const LockWait throwing = {.limit = std::chrono::seconds(30), .stop = []() -> bool { throw 1; }};
  EXPECT_THROW(LockFile(waiter.get(), LockKind::kExclusive, throwing), int);
  EXPECT_FALSE(testing::LockWaitedFor(file)) << "a helper still waits";

  // Let go once the waiter is queued in the kernel: it has the lock.
  std::thread releaser([&] {
    EXPECT_TRUE(testing::PollUntil([&] { return testing::LockWaitedFor(file); }));
    holder.Reset();
  });
  EXPECT_EQ(LockFile(waiter.get(), LockKind::kExclusive, {.limit = std::chrono::seconds(30)}).state,
            LockResult::State::kLocked);
  releaser.join();
  UniqueFd other = open_file();
  EXPECT_EQ(LockFile(other.get(), LockKind::kShared, {.limit = std::chrono::milliseconds(1)}).state,
            LockResult::State::kTimedOut);
}

}  // namespace
}  // namespace brackwen
