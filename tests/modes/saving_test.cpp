// -v and --backup: what a write says it did, and the copy it keeps; and
// many writers of one record at once, as real processes on a real file:
// --set and --load side by side, a lock held by somebody else, and the
// backups they make, which must read as one serial history.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "support/golden_record.h"
#include "support/held_lock.h"
#include "support/proc.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace brackwen::testing {
namespace {

// -v says what a write did, or that nothing changed; --backup keeps the
// old bytes beside the record before a change, and only then.
TEST(SavingTest, VerboseAndBackup) {
  TempDir dir;
  WriteFile(dir / "brackwen.cnf", GoldenRecord() + "tail");
  const Ran changed = RunProgram({"--set", "-v", "--backup", "BoxFore=3"}, "", dir.path());
  ASSERT_EQ(changed.status, 0) << changed.err;
  ASSERT_TRUE(changed.out.starts_with("backup: brackwen.cnf.")) << changed.out;
  const std::string backup = changed.out.substr(8, changed.out.find('\n') - 8);
  EXPECT_TRUE(backup.ends_with("Z~")) << backup;
  EXPECT_EQ(changed.out.substr(changed.out.find('\n') + 1), "BoxFore: 1 -> 3\n");
  EXPECT_EQ(ReadFile(dir / backup), GoldenRecord() + "tail") << "the old bytes, tail and all";
  // Again within the same second: a fresh name, never the old copy.
  const Ran again = RunProgram({"--set", "-v", "--backup", "BoxFore=4"}, "", dir.path());
  ASSERT_EQ(again.status, 0);
  EXPECT_NE(again.out.substr(0, again.out.find('\n')), "backup: " + backup);
  const Ran reloaded = RunProgram({"--load", "-v", "--backup"}, kGoldenText, dir.path());
  EXPECT_NE(reloaded.out.find("\nBoxFore: 4 -> 1\n"), std::string::npos) << reloaded.out;
  const Ran unchanged = RunProgram({"--load", "-v", "--backup"}, kGoldenText, dir.path());
  EXPECT_EQ(unchanged.out, "unchanged\n");
  size_t copies = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    copies += entry.path().string().ends_with("~");
  EXPECT_EQ(copies, 3u) << "one for each change, none for no change";
  // Beside the name as given, also when that is a trusted link elsewhere.
  std::filesystem::create_directory(dir / "real");
  WriteFile(dir / "real" / "r.cnf", GoldenRecord());
  std::filesystem::create_symlink("real/r.cnf", dir / "link.cnf");
  const Ran linked = RunProgram({"--set", "-v", "--backup", "-f", "link.cnf", "BoxFore=5"}, "", dir.path());
  ASSERT_TRUE(linked.out.starts_with("backup: link.cnf.")) << linked.out << linked.err;
  EXPECT_EQ(ReadFile(dir / linked.out.substr(8, linked.out.find('\n') - 8)), GoldenRecord());
  EXPECT_EQ(ReadFile(dir / "real" / "r.cnf")[0], 5);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "real"), {}), 1) << "nothing beside the target";
  // A write that fails claims nothing on stdout.
  std::filesystem::create_directory(dir / "record-dir");
  const Ran failed = RunProgram({"--load", "-v", "-f", "record-dir"}, kGoldenText, dir.path());
  EXPECT_EQ(failed.status, 2);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "brackwen-config: cannot open record-dir: Is a directory\n");
}

using Json = nlohmann::ordered_json;

constexpr const char* kFields[] = {"BoxFore",     "BoxBack", "FillFore", "FillBack", "FillChar", "DisplayFore",
                                   "DisplayBack", "Line1",   "Line2",    "Line3",    "Line4"};

// Runs each command at once, each its own process; their results in order.
std::vector<Ran> AllAtOnce(const std::vector<std::vector<std::string>>& commands, const std::string& input,
                           const std::filesystem::path& dir) {
  std::vector<Ran> results(commands.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < commands.size(); ++i) {
    threads.emplace_back([&, i] { results[i] = RunProgram(commands[i], input, dir); });
  }
  for (std::thread& thread : threads) thread.join();
  return results;
}

Json Shown(const std::filesystem::path& dir, const std::string& file) {
  const Ran shown = RunProgram({"--show", "--json", file}, "", dir);
  EXPECT_EQ(shown.status, 0) << shown.err;
  return Json::parse(shown.out, nullptr, false);
}

// Fifty writers, each --set of one field to a value of its own, five of
// them --load of a whole record, all with --backup and -v --json: each run's
// report and copy must hold exactly what its write replaced, so the runs
// chain into one serial history from the first record to the last, with
// nothing lost on the way.
TEST(SavingTest, ManyWritersAtOnceReadAsOneSerialHistory) {
  TempDir dir;
  WriteFile(dir / "brackwen.cnf", GoldenRecord());
  std::vector<std::vector<std::string>> commands;
  std::vector<Json> changes;
  for (int i = 0; i < 50; ++i) {
    Json change;
    if (i % 10 == 9) {
      change = Shown(dir.path(), "brackwen.cnf");
      change["Line4"] = "load " + std::to_string(i);
      commands.push_back({"--load", "--json", "-v", "--backup", "load" + std::to_string(i) + ".json"});
      WriteFile(dir / ("load" + std::to_string(i) + ".json"), change.dump());
    } else {
      const std::string field = kFields[i % 11];
      const bool text = field.starts_with("Line");
      const int value = i % 11 < 7 ? (field == "FillChar" ? 100 + i : i / 11 % 2 + 2 * (i % 3)) : 0;
      change[field] = text ? Json("run " + std::to_string(i)) : Json(value);
      commands.push_back({"--set", "-v", "--json", "--backup", "set" + std::to_string(i) + ".json"});
      WriteFile(dir / ("set" + std::to_string(i) + ".json"), change.dump());
    }
    changes.push_back(change);
  }
  const std::vector<Ran> runs = AllAtOnce(commands, "", dir.path());

  // Each run's before is another's after (or the first record); each after
  // is its before with its own change, and each copy holds its before.
  std::multiset<std::string> befores;
  std::multiset<std::string> afters;
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(commands[i][0] + " " + changes[i].dump());
    ASSERT_EQ(runs[i].status, 0) << runs[i].err;
    const Json report = Json::parse(runs[i].out, nullptr, false);
    ASSERT_TRUE(report.is_object()) << runs[i].out;
    if (!report["changed"].get<bool>()) continue;  // the same bytes as the run before it
    Json expected = report["before"];
    for (const auto& [key, value] : changes[i].items()) expected[key] = value;
    EXPECT_EQ(report["after"], expected);
    ASSERT_TRUE(report["backup"].is_string());
    EXPECT_EQ(Shown(dir.path(), report["backup"].get<std::string>()), report["before"]);
    befores.insert(report["before"].dump());
    afters.insert(report["after"].dump());
  }
  const Json first = Json::parse(RunProgram({"--show", "--json", "-"}, GoldenRecord(), dir.path()).out);
  const Json last = Shown(dir.path(), "brackwen.cnf");
  afters.insert(first.dump());
  befores.insert(last.dump());
  EXPECT_EQ(befores, afters) << "some write decided from bytes another write replaced";
}

// A lock held elsewhere: the write waits, then says so and writes nothing;
// a lock let go within the wait lets it through at once.
TEST(SavingTest, AHeldLockIsWaitedForThenReported) {
  TempDir dir;
  WriteFile(dir / "brackwen.cnf", GoldenRecord());
  {
    HeldLock held(dir / "brackwen.cnf");
    const auto start = std::chrono::steady_clock::now();
    const Ran run = RunProgram({"--set", "BoxFore=5"}, "", dir.path());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "brackwen-config: brackwen.cnf is locked by another process (waited 10 s)\n");
    EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), GoldenRecord());
  }
  {
    HeldLock held(dir / "brackwen.cnf");
    std::thread releaser([&] {
      // Let go once the writer is waiting: it has the record open, and the
      // lock is ours.
      EXPECT_TRUE(PollUntil([&] { return ProcessWithOpen(dir / "brackwen.cnf").has_value(); }));
      held.Release();
    });
    const Ran run = RunProgram({"--set", "BoxFore=5"}, "", dir.path());
    releaser.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(RunProgram({"--get", "BoxFore"}, "", dir.path()).out, "5\n");
  }
  // A reader's shared lock holds a writer off, not another reader.
  {
    HeldLock shared(dir / "brackwen.cnf", F_RDLCK);
    EXPECT_EQ(RunProgram({"--get", "BoxFore"}, "", dir.path()).out, "5\n");
  }
}

// A folder's owner swaps a freshly locked copy over the name every 3 s for
// 40 s, in a folder of its own and in a sticky one where the record is its:
// root's write waits for the one deadline from its first try, however often
// the name changes under it, and ends while the swapping still goes on.
TEST(SavingTest, CopiesSwappedOverTheNameAreWaitedForOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
  constexpr uid_t kNobody = 65534;
  for (const bool sticky : {false, true}) {
    SCOPED_TRACE(sticky ? "a sticky folder" : "the owner's folder");
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    const std::filesystem::path folder = dir / "folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    if (sticky) {
      ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    } else {
      ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
    }
    int swapped[2];
    ASSERT_EQ(pipe(swapped), 0);
    const std::string record = GoldenRecord();
    const pid_t swapper = fork();
    if (swapper == 0) {
      close(swapped[0]);
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0 || chdir(folder.c_str()) != 0) _exit(125);
      int held = -1;
      for (int turn = 0; turn < 40 / 3 + 1; ++turn) {
        const int next = open("next", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        if (next < 0 || write(next, record.data(), record.size()) != static_cast<ssize_t>(record.size()) ||
            fcntl(next, F_OFD_SETLK, &lock) != 0 || rename("next", "brackwen.cnf") != 0) {
          _exit(124);
        }
        if (held >= 0) close(held);  // the old copy's lock goes to its waiter, who finds the name changed
        held = next;
        [[maybe_unused]] const ssize_t n = write(swapped[1], "s", 1);
        sleep(3);
      }
      _exit(0);
    }
    close(swapped[1]);
    char byte;
    ASSERT_EQ(read(swapped[0], &byte, 1), 1) << "the swapper never swapped";
    const auto start = std::chrono::steady_clock::now();
    const Ran run =
        RunProgram({"-f", (folder / "brackwen.cnf").string(), "--set", "--backup", "BoxFore=5"}, "", dir.path());
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int status = 0;
    const bool still_swapping = waitpid(swapper, &status, WNOHANG) == 0;
    kill(swapper, SIGKILL);
    waitpid(swapper, &status, 0);
    close(swapped[0]);
    std::printf("waited %.1f s for the swapped copies\n", waited);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("is locked by another process (waited 10 s)"), std::string::npos) << run.err;
    EXPECT_TRUE(still_swapping) << "the write waited as long as the swapping went on (" << waited << " s)";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"brackwen.cnf"}) << "no backup, nothing written";
  }
}

// A read-only record that would not change is no failure; one that would is
// the write's own error.
TEST(SavingTest, AReadOnlyRecordThatWouldNotChangeSucceeds) {
  TempDir dir;
  WriteFile(dir / "brackwen.cnf", GoldenRecord());
  chmod((dir / "brackwen.cnf").c_str(), 0444);
  chmod(dir.path().c_str(), 0755);
  // Root may write any file: run as nobody then, who may only read it.
  auto set = [&](const std::string& pair) {
    std::vector<std::string> command = {BRACKWEN_BINARY, "--set", pair};
    if (geteuid() == 0)
      command.insert(command.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    return RunCommand(command, "", dir.path());
  };
  const Ran same = set("BoxFore=1");
  EXPECT_EQ(same.status, 0) << same.err;
  const Ran changed = set("BoxFore=2");
  EXPECT_EQ(changed.status, 2);
  EXPECT_EQ(changed.err, "brackwen-config: cannot open brackwen.cnf: Permission denied\n");
  EXPECT_EQ(ReadFile(dir / "brackwen.cnf"), GoldenRecord());
}

// Backups under stamped names planted ahead by another user in a sticky
// directory, and many backups within one second: each write succeeds with
// a copy of its own, and nothing planted is followed or changed.
TEST(SavingTest, BackupsCannotBeBlocked) {
  TempDir dir;
  WriteFile(dir / "brackwen.cnf", GoldenRecord());
  WriteFile(dir / "victim", "victim");
  chmod(dir.path().c_str(), 01777);
  // Every name of this second and the next few, as the old scheme tried them.
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now; t < now + 3; ++t) {
    struct tm utc;
    gmtime_r(&t, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = (dir / "brackwen.cnf.").string() + stamp;
    symlink((dir / "victim").c_str(), (base + "~").c_str());
    for (int n = 1; n <= 100; ++n) symlink((dir / "victim").c_str(), (base + "." + std::to_string(n) + "~").c_str());
  }
  std::vector<std::vector<std::string>> commands;
  // Each run sets a fill no other sets, so whatever the order each changes
  // the record and makes a backup: 150 of them, a good many within each
  // second, whose names were all taken ahead.
  constexpr int kRuns = 150;
  for (int i = 0; i < kRuns; ++i) commands.push_back({"--set", "-v", "--backup", "FillChar=" + std::to_string(i)});
  std::set<std::string> copies;
  for (std::ptrdiff_t from = 0; from < std::ssize(commands); from += 30) {
    const std::vector<Ran> runs = AllAtOnce({commands.begin() + from, commands.begin() + from + 30}, "", dir.path());
    for (const Ran& run : runs) {
      ASSERT_EQ(run.status, 0) << run.err;
      if (run.out.starts_with("backup: ")) copies.insert(run.out.substr(8, run.out.find('\n') - 8));
    }
  }
  EXPECT_EQ(copies.size(), static_cast<size_t>(kRuns));  // each run has a copy of its own
  for (const std::string& copy : copies) {
    ASSERT_FALSE(std::filesystem::is_symlink(dir / copy)) << copy;
    EXPECT_EQ(ReadFile(dir / copy).size(), GoldenRecord().size()) << copy;
  }
  EXPECT_EQ(ReadFile(dir / "victim"), "victim");
}

// Root's backups of a record that another user owns: the copy has the
// record's permission bits only, never set-user-ID, set-group-ID or sticky,
// and the record's owner and group, so a user's file copied by root can
// neither run as root nor be kept from the user; and every byte.
TEST(SavingTest, RootsBackupsKeepTheBitsAndTheOwnerOnly) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to back up another user's record";
  constexpr uid_t kNobody = 65534;
  TempDir dir;
  std::filesystem::create_directory(dir / "tmp");
  WriteFile(dir / "editor.sh", "#!/bin/sh\nsed -i 's/^BoxBack = .*$/BoxBack = 5/' \"$1\"\n");
  chmod((dir / "editor.sh").c_str(), 0700);
  const std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "TMPDIR=" + (dir / "tmp").string(),
                                                "EDITOR=" + (dir / "editor.sh").string()};
  const struct {
    std::vector<std::string> args;
    std::string input;
  } kWrites[] = {{{"--set", "-v", "--backup", "BoxFore=3"}, ""},
                 {{"--load", "-v", "--backup"}, "BoxFore = 4\n" + kGoldenText.substr(kGoldenText.find('\n') + 1)},
                 {{"--edit", "-v", "--backup"}, ""}};
  const std::string old_bytes = GoldenRecord() + "the tail, \x7f" + std::string(70000, 'x');
  for (const mode_t mode : {04755u, 02750u, 06777u, 01640u, 00640u}) {
    for (const auto& write : kWrites) {
      SCOPED_TRACE(write.args[0] + " of a record of mode " + std::to_string(mode));
      WriteFile(dir / "brackwen.cnf", old_bytes);
      ASSERT_EQ(chown((dir / "brackwen.cnf").c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(chmod((dir / "brackwen.cnf").c_str(), mode), 0);
      const Ran run = RunProgram(write.args, write.input, dir.path(), "C.UTF-8", nullptr, environment);
      ASSERT_EQ(run.status, 0) << run.err;
      ASSERT_TRUE(run.out.starts_with("backup: ")) << run.out;
      const std::filesystem::path copy = dir / run.out.substr(8, run.out.find('\n') - 8);
      struct stat info;
      ASSERT_EQ(lstat(copy.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, mode & 0777);
      EXPECT_EQ(info.st_uid, kNobody);
      EXPECT_EQ(info.st_gid, kNobody);
      EXPECT_EQ(info.st_nlink, 1u);
      EXPECT_TRUE(ReadFile(copy) == old_bytes) << "not every byte of the record";
      std::filesystem::remove(copy);
    }
  }
}

// A backup streams the record, its tail too: a 256 MiB tail costs the run
// no memory, and the copy holds every byte.
TEST(SavingTest, ABackupOfALongTailIsStreamed) {
  TempDir dir;
  {
    std::ofstream record(dir / "brackwen.cnf", std::ios::binary);
    record << GoldenRecord();
    std::string piece(1 << 20, '\0');
    for (int mib = 0; mib < 256; ++mib) {
      for (size_t i = 0; i < piece.size(); i += 4096) piece[i] = static_cast<char>(mib + 1);
      record << piece;
    }
  }
  const Ran run = RunProgram({"--set", "-v", "--backup", "BoxFore=3"}, "", dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_LT(run.max_rss_kib, 128 * 1024) << "the tail was held in memory";
  const std::filesystem::path copy = dir / run.out.substr(8, run.out.find('\n') - 8);
  std::ifstream record(dir / "brackwen.cnf", std::ios::binary);
  std::ifstream backup(copy, std::ios::binary);
  ASSERT_EQ(std::filesystem::file_size(copy), std::filesystem::file_size(dir / "brackwen.cnf"));
  const std::streamsize head = std::ssize(GoldenRecord());
  std::string a(1 << 20, '\0');
  std::string b(1 << 20, '\0');
  backup.read(b.data(), head);
  EXPECT_EQ(b.substr(0, GoldenRecord().size()), GoldenRecord());
  record.seekg(head);
  while (record.read(a.data(), static_cast<std::streamsize>(a.size())) || record.gcount() > 0) {
    backup.read(b.data(), record.gcount());
    ASSERT_EQ(backup.gcount(), record.gcount());
    ASSERT_TRUE(a.compare(0, static_cast<size_t>(record.gcount()), b, 0, static_cast<size_t>(record.gcount())) == 0)
        << "the copy differs near byte " << record.tellg();
  }
}

// A file system that cannot lock (ENOLCK): every writer goes on without
// the lock and says so once; a reader reads as it would anyway. As users
// build it: the sanitizers refuse a library preloaded ahead of them.
TEST(SavingTest, WithoutLocksTheWriteGoesOnAndSaysSo) {
  const std::string kNote = "brackwen-config: brackwen.cnf: this file system cannot lock; written without a lock\n";
  const struct {
    const char* name;
    bool existing;
    std::vector<std::string> args;
    std::string input;
  } kCases[] = {
      {"--set", true, {"--set", "BoxFore=3"}, ""},
      {"--set --backup", true, {"--set", "--backup", "BoxFore=3"}, ""},
      {"--load of a new record", false, {"--load"}, kGoldenText},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.existing) WriteFile(dir / "brackwen.cnf", GoldenRecord());
    std::vector<std::string> command = {PLAIN_BINARY};
    command.insert(command.end(), c.args.begin(), c.args.end());
    const Ran run = RunCommand(command, c.input, dir.path(), "C.UTF-8", nullptr, {"LD_PRELOAD=" NO_LOCKS_LIBRARY});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, kNote);
    std::string expected = GoldenRecord();
    if (c.existing) expected[0] = 3;
    EXPECT_TRUE(ReadFile(dir / "brackwen.cnf") == expected);
    const Ran read = RunCommand({PLAIN_BINARY, "--get", "BoxFore"}, "", dir.path(), "C.UTF-8", nullptr,
                                {"LD_PRELOAD=" NO_LOCKS_LIBRARY});
    EXPECT_EQ(read.out, c.existing ? "3\n" : "1\n");
    EXPECT_EQ(read.status, 0) << read.err;
  }
}

// Where a file may not be linked by its descriptor (AT_EMPTY_PATH needs a
// capability), the unnamed file of a first save or a backup is linked
// through /proc, and the promise stays: the record and the backup whole,
// one link each, nothing else beside them.
TEST(SavingTest, UnnamedFilesAreLinkedThroughProcWhereTheyMustBe) {
  const struct {
    const char* name;
    bool existing;
    std::vector<std::string> args;
    std::string input;
  } kCases[] = {
      {"a first save", false, {"--load"}, kGoldenText},
      {"--set --backup", true, {"--set", "--backup", "BoxFore=3"}, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.existing) WriteFile(dir / "brackwen.cnf", GoldenRecord() + "tail");
    std::vector<std::string> command = {PLAIN_BINARY};
    command.insert(command.end(), c.args.begin(), c.args.end());
    const Ran run = RunCommand(command, c.input, dir.path(), "C.UTF-8", nullptr, {"LD_PRELOAD=" NO_EMPTY_PATH_LIBRARY});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename());
      EXPECT_EQ(std::filesystem::hard_link_count(entry.path()), 1u) << names.back();
    }
    EXPECT_EQ(names.size(), c.existing ? 2u : 1u);
    for (const std::string& name : names) {
      if (name != "brackwen.cnf") {
        EXPECT_TRUE(ReadFile(dir / name) == GoldenRecord() + "tail") << "the backup " << name;
      }
    }
    std::string expected = GoldenRecord() + (c.existing ? "tail" : "");
    if (c.existing) expected[0] = 3;
    EXPECT_TRUE(ReadFile(dir / "brackwen.cnf") == expected);
  }
}

// An in-place write is synced, on the record's own descriptor, after its
// 174 bytes went in: success is only said once they are on the disk.
TEST(SavingTest, AnInPlaceWriteIsSyncedAfterItsBytes) {
  TempDir dir;
  WriteFile(dir / "brackwen.cnf", GoldenRecord());
  const std::string log = (dir / "trace").string();
  const Ran run = RunCommand({PLAIN_BINARY, "--set", "BoxFore=3"}, "", dir.path(), "C.UTF-8", nullptr,
                             {"LD_PRELOAD=" TRACE_SYNC_LIBRARY, "TRACE_SYNC_LOG=" + log});
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream trace(log);
  std::string line;
  std::string record_fd;
  bool synced = false;
  while (std::getline(trace, line)) {
    std::istringstream words(line);
    std::string call, fd, count, offset;
    words >> call >> fd >> count >> offset;
    if (call.starts_with("pwrite") && count == "174" && offset == "0") record_fd = fd;
    if (!record_fd.empty() && (call == "fdatasync" || call == "fsync") && fd == record_fd) synced = true;
  }
  EXPECT_FALSE(record_fd.empty()) << "no write of the record was seen";
  EXPECT_TRUE(synced) << "the record's descriptor was never synced after its write";
}

}  // namespace
}  // namespace brackwen::testing
