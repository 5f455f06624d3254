// HeldLock: a lock on the whole of a record's file, held by the test
// process as another writer would hold it, until Release.
#ifndef BRACKWEN_TESTS_SUPPORT_HELD_LOCK_H_
#define BRACKWEN_TESTS_SUPPORT_HELD_LOCK_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace brackwen::testing {

class HeldLock {
 public:
  explicit HeldLock(const std::filesystem::path& path, short type = F_WRLCK)
      : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(fd_, F_OFD_SETLK, &lock), 0);
  }
  ~HeldLock() { Release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

}  // namespace brackwen::testing

#endif  // BRACKWEN_TESTS_SUPPORT_HELD_LOCK_H_
