// The record's text fed to the one reader as it is read, so that memory
// stays flat however long the text.
#include "modes/record_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "forms/record_json.h"
#include "forms/text_reader.h"
#include "record/file_io.h"

namespace brackwen {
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

}  // namespace brackwen
