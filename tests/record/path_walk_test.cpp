// PathWalk: where a path leads, name by name from a directory held open,
// which links it follows (the user's and root's only), what it names when
// it refuses; the rule for a file with more than one link; and the moved
// tests of the same rules as the save, the early check and a read meet
// them.
#include "record/path_walk.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "save_fixture.h"

namespace brackwen {
namespace {

using testing::AsNobody;
using testing::AsUnprivileged;
using testing::kNobody;
using testing::ReadFile;
using testing::Sample;
using testing::SampleBytes;
using testing::SavableMessage;
using testing::SaveMessage;
using testing::TempDir;
using testing::Victim;
using testing::WithVictim;
using testing::WriteFile;

class PathWalkTest : public testing::InTempDir {};

// A user number that names nobody on this system.
uid_t NamelessUid() {
  uid_t uid = 4242;
  while (getpwuid(uid)) ++uid;
  return uid;
}

// Where the walk to `path` ends, as "DIRECTORY NAME KIND" with the
// directory relative to `root` ("." for root itself), or why it refused.
std::string Walked(const std::string& path, LastLink last, const std::filesystem::path& root) {
  Place place;
  const Status walked = PathWalk(path).To(&place, last);
  if (!walked.ok()) return walked.error();
  struct stat held;
  if (fstat(place.directory.get(), &held) != 0 || held.st_ino != place.directory_info.st_ino) {
    return "the directory's information is another's";
  }
  std::error_code error;
  std::string directory =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(place.directory.get()), error).string();
  if (directory == root.string()) {
    directory = ".";
  } else if (directory.starts_with(root.string() + "/")) {
    directory.erase(0, root.string().size() + 1);
  }
  const char* kind = !place.exists                 ? "missing"
                     : S_ISLNK(place.info.st_mode) ? "link"
                     : S_ISDIR(place.info.st_mode) ? "directory"
                     : S_ISREG(place.info.st_mode) ? "file"
                                                   : "other";
  return directory + " " + place.name + " " + kind;
}

// `body`'s answer from a child that runs as nobody.
std::string AnsweredByNobody(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(125);
    const std::string answer = body();
    [[maybe_unused]] const ssize_t n = write(fds[1], answer.data(), answer.size());
    _exit(0);
  }
  close(fds[1]);
  std::string answer;
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? answer : "the child failed: " + std::to_string(status);
}

// Every way a walk can go, on one tree: names and directories, the links
// it follows and where they lead, and what stops it. Links of another user
// are planted by root; a walk by nobody runs in a child. ROOT stands for
// the test's directory, UID for a user number that names nobody.
TEST_F(PathWalkTest, WhereEachPathLeads) {
  const bool root = geteuid() == 0;
  const std::filesystem::path here = std::filesystem::canonical(dir_.path());
  const uid_t nameless = NamelessUid();
  chmod(".", 0755);
  WriteFile("f", "x");
  mkdir("d", 0755);
  WriteFile("d/f", "x");
  mkdir("shut", 0700);
  WriteFile("shut/f", "x");
  symlink("d", "ld");
  symlink("d/f", "lf");
  symlink("f", "d/rel");
  symlink((here / "d" / "f").c_str(), "abs");
  symlink("nowhere", "dangling");
  symlink("loop2", "loop1");
  symlink("loop1", "loop2");
  if (root) {
    const struct {
      const char* target;
      const char* name;
      uid_t owner;
    } kForeign[] = {
        {"d/f", "foreign", kNobody}, {"d", "fd", kNobody}, {"f", "d/fl", kNobody}, {"d/f", "nameless", nameless}};
    for (const auto& link : kForeign) {
      ASSERT_EQ(symlink(link.target, link.name), 0);
      ASSERT_EQ(lchown(link.name, link.owner, link.owner), 0);
    }
  }
  const std::string kNotFollowed = ", who is neither you nor root; not followed (it points to ";
  const std::string kGiveIt = ": give that path with -f if it is meant)";
  enum class By { kAnyone, kRoot, kAnother };  // kRoot: another's links planted; kAnother: walked as nobody
  const struct {
    const char* name;
    std::string path;
    LastLink last;
    By by;
    std::string leads;  // "DIRECTORY NAME KIND", or the refusal
  } kCases[] = {
      {"a file", "f", LastLink::kFollow, By::kAnyone, ". f file"},
      {"a name not there yet", "new", LastLink::kFollow, By::kAnyone, ". new missing"},
      {"a name in a directory", "d/f", LastLink::kFollow, By::kAnyone, "d f file"},
      {"a directory named with a slash", "d/", LastLink::kFollow, By::kAnyone, "d . directory"},
      {"dots on the way", "./d/../d//f", LastLink::kFollow, By::kAnyone, "d f file"},
      {"an absolute path", "ROOT/d/f", LastLink::kFollow, By::kAnyone, "d f file"},
      {"a missing directory", "no/f", LastLink::kFollow, By::kAnyone, "cannot open no/f: directory no does not exist"},
      {"a missing directory further in", "d/no/f", LastLink::kFollow, By::kAnyone,
       "cannot open d/no/f: directory d/no does not exist"},
      {"a missing directory of an absolute path", "ROOT/no/f", LastLink::kFollow, By::kAnyone,
       "cannot open ROOT/no/f: directory ROOT/no does not exist"},
      {"a file on the way", "f/x", LastLink::kFollow, By::kAnyone, "cannot open f/x: Not a directory"},
      {"the user's link", "lf", LastLink::kFollow, By::kAnyone, "d f file"},
      {"the user's link on the way", "ld/f", LastLink::kFollow, By::kAnyone, "d f file"},
      {"a link read from its own directory", "d/rel", LastLink::kFollow, By::kAnyone, "d f file"},
      {"an absolute link", "abs", LastLink::kFollow, By::kAnyone, "d f file"},
      {"a link to nothing", "dangling", LastLink::kFollow, By::kAnyone,
       "cannot open dangling: 'dangling' is a symbolic link to a missing file"},
      {"links in a loop", "loop1", LastLink::kFollow, By::kAnyone,
       "cannot open loop1: Too many levels of symbolic links"},
      {"the last link itself", "lf", LastLink::kStop, By::kAnyone, ". lf link"},
      {"a link to nothing itself", "dangling", LastLink::kStop, By::kAnyone, ". dangling link"},
      {"links on the way, stopping at the last", "ld/rel", LastLink::kStop, By::kAnyone, "d rel link"},
      {"another's link", "foreign", LastLink::kFollow, By::kRoot,
       "cannot open foreign: it is a symbolic link owned by nobody (uid 65534)" + kNotFollowed + "d/f" + kGiveIt},
      {"another's link on the way", "fd/f", LastLink::kFollow, By::kRoot,
       "cannot open fd/f: 'fd' is a symbolic link owned by nobody (uid 65534)" + kNotFollowed + "d" + kGiveIt},
      {"another's link, pointing from its directory", "d/fl", LastLink::kFollow, By::kRoot,
       "cannot open d/fl: it is a symbolic link owned by nobody (uid 65534)" + kNotFollowed + "d/f" + kGiveIt},
      {"a link of a user without a name", "nameless", LastLink::kFollow, By::kRoot,
       "cannot open nameless: it is a symbolic link owned by uid UID" + kNotFollowed + "d/f" + kGiveIt},
      {"another's last link itself, not followed", "foreign", LastLink::kStop, By::kRoot, ". foreign link"},
      {"the walker's own link", "foreign", LastLink::kFollow, By::kAnother, "d f file"},
      {"root's link, walked by another", "lf", LastLink::kFollow, By::kAnother, "d f file"},
      {"a third user's link", "nameless", LastLink::kFollow, By::kAnother,
       "cannot open nameless: it is a symbolic link owned by uid UID" + kNotFollowed + "d/f" + kGiveIt},
      {"a directory the walker may not search", "shut/f", LastLink::kFollow, By::kAnother,
       "cannot open shut/f: Permission denied"},
  };
  // ROOT and UID put in, in one pass: what is put in is never read again.
  const auto placed = [&](const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
      if (text.compare(at, 4, "ROOT") == 0) {
        out += here.string();
        at += 4;
      } else if (text.compare(at, 3, "UID") == 0) {
        out += std::to_string(nameless);
        at += 3;
      } else {
        out += text[at++];
      }
    }
    return out;
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.by != By::kAnyone && !root) continue;
    const std::string path = placed(c.path);
    const auto walk = [&] { return Walked(path, c.last, here); };
    EXPECT_EQ(c.by == By::kAnother ? AnsweredByNobody(walk) : walk(), placed(c.leads)) << path;
  }
  if (!root) GTEST_SKIP() << "the cases of another user's links need root, to plant them and to act as another";
}

// A file with more than one link is taken only where nobody but its owner
// or the user could have placed the name: a directory that its owner alone
// may write, and whose owner is one of them.
TEST_F(PathWalkTest, AHardLinkIsTakenWhereOnlyItsOwnerCouldHavePlacedIt) {
  const uid_t you = geteuid();
  if (you == kNobody) GTEST_SKIP() << "needs a user other than nobody, for nobody to be another";
  const std::string kRefused = "; refused: give the file's own path with -f, if it has one";
  const struct {
    const char* name;
    nlink_t links;
    mode_t type;
    uid_t file_owner;
    mode_t directory_mode;
    uid_t directory_owner;
    std::string error;  // empty: taken
  } kCases[] = {
      {"one link, wherever it is", 1, S_IFREG, kNobody, 01777, kNobody, ""},
      {"what is not a regular file", 2, S_IFDIR, kNobody, 01777, kNobody, ""},
      {"in the user's own directory", 2, S_IFREG, kNobody, 0755, you, ""},
      {"in the directory of the file's owner", 2, S_IFREG, kNobody, 0755, kNobody, ""},
      {"in a directory its group may write", 2, S_IFREG, you, 0775, you,
       "cannot open x: it is a file with 2 links in a directory that others than its owner may write" + kRefused},
      {"in a directory anyone may write", 3, S_IFREG, you, 01777, you,
       "cannot open x: it is a file with 3 links in a directory that others than its owner may write" + kRefused},
      {"in another's directory", 2, S_IFREG, you, 0755, kNobody,
       "cannot open x: it is a file with 2 links in a directory of nobody (uid 65534), who is neither you nor the "
       "file's owner" +
           kRefused},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    struct stat file {};
    file.st_nlink = c.links;
    file.st_mode = c.type | 0644;
    file.st_uid = c.file_owner;
    Place place;
    place.directory_info.st_mode = S_IFDIR | c.directory_mode;
    place.directory_info.st_uid = c.directory_owner;
    const Status judged = PathWalk("x").JudgeLinks(file, place);
    EXPECT_EQ(judged.ok() ? "" : judged.error(), c.error);
  }
}

TEST_F(PathWalkTest, OwnersByNameAndNumber) {
  const uid_t nameless = NamelessUid();
  EXPECT_EQ(OwnerName(0), "root (uid 0)");
  EXPECT_EQ(OwnerName(kNobody), "nobody (uid 65534)");
  EXPECT_EQ(OwnerName(nameless), "uid " + std::to_string(nameless));
}

// The link rules, as root beside an unprivileged user: a link is followed
// only when it is root's or the caller's, and a file with more than one link
// is used only where nobody but its owner could have placed the name. The
// save, the early check and a read all judge alike; a refused case never
// touches the root-only file.
TEST_F(PathWalkTest, LinksAreTrustedOnlyFromTheUserOrRoot) {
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
    const Result<StoredRecord, ReadFault> read = ReadRecordFile(kConfigFileName);
    const std::string read_error = read.ok() ? "" : read.fault().error;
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

// Chains of links in a sticky directory that anyone may write, as /tmp:
// every link on the way obeys the owner rule, not only the last.
TEST_F(PathWalkTest, EveryLinkOfAChainIsJudged) {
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
TEST_F(PathWalkTest, AForeignLinkToADirectoryOnThePathIsJudged) {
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

}  // namespace
}  // namespace brackwen
