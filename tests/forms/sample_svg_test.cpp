// The picture's document on a font made here: every glyph's path covers
// exactly the pixels of its cell, each glyph used is defined once and
// placed once a cell where it shows, backgrounds are runs of one colour,
// and the title is escaped for XML. The rendered picture is held to a real
// font in two renderers by tests/modes/preview_svg_test.py.
#include "forms/sample_svg.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

namespace brackwen {
namespace {

// A font whose glyphs are all different and irregular: no two rows alike
// in most, holes, runs of every length.
PcFont Irregular() {
  PcFont font;
  unsigned seed = 12345;
  for (auto& glyph : font.glyphs) {
    for (auto& row : glyph) {
      seed = seed * 1103515245u + 12345u;
      row = static_cast<std::uint8_t>(seed >> 16);
    }
  }
  font.glyphs[0xdb].fill(0xff);  // a full block
  font.glyphs[0x41].fill(0);     // a glyph with no pixel
  return font;
}

// The pixels that a path of the writer's rectangles ("M x y h w v h h -w z",
// then relative "m dx dy ..." from the last one's corner) fills; fails on
// a pixel filled twice.
std::set<std::pair<int, int>> Filled(const std::string& d) {
  std::set<std::pair<int, int>> pixels;
  const std::regex rectangle("([Mm])(-?\\d+) (-?\\d+)h(\\d+)v(\\d+)h-(\\d+)z");
  int x = 0, y = 0;
  size_t matched = 0;
  for (auto it = std::sregex_iterator(d.begin(), d.end(), rectangle); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    EXPECT_EQ(m.position(), static_cast<long>(matched)) << "something between rectangles in " << d;
    matched += static_cast<size_t>(m.length());
    const int dx = std::stoi(m[2]), dy = std::stoi(m[3]), w = std::stoi(m[4]), h = std::stoi(m[5]);
    x = m[1] == "M" ? dx : x + dx;
    y = m[1] == "M" ? dy : y + dy;
    EXPECT_EQ(std::stoi(m[6]), w);
    for (int row = y; row < y + h; ++row) {
      for (int column = x; column < x + w; ++column) EXPECT_TRUE(pixels.insert({column, row}).second) << d;
    }
  }
  EXPECT_EQ(matched, d.size()) << d;
  return pixels;
}

TEST(SampleSvgTest, EachGlyphIsItsPixels) {
  const PcFont font = Irregular();
  Sample sample;
  for (int byte = 0; byte < 256; ++byte) {
    if (byte % 32 == 0) sample.rows.emplace_back();
    sample.rows.back().push_back({SampleCell::Part::kFill, static_cast<unsigned char>(byte), 15, 1});
  }
  const std::string svg = SampleSvg(sample, font, "all.cnf");
  const std::regex path("<path id=\"g([0-9a-f]{2})\" d=\"([^\"]*)\"/>");
  std::set<int> defined;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), path); it != std::sregex_iterator(); ++it) {
    const int byte = std::stoi((*it)[1], nullptr, 16);
    SCOPED_TRACE(byte);
    EXPECT_TRUE(defined.insert(byte).second) << "defined twice";
    std::set<std::pair<int, int>> want;
    const auto rows = CellRows(font, static_cast<unsigned char>(byte));
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 9; ++x) {
        if ((rows[static_cast<size_t>(y)] >> (8 - x)) & 1) want.insert({x, y});
      }
    }
    EXPECT_EQ(Filled((*it)[2]), want);
  }
  // Every byte but those that show nothing: 0x00, the blank, 0xff and the
  // empty glyph.
  EXPECT_EQ(defined.size(), 252u);
  for (const int blank : {0x00, 0x20, 0x41, 0xff}) EXPECT_FALSE(defined.count(blank)) << blank;
  // The full block is one rectangle, its ninth column too.
  EXPECT_NE(svg.find("<path id=\"gdb\" d=\"M0 0h9v16h-9z\"/>"), std::string::npos);
}

TEST(SampleSvgTest, CellsBackgroundsAndTitle) {
  PcFont font;
  font.glyphs[0xb1].fill(0xaa);
  font.glyphs['x'].fill(0x18);
  using Part = SampleCell::Part;
  Sample sample;
  // Backgrounds 1 1 2 0 0 1; the 'x' on its own colour shows nothing.
  sample.rows.push_back({{Part::kFill, 0xb1, 9, 1},
                         {Part::kFill, 0xb1, 9, 1},
                         {Part::kLine, 'x', 14, 2},
                         {Part::kLine, 'x', 0, 0},
                         {Part::kLine, ' ', 14, 0},
                         {Part::kFill, 0xb1, 14, 1}});
  sample.rows.push_back({{Part::kLabel, 'x', 9, 0}});
  const std::string svg = SampleSvg(sample, font, "a&b<c>]]>\xef\xbf\xbe\x01.cnf");
  EXPECT_EQ(svg, SampleSvg(sample, font, "a&b<c>]]>\xef\xbf\xbe\x01.cnf")) << "the same bytes each time";
  const auto count = [&svg](const std::string& what) {
    size_t n = 0;
    for (size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_NE(svg.find("<title>a&amp;b&lt;c&gt;]]&gt;\\xef\\xbf\\xbe\\x01.cnf</title>"), std::string::npos);
  EXPECT_NE(svg.find("width=\"54\" height=\"32\" viewBox=\"0 0 54 32\" shape-rendering=\"crispEdges\""),
            std::string::npos);
  EXPECT_NE(svg.find("<rect width=\"54\" height=\"32\" fill=\"#000000\"/>\n"
                     "<rect x=\"0\" y=\"0\" width=\"18\" height=\"16\" fill=\"#0000AA\"/>\n"
                     "<rect x=\"18\" y=\"0\" width=\"9\" height=\"16\" fill=\"#00AA00\"/>\n"
                     "<rect x=\"45\" y=\"0\" width=\"9\" height=\"16\" fill=\"#0000AA\"/>\n<g "),
            std::string::npos)
      << svg;
  EXPECT_EQ(count("<path "), 2u);
  EXPECT_EQ(count("<use "), 5u);
  EXPECT_NE(svg.find("<g fill=\"#5555FF\">\n<use xlink:href=\"#gb1\" x=\"0\" y=\"0\"/>\n"
                     "<use xlink:href=\"#gb1\" x=\"9\" y=\"0\"/>\n<use xlink:href=\"#g78\" x=\"0\" y=\"16\"/>\n</g>\n"
                     "<g fill=\"#FFFF55\">\n<use xlink:href=\"#g78\" x=\"18\" y=\"0\"/>\n"
                     "<use xlink:href=\"#gb1\" x=\"45\" y=\"0\"/>\n</g>\n</svg>\n"),
            std::string::npos)
      << svg;
}

}  // namespace
}  // namespace brackwen
