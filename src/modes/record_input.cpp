// The record's text fed to the one reader as it is read, so that memory
// stays flat however long the text; the stored record read through
// record_file with the mix-ups named.
#include "modes/record_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "forms/record_json.h"
#include "forms/text_reader.h"

namespace brackwen {
bool LooksLikeText(std::string_view head) {
  return head.starts_with("# ") || head.starts_with("BoxFore") || head.starts_with("\xef\xbb\xbf");
}

std::string InputName(const std::string& file) { return file == "-" ? "standard input" : file; }

namespace {

// Feeds the file to `reader` as it is read, until it is done or faulty;
// false and the message when the file cannot be read (a directory too).
template <typename Reader>
bool Feed(Reader& reader, int fd, const std::string& name, std::string* error) {
  struct stat info;
  int failed = fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
  if (!failed) failed = ReadPieces(fd, [&reader](std::string_view piece) { return reader.Feed(piece); });
  if (failed) *error = "cannot read " + name + ": " + std::strerror(failed);
  return failed == 0;
}

template <typename Reader>
std::optional<ConfigRecord> ReadWith(Reader& reader, int fd, const std::string& name, std::string* error) {
  if (!Feed(reader, fd, name, error)) return std::nullopt;
  std::optional<ConfigRecord> record = reader.Finish();
  if (!record) *error = reader.fault().Message(name);
  return record;
}

// The input `file` names, open: standard input for "-". -1 and the message
// when it cannot be opened.
int OpenInput(const std::string& file, UniqueFd* opened, std::string* error) {
  if (file == "-") return STDIN_FILENO;
  opened->Reset(open(file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  if (!*opened) *error = "cannot read " + file + ": " + std::strerror(errno);
  return opened->get();
}

}  // namespace

std::optional<ConfigRecord> ReadRecordInput(int fd, const std::string& name, std::string* error, InputForm form) {
  if (form == InputForm::kJson) {
    JsonReader reader;
    return ReadWith(reader, fd, name, error);
  }
  TextReader reader;
  return ReadWith(reader, fd, name, error);
}

std::optional<ConfigRecord> ReadRecordInput(const std::string& file, std::string* error, InputForm form) {
  UniqueFd opened;
  const int fd = OpenInput(file, &opened, error);
  if (fd < 0) return std::nullopt;
  return ReadRecordInput(fd, InputName(file), error, form);
}

std::optional<FieldChanges> ReadFieldChanges(const std::string& file, TextFault* fault, std::string* error) {
  UniqueFd opened;
  const int fd = OpenInput(file, &opened, error);
  JsonReader reader(JsonReader::Keys::kSome);
  if (fd < 0 || !Feed(reader, fd, InputName(file), error)) return std::nullopt;
  std::optional<FieldChanges> changes = reader.FinishChanges();
  if (!changes) *fault = reader.fault();
  return changes;
}

RecordRead ReadWholeRecord(const std::string& path, ConfigRecord* record, std::string* error, size_t* size) {
  const StoredRecord stored = path == "-" ? ReadRecordFile(STDIN_FILENO, InputName(path), false) : ReadRecordFile(path);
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

bool ReadWholeRecordIfAny(const std::string& path, std::optional<ConfigRecord>* record) {
  ConfigRecord read;
  std::string error;
  switch (ReadWholeRecord(path, &read, &error)) {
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
