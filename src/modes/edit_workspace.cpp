// The workspace of --edit: one private directory and the text in it.
#include "modes/edit_workspace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "modes/modes.h"
#include "record/record_file.h"

namespace brackwen {
namespace {

// $TMPDIR where nobody else could have planted anything in it, else /tmp.
std::string TemporaryRoot() {
  const char* dir = std::getenv("TMPDIR");
  struct stat info;
  // The order matters: info holds nothing until stat succeeds. The directory must belong to this
  // user or root, and be closed to writing by group and others unless it has the sticky bit. So
  // root's directory of mode 1777 passes, while one of mode 0777 gives /tmp.
  if (dir && *dir == '/' && stat(dir, &info) == 0 && S_ISDIR(info.st_mode) &&
      (info.st_uid == geteuid() || info.st_uid == 0) &&
      ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0)) {
    return dir;
  }
  return "/tmp";
}

// The text's name: the record's last name and ".txt".
std::string TextName(const std::string& record_path) {
  const size_t slash = record_path.rfind('/');
  std::string base = slash == std::string::npos ? record_path : record_path.substr(slash + 1);
  // "conf/" leaves an empty base, so the default name stands in; "conf/a.cnf" gives "a.cnf.txt".
  // The result never holds a slash of the path's, so the text stays directly in the workspace.
  if (base.empty() || base == "." || base == "..") base = kConfigFileName;  // a path that names no file
  return base + ".txt";
}

}  // namespace

Workspace::~Workspace() {
  if (!directory_ || keep_) return;
  // rmdir takes only an empty directory, so the entries go first, while directory_ is still open.
  RemoveEntries();
  rmdir(path_.c_str());
}

Status Workspace::Create(const std::string& record_path, const std::string& text) {
  // mkdtemp writes the name it chose over the six X's, so the string must be writable.
  std::string pattern = TemporaryRoot() + "/brackwen-config.XXXXXX";
  if (!mkdtemp(pattern.data())) {
    return Status::Failed("cannot create a directory in " + pattern.substr(0, pattern.rfind('/')) + ": " +
                          std::strerror(errno));
  }
  path_ = pattern;
  directory_ = UniqueFd(open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!directory_) {
    // rmdir may change errno, so the reason is saved first. The destructor does nothing without
    // directory_, so the directory has to go here.
    const int error = errno;
    rmdir(path_.c_str());
    return Status::Failed("cannot open " + path_ + ": " + std::strerror(error));
  }
  name_ = TextName(record_path);
  UniqueFd fd(openat(directory_.get(), name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  IoStatus written = fd ? WriteAll(fd.get(), text) : LastFault();
  // Some write errors show only at close, so it counts too, but an earlier fault is kept. On
  // failure the destructor clears the directory.
  if (written.ok()) written = fd.Close();
  if (!written.ok()) return Status::Failed("error writing " + file() + ": " + std::strerror(written.fault().error));
  return Status::Ok();
}

Result<std::string> Workspace::Read() const {
  // Opened by name again, since an editor may have put a new file in the old one's place.
  // O_NONBLOCK keeps a FIFO of that name from blocking the open.
  UniqueFd fd(openat(directory_.get(), name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  std::string text;
  const IoStatus read = !fd ? LastFault() : ReadPieces(fd.get(), [&text](std::string_view piece) {
    text.append(piece);
    return true;
  });
  if (!read.ok()) return Status::Failed("cannot read " + file() + ": " + std::strerror(read.fault().error));
  return text;
}

int Workspace::Keep(const std::string& message) {
  keep_ = true;
  Fail(message);
  Note("your text is kept in " + file());
  return kExitFailure;
}

// Whatever is in the directory, the editor's swap and backup files too;
// unlinkat never follows a link.
void Workspace::RemoveEntries() const {
  // closedir closes the descriptor its listing was made from, so the listing gets one of its own
  // and directory_ stays usable for unlinkat.
  const int fd = openat(directory_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* listing = fdopendir(fd);
  if (!listing) {
    close(fd);
    return;
  }
  while (const struct dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Linux answers EISDIR for a directory, which needs AT_REMOVEDIR and goes only if empty.
    if (unlinkat(directory_.get(), entry->d_name, 0) != 0 && errno == EISDIR) {
      unlinkat(directory_.get(), entry->d_name, AT_REMOVEDIR);
    }
  }
  closedir(listing);
}

}  // namespace brackwen
