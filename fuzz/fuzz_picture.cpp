// Fuzzes the picture's writer: the input is a record's 174 bytes (each
// number brought into its range, as the preview refuses any other before
// it draws) and then a file name of any bytes. Invariants, on the document
// as a strict XML parser reads it: it is well-formed; it holds only the
// elements and attributes of rectangles, glyph paths and their uses, each
// value of its own form (no script, event attribute, style, font, text,
// foreignObject, comment or processing instruction); every use names a
// glyph of its own <defs>; and the title reads back as the name, escaped
// as messages escape it.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "forms/pc_font.h"
#include "forms/record_sample.h"
#include "forms/sample_svg.h"
#include "text/utf8.h"

using namespace brackwen;

namespace {

// Glyphs of every shape: an irregular pattern, the same each run.
const PcFont& Font() {
  static const PcFont font = [] {
    PcFont made;
    unsigned seed = 1;
    for (auto& glyph : made.glyphs) {
      for (auto& row : glyph) {
        seed = seed * 1103515245u + 12345u;
        row = static_cast<std::uint8_t>(seed >> 16);
      }
    }
    return made;
  }();
  return font;
}

constexpr char kSvg[] = "http://www.w3.org/2000/svg";
constexpr char kXlink[] = "http://www.w3.org/1999/xlink";

std::string Text(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

std::string Content(xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = Text(content);
  xmlFree(content);
  return text;
}

// Reads digits (after a '-' when `sign`) from `text` at *at; false when none.
bool Digits(std::string_view text, size_t* at, bool sign = false) {
  if (sign && *at < text.size() && text[*at] == '-') ++*at;
  const size_t start = *at;
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9') ++*at;
  return *at > start;
}

bool Literal(std::string_view text, size_t* at, std::string_view literal) {
  if (text.substr(*at, literal.size()) != literal) return false;
  *at += literal.size();
  return true;
}

bool Number(std::string_view text) {
  size_t at = 0;
  return Digits(text, &at) && at == text.size();
}

// A path of whole-pixel rectangles: "M x y h w v h h -w z", then "m dx dy ...".
bool Rectangles(std::string_view d) {
  size_t at = 0;
  for (bool first = true; at < d.size(); first = false) {
    if (!Literal(d, &at, first ? "M" : "m") || !Digits(d, &at, true) || !Literal(d, &at, " ") ||
        !Digits(d, &at, true) || !Literal(d, &at, "h") || !Digits(d, &at) || !Literal(d, &at, "v") || !Digits(d, &at) ||
        !Literal(d, &at, "h-") || !Digits(d, &at) || !Literal(d, &at, "z")) {
      return false;
    }
  }
  return !d.empty();
}

bool Hex(std::string_view text, const char* digits) { return text.find_first_not_of(digits) == std::string_view::npos; }

// Each attribute's value in the form it must have.
bool ValueFits(const std::string& name, std::string_view value) {
  if (name == "x" || name == "y" || name == "width" || name == "height") return Number(value);
  if (name == "fill") return value.size() == 7 && value[0] == '#' && Hex(value.substr(1), "0123456789ABCDEF");
  if (name == "d") return Rectangles(value);
  if (name == "viewBox") {
    size_t at = 0;
    return Literal(value, &at, "0 0 ") && Digits(value, &at) && Literal(value, &at, " ") && Digits(value, &at) &&
           at == value.size();
  }
  if (name == "id") return value.size() == 3 && value[0] == 'g' && Hex(value.substr(1), "0123456789abcdef");
  if (name == "shape-rendering") return value == "crispEdges";
  return name == "href" && value.starts_with('#');
}

void Check(xmlNode* node, std::set<std::string>* ids, std::set<std::string>* uses, std::string* title) {
  static const std::set<std::string> kElements = {"svg", "title", "defs", "path", "rect", "g", "use"};
  for (; node; node = node->next) {
    if (node->type == XML_TEXT_NODE) continue;
    if (node->type != XML_ELEMENT_NODE) abort();  // no comment, CDATA, PI or entity
    const std::string name = Text(node->name);
    if (!kElements.count(name) || !node->ns || Text(node->ns->href) != kSvg) abort();
    for (xmlNs* ns = node->nsDef; ns; ns = ns->next) {
      if (Text(ns->href) != kSvg && Text(ns->href) != kXlink) abort();
    }
    for (xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
      const std::string key = Text(attribute->name);
      const bool xlink = attribute->ns && Text(attribute->ns->href) == kXlink;
      if ((attribute->ns && !xlink) || (xlink != (key == "href"))) abort();
      xmlChar* raw = xmlNodeListGetString(node->doc, attribute->children, 1);
      const std::string value = Text(raw);
      xmlFree(raw);
      if (!ValueFits(key, value)) abort();
      if (key == "id" && (name != "path" || !ids->insert(value).second)) abort();  // a glyph, once
      if (key == "href") {
        if (name != "use") abort();
        uses->insert(value.substr(1));
      }
    }
    if (name == "title") {
      *title = Content(node);
      continue;
    }
    Check(node->children, ids, uses, title);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kRecordSize) return 0;
  ConfigRecord record = ConfigRecord::FromBytes(data);
  for (const RecordField& field : kRecordFields) {
    if (!field.number) continue;
    const int span = field.high - field.low + 1;
    record.*field.number = static_cast<std::int16_t>(field.low + (record.*field.number % span + span) % span);
  }
  const std::string_view name(reinterpret_cast<const char*>(data) + kRecordSize, size - kRecordSize);
  const std::string svg = SampleSvg(RecordSample(record), Font(), name);

  static const bool initialised = (xmlInitParser(), true);
  (void)initialised;
  xmlDoc* doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "picture.svg", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) abort();  // not well-formed
  xmlNode* root = xmlDocGetRootElement(doc);
  if (!root || Text(root->name) != "svg" || root->next) abort();
  std::set<std::string> ids, uses;
  std::string title;
  Check(root, &ids, &uses, &title);
  for (const std::string& use : uses) {
    if (!ids.count(use)) abort();
  }
  if (title != Printable(name)) abort();
  xmlFreeDoc(doc);
  return 0;
}
