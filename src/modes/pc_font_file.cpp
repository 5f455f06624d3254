// The font file: opened without waiting on a FIFO, never read past 64 KiB,
// and unpacked with zlib into no more than 64 KiB, so that neither a large
// file nor a small one that unpacks to gigabytes costs more than that.
#include "modes/pc_font_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "record/file_io.h"

namespace brackwen {
namespace {

constexpr char kTooLarge[] = "larger than 64 KiB";

// The gzip members in `packed`, one after another as gzip itself reads
// them, into at most kPcFontLargest bytes and one more (to tell "larger").
Result<std::string> Gunzip(std::string_view packed) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return Status::Failed("out of memory");
  std::string out(kPcFontLargest + 1, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int status = Z_OK;
  for (;;) {
    status = inflate(&stream, Z_NO_FLUSH);
    if (status == Z_OK) continue;
    if (status != Z_STREAM_END || stream.avail_in == 0 || stream.avail_out == 0) break;
    inflateReset(&stream);  // another member follows
  }
  const std::string why = stream.msg ? stream.msg : "";
  inflateEnd(&stream);
  const size_t size = out.size() - stream.avail_out;
  if (size > kPcFontLargest) return Status::Failed(std::string(kTooLarge) + " unpacked");
  if (status == Z_BUF_ERROR) return Status::Failed("cut short (its gzip stream ends early)");
  if (status == Z_MEM_ERROR) return Status::Failed("out of memory");
  if (status != Z_STREAM_END) return Status::Failed("not a valid gzip file" + (why.empty() ? "" : " (" + why + ")"));
  out.resize(size);
  return out;
}

}  // namespace

std::string PcFontPath() {
  const char* own = std::getenv("BRACKWEN_PC_FONT");
  return own && *own ? own : BRACKWEN_PC_FONT;
}

Result<PcFont> UnpackPcFont(std::string_view file) {
  if (file.size() > kPcFontLargest) return Status::Failed(kTooLarge);
  if (!file.starts_with("\x1f\x8b")) return ParsePcFont(file);
  const Result<std::string> psf = Gunzip(file);
  if (!psf.ok()) return psf.fault();
  return ParsePcFont(*psf);
}

Result<PcFont> ReadPcFont(const std::string& path) {
  const auto fail = [&path](const std::string& why) {
    return Status::Failed("cannot read the PC font " + path + ": " + why);
  };
  // O_NONBLOCK: a FIFO in its place cannot hang the open.
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return fail(std::strerror(errno));
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return fail(S_ISDIR(info.st_mode) ? "Is a directory" : "not a regular file");
  if (static_cast<unsigned long long>(info.st_size) > kPcFontLargest) return fail(kTooLarge);
  std::string file;
  bool larger = false;
  const IoStatus read = ReadPieces(fd.get(), [&](std::string_view piece) {
    file += piece;
    larger = file.size() > kPcFontLargest;  // grown since the fstat
    return !larger;
  });
  if (!read.ok()) return fail(std::strerror(read.fault().error));
  if (larger) return fail(kTooLarge);
  Result<PcFont> font = UnpackPcFont(file);
  if (!font.ok()) return fail(font.error());
  return font;
}

}  // namespace brackwen
