// --show, --check and --load: the file read whole or in its first 174
// bytes, the text through record_text, the save through SaveConfig.
#include "commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/charset.h"
#include "record/config_record.h"
#include "record/record_text.h"

namespace brackwen {
namespace {

constexpr char kStandardInput[] = "standard input";
// A record's text is some 600 bytes; anything past this is not one.
constexpr size_t kMaxText = 1 << 20;

std::string Name(const std::string& file) { return file == "-" ? kStandardInput : file; }

// Reads up to `limit` bytes of a regular file, or of standard input for
// "-". *size gets the whole size. An error message when it cannot.
std::string ReadInput(const std::string& file, size_t limit, std::string* bytes, size_t* size) {
  const bool standard_input = file == "-";
  // O_NONBLOCK: a FIFO without a writer must not hang the open.
  const int fd = standard_input ? STDIN_FILENO : open(file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "cannot open " + file + ": " + std::strerror(errno);
  struct stat info;
  if (!standard_input) {
    std::string refused;
    if (fstat(fd, &info) != 0) {
      refused = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
      refused = std::strerror(EISDIR);
    } else if (!S_ISREG(info.st_mode)) {
      refused = "not a regular file";
    }
    if (!refused.empty()) {
      close(fd);
      return "cannot open " + file + ": " + refused;
    }
  }
  bytes->clear();
  char buffer[4096];
  *size = 0;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      if (!standard_input) close(fd);
      return "error reading " + Name(file) + ": " + std::strerror(error);
    }
    if (n == 0) break;
    *size += static_cast<size_t>(n);
    if (bytes->size() < limit) bytes->append(buffer, std::min(static_cast<size_t>(n), limit - bytes->size()));
  }
  if (!standard_input) close(fd);
  return {};
}

}  // namespace

int Fail(const std::string& message) {
  std::fprintf(stderr, "brackwen-config: %s\n", message.c_str());
  return kExitFailure;
}

int Flushed(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    return Fail(std::string("error writing standard output: ") + std::strerror(errno));
  }
  return status;
}

namespace {

// The record in the first 174 bytes of FILE and the file's whole size; an
// error message, or one about a file too short to hold a record.
std::string ReadRecord(const std::string& file, ConfigRecord* record, size_t* size, bool* too_short) {
  std::string bytes;
  *too_short = false;
  if (std::string error = ReadInput(file, kRecordSize, &bytes, size); !error.empty()) return error;
  if (*size < kRecordSize) {
    *too_short = true;
    return Name(file) + ": " + std::to_string(*size) + " bytes, fewer than the " + std::to_string(kRecordSize) +
           " of a record";
  }
  *record = ConfigRecord::FromBytes(reinterpret_cast<const unsigned char*>(bytes.data()));
  return {};
}

}  // namespace

int ShowCommand(const std::string& file) {
  ConfigRecord record;
  size_t size = 0;
  bool too_short = false;
  if (const std::string error = ReadRecord(file, &record, &size, &too_short); !error.empty()) return Fail(error);
  Charset charset;  // the locale's: a UTF-8 one shows the code page's characters
  std::string text = RecordToText(record, charset);
  if (size > kRecordSize) {
    text += "# " + std::to_string(size - kRecordSize) + " more bytes follow the record in " + Name(file) + "\n";
  }
  std::fputs(text.c_str(), stdout);
  return Flushed(0);
}

int CheckCommand(const std::string& file) {
  ConfigRecord record;
  size_t size = 0;
  bool too_short = false;
  if (const std::string error = ReadRecord(file, &record, &size, &too_short); !error.empty()) {
    Fail(error);
    return too_short ? 1 : kExitFailure;  // too short is not valid; unreadable is a failure
  }
  const auto problems = RecordProblems(record);
  for (const std::string& problem : problems) Fail(Name(file) + ": " + problem);
  return problems.empty() ? 0 : 1;
}

int LoadCommand(const std::string& file) {
  std::string text;
  size_t size = 0;
  if (const std::string error = ReadInput(file, kMaxText, &text, &size); !error.empty()) return Fail(error);
  if (size > kMaxText) return Fail(Name(file) + ": too long for the text of a record");
  TextFault fault;
  const std::optional<ConfigRecord> record = RecordFromText(text, &fault);
  if (!record) return Fail(Name(file) + ":" + std::to_string(fault.line) + ": " + fault.what);
  if (const std::string error = SaveConfig(*record); !error.empty()) return Fail(error);
  return 0;
}

}  // namespace brackwen
