// The walk. The kernel's protected-symlinks rule also trusts a directory's
// owner; that would let whoever owns a folder send root's save, or root's
// read, to any file through a link of theirs, so here only the user's own
// links and root's are followed.
#include "record/path_walk.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>

namespace brackwen {
namespace {

// As the kernel's own limit on the links one lookup follows.
constexpr int kMaxLinks = 40;
// Looks taken again at a name that a racing user keeps changing.
constexpr int kMaxSwaps = 50;

// A name still to be walked, and the link whose target it came from (as
// the user would write that link's path), if any.
struct Name {
  std::string name;
  std::string from_link;
};

// A name in a directory as the user would write the path.
std::string Joined(const std::string& directory, const std::string& name) {
  return directory.empty() || directory == "/" ? directory + name : directory + "/" + name;
}

void Push(const std::string& path, const std::string& from_link, std::deque<Name>& names) {
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    std::string name = path.substr(at, end - at);
    if (!name.empty() && name != ".") names.push_back({std::move(name), from_link});
    at = end + 1;
  }
  // "dir/" and "dir/." name the directory itself.
  if (!names.empty() && (path.ends_with('/') || path.ends_with("/."))) names.push_back({".", from_link});
}

bool Trusted(uid_t owner) { return owner == geteuid() || owner == 0; }

}  // namespace

std::string OwnerName(uid_t uid) {
  std::string owner = "uid " + std::to_string(uid);
  if (const struct passwd* user = getpwuid(uid)) owner = std::string(user->pw_name) + " (" + owner + ")";
  return owner;
}

std::string PathWalk::Failure(const char* step, const std::string& reason) const {
  return std::string(step) + " " + path_ + ": " + reason;
}

std::string PathWalk::Failure(const char* step, int error) const { return Failure(step, std::strerror(error)); }

std::string PathWalk::To(Place* place, LastLink last_link) const {
  std::deque<Name> names;
  Push(path_, "", names);
  if (names.empty()) names.push_back({".", ""});
  UniqueFd directory(open(path_.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directory) return Failure("cannot open", errno);
  std::string shown = path_.starts_with('/') ? "/" : "";
  int links = 0;
  int swaps = 0;
  while (!names.empty()) {
    const Name next = names.front();
    names.pop_front();
    const bool last = names.empty();
    const std::string here = Joined(shown, next.name);
    struct stat info;
    if (fstatat(directory.get(), next.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return Failure("cannot open", errno);
      if (!next.from_link.empty())
        return Failure("cannot open", "'" + next.from_link + "' is a symbolic link to a missing file");
      if (!last) return Failure("cannot open", "directory " + here + " does not exist");
      place->exists = false;
    } else if (S_ISLNK(info.st_mode) && !(last && last_link == LastLink::kStop && next.from_link.empty())) {
      const std::string link = next.from_link.empty() ? here : next.from_link;
      if (++links > kMaxLinks) return Failure("cannot open", ELOOP);
      char target[PATH_MAX];
      const ssize_t length = readlinkat(directory.get(), next.name.c_str(), target, sizeof target - 1);
      if (length < 0 && (errno == EINVAL || errno == ENOENT) && ++swaps <= kMaxSwaps) {
        // No longer a link (or gone) since it was looked at: somebody is
        // swapping it; look at what has the name now.
        --links;
        names.push_front(next);
        continue;
      }
      if (length < 0) return Failure("cannot open", errno);
      const std::string to(target, static_cast<size_t>(length));
      if (!Trusted(info.st_uid)) {
        const std::string which = here == path_ ? "it" : "'" + here + "'";
        const std::string pointed = to.starts_with('/') ? to : Joined(shown, to);
        return Failure("cannot open", which + " is a symbolic link owned by " + OwnerName(info.st_uid) +
                                          ", who is neither you nor root; not followed (it points to " + pointed +
                                          ": give that path with -f if it is meant)");
      }
      std::deque<Name> more;
      Push(to, link, more);
      if (more.empty() && last) more.push_back({".", link});
      names.insert(names.begin(), more.begin(), more.end());
      if (to.starts_with('/')) {
        directory = UniqueFd(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!directory) return Failure("cannot open", errno);
        shown = "/";
      }
      continue;
    } else if (!last) {
      UniqueFd entered(openat(directory.get(), next.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!entered) return Failure("cannot open", errno);
      directory = std::move(entered);
      shown = here;
      continue;
    } else {
      place->exists = true;
      place->info = info;
    }
    if (fstat(directory.get(), &place->directory_info) != 0) return Failure("cannot open", errno);
    place->directory = std::move(directory);
    place->name = next.name;
    return {};
  }
  return Failure("cannot open", ENOENT);
}

std::string PathWalk::JudgeLinks(const struct stat& file, const Place& place) const {
  if (file.st_nlink <= 1 || !S_ISREG(file.st_mode)) return {};
  const struct stat& holder = place.directory_info;
  const std::string links = "it is a file with " + std::to_string(file.st_nlink) + " links";
  const char* const kGiveItsPath = "; refused: give the file's own path with -f, if it has one";
  if ((holder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return Failure("cannot open", links + " in a directory that others than its owner may write" + kGiveItsPath);
  }
  if (holder.st_uid != geteuid() && holder.st_uid != file.st_uid) {
    return Failure("cannot open", links + " in a directory of " + OwnerName(holder.st_uid) +
                                      ", who is neither you nor the file's owner" + kGiveItsPath);
  }
  return {};
}

}  // namespace brackwen
