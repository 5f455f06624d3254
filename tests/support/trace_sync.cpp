// A witness of the writes and syncs, for the program run with LD_PRELOAD:
// each pwrite and each fdatasync or fsync is written as a line
// ("pwrite FD COUNT OFFSET", "fdatasync FD") to the file TRACE_SYNC_LOG
// names, then done as asked.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

void Trace(const char* line) {
  const char* log = std::getenv("TRACE_SYNC_LOG");
  if (!log) return;
  const int saved = errno;
  using Open = int (*)(const char*, int, ...);
  static const auto real_open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
  const int fd = real_open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    size_t length = 0;
    while (line[length]) ++length;
    [[maybe_unused]] const ssize_t n = write(fd, line, length);
    close(fd);
  }
  errno = saved;
}

template <typename Real>
Real Next(const char* name) {
  return reinterpret_cast<Real>(dlsym(RTLD_NEXT, name));
}

ssize_t Written(const char* name, int fd, const void* bytes, size_t count, off_t offset) {
  using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
  char line[96];
  std::snprintf(line, sizeof line, "pwrite %d %zu %lld\n", fd, count, static_cast<long long>(offset));
  Trace(line);
  return Next<Pwrite>(name)(fd, bytes, count, offset);
}

int Synced(const char* name, int fd) {
  using Sync = int (*)(int);
  char line[64];
  std::snprintf(line, sizeof line, "%s %d\n", name, fd);
  Trace(line);
  return Next<Sync>(name)(fd);
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  return Written("pwrite", fd, bytes, count, offset);
}
extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
  return Written("pwrite64", fd, bytes, count, offset);
}
extern "C" int fdatasync(int fd) { return Synced("fdatasync", fd); }
extern "C" int fsync(int fd) { return Synced("fsync", fd); }
