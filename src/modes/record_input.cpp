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
// why not, when the file cannot be read (a directory too).
template <typename Reader>
Status Feed(Reader& reader, int fd, const std::string& name) {
  auto failed = [&name](int error) { return Status::Failed("cannot read " + name + ": " + std::strerror(error)); };
  struct stat info;
  if (fstat(fd, &info) != 0) return failed(errno);
  if (S_ISDIR(info.st_mode)) return failed(EISDIR);
  const IoStatus read = ReadPieces(fd, [&reader](std::string_view piece) { return reader.Feed(piece); });
  if (!read.ok()) return failed(read.fault().error);
  return Status::Ok();
}

template <typename Reader>
Result<ConfigRecord> ReadWith(Reader& reader, int fd, const std::string& name) {
  if (Status fed = Feed(reader, fd, name); !fed.ok()) return fed;
  const Result<ConfigRecord, TextFault> record = reader.Finish();
  if (!record.ok()) return Status::Failed(record.fault().Message(name));
  return *record;
}

// The input `file` names, open: standard input for "-".
Result<int> OpenInput(const std::string& file, UniqueFd* opened) {
  if (file == "-") return STDIN_FILENO;
  opened->Reset(open(file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  if (!*opened) return Status::Failed("cannot read " + file + ": " + std::strerror(errno));
  return opened->get();
}

}  // namespace

Result<ConfigRecord> ReadRecordInput(int fd, const std::string& name, InputForm form) {
  if (form == InputForm::kJson) {
    JsonReader reader;
    return ReadWith(reader, fd, name);
  }
  TextReader reader;
  return ReadWith(reader, fd, name);
}

Result<ConfigRecord> ReadRecordInput(const std::string& file, InputForm form) {
  UniqueFd opened;
  const Result<int> fd = OpenInput(file, &opened);
  if (!fd.ok()) return fd.fault();
  return ReadRecordInput(*fd, InputName(file), form);
}

Result<FieldChanges> ReadFieldChanges(const std::string& file) {
  UniqueFd opened;
  const Result<int> fd = OpenInput(file, &opened);
  if (!fd.ok()) return fd.fault();
  JsonReader reader(JsonReader::Keys::kSome);
  if (Status fed = Feed(reader, *fd, InputName(file)); !fed.ok()) return fed;
  const Result<FieldChanges, TextFault> changes = reader.FinishChanges();
  if (changes.ok()) return *changes;
  // A fault of one key is said as --set says a pair's: the field, then why.
  const TextFault& fault = changes.fault();
  return Status::Failed(fault.keyed ? fault.what : fault.Message(InputName(file)));
}

}  // namespace brackwen
