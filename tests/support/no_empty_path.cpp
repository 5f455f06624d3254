// A process that may not link a file by its descriptor, for the program
// run with LD_PRELOAD: linkat with AT_EMPTY_PATH fails with ENOENT, as it
// does without CAP_DAC_READ_SEARCH, so the unnamed file must be linked
// through /proc; every other link goes to the real linkat.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

extern "C" int linkat(int from_directory, const char* from, int to_directory, const char* to, int flags) {
  using Linkat = int (*)(int, const char*, int, const char*, int);
  static const auto real = reinterpret_cast<Linkat>(dlsym(RTLD_NEXT, "linkat"));
  if (flags & AT_EMPTY_PATH) {
    errno = ENOENT;
    return -1;
  }
  return real(from_directory, from, to_directory, to, flags);
}
