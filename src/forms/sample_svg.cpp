// The picture's document, written in one fixed order: the rectangles of
// each row's runs of one background, then each row's runs of one
// foreground as text with a position a glyph.
#include "forms/sample_svg.h"

#include <cstdio>

#include "text/charset.h"
#include "text/utf8.h"

namespace brackwen {
namespace {

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
// The font's size and baseline keep a glyph as tall as the font goes (a
// full block, a shade) inside its 16 pixels, so none reaches the next row.
constexpr int kFontSize = 12;
constexpr double kBaseline = 12;  // from the cell's top

// The PC text palette in RGB, as the chart names it.
constexpr const char* kPalette[16] = {"#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
                                      "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
                                      "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

const char* Colour(int colour) { return kPalette[colour & 15]; }

// Text for an element's content, with what XML reserves as references.
void AppendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
}

// 0x00, the blank and 0xff show nothing: no glyph is drawn for them.
bool Blank(unsigned char byte) { return byte == 0x00 || byte == ' ' || byte == 0xff; }

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

void AppendBackgrounds(std::string& out, const std::vector<SampleCell>& row, size_t y) {
  for (size_t start = 0; start < row.size();) {
    size_t end = start;
    while (end < row.size() && row[end].back == row[start].back) ++end;
    out += "<rect x=\"" + std::to_string(start * kCellWidth) + "\" y=\"" + std::to_string(y * kCellHeight) +
           "\" width=\"" + std::to_string((end - start) * kCellWidth) + "\" height=\"" + std::to_string(kCellHeight) +
           "\" fill=\"" + Colour(row[start].back) + "\"/>\n";
    start = end;
  }
}

void AppendGlyphs(std::string& out, const std::vector<SampleCell>& row, size_t y) {
  for (size_t start = 0; start < row.size();) {
    if (Blank(row[start].byte)) {
      ++start;
      continue;
    }
    size_t end = start;
    std::string positions;
    std::string glyphs;
    while (end < row.size() && !Blank(row[end].byte) && row[end].fore == row[start].fore) {
      if (!positions.empty()) positions += ' ';
      positions += Number((static_cast<double>(end) + 0.5) * kCellWidth);
      std::string glyph;
      AppendUtf8(glyph, CodePageGlyph(row[end].byte));
      AppendEscaped(glyphs, glyph);
      ++end;
    }
    out += "<text x=\"" + positions + "\" y=\"" + Number(static_cast<double>(y * kCellHeight) + kBaseline) +
           "\" fill=\"" + Colour(row[start].fore) + "\">" + glyphs + "</text>\n";
    start = end;
  }
}

}  // namespace

std::string SampleSvg(const Sample& sample, std::string_view title) {
  const std::string width = std::to_string(sample.Width() * kCellWidth);
  const std::string height = std::to_string(sample.rows.size() * kCellHeight);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height + "\" viewBox=\"0 0 " +
         width + " " + height + "\">\n<title>";
  // The name as given, every byte that XML cannot hold written \xHH.
  AppendEscaped(out, Printable(title));
  out += "</title>\n<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"#000000\"/>\n";
  out += "<g shape-rendering=\"crispEdges\">\n";
  for (size_t y = 0; y < sample.rows.size(); ++y) AppendBackgrounds(out, sample.rows[y], y);
  out += "</g>\n";
  // A glyph a chunk, centred on its cell, so that no font's advance moves
  // the grid; any monospace font serves.
  out += "<g font-family=\"DejaVu Sans Mono, Liberation Mono, Noto Sans Mono, monospace\" font-size=\"" +
         std::to_string(kFontSize) + "\" text-anchor=\"middle\">\n";
  for (size_t y = 0; y < sample.rows.size(); ++y) AppendGlyphs(out, sample.rows[y], y);
  out += "</g>\n</svg>\n";
  return out;
}

}  // namespace brackwen
