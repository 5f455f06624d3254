// A disk that fails the record's write, for the program run with
// LD_PRELOAD: the first write of a whole record (174 bytes at offset 0)
// puts in CUT_WRITE_BYTES of them (0 when unset) and then fails with EIO,
// as a failing disk or a limit lowered meanwhile would. Every other write
// goes to the real pwrite.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);

constexpr size_t kRecordBytes = 174;
bool g_armed = true;
bool g_failing = false;  // the cut write's rest, asked for next

ssize_t Forward(const char* name, int fd, const void* bytes, size_t count, off_t offset) {
  static const auto real = reinterpret_cast<Pwrite>(dlsym(RTLD_NEXT, name));
  if (g_failing) {
    g_failing = false;
    errno = EIO;
    return -1;
  }
  if (g_armed && offset == 0 && count == kRecordBytes) {
    g_armed = false;
    const char* cut = std::getenv("CUT_WRITE_BYTES");
    const size_t first = cut ? std::strtoul(cut, nullptr, 10) : 0;
    if (first == 0 || first >= count) {
      errno = EIO;
      return -1;
    }
    g_failing = true;
    return real(fd, bytes, first, 0);
  }
  return real(fd, bytes, count, offset);
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  return Forward("pwrite", fd, bytes, count, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
  return Forward("pwrite64", fd, bytes, count, offset);
}
