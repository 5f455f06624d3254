// The record's text read in pieces of a fixed size and split into lines,
// so that memory stays flat however long the text; the stored record read
// through record_file with the mix-ups named.
#include "modes/record_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "record/record_text.h"

namespace brackwen {
namespace {

constexpr size_t kReadSize = size_t{64} * 1024;

// A record's text starts like this; a record's bytes never do.
bool LooksLikeText(std::string_view head) {
  return head.starts_with("# ") || head.starts_with("BoxFore") || head.starts_with("\xef\xbb\xbf");
}

class LineFeeder {
 public:
  LineFeeder(const std::string& name, TextReader& reader) : name_(name), reader_(reader) {}

  // False once there is a fault; *error says it.
  bool Feed(std::string_view bytes, std::string* error) {
    while (!bytes.empty()) {
      const size_t end = bytes.find('\n');
      const std::string_view piece = bytes.substr(0, end);
      if (!Add(piece, error)) return false;
      if (end == std::string_view::npos) break;
      if (!EndLine(error)) return false;
      bytes.remove_prefix(end + 1);
    }
    return true;
  }
  bool Finish(std::string* error) { return (line_.empty() && !overlong_) || EndLine(error); }

 private:
  bool Add(std::string_view piece, std::string* error) {
    seen_ += piece.size();
    if (line_.size() + piece.size() > kMaxTextLine) {
      overlong_ = true;
      return true;
    }
    line_ += piece;
    return Check(piece, error);
  }

  // A NUL early on: a record's bytes, not its text.
  bool Check(std::string_view piece, std::string* error) {
    if (seen_ <= kRecordSize && piece.find('\0') != std::string_view::npos) {
      *error = name_ + " holds a record, not its text; --show prints a record as text";
      return false;
    }
    return true;
  }

  bool EndLine(std::string* error) {
    ++seen_;
    if (overlong_) {
      *error = name_ + ":" + std::to_string(reader_.lines() + 1) + ": a line longer than " +
               std::to_string(kMaxTextLine) + " bytes";
      return false;
    }
    const bool ok = reader_.Line(line_);
    line_.clear();
    if (!ok) *error = name_ + ":" + std::to_string(reader_.fault().line) + ": " + reader_.fault().what;
    return ok;
  }

  const std::string& name_;
  TextReader& reader_;
  std::string line_;
  bool overlong_ = false;
  size_t seen_ = 0;
};

std::optional<ConfigRecord> Finish(const std::string& name, TextReader& reader, std::string* error) {
  std::optional<ConfigRecord> record = reader.Finish();
  if (!record) *error = name + ": " + reader.fault().what;
  return record;
}

}  // namespace

std::string InputName(const std::string& file) { return file == "-" ? "standard input" : file; }

std::optional<ConfigRecord> ParseRecordText(const std::string& name, std::string_view text, std::string* error) {
  TextReader reader;
  LineFeeder feeder(name, reader);
  if (!feeder.Feed(text, error) || !feeder.Finish(error)) return std::nullopt;
  return Finish(name, reader, error);
}

std::optional<ConfigRecord> ReadRecordText(const std::string& file, std::string* error) {
  const std::string name = InputName(file);
  const bool standard_input = file == "-";
  UniqueFd opened(standard_input ? -1 : open(file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  const int fd = standard_input ? STDIN_FILENO : opened.get();
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    *error = "cannot read " + name + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (S_ISDIR(info.st_mode)) {
    *error = "cannot read " + name + ": " + std::strerror(EISDIR);
    return std::nullopt;
  }
  TextReader reader;
  LineFeeder feeder(name, reader);
  std::string buffer(kReadSize, '\0');
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "cannot read " + name + ": " + std::strerror(errno);
      return std::nullopt;
    }
    if (n == 0) break;
    if (!feeder.Feed(std::string_view(buffer.data(), static_cast<size_t>(n)), error)) return std::nullopt;
  }
  if (!feeder.Finish(error)) return std::nullopt;
  return Finish(name, reader, error);
}

RecordRead ReadRecord(const std::string& path, ConfigRecord* record, std::string* error, size_t* size) {
  const StoredRecord stored =
      path == "-" ? ReadStoredRecord(STDIN_FILENO, InputName(path), false) : ReadStoredRecord(path);
  if (size) *size = stored.size;
  switch (stored.state) {
    case StoredRecord::State::kMissing:
      *error = stored.error;
      return RecordRead::kMissing;
    case StoredRecord::State::kFailed:
      *error = stored.error;
      return RecordRead::kUnreadable;
    case StoredRecord::State::kRead:
      break;
  }
  if (LooksLikeText(stored.head)) {
    *error = InputName(path) + " holds a record's text, not a record; --load writes a record from it";
    return RecordRead::kNotARecord;
  }
  if (!stored.Whole()) {
    *error = InputName(path) + ": " + std::to_string(stored.size) + " bytes, fewer than the " +
             std::to_string(kRecordSize) + " of a record";
    return RecordRead::kNotARecord;
  }
  *record = stored.Record();
  return RecordRead::kRead;
}

bool ReadRecordIfAny(const std::string& path, std::optional<ConfigRecord>* record) {
  ConfigRecord read;
  std::string error;
  switch (ReadRecord(path, &read, &error)) {
    case RecordRead::kRead:
      *record = read;
      return true;
    case RecordRead::kMissing:
      record->reset();
      return true;
    case RecordRead::kUnreadable:
    case RecordRead::kNotARecord:
      break;
  }
  Fail(error);
  return false;
}

}  // namespace brackwen
