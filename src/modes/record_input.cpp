// The record's text fed to the one reader as it is read, so that memory
// stays flat however long the text; the stored record read through
// record_file with the mix-ups named.
#include "modes/record_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "record/record_json.h"
#include "record/record_text.h"

namespace brackwen {
bool LooksLikeText(std::string_view head) {
  return head.starts_with("# ") || head.starts_with("BoxFore") || head.starts_with("\xef\xbb\xbf");
}

std::string InputName(const std::string& file) { return file == "-" ? "standard input" : file; }

namespace {

// Feeds the file to `reader` as it is read, until it is done or faulty.
template <typename Reader>
std::optional<ConfigRecord> ReadWith(Reader& reader, int fd, const std::string& name, std::string* error) {
  if (const int failed = ReadPieces(fd, [&reader](std::string_view piece) { return reader.Feed(piece); })) {
    *error = "cannot read " + name + ": " + std::strerror(failed);
    return std::nullopt;
  }
  std::optional<ConfigRecord> record = reader.Finish();
  if (!record) *error = reader.fault().Message(name);
  return record;
}

}  // namespace

std::optional<ConfigRecord> ReadRecordText(int fd, const std::string& name, std::string* error, InputForm form) {
  struct stat info;
  if (fstat(fd, &info) != 0) {
    *error = "cannot read " + name + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (S_ISDIR(info.st_mode)) {
    *error = "cannot read " + name + ": " + std::strerror(EISDIR);
    return std::nullopt;
  }
  if (form == InputForm::kJson) {
    JsonReader reader;
    return ReadWith(reader, fd, name, error);
  }
  TextReader reader;
  return ReadWith(reader, fd, name, error);
}

std::optional<ConfigRecord> ReadRecordText(const std::string& file, std::string* error, InputForm form) {
  if (file == "-") return ReadRecordText(STDIN_FILENO, InputName(file), error, form);
  UniqueFd opened(open(file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  if (!opened) {
    *error = "cannot read " + file + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return ReadRecordText(opened.get(), file, error, form);
}

std::optional<FieldChanges> ReadFieldChanges(const std::string& file, TextFault* fault, std::string* error) {
  UniqueFd opened;
  int fd = STDIN_FILENO;
  if (file != "-") {
    opened.Reset(open(file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    if (!opened) {
      *error = "cannot read " + file + ": " + std::strerror(errno);
      return std::nullopt;
    }
    fd = opened.get();
  }
  JsonReader reader(JsonReader::Keys::kSome);
  if (const int failed = ReadPieces(fd, [&reader](std::string_view piece) { return reader.Feed(piece); })) {
    *error = "cannot read " + InputName(file) + ": " + std::strerror(failed);
    return std::nullopt;
  }
  std::optional<FieldChanges> changes = reader.FinishChanges();
  if (!changes) *fault = reader.fault();
  return changes;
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
