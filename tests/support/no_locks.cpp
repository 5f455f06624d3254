// A file system that cannot lock, for the program run with LD_PRELOAD: every
// lock that fcntl is asked for fails with ENOLCK, as on some network file
// systems; everything else goes to the real fcntl.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

using Fcntl = int (*)(int, int, ...);

bool IsLock(int command) {
  return command == F_SETLK || command == F_SETLKW || command == F_OFD_SETLK || command == F_OFD_SETLKW;
}

int Forward(const char* name, int fd, int command, void* argument) {
  static const auto real_fcntl = reinterpret_cast<Fcntl>(dlsym(RTLD_NEXT, "fcntl"));
  static const auto real_fcntl64 = reinterpret_cast<Fcntl>(dlsym(RTLD_NEXT, "fcntl64"));
  if (IsLock(command)) {
    errno = ENOLCK;
    return -1;
  }
  const Fcntl real = name[5] == '6' && real_fcntl64 ? real_fcntl64 : real_fcntl;
  return real(fd, command, argument);
}

}  // namespace

extern "C" int fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return Forward("fcntl", fd, command, argument);
}

extern "C" int fcntl64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return Forward("fcntl64", fd, command, argument);
}
