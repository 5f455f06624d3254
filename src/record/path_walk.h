// The walk to a record's file: one name at a time from a directory held
// open, so nothing can be swapped in behind a check, every symbolic link
// judged by its owner before it is followed. Every mode walks this way,
// reads as well as saves, so a link that is refused for a write is refused
// for a read too.
#ifndef BRACKWEN_RECORD_PATH_WALK_H_
#define BRACKWEN_RECORD_PATH_WALK_H_

#include <sys/stat.h>

#include <string>

#include "record/file_io.h"
#include "text/status.h"

namespace brackwen {

// Where a path leads: the directory that holds its last name, open, and
// that name as the walk found it (not followed).
struct Place {
  UniqueFd directory;
  struct stat directory_info {};
  std::string name;
  struct stat info {};
  bool exists = false;
};

// Whether a link at the last name is followed, or the walk stops at the
// name itself (to place a file beside the name as given).
enum class LastLink { kFollow, kStop };

class PathWalk {
 public:
  explicit PathWalk(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }

  // "STEP PATH: reason", naming the path as it was given.
  std::string Failure(const char* step, const std::string& reason) const;
  std::string Failure(const char* step, int error) const;

  // Walks to the last name, following only the links that belong to the
  // user or to root, *place set when ok; else why the walk was refused: a
  // link, a missing directory, a directory that cannot be entered.
  Status To(Place* place, LastLink last_link = LastLink::kFollow) const;

  // The rule for a file with more than one link: whoever placed this name
  // may have linked somebody else's file here. Ok when nobody but the
  // file's owner (or the user) could have: the directory is writable by
  // its owner alone, who is one of them.
  Status JudgeLinks(const struct stat& file, const Place& place) const;

  // The walk's own state, defined where it is walked.
  struct Name;
  struct Walk;

 private:
  // A link met on the walk: judged by its owner, then its target's names
  // put first among those still to walk.
  Status FollowLink(Walk& walk, const Name& next, const struct stat& info, const std::string& here) const;
  Status Refused(const std::string& reason) const { return Status::Failed(Failure("cannot open", reason)); }
  Status Refused(int error) const { return Status::Failed(Failure("cannot open", error)); }

  std::string path_;
};

// "nobody (uid 65534)", or "uid 1234" where the user has no name.
std::string OwnerName(uid_t uid);

}  // namespace brackwen

#endif  // BRACKWEN_RECORD_PATH_WALK_H_
