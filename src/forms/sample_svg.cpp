// The picture's document, written in one fixed order: each glyph used, as
// a path in <defs> in byte order; the black beneath; each row's runs of
// one background; then for each foreground colour, in palette order, its
// glyphs' cells from the top left.
#include "forms/sample_svg.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <vector>

#include "text/utf8.h"

namespace brackwen {
namespace {

constexpr int kCellHeight = PcFont::kHeight;

// The PC text palette in RGB, as the chart names it.
constexpr const char* kPalette[16] = {"#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
                                      "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
                                      "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

const char* Colour(int colour) { return kPalette[colour & 15]; }

// Text for an element's content, with what XML reserves as references
// ("]]>" included, by its '>').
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

using Rows = std::array<std::uint16_t, PcFont::kHeight>;

bool Pixel(const Rows& rows, int x, int y) { return (rows[static_cast<size_t>(y)] >> (kCellWidth - 1 - x)) & 1; }

// The glyph's pixels as rectangles: each row's runs from the top, each
// run taken down as far as the rows below repeat it, so that a stroke is
// one rectangle. None overlaps another, and every corner is a whole pixel.
std::string GlyphPath(const Rows& rows) {
  std::bitset<static_cast<size_t>(kCellWidth) * kCellHeight> taken;
  const auto free_pixel = [&](int x, int y) {
    return Pixel(rows, x, y) && !taken[static_cast<size_t>(y) * kCellWidth + static_cast<size_t>(x)];
  };
  std::string d;
  int at_x = 0, at_y = 0;  // where the last rectangle began: after 'z' the pen is back there
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth;) {
      if (!free_pixel(x, y)) {
        ++x;
        continue;
      }
      int end = x;
      while (end < kCellWidth && free_pixel(end, y)) ++end;
      int bottom = y + 1;
      const auto whole = [&](int row) {
        for (int column = x; column < end; ++column) {
          if (!free_pixel(column, row)) return false;
        }
        return true;
      };
      while (bottom < kCellHeight && whole(bottom)) ++bottom;
      for (int row = y; row < bottom; ++row) {
        for (int column = x; column < end; ++column) {
          taken[static_cast<size_t>(row) * kCellWidth + static_cast<size_t>(column)] = true;
        }
      }
      d += d.empty() ? "M" : "m";
      d += std::to_string(x - at_x) + " " + std::to_string(y - at_y) + "h" + std::to_string(end - x) + "v" +
           std::to_string(bottom - y) + "h-" + std::to_string(end - x) + "z";
      at_x = x;
      at_y = y;
      x = end;
    }
  }
  return d;
}

std::string Id(unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  return std::string("g") + kHex[byte >> 4] + kHex[byte & 15];
}

void AppendBackgrounds(std::string& out, const std::vector<SampleCell>& row, size_t y) {
  for (size_t start = 0; start < row.size();) {
    size_t end = start;
    while (end < row.size() && row[end].back == row[start].back) ++end;
    // Black is beneath everything already.
    if (row[start].back != 0) {
      out += "<rect x=\"" + std::to_string(start * kCellWidth) + "\" y=\"" + std::to_string(y * kCellHeight) +
             "\" width=\"" + std::to_string((end - start) * kCellWidth) + "\" height=\"" + std::to_string(kCellHeight) +
             "\" fill=\"" + Colour(row[start].back) + "\"/>\n";
    }
    start = end;
  }
}

}  // namespace

std::string SampleSvg(const Sample& sample, const PcFont& font, std::string_view title) {
  // Which glyphs show at all: a blank one, or one in its own background's
  // colour, draws nothing and is left out.
  std::array<Rows, PcFont::kGlyphs> cells{};
  std::array<bool, PcFont::kGlyphs> blank{};
  for (size_t byte = 0; byte < cells.size(); ++byte) {
    cells[byte] = CellRows(font, static_cast<unsigned char>(byte));
    blank[byte] = std::all_of(cells[byte].begin(), cells[byte].end(), [](std::uint16_t row) { return row == 0; });
  }
  const auto shows = [&](const SampleCell& cell) { return cell.fore != cell.back && !blank[cell.byte]; };
  std::array<bool, PcFont::kGlyphs> used{};
  for (const auto& row : sample.rows) {
    for (const SampleCell& cell : row) used[cell.byte] = used[cell.byte] || shows(cell);
  }

  const std::string width = std::to_string(sample.Width() * kCellWidth);
  const std::string height = std::to_string(sample.rows.size() * kCellHeight);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" + width +
         "\" height=\"" + height + "\" viewBox=\"0 0 " + width + " " + height +
         "\" shape-rendering=\"crispEdges\">\n<title>";
  // The name as given, every byte that XML cannot hold written \xHH.
  AppendEscaped(out, Printable(title));
  out += "</title>\n<defs>\n";
  for (size_t byte = 0; byte < cells.size(); ++byte) {
    if (used[byte])
      out += "<path id=\"" + Id(static_cast<unsigned char>(byte)) + "\" d=\"" + GlyphPath(cells[byte]) + "\"/>\n";
  }
  out += "</defs>\n<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"#000000\"/>\n";
  for (size_t y = 0; y < sample.rows.size(); ++y) AppendBackgrounds(out, sample.rows[y], y);
  for (int colour = 0; colour < 16; ++colour) {
    bool any = false;
    for (size_t y = 0; y < sample.rows.size(); ++y) {
      const auto& row = sample.rows[y];
      for (size_t x = 0; x < row.size(); ++x) {
        if (row[x].fore != colour || !shows(row[x])) continue;
        if (!any) out.append("<g fill=\"").append(Colour(colour)).append("\">\n");
        any = true;
        // Appended piece by piece: a few hundred of these make the document.
        out.append("<use xlink:href=\"#").append(Id(row[x].byte)).append("\" x=\"");
        out.append(std::to_string(x * kCellWidth)).append("\" y=\"").append(std::to_string(y * kCellHeight));
        out.append("\"/>\n");
      }
    }
    if (any) out += "</g>\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace brackwen
