// The sample as a picture: an SVG document for the places where people
// would rather look than read (a review of a change, a wiki, a web page).
#ifndef BRACKWEN_FORMS_SAMPLE_SVG_H_
#define BRACKWEN_FORMS_SAMPLE_SVG_H_

#include <string>
#include <string_view>

#include "forms/pc_font.h"
#include "forms/record_sample.h"

namespace brackwen {

// Each cell 9 by 16 pixels, as the PC's text mode has them, cell (column c,
// row r) at x = 9c, y = 16r, the picture as large as the cells and black
// beneath them; each background a rectangle in the PC palette, each byte
// its glyph of `font` (the controls' too) as the PC draws it, in the
// foreground colour: drawn once as a path of whole pixels and placed in
// each of its cells, with integer coordinates and crisp edges, so that at
// 1:1 every pixel is its cell's foreground or background in any renderer.
// Safe to open anywhere: nothing in it runs or reaches outside the
// document, and no font is asked for. `title` is written as Printable
// makes it. The same sample, font and title give the same bytes.
std::string SampleSvg(const Sample& sample, const PcFont& font, std::string_view title);

}  // namespace brackwen

#endif  // BRACKWEN_FORMS_SAMPLE_SVG_H_
