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

// A name in a directory as the user would write the path.
std::string Joined(const std::string& directory, const std::string& name) {
  return directory.empty() || directory == "/" ? directory + name : directory + "/" + name;
}

}  // namespace

// A name still to be walked, and the link whose target it came from (as
// the user would write that link's path), if any.
struct PathWalk::Name {
  std::string name;
  std::string from_link;
};

// Where a walk stands: the names still to go, the directory reached, held
// open, and that directory as the user would write it.
struct PathWalk::Walk {
  std::deque<Name> names;
  UniqueFd directory;
  std::string shown;
  int links = 0;
  int swaps = 0;
};

namespace {

void Push(const std::string& path, const std::string& from_link, std::deque<PathWalk::Name>& names) {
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

Status PathWalk::To(Place* place, LastLink last_link) const {
  Walk walk;
  Push(path_, "", walk.names);
  if (walk.names.empty()) walk.names.push_back({".", ""});
  walk.directory = UniqueFd(open(path_.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!walk.directory) return Refused(errno);
  if (path_.starts_with('/')) walk.shown.assign(1, '/');
  while (!walk.names.empty()) {
    const Name next = walk.names.front();
    walk.names.pop_front();
    const bool last = walk.names.empty();
    const std::string here = Joined(walk.shown, next.name);
    struct stat info;
    if (fstatat(walk.directory.get(), next.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return Refused(errno);
      if (!next.from_link.empty()) return Refused("'" + next.from_link + "' is a symbolic link to a missing file");
      if (!last) return Refused("directory " + here + " does not exist");
      place->exists = false;
    } else if (S_ISLNK(info.st_mode) && !(last && last_link == LastLink::kStop && next.from_link.empty())) {
      if (Status followed = FollowLink(walk, next, info, here); !followed.ok()) return followed;
      continue;
    } else if (!last) {
      UniqueFd entered(openat(walk.directory.get(), next.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!entered) return Refused(errno);
      walk.directory = std::move(entered);
      walk.shown = here;
      continue;
    } else {
      place->exists = true;
      place->info = info;
    }
    if (fstat(walk.directory.get(), &place->directory_info) != 0) return Refused(errno);
    place->directory = std::move(walk.directory);
    place->name = next.name;
    return Status::Ok();
  }
  return Refused(ENOENT);
}

Status PathWalk::FollowLink(Walk& walk, const Name& next, const struct stat& info, const std::string& here) const {
  const std::string link = next.from_link.empty() ? here : next.from_link;
  if (++walk.links > kMaxLinks) return Refused(ELOOP);
  char target[PATH_MAX];
  const ssize_t length = readlinkat(walk.directory.get(), next.name.c_str(), target, sizeof target - 1);
  if (length < 0 && (errno == EINVAL || errno == ENOENT) && ++walk.swaps <= kMaxSwaps) {
    // No longer a link (or gone) since it was looked at: somebody is
    // swapping it; look at what has the name now.
    --walk.links;
    walk.names.push_front(next);
    return Status::Ok();
  }
  if (length < 0) return Refused(errno);
  const std::string to(target, static_cast<size_t>(length));
  if (!Trusted(info.st_uid)) {
    const std::string which = here == path_ ? "it" : "'" + here + "'";
    const std::string pointed = to.starts_with('/') ? to : Joined(walk.shown, to);
    return Refused(which + " is a symbolic link owned by " + OwnerName(info.st_uid) +
                   ", who is neither you nor root; not followed (it points to " + pointed +
                   ": give that path with -f if it is meant)");
  }
  std::deque<Name> more;
  Push(to, link, more);
  if (more.empty() && walk.names.empty()) more.push_back({".", link});
  walk.names.insert(walk.names.begin(), more.begin(), more.end());
  if (to.starts_with('/')) {
    walk.directory = UniqueFd(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!walk.directory) return Refused(errno);
    walk.shown.assign(1, '/');
  }
  return Status::Ok();
}

Status PathWalk::JudgeLinks(const struct stat& file, const Place& place) const {
  if (file.st_nlink <= 1 || !S_ISREG(file.st_mode)) return Status::Ok();
  const struct stat& holder = place.directory_info;
  const std::string links = "it is a file with " + std::to_string(file.st_nlink) + " links";
  const char* const kGiveItsPath = "; refused: give the file's own path with -f, if it has one";
  if ((holder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return Refused(links + " in a directory that others than its owner may write" + kGiveItsPath);
  }
  if (holder.st_uid != geteuid() && holder.st_uid != file.st_uid) {
    return Refused(links + " in a directory of " + OwnerName(holder.st_uid) +
                   ", who is neither you nor the file's owner" + kGiveItsPath);
  }
  return Status::Ok();
}

}  // namespace brackwen
