// The text reader: bytes to lines, lines to fields, with the first fault
// named by its line.
#include "forms/text_reader.h"

#include "forms/field_names.h"
#include "forms/field_values.h"
#include "text/utf8.h"

namespace brackwen {
namespace {

constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

}  // namespace

std::string TextFault::Message(const std::string& name) const {
  return line > 0 ? name + ":" + std::to_string(line) + ": " + what : name + ": " + what;
}

bool TextReader::Fail(std::string what, int line) {
  failed_ = true;
  fault_.line = line;
  fault_.what = std::move(what);
  return false;
}

bool TextReader::Feed(std::string_view bytes) {
  for (const char byte : bytes) {
    if (failed_) return false;
    if (!ReadByte(byte)) return false;
  }
  return !failed_;
}

bool TextReader::ReadByte(char byte) {
  if (head_.size() < kRecordSize) head_ += byte;
  ++offset_;
  if (nul_at_) {
    // Read on only as far as it takes to tell a record's bytes.
    return head_.size() < kRecordSize || NulFault();
  }
  if (byte == '\0') {
    nul_at_ = offset_ - 1;
    return head_.size() < kRecordSize || NulFault();
  }
  if (byte == '\n') return EndLine();
  if (line_.size() == kMaxTextLine) {
    return Fail("a line longer than " + std::to_string(kMaxTextLine) + " bytes", line_number_ + 1);
  }
  line_ += byte;
  return CheckUtf8();
}

// The line is complete: a character left unfinished is a fault, and the
// line is read.
bool TextReader::EndLine() {
  ++line_number_;
  bool ok = CheckUtf8();
  if (ok && utf8_checked_ != line_.size()) ok = Fail("not valid UTF-8", line_number_);
  if (ok) ok = Line(line_);
  line_.clear();
  utf8_checked_ = 0;
  return ok;
}

// Judges the bytes of the line that are complete characters; a character
// still arriving waits for its next byte.
bool TextReader::CheckUtf8() {
  while (utf8_checked_ < line_.size()) {
    const std::string_view rest = std::string_view(line_).substr(utf8_checked_);
    char32_t code = 0;
    if (const size_t length = DecodeUtf8(rest, &code); length > 0) {
      utf8_checked_ += length;
      continue;
    }
    if (Utf8Incomplete(rest)) return true;
    // Name the field where the line has one, as a value's other faults do.
    std::string what = "not valid UTF-8";
    const std::string_view line = line_;
    if (const size_t equals = line.find('='); equals != std::string_view::npos && equals < utf8_checked_) {
      if (const RecordField* field = FindField(Trim(line.substr(0, equals))))
        what = std::string(field->name) + ": " + what;
    }
    return Fail(what, line_number_ + 1);
  }
  return true;
}

bool TextReader::NulFault() {
  std::string what = "not text (a NUL byte at offset " + std::to_string(*nul_at_) + ")";
  if (head_.size() == kRecordSize &&
      RecordProblems(ConfigRecord::FromBytes(reinterpret_cast<const unsigned char*>(head_.data()))).empty()) {
    what += "; it looks like a record, which --show prints as text";
  }
  return Fail(std::move(what), 0);
}

bool TextReader::Line(std::string_view text) {
  if (line_number_ == 1 && text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  const std::string_view line = Trim(text);
  if (line.empty() || line.front() == '#') return true;
  auto fail = [this](std::string what) { return Fail(std::move(what), line_number_); };
  const size_t equals = line.find('=');
  // A JSON object read as text: the other form was meant.
  if (equals == std::string_view::npos)
    return fail(line.front() == '{' ? "expected Name = value (add --json)" : "expected Name = value");
  const std::string_view name = Trim(line.substr(0, equals));
  const RecordField* field = FindField(name);
  if (!field) return fail(UnknownField(name));
  const auto index = static_cast<size_t>(field - kRecordFields.data());
  if (given_on_[index] != 0) {
    return fail(std::string(name) + " is given again; it was given on line " + std::to_string(given_on_[index]));
  }
  given_on_[index] = line_number_;
  if (const Status set = SetField(record_, *field, Trim(line.substr(equals + 1)), TextForm::kQuoted); !set.ok()) {
    return fail(set.error());
  }
  return true;
}

Result<ConfigRecord, TextFault> TextReader::Finish() {
  if (failed_) return fault_;
  if (nul_at_) {
    NulFault();
    return fault_;
  }
  if (!line_.empty() && !EndLine()) return fault_;  // the last line needs no newline
  std::array<bool, kRecordFields.size()> given{};
  for (size_t index = 0; index < given.size(); ++index) given[index] = given_on_[index] != 0;
  if (const Status all = AllFieldsGiven(given); !all.ok()) {
    Fail(all.error(), 0);
    return fault_;
  }
  return record_;
}

Status AllFieldsGiven(std::span<const bool> given) {
  std::string missing;
  bool any = false;
  for (size_t index = 0; index < given.size(); ++index) {
    if (given[index]) {
      any = true;
    } else {
      missing += (missing.empty() ? "" : ", ") + std::string(kRecordFields[index].name);
    }
  }
  if (!any) return Status::Failed("empty (no field)");
  if (!missing.empty()) return Status::Failed("missing " + missing);
  return Status::Ok();
}

}  // namespace brackwen
