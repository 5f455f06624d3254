// The sample as a picture: an SVG document for the places where people
// would rather look than read (a review of a change, a wiki, a web page).
#ifndef BRACKWEN_FORMS_SAMPLE_SVG_H_
#define BRACKWEN_FORMS_SAMPLE_SVG_H_

#include <string>
#include <string_view>

#include "forms/record_sample.h"

namespace brackwen {

// Each cell 9 by 16 pixels, as the PC's text mode has them, cell (column c,
// row r) at x = 9c, y = 16r, the picture as large as the cells and black
// beneath them; each background a rectangle in the PC palette, each byte
// its code page 437 glyph (the controls' too) in the foreground colour,
// placed at its own cell so the grid holds in any monospace font. Safe to
// open anywhere: nothing in it runs or reaches outside the document. The
// same sample and title give the same bytes.
std::string SampleSvg(const Sample& sample, std::string_view title);

}  // namespace brackwen

#endif  // BRACKWEN_FORMS_SAMPLE_SVG_H_
