// The terminal's bytes for a sample of a record: its cells through the
// terminal's own strings, beside the renderer, which does the same for the
// dialogue's screen.
#ifndef BRACKWEN_TERMINAL_SAMPLE_PAINTER_H_
#define BRACKWEN_TERMINAL_SAMPLE_PAINTER_H_

#include <string>

#include "terminal/terminfo.h"
#include "text/charset.h"
#include "text/sample_cells.h"

namespace brackwen {

// Each row of cells in its colours, an attribute sent only where it
// changes, then sgr0 and a newline. Light foregrounds by setaf 8-15 where
// the terminal has 16 colours, else bold; black sent as black. Each part's
// glyph as this locale can show it: a control or a glyph the locale lacks
// as a dot, the frame as + - | where the locale lacks its double lines.
// Pure: it reads no terminal.
std::string PaintSample(const Sample& sample, const Terminfo& caps, const Charset& charset);

}  // namespace brackwen

#endif  // BRACKWEN_TERMINAL_SAMPLE_PAINTER_H_
