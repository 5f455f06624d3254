// The PC font that --preview --svg draws with, read from its file: where it
// is, and the file unpacked (gzip, as Debian ships it, or plain) and
// parsed. Here in the modes, not beside the parser in forms/, because it
// reads a file and links zlib; the record layer keeps to the record.
#ifndef BRACKWEN_MODES_PC_FONT_FILE_H_
#define BRACKWEN_MODES_PC_FONT_FILE_H_

#include <string>
#include <string_view>

#include "forms/pc_font.h"
#include "text/status.h"

namespace brackwen {

// $BRACKWEN_PC_FONT when it is set and not empty, else the build's own
// default (console-data's default8x16.psf.gz).
std::string PcFontPath();

// The font in a file's bytes, gzip or plain, at most 64 KiB either way,
// or why not, as the reason alone.
Result<PcFont> UnpackPcFont(std::string_view file);

// The font in the file at `path`, or "cannot read the PC font PATH: why".
Result<PcFont> ReadPcFont(const std::string& path);

}  // namespace brackwen

#endif  // BRACKWEN_MODES_PC_FONT_FILE_H_
