// A file system without unnamed files, for the program run with LD_PRELOAD:
// every open that asks for O_TMPFILE fails with EOPNOTSUPP, as on NFS and
// some FUSE mounts; every other open goes to the real one.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

using Open = int (*)(const char*, int, ...);
using OpenAt = int (*)(int, const char*, int, ...);

bool Refused(int flags) {
  if ((flags & O_TMPFILE) != O_TMPFILE) return false;
  errno = EOPNOTSUPP;
  return true;
}

mode_t ModeOf(int flags, va_list arguments) {
  // The mode is there only with O_CREAT or O_TMPFILE.
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

template <typename Real>
Real Next(const char* name) {
  return reinterpret_cast<Real>(dlsym(RTLD_NEXT, name));
}

}  // namespace

#define BRACKWEN_OPEN(name)                               \
  extern "C" int name(const char* path, int flags, ...) { \
    static const auto real = Next<Open>(#name);           \
    va_list arguments;                                    \
    va_start(arguments, flags);                           \
    const mode_t mode = ModeOf(flags, arguments);         \
    va_end(arguments);                                    \
    return Refused(flags) ? -1 : real(path, flags, mode); \
  }
#define BRACKWEN_OPENAT(name)                                            \
  extern "C" int name(int directory, const char* path, int flags, ...) { \
    static const auto real = Next<OpenAt>(#name);                        \
    va_list arguments;                                                   \
    va_start(arguments, flags);                                          \
    const mode_t mode = ModeOf(flags, arguments);                        \
    va_end(arguments);                                                   \
    return Refused(flags) ? -1 : real(directory, path, flags, mode);     \
  }

BRACKWEN_OPEN(open)
BRACKWEN_OPEN(open64)
BRACKWEN_OPENAT(openat)
BRACKWEN_OPENAT(openat64)
