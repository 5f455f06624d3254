// Whole-program measurements: the built brackwen-config in a pseudo-terminal
// read by libvterm, as an operator's terminal would read it. Reports medians
// with min and max over repeated runs, each next to its floor or lower bound.
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/pty_session.h"

// After everything else: term.h defines macros such as `columns`.
#include <curses.h>
#include <term.h>

using brackwen::testing::PtyOptions;
using brackwen::testing::PtySession;

namespace {

constexpr int kRuns = 100;

struct Snapshot {
  std::vector<std::string> rows;
  int row = 1;
  int column = 1;
};

Snapshot Take(const PtySession& s) { return {s.Rows(), s.CursorRow(), s.CursorColumn()}; }

Snapshot Blank() { return {std::vector<std::string>(25, std::string(80, ' ')), 1, 1}; }

// The fewest bytes any cursor movement can take with the usual repertoire:
// LF per row down (or a 3-byte escape), CR to column 1, a rewrite of the
// cells between or a 3-byte escape across, and never more than a 6-byte cup.
size_t MoveBound(int from_row, int from_column, int row, int column) {
  if (from_row == row && from_column == column) return 0;
  const int dr = std::abs(row - from_row);
  size_t vertical = static_cast<size_t>(std::min(dr, 3));
  size_t horizontal = 0;
  const int dc = column - from_column;
  if (dc > 0) {
    horizontal = static_cast<size_t>(std::min(dc, 3));
  } else if (dc < 0) {
    horizontal = static_cast<size_t>(std::min({-dc, 3, column}));  // BS each, an escape, or CR and rewrite
  }
  return std::min<size_t>(vertical + horizontal, 6);
}

// A lower bound for going from one screen to the next: every changed cell
// written once, a blanked row tail erased (3 bytes) or written, and the
// cheapest moves between them and to the final cursor.
size_t LowerBound(const Snapshot& a, const Snapshot& b) {
  size_t bytes = 0;
  int cr = a.row, cc = a.column;
  for (int row = 1; row <= 25; ++row) {
    const std::string& want = b.rows[static_cast<size_t>(row - 1)];
    const std::string& have = a.rows[static_cast<size_t>(row - 1)];
    const int last = static_cast<int>(want.find_last_not_of(' ')) + 1;  // 0 when blank
    for (int column = 1; column <= 80; ++column) {
      if (want[static_cast<size_t>(column - 1)] == have[static_cast<size_t>(column - 1)]) continue;
      bytes += MoveBound(cr, cc, row, column);
      cr = row;
      if (column > last) {
        const int tail = static_cast<int>(have.find_last_not_of(' ')) + 1 - column + 1;
        bytes += static_cast<size_t>(std::min(tail, 3));
        cc = column;
        break;
      }
      bytes += 1;
      cc = column + 1;
    }
  }
  return bytes + MoveBound(cr, cc, b.row, b.column);
}

size_t Cap(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return 0;
  return std::strlen(value);
}

struct Stats {
  std::vector<double> values;
  double Median() {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  }
  double Min() { return *std::min_element(values.begin(), values.end()); }
  double Max() { return *std::max_element(values.begin(), values.end()); }
};

PtyOptions Options(const char* program) {
  PtyOptions options;
  options.argv = {program};
  options.directory = "/tmp";
  return options;
}

bool FirstFrame(const PtySession& s) {
  return s.Row(1).find("Brackwen Configuration Program") != std::string::npos &&
         s.Row(24).rfind("15 = White", 0) == 0 && s.Row(4).rfind("  Box ForeGround Color (0-15)     :", 0) == 0 &&
         s.CursorRow() == 4 && s.CursorColumn() == 36;
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct PathFigures {
  size_t first_frame = 0, first_frame_bound = 0;
  size_t echo = 0, echo_keys = 0;
  size_t path = 0, path_bound = 0;
  long peak_kib = 0;
};

// One typical path, each step waited for on the screen, each step's bytes
// compared with the bound between the screens before and after it.
PathFigures TypicalPath(const std::string& dir, size_t fixed_start, size_t fixed_end) {
  PtyOptions options = Options(BRACKWEN_BINARY);
  options.directory = dir;
  PtySession s(options);
  PathFigures f;
  s.WaitUntil([&] { return FirstFrame(s); });
  s.Settle(5);
  Snapshot before = Take(s);
  f.first_frame = s.TakeByteCount();
  f.first_frame_bound = fixed_start + LowerBound(Blank(), before);
  f.path = f.first_frame;
  f.path_bound = f.first_frame_bound;

  auto step = [&](const std::string& keys, const std::function<bool()>& done) {
    s.Type(keys);
    s.WaitUntil(done);
    s.Settle(5);
    const Snapshot after = Take(s);
    const size_t bytes = s.TakeByteCount();
    f.path += bytes;
    f.path_bound += LowerBound(before, after);
    before = after;
    return bytes;
  };
  auto at = [&](int row, int column) {
    return [&s, row, column] { return s.CursorRow() == row && s.CursorColumn() == column; };
  };

  const std::vector<std::string> numbers = {"1", "0", "9", "0", "177", "15", "1"};
  const std::vector<std::string> texts = {"Welcome to", "Brackwen", "", "Have a nice day"};
  for (size_t k = 0; k < numbers.size(); ++k) {
    const int row = static_cast<int>(k) + 4;
    for (size_t i = 0; i < numbers[k].size(); ++i) step(numbers[k].substr(i, 1), at(row, 37 + static_cast<int>(i)));
    step("\r", at(row + 1, 36));
  }
  for (size_t k = 0; k < texts.size(); ++k) {
    const int row = static_cast<int>(k) + 11;
    for (size_t i = 0; i < texts[k].size(); ++i) {
      f.echo += step(texts[k].substr(i, 1), at(row, 37 + static_cast<int>(i)));
      ++f.echo_keys;
    }
    step("\r", k + 1 < texts.size() ? at(row + 1, 36) : at(16, 38));
  }
  step("n", at(16, 39));
  step("\r", at(17, 28));
  step("6", at(17, 29));
  step("\r", at(9, 36));
  step("1", at(9, 37));
  step("4", at(9, 38));
  step("\r", at(16, 38));
  step("y", at(16, 39));
  s.Type("\r");
  s.WaitExit();
  const Snapshot last = Take(s);
  f.path += s.TakeByteCount();
  f.path_bound += LowerBound(before, last) + fixed_end;
  f.peak_kib = s.PeakKib();
  return f;
}

// Peak memory of a run that is pasted `megabytes` of "abc" and Enter from
// the first text field on, then ended with F10.
long PastePeakKib(const std::string& dir, size_t megabytes) {
  PtyOptions options = Options(BRACKWEN_BINARY);
  options.directory = dir;
  PtySession s(options);
  s.WaitUntil([&] { return FirstFrame(s); });
  s.Type("1\r0\r9\r0\r177\r15\r1\r");
  s.WaitUntil([&] { return s.CursorRow() == 11 && s.CursorColumn() == 36; });
  std::string paste;
  while (paste.size() < megabytes << 20) paste += "abc\r";
  s.Paste(paste);
  s.Type("\x1b[21~");
  s.WaitExit(60000);
  return s.PeakKib();
}

// Peak memory of a --load that reads `comment_megabytes` of comment and
// blank lines before the eleven fields, through a pipe.
long LoadPeakKib(const std::string& dir, size_t comment_megabytes) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const std::string record = dir + "/loaded.cnf";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl(BRACKWEN_BINARY, BRACKWEN_BINARY, "--load", "-f", record.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[0]);
  std::string chunk;
  while (chunk.size() < (1 << 20)) chunk += "# a comment line of the kind a provisioning tool writes\n\n";
  for (size_t written = 0; written < comment_megabytes << 20; written += chunk.size()) {
    if (write(fds[1], chunk.data(), chunk.size()) < 0) break;
  }
  const std::string text =
      "BoxFore = 1\nBoxBack = 0\nFillFore = 9\nFillBack = 0\nFillChar = 177\nDisplayFore = 14\n"
      "DisplayBack = 1\nLine1 = \"Welcome to\"\nLine2 = \"Brackwen\"\nLine3 = \"\"\nLine4 = \"Have a nice day\"\n";
  [[maybe_unused]] ssize_t n = write(fds[1], text.data(), text.size());
  close(fds[1]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  unlink(record.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

// Starts `--set FIELD=VALUE` on `record` without waiting for it.
pid_t StartSet(const std::string& record, const std::string& pair) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    execl(BRACKWEN_BINARY, BRACKWEN_BINARY, "-f", record.c_str(), "--set", pair.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Starts a --set of all eleven fields, which makes a new record.
pid_t StartNew(const std::string& record) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl(BRACKWEN_BINARY, BRACKWEN_BINARY, "-f", record.c_str(), "--set", "BoxFore=1", "BoxBack=0", "FillFore=9",
          "FillBack=0", "FillChar=177", "DisplayFore=14", "DisplayBack=1",
          "Line1=", "Line2=", "Line3=", "Line4=", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

bool Succeeded(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string SetPair(int i) { return "Line" + std::to_string(i % 4 + 1) + "=writer " + std::to_string(i); }

// `count` --set of one record, all at once (each waits its turn at the
// lock) or one after another; milliseconds from the first start to the
// last exit.
double WritersMs(const std::string& record, int count, bool at_once) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> pids;
  for (int i = 0; i < count; ++i) {
    pids.push_back(StartSet(record, SetPair(i)));
    if (!at_once && !Succeeded(pids.back())) return -1;
  }
  if (at_once) {
    for (const pid_t pid : pids) {
      if (!Succeeded(pid)) return -1;
    }
  }
  return Ms(std::chrono::steady_clock::now() - start);
}

// The same `count` at once, each on a record of its own: the same work
// with nothing to coordinate, what the lock's queue is measured against.
double WritersApartMs(const std::string& dir, int count) {
  std::vector<std::string> records;
  for (int i = 0; i < count; ++i) {
    records.push_back(dir + "/apart" + std::to_string(i) + ".cnf");
    if (!Succeeded(StartNew(records.back()))) return -1;
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> pids;
  for (int i = 0; i < count; ++i) pids.push_back(StartSet(records[static_cast<size_t>(i)], SetPair(i)));
  for (const pid_t pid : pids) {
    if (!Succeeded(pid)) return -1;
  }
  const double ms = Ms(std::chrono::steady_clock::now() - start);
  for (const std::string& record : records) unlink(record.c_str());
  return ms;
}

// The hand-over: a --set waits on a lock this process holds for `hold_ms`
// after starting it, as a writer queued behind a save would; milliseconds
// from letting the lock go to the writer's exit. A fixed 50 ms poll would
// make it some 25 ms on average.
double HandOverMs(const std::string& record, int hold_ms) {
  const int fd = open(record.c_str(), O_RDWR | O_CLOEXEC);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fd < 0 || fcntl(fd, F_OFD_SETLK, &lock) != 0) return -1;
  const pid_t pid = StartSet(record, "BoxFore=3");
  usleep(static_cast<useconds_t>(hold_ms) * 1000);
  const auto released = std::chrono::steady_clock::now();
  close(fd);
  if (!Succeeded(pid)) return -1;
  return Ms(std::chrono::steady_clock::now() - released);
}

// One run of the program with `args` in `dir`, its standard output a
// pseudo-terminal in raw mode read to the end, as a terminal reads it:
// milliseconds from the fork to the exit, and the bytes it wrote.
struct Timed {
  double ms = -1;
  size_t bytes = 0;
};
Timed OnTerminal(const std::vector<const char*>& args, const std::string& dir) {
  int master = -1, slave = -1;
  struct termios raw {};
  cfmakeraw(&raw);
  struct winsize size = {25, 80, 0, 0};
  if (openpty(&master, &slave, nullptr, &raw, &size) != 0) return {};
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(master);
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv = {const_cast<char*>(BRACKWEN_BINARY)};
    for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    execv(BRACKWEN_BINARY, argv.data());
    _exit(127);
  }
  close(slave);
  Timed timed;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program has closed its side
    timed.bytes += static_cast<size_t>(n);
  }
  close(master);
  if (!Succeeded(pid)) return {};
  timed.ms = Ms(std::chrono::steady_clock::now() - start);
  return timed;
}

}  // namespace

int main() {
  setenv("TERM", "xterm", 1);
  int status = 0;
  setupterm(nullptr, STDOUT_FILENO, &status);
  // The mode strings that any run must send: keypad on and a clear at the
  // start, keypad off and attributes and cursor reset at the end.
  const size_t fixed_start = Cap("smkx") + 4;  // the shortest clear, ESC [ 2 J
  const size_t fixed_end = Cap("rmkx") + Cap("sgr0") + Cap("cnorm");

  Stats start, floor, ratio, frame_bytes, frame_bound, echo, path, path_bound, peak, floor_peak;
  char dir_template[] = "/tmp/brackwen-bench-XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  for (int run = 0; run < kRuns; ++run) {
    {
      PtySession s(Options(FLOOR_BINARY));
      s.WaitUntil([&] { return s.Row(1)[0] == 'x'; });
      floor.values.push_back(Ms(std::chrono::steady_clock::now() - s.started()));
      s.WaitExit();
      floor_peak.values.push_back(static_cast<double>(s.PeakKib()));
    }
    {
      PtyOptions options = Options(BRACKWEN_BINARY);
      options.directory = dir;
      PtySession s(options);
      s.WaitUntil([&] { return FirstFrame(s); });
      start.values.push_back(Ms(std::chrono::steady_clock::now() - s.started()));
      ratio.values.push_back(start.values.back() / floor.values.back());
    }
    if (run % 10 == 0) {
      const PathFigures f = TypicalPath(dir, fixed_start, fixed_end);
      frame_bytes.values.push_back(static_cast<double>(f.first_frame));
      frame_bound.values.push_back(static_cast<double>(f.first_frame_bound));
      echo.values.push_back(static_cast<double>(f.echo) / static_cast<double>(f.echo_keys));
      path.values.push_back(static_cast<double>(f.path));
      path_bound.values.push_back(static_cast<double>(f.path_bound));
      peak.values.push_back(static_cast<double>(f.peak_kib));
    }
  }
  Stats paste_peak;
  for (int run = 0; run < 3; ++run) paste_peak.values.push_back(static_cast<double>(PastePeakKib(dir, 4)));
  Stats load_peak, big_load_peak;
  for (int run = 0; run < 3; ++run) {
    load_peak.values.push_back(static_cast<double>(LoadPeakKib(dir, 0)));
    big_load_peak.values.push_back(static_cast<double>(LoadPeakKib(dir, 100)));
  }
  Stats at_once, apart, one_by_one, hand_over, long_hand_over, lone_set, crowd, crowd_apart;
  const std::string shared = dir + "/shared.cnf";
  for (int run = 0; run < 5; ++run) {
    unlink(shared.c_str());
    if (!Succeeded(StartNew(shared))) return 1;
    at_once.values.push_back(WritersMs(shared, 50, true));
    apart.values.push_back(WritersApartMs(dir, 50));
    one_by_one.values.push_back(WritersMs(shared, 50, false));
    crowd.values.push_back(WritersMs(shared, 200, true));
    crowd_apart.values.push_back(WritersApartMs(dir, 200));
    hand_over.values.push_back(HandOverMs(shared, 5));
    long_hand_over.values.push_back(HandOverMs(shared, 200));
    const auto alone = std::chrono::steady_clock::now();
    if (!Succeeded(StartSet(shared, "BoxFore=4"))) return 1;
    lone_set.values.push_back(Ms(std::chrono::steady_clock::now() - alone));
  }
  unlink(shared.c_str());
  // The picture against the terminal preview, of the typical path's record.
  Stats svg_ms, preview_ms, svg_bytes, preview_bytes;
  for (int run = 0; run < 50; ++run) {
    const Timed svg = OnTerminal({"--preview", "--svg"}, dir);
    const Timed preview = OnTerminal({"--preview"}, dir);
    if (svg.ms < 0 || preview.ms < 0) return 1;
    svg_ms.values.push_back(svg.ms);
    svg_bytes.values.push_back(static_cast<double>(svg.bytes));
    preview_ms.values.push_back(preview.ms);
    preview_bytes.values.push_back(static_cast<double>(preview.bytes));
  }
  unlink((dir + "/brackwen.cnf").c_str());
  rmdir(dir.c_str());

  auto baud = [](double bytes) { return bytes * 10.0 / 9600.0; };
  std::printf("brackwen-config benchmark, TERM=xterm, 80x25, %d runs (byte figures over %zu paths)\n\n", kRuns,
              path.values.size());
  std::printf("%-34s %10s %10s %10s %12s %8s %10s\n", "figure", "median", "min", "max", "floor/bound", "ratio",
              "9600 baud");
  const double floor_median = floor.Median();
  std::printf("%-34s %8.2fms %8.2fms %8.2fms %10.2fms %8.2f %10s\n", "spawn to first complete frame", start.Median(),
              start.Min(), start.Max(), floor_median, ratio.Median(), "");
  const double fb = frame_bytes.Median(), fbb = frame_bound.Median();
  std::printf("%-34s %10.0f %10.0f %10.0f %12.0f %8.3f %9.2fs\n", "bytes of the first frame", fb, frame_bytes.Min(),
              frame_bytes.Max(), fbb, fb / fbb, baud(fb));
  std::printf("%-34s %10.2f %10.2f %10.2f %12d %8.3f %9.4fs\n", "bytes per echoed printable key", echo.Median(),
              echo.Min(), echo.Max(), 1, echo.Median(), baud(echo.Median()));
  const double rb = path.Median(), rbb = path_bound.Median();
  std::printf("%-34s %10.0f %10.0f %10.0f %12.0f %8.3f %9.2fs\n", "bytes of the typical path", rb, path.Min(),
              path.Max(), rbb, rb / rbb, baud(rb));
  std::printf("%-34s %8.0fKiB %8.0fKiB %8.0fKiB %9.0fKiB %8.2f %10s\n", "peak resident memory", peak.Median(),
              peak.Min(), peak.Max(), floor_peak.Median(), peak.Median() / floor_peak.Median(), "");
  std::printf("%-34s %8.0fKiB %8.0fKiB %8.0fKiB %9.0fKiB %8.2f %10s\n", "peak memory, 4 MB pasted", paste_peak.Median(),
              paste_peak.Min(), paste_peak.Max(), peak.Median(), paste_peak.Median() / peak.Median(), "");
  std::printf("%-34s %8.0fKiB %8.0fKiB %8.0fKiB %9.0fKiB %8.2f %10s\n", "peak memory, --load of 100 MB",
              big_load_peak.Median(), big_load_peak.Min(), big_load_peak.Max(), load_peak.Median(),
              big_load_peak.Median() / load_peak.Median(), "");
  std::printf("%-34s %8.1fms %8.1fms %8.1fms %10.1fms %8.2f %10s\n", "50 --set at once (vs in a row)", at_once.Median(),
              at_once.Min(), at_once.Max(), one_by_one.Median(), at_once.Median() / one_by_one.Median(), "");
  std::printf("%-34s %8.1fms %8.1fms %8.1fms %10.1fms %8.2f %10s\n", "50 --set at once (vs 50 records)",
              at_once.Median(), at_once.Min(), at_once.Max(), apart.Median(), at_once.Median() / apart.Median(), "");
  std::printf("%-34s %8.1fms %8.1fms %8.1fms %10s %8s %10s\n", "50 --set at once on 50 records", apart.Median(),
              apart.Min(), apart.Max(), "", "", "");
  std::printf("%-34s %8.1fms %8.1fms %8.1fms %10.1fms %8.2f %10s\n", "200 --set at once (vs 200 records)",
              crowd.Median(), crowd.Min(), crowd.Max(), crowd_apart.Median(), crowd.Median() / crowd_apart.Median(),
              "");
  std::printf("%-34s %8.2fms %8.2fms %8.2fms %10.2fms %8.2f %10s\n", "lock held 5 ms: let go to exit",
              hand_over.Median(), hand_over.Min(), hand_over.Max(), lone_set.Median(),
              hand_over.Median() / lone_set.Median(), "");
  std::printf("%-34s %8.2fms %8.2fms %8.2fms %10.2fms %8.2f %10s\n", "lock held 200 ms: let go to exit",
              long_hand_over.Median(), long_hand_over.Min(), long_hand_over.Max(), lone_set.Median(),
              long_hand_over.Median() / lone_set.Median(), "");
  std::printf("%-34s %8.2fms %8.2fms %8.2fms %10.2fms %8.2f %10s\n", "--preview --svg (vs --preview)", svg_ms.Median(),
              svg_ms.Min(), svg_ms.Max(), preview_ms.Median(), svg_ms.Median() / preview_ms.Median(), "");
  std::printf("%-34s %10.0f %10.0f %10.0f %12.0f %8.1f %9.2fs\n", "bytes of the picture (vs --preview)",
              svg_bytes.Median(), svg_bytes.Min(), svg_bytes.Max(), preview_bytes.Median(),
              svg_bytes.Median() / preview_bytes.Median(), baud(svg_bytes.Median()));
  std::printf("\nfloor: a program of the same build that writes one byte and exits, timed the same way.\n");
  std::printf(
      "bound: changed cells plus the fewest cursor moves that reach them, plus the mode strings\n"
      "       every run must send (keypad, clear, reset at exit); for the paste, the typical path's peak;\n"
      "       for the --load of 100 MB of comments, the --load of the eleven lines alone;\n"
      "       for 50 --set at once, the same 50 one after another, and the same 50 at once each on\n"
      "       a record of its own (nothing to coordinate), and so for 200; for the lock's hand-over,\n"
      "       a --set from start to exit with no lock held; for --preview --svg, --preview of the\n"
      "       same record, each from its start to its exit on a terminal that reads all it writes.\n");
  return 0;
}
