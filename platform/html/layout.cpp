// Layout and painting through litehtml: the engine's elements are built
// from our model directly, each carrying its model node's index, and drawn
// by a container of ours over gdi.
#include <litehtml.h>
#include <litehtml/el_before_after.h>
#include <litehtml/el_body.h>
#include <litehtml/el_div.h>
#include <litehtml/el_font.h>
#include <litehtml/el_para.h>
#include <litehtml/el_table.h>
#include <litehtml/el_td.h>
#include <litehtml/el_space.h>
#include <litehtml/el_text.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>

#include "platform/core/codepage.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/html/forms.h"
#include "platform/html/layout.h"
#include "platform/html/page_memory.h"
#include "platform/html/width_table.h"
#include "platform/window/window.h"

namespace qx::html {

namespace {

constexpr char kNodeAttribute[] = "data-qxn";

// Our defaults for the elements, as a browser styles them before the page's
// own rules.
constexpr char kDefaultStyle[] = R"(
html, body, div, p, form, h1, h2, h3, h4, h5, h6, ul, ol, dl, dt, dd, pre, blockquote,
address, center, hr, fieldset, noframes, menu, dir, section, article, header, footer, nav,
aside, main, figure, figcaption, legend, xmp, listing, plaintext, details, summary, hgroup,
optgroup { display: block; }
head, script, style, title, meta, link, base, noscript, template, param, frameset, frame,
area, map, datalist, [hidden] { display: none; }
li { display: list-item; }
table { display: table; border-spacing: 2px; border-collapse: separate; text-indent: 0; }
caption { display: table-caption; text-align: center; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { font-weight: bold; text-align: center; }
col { display: table-column; }
colgroup { display: table-column-group; }
html { background-color: #ffffff; color: #000000; }
body { margin: 8px; }
p, dl, blockquote, pre, ul, ol, menu, dir, fieldset, xmp, listing, plaintext, figure {
  margin-top: 1em; margin-bottom: 1em; }
figure { margin-left: 40px; margin-right: 40px; }
blockquote { margin-left: 40px; margin-right: 40px; }
h1 { font-size: 2em; font-weight: bold; margin-top: 0.67em; margin-bottom: 0.67em; }
h2 { font-size: 1.5em; font-weight: bold; margin-top: 0.83em; margin-bottom: 0.83em; }
h3 { font-size: 1.17em; font-weight: bold; margin-top: 1em; margin-bottom: 1em; }
h4 { font-weight: bold; margin-top: 1.33em; margin-bottom: 1.33em; }
h5 { font-size: 0.83em; font-weight: bold; margin-top: 1.67em; margin-bottom: 1.67em; }
h6 { font-size: 0.67em; font-weight: bold; margin-top: 2.33em; margin-bottom: 2.33em; }
ul, ol, menu, dir { padding-left: 40px; }
ul, menu, dir { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul, ul menu, ol menu, ul dir, ol dir { list-style-type: circle; }
ul ul ul, ol ul ul, ul ol ul, ol ol ul { list-style-type: square; }
ul ul, ul ol, ol ul, ol ol, ul dl, ol dl, dl ul, dl ol, dl dl { margin-top: 0; margin-bottom: 0; }
ol[type="1"], li[type="1"] { list-style-type: decimal; }
ol[type="a"], li[type="a"] { list-style-type: lower-alpha; }
ol[type="A"], li[type="A"] { list-style-type: upper-alpha; }
ol[type="i"], li[type="i"] { list-style-type: lower-roman; }
ol[type="I"], li[type="I"] { list-style-type: upper-roman; }
ul[type="disc"], li[type="disc"] { list-style-type: disc; }
ul[type="circle"], li[type="circle"] { list-style-type: circle; }
ul[type="square"], li[type="square"] { list-style-type: square; }
dd { margin-left: 40px; }
b, strong, th { font-weight: bold; }
i, em, cite, var, address, dfn { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
pre, code, tt, kbd, samp, xmp, listing, plaintext { font-family: monospace; }
pre, xmp, listing, plaintext { white-space: pre; }
center { text-align: center; }
small { font-size: 0.83em; }
big { font-size: 1.17em; }
sub { vertical-align: sub; font-size: 0.83em; }
sup { vertical-align: super; font-size: 0.83em; }
mark { background-color: #ffff00; color: #000000; }
a[href] { color: #0000ee; text-decoration: underline; }
hr { border-style: inset; border-width: 1px; border-color: #a0a0a0; margin: 0.5em auto; }
fieldset { border-style: solid; border-width: 1px; border-color: #a0a0a0; padding: 4px; margin-left: 2px;
           margin-right: 2px; }
legend { padding-left: 2px; padding-right: 2px; }
input, select, textarea, img, iframe, button { display: inline-block; }
input[type="hidden"] { display: none; }
button { background-color: #d4d0c8; border-style: solid; border-width: 1px; border-color: #808080;
         padding: 1px 6px; }
nobr { white-space: nowrap; }
td[nowrap], th[nowrap] { white-space: nowrap; }
table[border] { border-style: outset; border-width: 1px; border-color: #808080; }
table[border] td, table[border] th { border-style: inset; border-width: 1px; border-color: #a0a0a0; }
table[border="0"] { border-style: none; }
table[border="0"] td, table[border="0"] th { border-style: none; }
div[align="center"], p[align="center"], h1[align="center"], h2[align="center"], h3[align="center"],
h4[align="center"], h5[align="center"], h6[align="center"], td[align="center"], th[align="center"],
tr[align="center"], tbody[align="center"], thead[align="center"], tfoot[align="center"],
caption[align="center"], legend[align="center"] { text-align: center; }
div[align="right"], p[align="right"], h1[align="right"], h2[align="right"], h3[align="right"],
h4[align="right"], h5[align="right"], h6[align="right"], td[align="right"], th[align="right"],
tr[align="right"], tbody[align="right"], thead[align="right"], tfoot[align="right"] { text-align: right; }
div[align="left"], p[align="left"], h1[align="left"], h2[align="left"], h3[align="left"],
h4[align="left"], h5[align="left"], h6[align="left"], td[align="left"], th[align="left"],
tr[align="left"], tbody[align="left"], thead[align="left"], tfoot[align="left"] { text-align: left; }
div[align="justify"], p[align="justify"] { text-align: justify; }
center table, div[align="center"] table, table[align="center"] { margin-left: auto; margin-right: auto; }
table[align="left"], img[align="left"] { float: left; }
table[align="right"], img[align="right"] { float: right; }
img[align="top"] { vertical-align: top; }
img[align="middle"], img[align="absmiddle"] { vertical-align: middle; }
img[align="bottom"] { vertical-align: baseline; }
hr[align="left"] { margin-left: 0; margin-right: auto; }
hr[align="right"] { margin-left: auto; margin-right: 0; }
td[valign="top"], th[valign="top"], tr[valign="top"], tbody[valign="top"] { vertical-align: top; }
td[valign="middle"], th[valign="middle"], tr[valign="middle"], tbody[valign="middle"] { vertical-align: middle; }
td[valign="bottom"], th[valign="bottom"], tr[valign="bottom"], tbody[valign="bottom"] { vertical-align: bottom; }
br { display: block; }
br[clear="all"], br[clear="both"] { clear: both; }
br[clear="left"] { clear: left; }
br[clear="right"] { clear: right; }
)";

bool IsVoid(const Node* n) {
  static const char* const kVoid[] = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                                      "param", "source", "track", "wbr", "frame", "basefont", "isindex", "keygen"};
  for (const char* tag : kVoid)
    if (n->IsElement(tag)) return true;
  return false;
}

bool SafeAttributeName(const std::u16string& name) {
  if (name.empty() || name == u"data-qxn") return false;
  for (char16_t c : name)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
          c == u'_' || c == u':' || c == u'.'))
      return false;
  return true;
}

void AppendEscaped(std::string& out, const std::string& text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += attribute ? "&quot;" : "\""; break;
      case '\0': break;
      default: out += c;
    }
  }
}

// An attribute that sizes something, cut to a sane number (percent kept).
std::u16string BoundedSize(const std::u16string& value, long limit) {
  size_t i = 0;
  while (i < value.size() && (value[i] == u' ' || value[i] == u'\t')) ++i;
  long number = 0;
  size_t digits = 0;
  for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i, ++digits)
    number = std::min(number * 10 + (value[i] - u'0'), limit);
  if (digits == 0) return value.size() > 32 ? std::u16string() : value;
  std::u16string result = WidenUtf8(std::to_string(number));
  if (i < value.size() && value[i] == u'%') result += u'%';
  return result;
}

// A colour name or #hex as an attribute gives it: nothing that could close
// the declaration.
bool SafeColour(const std::u16string& value) {
  if (value.empty() || value.size() > 32) return false;
  return std::all_of(value.begin(), value.end(), [](char16_t c) {
    return c == u'#' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  });
}

int ClampInt(long long v, int low, int high) {
  return static_cast<int>(std::clamp<long long>(v, low, high));
}

// A page's absurd margins may place a box near an int's end: sums of its
// place and size are cut there.
int Cut(long long v) { return ClampInt(v, INT_MIN, INT_MAX); }

// An engine's box as a rectangle, moved by (dx, dy).
RECT RectOf(const litehtml::position& p, long long dx = 0, long long dy = 0) {
  const long long x = p.x + dx, y = p.y + dy;
  return RECT{Cut(x), Cut(y), Cut(x + p.width), Cut(y + p.height)};
}

// The page as litehtml reads it: elements with their attributes and the
// index of their node, text escaped, scripts and comments left out.
// Iterative, and elements deeper than kMaxLayoutDepth become their text.
// Elements a text display cannot show: their place says so instead of
// showing their fallback content.
constexpr const char* kUnshownTags[] = {"object", "embed", "applet", "video", "audio", "canvas", "svg"};

bool IsUnshown(const Node* n) {
  for (const char* tag : kUnshownTags)
    if (n->IsElement(tag)) return true;
  return false;
}

// What the walk of the page hands on: each element with the attributes
// the engine reads (its node's index last), and the text between them.
class LayoutSink {
 public:
  using Attributes = std::vector<std::pair<std::string, std::string>>;
  virtual ~LayoutSink() = default;
  virtual void Open(const std::string& tag, const Attributes& attributes) = 0;
  virtual void Close(const std::string& tag, bool isVoid) = 0;
  // `sheet`: a style element's text.
  virtual void Text(const std::u16string& text, bool sheet) = 0;
};

// The page as the layout engine takes it: elements with their attributes
// and the index of their node, scripts and comments left out. Iterative,
// and elements deeper than kMaxLayoutDepth become their text.
void WalkForLayout(const Document& document, std::vector<Node*>& nodes, bool cells, LayoutSink& sink) {
  nodes.clear();
  struct Step {
    const Node* node;
    size_t next;
    int depth;
    int tables;  // tables around it, itself included
  };
  std::vector<Step> stack;
  LayoutSink::Attributes attributes;
  for (const Node* child : document.Root()->children) {
    if (child->type != NodeType::Element) continue;
    stack.push_back({child, SIZE_MAX, 1, 0});
    while (!stack.empty()) {
      Step& step = stack.back();
      const Node* n = step.node;
      if (step.next == SIZE_MAX) {
        step.next = 0;
        if (n->type == NodeType::Text) {
          const Node* parent = n->parent;
          if (parent && (parent->IsElement("script") || parent->IsElement("noscript"))) {
          } else {
            sink.Text(n->data, parent && parent->IsElement("style"));
          }
          stack.pop_back();
          continue;
        }
        if (n->type != NodeType::Element) {
          stack.pop_back();
          continue;
        }
        if (n->IsElement("table")) ++step.tables;
        if (step.depth > kMaxLayoutDepth || step.tables > kMaxTableNesting) {
          sink.Text(TextContent(n), false);
          stack.pop_back();
          continue;
        }
        // A break ends its line, which holds at least this empty word, so
        // that a break on an empty line leaves one.
        if (n->IsElement("br")) sink.Text(u"\u200B", false);
        // Attributes the layout engine does not read (the body's colours, a
        // rule's width), as style ahead of the element's own.
        std::u16string hints;
        if (n->IsElement("body")) {
          for (auto [attribute, property] : {std::pair{"bgcolor", u"background-color"}, std::pair{"text", u"color"}})
            if (std::u16string colour = n->Attr(attribute); SafeColour(colour))
              hints += std::u16string(property) + u":" + colour + u";";
        }
        if (n->IsElement("hr")) {
          std::u16string width = BoundedSize(n->Attr("width"), kMaxAttributeExtent);
          if (!width.empty() && width[0] >= u'0' && width[0] <= u'9')
            hints += u"width:" + width + (width.back() == u'%' ? u";" : u"px;");
        }
        bool styled = false;
        attributes.clear();
        for (const Attribute& a : n->attributes) {
          if (!SafeAttributeName(a.name)) continue;
          if (a.name == u"style") styled = true;
          std::u16string value = a.value;
          if (a.name == u"align" || a.name == u"valign" || a.name == u"clear")
            for (char16_t& c : value) c = (c >= u'A' && c <= u'Z') ? c + 32 : c;  // the sheet's selectors
          if (a.name == u"colspan" || a.name == u"rowspan") value = BoundedSize(value, kMaxTableSpan);
          else if (a.name == u"width" || a.name == u"height" || a.name == u"size" || a.name == u"cols" ||
                   a.name == u"rows" || a.name == u"cellpadding" || a.name == u"cellspacing" ||
                   a.name == u"border" || a.name == u"hspace" || a.name == u"vspace")
            value = (n->IsElement("frameset")) ? value : BoundedSize(value, kMaxAttributeExtent);
          if (a.name == u"style") value = hints + value;
          // The engine takes a sheet's link by its exact rel and asks for
          // the sheet by href: our fetched sheets answer (import_css).
          if (n->IsElement("link") && a.name == u"rel") value = IsStyleSheetLink(n) ? u"stylesheet" : u"";
          if (n->IsElement("link") && a.name == u"href") value = ResolveUrl(document, value);
          attributes.emplace_back(NarrowUtf8(LowerAscii(a.name)), NarrowUtf8(value));
        }
        if (!styled && !hints.empty()) attributes.emplace_back("style", NarrowUtf8(hints));
        attributes.emplace_back(kNodeAttribute, std::to_string(nodes.size()));
        nodes.push_back(const_cast<Node*>(n));
        sink.Open(NarrowUtf8(LowerAscii(n->name)), attributes);
      }
      // A select's options and a textarea's text are drawn by the field from the model.
      bool ownContent = n->IsElement("select") || n->IsElement("textarea") || (cells && IsUnshown(n));
      if (step.next < n->children.size() && !IsVoid(n) && !ownContent) {
        const Node* child = n->children[step.next++];
        stack.push_back({child, SIZE_MAX, step.depth + 1, step.tables});
        continue;
      }
      sink.Close(NarrowUtf8(LowerAscii(n->name)), IsVoid(n));
      stack.pop_back();
    }
  }
}

// The walk as markup (what LaidOutText shows).
class MarkupSink final : public LayoutSink {
 public:
  std::string out;
  void Open(const std::string& tag, const Attributes& attributes) override {
    out += '<';
    out += tag;
    for (const auto& [name, value] : attributes) {
      out += ' ';
      out += name;
      out += "=\"";
      AppendEscaped(out, value, true);
      out += '"';
    }
    out += '>';
  }
  void Close(const std::string& tag, bool isVoid) override {
    if (!isVoid) out += "</" + tag + ">";
  }
  void Text(const std::u16string& text, bool sheet) override {
    if (!sheet) {
      AppendEscaped(out, NarrowUtf8(text), false);
      return;
    }
    std::string css = NarrowUtf8(text);
    for (size_t at; (at = css.find("</")) != std::string::npos;) css.replace(at, 2, "< /");
    out += css;
  }
};

Node* NodeOf(const litehtml::element::ptr& start, const std::vector<Node*>& nodes) {
  for (litehtml::element::ptr e = start; e; e = e->parent()) {
    const char* index = e->get_attr(kNodeAttribute);
    if (!index) continue;
    size_t i = static_cast<size_t>(strtoul(index, nullptr, 10));
    return i < nodes.size() ? nodes[i] : nullptr;
  }
  return nullptr;
}

COLORREF Colour(const litehtml::web_color& c) { return RGB(c.red, c.green, c.blue); }

// Whether two boxes overlap, as the engine's own test tells but without its
// sums of place and size, which a box placed near an int's end overflows.
bool Meets(const litehtml::position& a, const litehtml::position& b) {
  auto end = [](int from, int size) { return static_cast<long long>(from) + size; };
  return a.x <= end(b.x, b.width) && b.x <= end(a.x, a.width) && a.y <= end(b.y, b.height) &&
         b.y <= end(a.y, a.height);
}

// A brush of each colour a thread paints in, kept: a paint fills hundreds
// of rectangles in a few colours, and a brush made and deleted for each
// fill put two changes of the handle table in every fill, and each delete
// sent every later handle lookup of the paint (the surface's, the fonts')
// to the table's lock, its nodes cold after a large layout.
HBRUSH BrushOf(COLORREF colour) {
  struct Kept {
    COLORREF colour = 0;
    HBRUSH brush = nullptr;
  };
  struct Brushes {
    std::array<Kept, 16> slots;
    ~Brushes() {
      for (const Kept& kept : slots)
        if (kept.brush) DeleteObject(kept.brush);
    }
  };
  thread_local Brushes brushes;
  Kept& slot = brushes.slots[(colour ^ colour >> 8 ^ colour >> 16) % brushes.slots.size()];
  if (!slot.brush || slot.colour != colour) {
    if (slot.brush) DeleteObject(slot.brush);
    slot = {colour, CreateSolidBrush(colour)};
  }
  return slot.brush;
}

void Fill(HDC dc, const RECT& r, COLORREF colour) { FillRect(dc, &r, BrushOf(colour)); }

void Frame3(HDC dc, RECT r, COLORREF colour) {
  Fill(dc, {r.left, r.top, r.right, r.top + 1}, colour);
  Fill(dc, {r.left, r.bottom - 1, r.right, r.bottom}, colour);
  Fill(dc, {r.left, r.top, r.left + 1, r.bottom}, colour);
  Fill(dc, {r.right - 1, r.top, r.right, r.bottom}, colour);
}

struct Font {
  HFONT handle = nullptr;
  unsigned decoration = 0;
  int height = 0;
  int ascent = 0;
  bool bold = false;
  bool italic = false;
  uint64_t measure = 0;  // what its widths depend on: face, height, weight, slant
};

// The widths of texts measured in each font, for the thread's layouts. A
// width depends on the font's face, height, weight and slant alone.
WidthTable& ThreadWidths() {
  thread_local WidthTable kept(512, 4, 32768);
  return kept;
}

uint64_t WidthHash(uint64_t measure, std::string_view text) {
  uint64_t hash = std::hash<std::string_view>{}(text) + measure * 0x9E3779B97F4A7C15ull;
  return hash ^ hash >> 29;
}

// --- cells

int FloorDiv(long long a, int b) { return Cut(a >= 0 ? a / b : -((-a + b - 1) / b)); }

uint32_t Pixel(const litehtml::web_color& c) {
  return (static_cast<uint32_t>(c.red) << 16) | (static_cast<uint32_t>(c.green) << 8) | c.blue;
}

// The characters of a text as cells take them: one cell each, marks that
// take no room left out, controls as blanks.
std::u32string CellCharacters(const std::u16string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c == 0x200B || c == 0x200C || c == 0x200D || c == 0xFEFF || c == 0xAD) continue;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) c = U' ';
    out += c;
  }
  return out;
}

// The cells a rectangle of pixels covers (each cell by its top left corner's
// pixel row and column).
RECT CellsOf(const RECT& r, int cw, int ch) {
  if (r.right <= r.left || r.bottom <= r.top) return RECT{0, 0, 0, 0};
  return RECT{FloorDiv(r.left, cw), FloorDiv(r.top, ch), FloorDiv(r.right - 1, cw) + 1, FloorDiv(r.bottom - 1, ch) + 1};
}

// A cell of the canvas when it lies inside the screen and the clip.
display::TextCell* CellAt(CellCanvas& canvas, int row, int column) {
  display::TextScreen& screen = *canvas.screen;
  if (row < 0 || column < 0 || row >= screen.rows || column >= screen.columns) return nullptr;
  const RECT clip = CellsOf(canvas.clip, canvas.cellWidth, canvas.cellHeight);
  if (row < clip.top || row >= clip.bottom || column < clip.left || column >= clip.right) return nullptr;
  return &screen.At(row, column);
}

// The cells of a range that lie inside the screen and the clip, so that a
// box of a page's absurd size costs what is shown of it.
RECT Shown(const CellCanvas& canvas, const RECT& cells) {
  const RECT clip = CellsOf(canvas.clip, canvas.cellWidth, canvas.cellHeight);
  return RECT{std::max({cells.left, clip.left, LONG{0}}), std::max({cells.top, clip.top, LONG{0}}),
              std::min({cells.right, clip.right, LONG{canvas.screen->columns}}),
              std::min({cells.bottom, clip.bottom, LONG{canvas.screen->rows}})};
}

// Writes a text from a cell on, over the background there.
// A wide character takes two cells, as the terminal shows it.
void PutText(CellCanvas& canvas, int row, int column, const std::u32string& text, uint32_t colour, uint16_t flags) {
  for (char32_t character : text) {
    if (column >= canvas.screen->columns) break;  // the rest lies right of the screen
    const int width = display::CellWidth(character);
    for (int half = 0; half < width; ++half)
      if (display::TextCell* cell = CellAt(canvas, row, column + half)) {
        cell->character = half ? U' ' : character;
        cell->foreground = colour;
        cell->flags = half ? static_cast<uint16_t>(flags | display::kCellContinuation) : flags;
      }
    column += width;
  }
}

int CellsOfText(const std::u32string& text) {
  int cells = 0;
  for (char32_t character : text) cells += display::CellWidth(character);
  return cells;
}

void FillCells(CellCanvas& canvas, const RECT& pixels, uint32_t background) {
  const RECT cells = Shown(canvas, CellsOf(pixels, canvas.cellWidth, canvas.cellHeight));
  for (int row = cells.top; row < cells.bottom; ++row)
    for (int column = cells.left; column < cells.right; ++column)
      if (display::TextCell* cell = CellAt(canvas, row, column)) cell->background = background;
}

void MarkCells(CellCanvas& canvas, const RECT& marked, bool cursor) {
  const RECT cells = Shown(canvas, marked);
  for (int row = cells.top; row < cells.bottom; ++row)
    for (int column = cells.left; column < cells.right; ++column)
      if (display::TextCell* cell = CellAt(canvas, row, column)) {
        cell->flags |= display::kCellReverse;
        if (cursor && !canvas.screen->cursorVisible) {
          canvas.screen->cursorRow = row;
          canvas.screen->cursorColumn = column;
          canvas.screen->cursorVisible = true;
        }
      }
}

}  // namespace

// ---------------------------------------------------------------------------
// The container: fonts, text, backgrounds, borders, markers and images on
// gdi, and our boxes for form fields, images and iframes.

class BoxElement;
class PrunedBox;

// The engine is given no defaults of its own: each element takes ours as it
// is made (DefaultsByTag), the root's few as the engine makes them too.
litehtml::context& EngineContext() {
  static litehtml::context context;
  return context;
}

// The defaults' rules by the tag the element they style must have, each
// sheet holding the rules for any tag too, in the defaults' order: an
// element made is styled by the few rules that can match it instead of
// being tried against all of them (most of a small page's layout).
class DefaultsByTag {
 public:
  explicit DefaultsByTag(std::string_view sheet) {
    struct Rule {
      std::string tag;  // empty for any tag
      std::string text;
    };
    std::vector<Rule> rules;
    for (size_t at = 0, open, close; (open = sheet.find('{', at)) != std::string_view::npos &&
                                     (close = sheet.find('}', open)) != std::string_view::npos;
         at = close + 1) {
      const std::string_view block = sheet.substr(open, close + 1 - open);
      std::string_view selectors = sheet.substr(at, open - at);
      while (!selectors.empty()) {
        const size_t comma = std::min(selectors.find(','), selectors.size());
        std::string_view piece = selectors.substr(0, comma);
        selectors.remove_prefix(std::min(comma + 1, selectors.size()));
        piece.remove_prefix(std::min(piece.find_first_not_of(" \n"), piece.size()));
        piece.remove_suffix(piece.size() - std::min(piece.find_last_not_of(" \n") + 1, piece.size()));
        const std::string selector(piece);
        litehtml::css_selector parsed(nullptr, "");
        if (!parsed.parse(selector)) continue;
        const std::string& tag = parsed.m_right.m_tag;
        rules.push_back({tag == "*" ? std::string() : tag, selector + std::string(block) + "\n"});
      }
    }
    std::map<std::string, std::string, std::less<>> texts{{"", ""}};
    for (const Rule& rule : rules) texts.try_emplace(rule.tag);
    for (const Rule& rule : rules)
      for (auto& [tag, text] : texts)
        if (rule.tag.empty() || rule.tag == tag) text += rule.text;
    for (const auto& [tag, text] : texts) {
      litehtml::css& css = byTag_[tag];
      css.parse_stylesheet(text.c_str(), "", nullptr, nullptr);
      css.sort_selectors();
    }
  }
  const litehtml::css& For(const char* tag) const {
    auto found = byTag_.find(std::string_view(tag ? tag : ""));
    return found == byTag_.end() ? byTag_.find(std::string_view())->second : found->second;
  }

 private:
  std::map<std::string, litehtml::css, std::less<>> byTag_;  // "" for a tag no rule names
};

const DefaultsByTag& DefaultsOfTags() {
  static const DefaultsByTag split(kDefaultStyle);
  return split;
}

class PageContainer final : public litehtml::document_container {
 public:
  explicit PageContainer(PageLayout& layout) : layout_(layout) {
    measure_ = CreateCompatibleDC(nullptr);
  }
  ~PageContainer() {
    Drop();
    DeleteDC(measure_);
  }
  // The laid-out page let go of.
  void Drop() {
    document_.reset();
    pruned_.clear();
    BoxesAlive() -= boxes;
    if (boxes >= kMaxLayoutBoxes / 20) ReturnFreedMemory();  // a large layout's
    boxes = 0;
    cut = false;
  }
  static std::atomic<size_t>& BoxesAlive() {
    static std::atomic<size_t> alive{0};
    return alive;
  }
  size_t boxes = 0;  // the engine's boxes made for the page
  bool cut = false;  // the page was cut

  PageLayout& layout_;
  litehtml::context& context_ = EngineContext();
  litehtml::document::ptr document_;
  HDC measure_ = nullptr;
  std::vector<BoxElement*> boxes_;  // every box made for the current page
  int generation_ = 0;              // counts the page's layouts
  int measured_ = -1;               // the layout the pruned boxes were measured for
  // The boxes that paint only what reaches the painted area, in the order made.
  std::vector<std::pair<std::weak_ptr<litehtml::element>, PrunedBox*>> pruned_;
  void MeasurePruned();
  template <class Box>
  std::shared_ptr<litehtml::element> Pruned(std::shared_ptr<Box> box);
  int drawOffsetY_ = 0;             // where the page's top is drawn now (DC coordinates)
  // The page's boxes by index and the elements' indexes, made when first
  // asked after a change.
  std::vector<litehtml::element::ptr> byIndex_;
  std::unordered_map<const Node*, size_t> indexOf_;

  Node* NodeAt(size_t i) const { return i < layout_.nodes_.size() ? layout_.nodes_[i] : nullptr; }

  // --- fonts and text
  litehtml::uint_ptr create_font(const char* faceName, int size, int weight, litehtml::font_style italic,
                                 unsigned int decoration, litehtml::font_metrics* fm) override {
    std::string faces = faceName ? faceName : "";
    std::transform(faces.begin(), faces.end(), faces.begin(), [](unsigned char c) { return std::tolower(c); });
    bool mono = faces.find("mono") != std::string::npos || faces.find("courier") != std::string::npos;
    if (layout_.cells_) {
      // Every font is the terminal's: one cell per character, one row a line.
      const SIZE cell = layout_.Cell();
      auto* font = new Font;
      font->decoration = decoration;
      font->height = cell.cy;
      // All above the baseline: a field's box, which stands on the
      // baseline, then shares the row of the text beside it.
      font->ascent = cell.cy;
      font->bold = weight >= 600;
      font->italic = italic == litehtml::fontStyleItalic;
      if (fm) {
        fm->height = cell.cy;
        fm->ascent = font->ascent;
        fm->descent = 0;
        fm->x_height = std::max<int>(1, cell.cy / 2);
        fm->draw_spaces = font->italic || decoration != 0;
      }
      return reinterpret_cast<litehtml::uint_ptr>(font);
    }
    LOGFONTW logical{};
    int scaled = std::clamp(size, 1, 400) * kZoomPercent[layout_.zoom_] / 100 * layout_.textScale_ / 100;
    logical.lfHeight = -std::max(scaled, 1);
    logical.lfWeight = weight;
    logical.lfItalic = italic == litehtml::fontStyleItalic;
    const char16_t* face = mono ? u"Courier New" : u"Tahoma";
    std::copy(face, face + std::char_traits<char16_t>::length(face), reinterpret_cast<char16_t*>(logical.lfFaceName));
    auto* font = new Font;
    font->handle = CreateFontIndirectW(&logical);
    font->decoration = decoration;
    font->measure = uint64_t{mono} << 63 | uint64_t{logical.lfItalic != 0} << 62 |
                    uint64_t(std::clamp(weight, 0, 0xffff)) << 32 | uint32_t(logical.lfHeight);
    HGDIOBJ old = SelectObject(measure_, font->handle);
    TEXTMETRICW metrics{};
    GetTextMetricsW(measure_, &metrics);
    SelectObject(measure_, old);
    font->height = metrics.tmHeight;
    font->ascent = metrics.tmAscent;
    if (fm) {
      fm->height = metrics.tmHeight;
      fm->ascent = metrics.tmAscent;
      fm->descent = metrics.tmDescent;
      fm->x_height = std::max(1, metrics.tmAscent * 11 / 20);
      fm->draw_spaces = italic == litehtml::fontStyleItalic || decoration != 0;
    }
    return reinterpret_cast<litehtml::uint_ptr>(font);
  }
  void delete_font(litehtml::uint_ptr handle) override {
    auto* font = reinterpret_cast<Font*>(handle);
    if (!font) return;
    DeleteObject(font->handle);
    delete font;
  }
  int Width(const std::u16string& text, litehtml::uint_ptr handle) {
    auto* font = reinterpret_cast<Font*>(handle);
    if (!font || text.empty()) return 0;
    if (layout_.cells_) return CellsOfText(CellCharacters(text)) * layout_.Cell().cx;
    HGDIOBJ old = SelectObject(measure_, font->handle);
    SIZE extent{};
    GetTextExtentPoint32W(measure_, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &extent);
    SelectObject(measure_, old);
    return extent.cx;
  }
  int text_width(const char* text, litehtml::uint_ptr handle) override {
    auto* font = reinterpret_cast<Font*>(handle);
    if (!font || layout_.cells_ || !text) return Width(WidenUtf8(text ? text : ""), handle);
    const std::string_view key(text);
    const uint64_t hash = WidthHash(font->measure, key);
    WidthTable& kept = ThreadWidths();
    if (std::optional<int> width = kept.Find(font->measure, key, hash)) return *width;
    const int width = Width(WidenUtf8(text), handle);
    kept.Keep(font->measure, key, hash, width);
    return width;
  }
  void Text(HDC dc, const std::u16string& text, litehtml::uint_ptr handle, COLORREF colour, int x, int y) {
    auto* font = reinterpret_cast<Font*>(handle);
    if (!font || text.empty()) return;
    HGDIOBJ old = SelectObject(dc, font->handle);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    ExtTextOutW(dc, x, y, 0, nullptr, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<UINT>(text.size()), nullptr);
    SelectObject(dc, old);
    if (font->decoration & (litehtml::font_decoration_underline | litehtml::font_decoration_linethrough)) {
      const int width = Width(text, handle);
      const long long line = (font->decoration & litehtml::font_decoration_underline)
                                 ? static_cast<long long>(y) + font->ascent + 1
                                 : static_cast<long long>(y) + font->ascent * 2 / 3;
      Fill(dc, {x, Cut(line), Cut(static_cast<long long>(x) + width), Cut(line + 1)}, colour);
    }
  }
  // Text as cells: the row and column its top left corner falls in.
  void CellText(CellCanvas& canvas, const std::u16string& text, litehtml::uint_ptr handle, uint32_t colour, int x,
                int y) {
    auto* font = reinterpret_cast<Font*>(handle);
    uint16_t flags = 0;
    if (font && font->bold) flags |= display::kCellBold;
    if (font && font->italic) flags |= display::kCellItalic;
    if (font && (font->decoration & litehtml::font_decoration_underline)) flags |= display::kCellUnderline;
    PutText(canvas, FloorDiv(y, canvas.cellHeight), FloorDiv(x, canvas.cellWidth), CellCharacters(text), colour,
            flags);
  }
  void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr handle, litehtml::web_color color,
                 const litehtml::position& pos) override {
    if (layout_.cells_) {
      CellText(*reinterpret_cast<CellCanvas*>(hdc), WidenUtf8(text), handle, Pixel(color), pos.x, pos.y);
      return;
    }
    Text(reinterpret_cast<HDC>(hdc), WidenUtf8(text), handle, Colour(color), pos.x, pos.y);
  }
  // The engine turns absurd lengths in other units into absurd points.
  int pt_to_px(int pt) const override { return ClampInt(static_cast<long long>(pt) * 96 / 72, INT_MIN, INT_MAX); }
  int get_default_font_size() const override { return 16; }
  const char* get_default_font_name() const override { return "Tahoma"; }

  // --- boxes, markers, images
  void CellMarker(CellCanvas& canvas, const litehtml::list_marker& marker) {
    const litehtml::position& p = marker.pos;
    const int row = FloorDiv(p.y, canvas.cellHeight);
    std::u32string text;
    switch (marker.marker_type) {
      case litehtml::list_style_type_none: return;
      case litehtml::list_style_type_circle: text = U"\u25E6"; break;
      case litehtml::list_style_type_disc: text = U"\u2022"; break;
      case litehtml::list_style_type_square: text = U"\u25AA"; break;
      default: text = CellCharacters(WidenUtf8(std::to_string(marker.index) + "."));
    }
    const int right = FloorDiv(static_cast<long long>(p.x) + p.width + canvas.cellWidth - 1, canvas.cellWidth);
    const int column = text.size() > 1 ? right - CellsOfText(text) : FloorDiv(p.x, canvas.cellWidth);
    PutText(canvas, row, column, text, Pixel(marker.color), 0);
  }
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
    if (layout_.cells_) {
      CellMarker(*reinterpret_cast<CellCanvas*>(hdc), marker);
      return;
    }
    HDC dc = reinterpret_cast<HDC>(hdc);
    const litehtml::position& p = marker.pos;
    COLORREF colour = Colour(marker.color);
    switch (marker.marker_type) {
      case litehtml::list_style_type_none:
        return;
      case litehtml::list_style_type_circle:
        Frame3(dc, RectOf(p), colour);
        return;
      case litehtml::list_style_type_disc:
      case litehtml::list_style_type_square:
        Fill(dc, RectOf(p), colour);
        return;
      default: {
        std::u16string number = WidenUtf8(std::to_string(marker.index) + ".");
        int width = Width(number, marker.font);
        auto* font = reinterpret_cast<Font*>(marker.font);
        const RECT box = RectOf(p);
        int y = font ? Cut(static_cast<long long>(box.bottom) - font->ascent) : p.y;
        Text(dc, number, marker.font, colour, Cut(static_cast<long long>(box.right) - width), y);
      }
    }
  }
  void load_image(const char*, const char*, bool) override {}
  void get_image_size(const char* src, const char*, litehtml::size& sz) override {
    sz.width = sz.height = 0;
    if (const gdi::Image* image = Picture(src)) {
      sz.width = image->width;
      sz.height = image->height;
    }
  }
  const gdi::Image* Picture(const char* src) {
    if (!src || !*src || !layout_.document_) return nullptr;
    return layout_.DecodedImage(ResolveUrl(*layout_.document_, WidenUtf8(src)));
  }
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
    HDC dc = reinterpret_cast<HDC>(hdc);
    const litehtml::position& c = bg.clip_box;
    RECT clip{c.x, c.y, c.x + c.width, c.y + c.height};
    if (layout_.cells_) {
      // Background pictures have no cells: the colour stands for them.
      if (bg.color.alpha > 0) FillCells(*reinterpret_cast<CellCanvas*>(hdc), clip, Pixel(bg.color));
      return;
    }
    if (bg.color.alpha > 0) Fill(dc, clip, Colour(bg.color));
    const gdi::Image* image = Picture(bg.image.c_str());
    if (!image || bg.image_size.width <= 0 || bg.image_size.height <= 0) return;
    SaveDC(dc);
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    int w = bg.image_size.width, h = bg.image_size.height;
    int x0 = bg.position_x, y0 = bg.position_y;
    bool repeatX = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
    bool repeatY = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
    if (repeatX) x0 -= ((x0 - clip.left) / w + 1) * w;
    if (repeatY) y0 -= ((y0 - clip.top) / h + 1) * h;
    // Tiles are bounded by the clip box, and their count by a sane number.
    int tiles = 0;
    for (int y = y0; y < clip.bottom && tiles < 4096; y += h) {
      for (int x = x0; x < clip.right && tiles < 4096; x += w, ++tiles) {
        gdi::DrawImage(dc, x, y, w, h, *image);
        if (!repeatX) break;
      }
      if (!repeatY) break;
    }
    RestoreDC(dc, -1);
  }
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& p,
                    bool) override {
    HDC dc = reinterpret_cast<HDC>(hdc);
    auto visible = [](const litehtml::border& b) {
      return b.width > 0 && b.style != litehtml::border_style_none && b.style != litehtml::border_style_hidden;
    };
    if (layout_.cells_) {
      // Only a rule (a box thinner than a row) is drawn, as a line: the
      // frames of boxes would take the cells of their text.
      auto& canvas = *reinterpret_cast<CellCanvas*>(hdc);
      if (p.height >= canvas.cellHeight / 2 || !(visible(borders.top) || visible(borders.bottom))) return;
      const RECT line{p.x, p.y, RectOf(p).right, Cut(static_cast<long long>(p.y) + std::max(p.height, 1))};
      const RECT cells = Shown(canvas, CellsOf(line, canvas.cellWidth, canvas.cellHeight));
      const uint32_t colour = Pixel(visible(borders.top) ? borders.top.color : borders.bottom.color);
      if (cells.top < cells.bottom)
        PutText(canvas, cells.top, cells.left, std::u32string(std::max<LONG>(cells.right - cells.left, 0), U'\u2500'),
                colour, 0);
      return;
    }
    const RECT r = RectOf(p);
    auto from = [](LONG edge, long long by) { return Cut(edge + by); };
    if (visible(borders.top))
      Fill(dc, {r.left, r.top, r.right, from(r.top, borders.top.width)}, Colour(borders.top.color));
    if (visible(borders.bottom))
      Fill(dc, {r.left, from(r.bottom, -borders.bottom.width), r.right, r.bottom}, Colour(borders.bottom.color));
    if (visible(borders.left))
      Fill(dc, {r.left, r.top, from(r.left, borders.left.width), r.bottom}, Colour(borders.left.color));
    if (visible(borders.right))
      Fill(dc, {from(r.right, -borders.right.width), r.top, r.right, r.bottom}, Colour(borders.right.color));
  }

  // --- what the page asks of the host: the model already knows it
  void set_caption(const char*) override {}
  void set_base_url(const char*) override {}
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const char*, const litehtml::element::ptr&) override {}
  void set_cursor(const char*) override {}
  void transform_text(std::string& text, litehtml::text_transform tt) override {
    if (tt == litehtml::text_transform_uppercase)
      for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    else if (tt == litehtml::text_transform_lowercase)
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // Linked and imported sheets as the browser fetched them; one not (yet)
  // fetched, failed or already applied adds nothing (so a sheet importing
  // itself ends).
  void import_css(std::string& text, const std::string& url, std::string& baseurl) override {
    Document* document = layout_.document_;
    if (!document) return;
    // The engine hands a quoted @import on with its quotes.
    std::u16string wide = CollapseWhiteSpace(WidenUtf8(url));
    if (wide.size() >= 2 && (wide[0] == u'"' || wide[0] == u'\'') && wide.back() == wide[0])
      wide = wide.substr(1, wide.size() - 2);
    std::u16string resolved = baseurl.empty() ? ResolveUrl(*document, wide) : ResolveAgainst(WidenUtf8(baseurl), wide);
    auto found = document->sheets.find(resolved);
    if (found == document->sheets.end() || found->second.state != PageSheet::Loaded) return;
    if (!imported_.insert(resolved).second) return;
    text = found->second.text;
    baseurl = NarrowUtf8(resolved);
  }
  std::set<std::u16string> imported_;  // the sheets handed to the current build
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override {
    clips_.push_back(pos);
  }
  void del_clip() override {
    if (!clips_.empty()) clips_.pop_back();
  }
  void get_client_rect(litehtml::position& client) const override {
    client = litehtml::position(0, 0, layout_.viewWidth_, layout_.viewHeight_);
  }
  std::shared_ptr<litehtml::element> create_element(const char* tag, const litehtml::string_map& attributes,
                                                    const std::shared_ptr<litehtml::document>& doc) override;
  void get_media_features(litehtml::media_features& media) const override {
    media.type = litehtml::media_type_screen;
    media.width = layout_.viewWidth_;
    media.height = layout_.viewHeight_;
    media.device_width = layout_.viewWidth_;
    media.device_height = layout_.viewHeight_;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
  }
  void get_language(std::string& language, std::string& culture) const override {
    language = "en";
    culture.clear();
  }

  std::vector<litehtml::position> clips_;
};

// A box whose content we size and draw: a form field, an image or an
// iframe. The element's model node comes from the index it carries.
class BoxElement final : public litehtml::html_tag {
 public:
  BoxElement(const std::shared_ptr<litehtml::document>& doc, PageContainer& container)
      : litehtml::html_tag(doc), container_(container) {
    container_.boxes_.push_back(this);
  }
  ~BoxElement() override { std::erase(container_.boxes_, this); }

  // Its element's place in the page text (document order), read once it
  // is there: the engine asks for a box's display over and over.
  size_t Index() const {
    if (index_ != SIZE_MAX) return index_;
    const char* index = get_attr(kNodeAttribute);
    if (index) index_ = static_cast<size_t>(strtoul(index, nullptr, 10));
    return index_;
  }
  Node* ModelNode() const { return container_.NodeAt(Index()); }
  bool IsField() const {
    Node* n = ModelNode();
    return n && (n->IsElement("input") || n->IsElement("select") || n->IsElement("textarea")) &&
           !(n->IsElement("input") && EqualsAscii(InputType(n), "image"));
  }
  // The caret position nearest a point of the field (field coordinates):
  // the character boundary nearest the point where the field draws its
  // text, after its frame (pixels) or its "[" (cells), scrolled sideways as
  // far as its caret has it scrolled; a tie goes before the character, so
  // that a click on a cell puts the caret before the cell's character.
  size_t CaretAt(int x, int y) {
    Node* n = ModelNode();
    if (!n) return 0;
    std::u16string value = GetValue(n);
    const std::u16string type = InputType(n);
    if (EqualsAscii(type, "password")) value.assign(value.size(), u'*');
    const bool cells = container_.layout_.cells_;
    const SIZE cell = container_.layout_.Cell();
    const int origin = cells ? cell.cx : 3;
    if (cells) {
      // The field is drawn from the cell its box begins in: a point is the
      // middle of its cell counted from there.
      const litehtml::position placed = get_placement();
      const int width = std::max<int>(cell.cx, 1), height = std::max<int>(cell.cy, 1);
      x = (FloorDiv(placed.x + x, width) - FloorDiv(placed.x, width)) * width + width / 2;
      y = (FloorDiv(placed.y + y, height) - FloorDiv(placed.y, height)) * height;
    }
    size_t start = 0, end = value.size();
    int shift = 0;
    if (n->IsElement("textarea")) {
      const int line = cells ? FloorDiv(y, std::max<int>(cell.cy, 1)) : (y - 3) / FontHeight();
      for (int i = 0; i < line && start < value.size(); ++i) {
        size_t next = value.find(u'\n', start);
        if (next == std::u16string::npos) break;
        start = next + 1;
      }
      size_t next = value.find(u'\n', start);
      end = next == std::u16string::npos ? value.size() : next;
    } else if (cells) {
      const int width = std::max<int>(cell.cx, 1);
      const int columns = std::max(1, (m_pos.width + width / 2) / width);
      const int inner = std::max(columns - 2 - (EqualsAscii(type, "file") ? Length(kBrowse) : 0), 1);
      const size_t caret = std::min(n->selectionEnd, value.size());
      shift = std::max(0, static_cast<int>(CellCharacters(value.substr(0, caret)).size()) - inner + 1) * width;
    } else {
      const int caretX = container_.Width(value.substr(0, std::min(n->selectionEnd, value.size())), get_font());
      shift = std::max(0, caretX - (m_pos.width - 6));
    }
    size_t best = start;
    int nearest = INT_MAX;
    for (size_t i = start; i <= end; ++i) {
      const int distance = std::abs(x - (origin + container_.Width(value.substr(start, i - start), get_font()) - shift));
      if (distance < nearest) {
        nearest = distance;
        best = i;
      } else if (distance > nearest) {
        break;  // the boundaries only move away from here on
      }
    }
    return best;
  }
  bool is_replaced() const override { return true; }
  // What cannot be shown stands in a box of its own, as a field does.
  litehtml::style_display get_display() const override {
    litehtml::style_display display = litehtml::html_tag::get_display();
    Node* n = ModelNode();
    return display == litehtml::display_inline && n && IsUnshown(n) ? litehtml::display_inline_block : display;
  }
  int line_height() const override { return height(); }
  void get_content_size(litehtml::size& sz, int max_width) override { sz = Intrinsic(max_width); }
  int render(int x, int y, int max_width, bool) override {
    calc_outlines(max_width);
    m_pos.move_to(x, y);
    litehtml::size sz = Intrinsic(max_width);
    m_pos.width = sz.width;
    m_pos.height = sz.height;
    auto doc = get_document();
    // As cells, a picture is its alt text and a field one row per line,
    // whatever size the style gives them.
    const bool cells = container_.layout_.cells_;
    Node* n = ModelNode();
    const bool frame = n && n->IsElement("iframe");
    if (!m_css_width.is_predefined() && !(cells && IsPicture(n)))
      m_pos.width = ClampInt(doc->cvt_units(m_css_width, get_font_size(), max_width), 0, kMaxAttributeExtent);
    if (!m_css_height.is_predefined() && m_css_height.units() != litehtml::css_units_percentage &&
        (!cells || frame))
      m_pos.height = ClampInt(doc->cvt_units(m_css_height, get_font_size(), 0), 0, kMaxAttributeExtent);
    calc_auto_margins(max_width);
    m_pos.x = Cut(static_cast<long long>(m_pos.x) + content_margins_left());
    m_pos.y = Cut(static_cast<long long>(m_pos.y) + content_margins_top());
    return Cut(static_cast<long long>(m_pos.width) + content_margins_left() + content_margins_right());
  }
  void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
    const RECT box = RectOf(m_pos, x, y);
    // A box off the screen costs nothing to paint (margins, padding and
    // border included, so its background and border are inside).
    const litehtml::position outer(
        Cut(static_cast<long long>(m_pos.x) + x - content_margins_left()),
        Cut(static_cast<long long>(m_pos.y) + y - content_margins_top()),
        Cut(static_cast<long long>(m_pos.width) + content_margins_left() + content_margins_right()),
        Cut(static_cast<long long>(m_pos.height) + content_margins_top() + content_margins_bottom()));
    if (clip && !Meets(outer, *clip)) return;
    litehtml::html_tag::draw(hdc, x, y, clip);
    if (container_.layout_.cells_) {
      PaintCells(*reinterpret_cast<CellCanvas*>(hdc), box);
      return;
    }
    Paint(reinterpret_cast<HDC>(hdc), box);
  }

 private:
  int Attribute(const char* name, int fallback, int limit, int percentOf = -1) const {
    const char* value = get_attr(name);
    if (!value || !*value) return fallback;
    char* end = nullptr;
    long n = strtol(value, &end, 10);
    if (end == value || n < 0) return fallback;
    if (*end == '%') return percentOf < 0 ? fallback : ClampInt(static_cast<long long>(percentOf) * n / 100, 0, limit);
    return ClampInt(n, 0, limit);
  }
  int FontHeight() {
    litehtml::font_metrics fm;
    get_font(&fm);
    return std::max(fm.height, 1);
  }
  int CharWidth() { return std::max(container_.Width(u"0", get_font()), 1); }
  std::u16string Label(Node* n) {
    std::u16string type = InputType(n);
    if (n->HasAttr("value")) return n->Attr("value");
    if (EqualsAscii(type, "submit")) return u"Submit";
    if (EqualsAscii(type, "reset")) return u"Reset";
    return u"";
  }
  std::u16string OptionText(Node* option) { return CollapseWhiteSpace(TextContent(option)); }
  static bool IsPicture(const Node* n) {
    return n && (n->IsElement("img") || (n->IsElement("input") && EqualsAscii(InputType(n), "image")));
  }
  static int Length(const std::u16string& text) { return CellsOfText(CellCharacters(text)); }
  // What stands in a picture's place as cells: its alt text.
  static std::u16string AltText(Node* n) {
    std::u16string alt = CollapseWhiteSpace(n->Attr("alt"));
    if (!alt.empty()) return alt;
    return n->IsElement("input") ? std::u16string(u"Submit") : std::u16string(u"image");
  }
  static std::u16string UnshownText(Node* n) { return u"[" + n->name + u" cannot be shown]"; }
  static constexpr const char16_t* kBrowse = u"[Browse...]";

  // The size in cells (times the cell's pixels) each kind takes on a text
  // display: [____] for a text field of its size, [x] and (*) for check
  // and radio boxes, [ Label ] for buttons, [Option v] for a list, [alt]
  // for a picture.
  litehtml::size CellIntrinsic(Node* n, int maxWidth) {
    const SIZE cell = container_.layout_.Cell();
    int columns = 1, rows = 1;
    if (IsUnshown(n)) {
      columns = Length(UnshownText(n));
    } else if (IsPicture(n)) {
      columns = Length(AltText(n)) + 2;
    } else if (n->IsElement("iframe")) {
      litehtml::size sz;
      sz.width = Attribute("width", 300, kMaxAttributeExtent, maxWidth);
      sz.height = Attribute("height", 150, kMaxAttributeExtent);
      return sz;
    } else if (n->IsElement("textarea")) {
      columns = Attribute("cols", 20, 1000) + 2;
      rows = std::max(Attribute("rows", 2, 1000), 1);
    } else if (n->IsElement("select")) {
      int widest = 0;
      for (Node* o : Options(n)) widest = std::max(widest, Length(OptionText(o)));
      columns = std::min(widest, 1000) + 4;
      rows = std::max(Attribute("size", n->HasAttr("multiple") ? 4 : 1, 1000), 1);
    } else {
      std::u16string type = InputType(n);
      if (EqualsAscii(type, "checkbox") || EqualsAscii(type, "radio")) columns = 3;
      else if (EqualsAscii(type, "submit") || EqualsAscii(type, "reset") || EqualsAscii(type, "button"))
        columns = Length(Label(n)) + 4;
      else
        columns = std::max(Attribute("size", 20, 1000), 1) + 2 +
                  (EqualsAscii(type, "file") ? Length(kBrowse) : 0);
    }
    litehtml::size sz;
    sz.width = ClampInt(static_cast<long long>(columns) * cell.cx, 0, kMaxAttributeExtent);
    sz.height = ClampInt(static_cast<long long>(rows) * cell.cy, 0, kMaxAttributeExtent);
    return sz;
  }

  litehtml::size Intrinsic(int maxWidth) {
    Node* n = ModelNode();
    litehtml::size sz;
    if (!n) return sz;
    if (container_.layout_.cells_) return CellIntrinsic(n, maxWidth);
    int line = FontHeight();
    if (n->IsElement("img") || (n->IsElement("input") && EqualsAscii(InputType(n), "image"))) {
      const gdi::Image* picture = container_.Picture(get_attr("src"));
      int naturalW = picture ? picture->width : 0, naturalH = picture ? picture->height : 0;
      if (!picture) {
        // The alt box: the alternative text on one line.
        std::u16string alt = n->Attr("alt");
        naturalW = container_.Width(alt, get_font()) + 6;
        naturalH = line + 6;
        if (alt.empty()) naturalW = naturalH = 16;
      }
      sz.width = Attribute("width", -1, kMaxAttributeExtent, maxWidth);
      sz.height = Attribute("height", -1, kMaxAttributeExtent);
      if (sz.width < 0 && sz.height < 0) {
        sz.width = naturalW;
        sz.height = naturalH;
      } else if (sz.width < 0) {
        sz.width = naturalH > 0 ? ClampInt(static_cast<long long>(naturalW) * sz.height / naturalH, 0, kMaxAttributeExtent) : 0;
      } else if (sz.height < 0) {
        sz.height = naturalW > 0 ? ClampInt(static_cast<long long>(naturalH) * sz.width / naturalW, 0, kMaxAttributeExtent) : 0;
      }
      return sz;
    }
    if (n->IsElement("iframe")) {
      sz.width = Attribute("width", 300, kMaxAttributeExtent, maxWidth);
      sz.height = Attribute("height", 150, kMaxAttributeExtent);
      return sz;
    }
    if (n->IsElement("textarea")) {
      sz.width = Attribute("cols", 20, 1000) * CharWidth() + 6;
      sz.height = Attribute("rows", 2, 1000) * line + 6;
      return sz;
    }
    if (n->IsElement("select")) {
      int widest = 0;
      for (Node* o : Options(n)) widest = std::max(widest, container_.Width(OptionText(o), get_font()));
      int rows = Attribute("size", n->HasAttr("multiple") ? 4 : 1, 1000);
      sz.width = std::min(widest, kMaxAttributeExtent) + 8 + (rows > 1 ? 0 : line);
      sz.height = rows * line + 6;
      return sz;
    }
    std::u16string type = InputType(n);
    if (EqualsAscii(type, "checkbox") || EqualsAscii(type, "radio")) {
      sz.width = sz.height = std::max(13, line * 3 / 4);
      return sz;
    }
    if (EqualsAscii(type, "submit") || EqualsAscii(type, "reset") || EqualsAscii(type, "button")) {
      sz.width = container_.Width(Label(n), get_font()) + 16;
      sz.height = line + 8;
      return sz;
    }
    sz.width = Attribute("size", 20, 1000) * CharWidth() + 6;
    if (EqualsAscii(type, "file")) sz.width += container_.Width(u"Browse...", get_font()) + 12;
    sz.height = line + 6;
    return sz;
  }

  void Paint(HDC dc, RECT box) {
    Node* n = ModelNode();
    if (!n || box.right <= box.left || box.bottom <= box.top) return;
    bool picture = n->IsElement("img") || (n->IsElement("input") && EqualsAscii(InputType(n), "image"));
    if (picture) {
      if (const gdi::Image* image = container_.Picture(get_attr("src"))) {
        gdi::DrawImage(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, *image);
      } else {
        Frame3(dc, box, RGB(160, 160, 160));
        SaveDC(dc);
        IntersectClipRect(dc, box.left + 1, box.top + 1, box.right - 1, box.bottom - 1);
        container_.Text(dc, n->Attr("alt"), get_font(), RGB(0, 0, 0), box.left + 3, box.top + 3);
        RestoreDC(dc, -1);
      }
      return;
    }
    if (n->IsElement("iframe")) {
      Frame3(dc, box, RGB(128, 128, 128));
      return;
    }
    if (container_.layout_.GetFieldStyle() == FieldStyle::Placeholder) return;
    PaintField(dc, n, box);
  }

  void PaintField(HDC dc, Node* n, RECT box) {
    const COLORREF text = IsDisabled(n) ? RGB(128, 128, 128) : RGB(0, 0, 0);
    const COLORREF face = RGB(212, 208, 200);
    const COLORREF edge = RGB(128, 128, 128);
    bool focused = n->document && n->document->activeElement == n;
    int line = FontHeight();
    std::u16string type = n->IsElement("input") ? InputType(n) : u"";
    SaveDC(dc);
    IntersectClipRect(dc, box.left, box.top, box.right, box.bottom);
    if (EqualsAscii(type, "checkbox") || EqualsAscii(type, "radio")) {
      Fill(dc, box, RGB(255, 255, 255));
      Frame3(dc, box, focused ? RGB(0, 0, 0) : edge);
      if (n->checked) {
        RECT mark = box;
        int inset = std::max(3, (box.right - box.left) / 4);
        InflateRect(&mark, -inset, -inset);
        Fill(dc, mark, text);
      }
    } else if (EqualsAscii(type, "submit") || EqualsAscii(type, "reset") || EqualsAscii(type, "button")) {
      Fill(dc, box, face);
      Frame3(dc, box, focused ? RGB(0, 0, 0) : edge);
      std::u16string label = Label(n);
      int width = container_.Width(label, get_font());
      container_.Text(dc, label, get_font(), text, (box.left + box.right - width) / 2, (box.top + box.bottom - line) / 2);
    } else if (n->IsElement("select")) {
      Fill(dc, box, RGB(255, 255, 255));
      Frame3(dc, box, focused ? RGB(0, 0, 0) : edge);
      std::vector<Node*> options = Options(n);
      long selected = GetSelectedIndex(n);
      int rows = Attribute("size", n->HasAttr("multiple") ? 4 : 1, 1000);
      if (rows <= 1) {
        RECT arrow{box.right - line, box.top + 1, box.right - 1, box.bottom - 1};
        Fill(dc, arrow, face);
        int cx = (arrow.left + arrow.right) / 2, cy = (arrow.top + arrow.bottom) / 2;
        for (int i = 0; i < 4; ++i) Fill(dc, {cx - 3 + i, cy - 2 + i, cx + 4 - i, cy - 1 + i}, text);
        if (selected >= 0 && static_cast<size_t>(selected) < options.size())
          container_.Text(dc, OptionText(options[selected]), get_font(), text, box.left + 4, box.top + 3);
      } else {
        for (size_t i = 0; i < options.size() && static_cast<int>(i) < rows; ++i) {
          int top = box.top + 3 + static_cast<int>(i) * line;
          if (options[i]->selected) Fill(dc, {box.left + 1, top, box.right - 1, top + line}, RGB(10, 36, 106));
          container_.Text(dc, OptionText(options[i]), get_font(), options[i]->selected ? RGB(255, 255, 255) : text,
                          box.left + 4, top);
        }
      }
    } else {
      // Text fields, password, file and textarea: the value, the selection and the caret.
      Fill(dc, box, RGB(255, 255, 255));
      Frame3(dc, box, focused ? RGB(0, 0, 0) : edge);
      std::u16string value = GetValue(n);
      if (EqualsAscii(type, "password")) value.assign(value.size(), u'*');
      std::vector<std::u16string> lines{u""};
      for (char16_t c : value) {
        if (c == u'\n' && n->IsElement("textarea")) lines.emplace_back();
        else if (c != u'\r') lines.back() += c;
      }
      size_t caret = std::min(n->selectionEnd, value.size());
      size_t caretLine = 0, caretColumn = caret;
      if (n->IsElement("textarea")) {
        for (size_t i = 0, at = 0; i < lines.size(); ++i) {
          size_t length = lines[i].size();
          if (caret <= at + length) {
            caretLine = i;
            caretColumn = caret - at;
            break;
          }
          at += length + 1;
        }
      }
      int inner = box.right - box.left - 6;
      // One line fields scroll sideways so the caret stays in sight.
      int caretX = container_.Width(lines[caretLine].substr(0, caretColumn), get_font());
      int shift = (!n->IsElement("textarea") && caretX > inner) ? caretX - inner : 0;
      size_t from = std::min(n->selectionStart, n->selectionEnd), to = std::max(n->selectionStart, n->selectionEnd);
      for (size_t i = 0; i < lines.size(); ++i) {
        int top = box.top + 3 + static_cast<int>(i) * line;
        if (top > box.bottom) break;
        if (focused && from < to && lines.size() == 1) {
          int a = container_.Width(lines[0].substr(0, std::min(from, lines[0].size())), get_font());
          int b = container_.Width(lines[0].substr(0, std::min(to, lines[0].size())), get_font());
          Fill(dc, {box.left + 3 + a - shift, top, box.left + 3 + b - shift, top + line}, RGB(173, 200, 240));
        }
        container_.Text(dc, lines[i], get_font(), text, box.left + 3 - shift, top);
      }
      if (focused) {
        int x = box.left + 3 + caretX - shift;
        int top = box.top + 3 + static_cast<int>(caretLine) * line;
        Fill(dc, {x, top, x + 1, top + line}, RGB(0, 0, 0));
      }
      if (EqualsAscii(type, "file")) {
        int width = container_.Width(u"Browse...", get_font()) + 10;
        RECT button{box.right - width, box.top, box.right, box.bottom};
        Fill(dc, button, face);
        Frame3(dc, button, edge);
        container_.Text(dc, u"Browse...", get_font(), text, button.left + 5, box.top + 3);
      }
    }
    RestoreDC(dc, -1);
  }

  // A box as cells: the field with its value, marks or chosen option, the
  // picture's alt text, or what cannot be shown saying so. The focused
  // field gets the cursor (a text field's at its caret) and, when it holds
  // no text to edit, is shown reversed.
  void PaintCells(CellCanvas& canvas, RECT box) {
    Node* n = ModelNode();
    if (!n || box.right <= box.left || box.bottom <= box.top) return;
    const int cw = canvas.cellWidth, ch = canvas.cellHeight;
    const int row = FloorDiv(box.top, ch), column = FloorDiv(box.left, cw);
    const int columns = std::max(1, static_cast<int>((box.right - box.left + cw / 2) / cw));
    const int rows = std::max(1, static_cast<int>((box.bottom - box.top + ch / 2) / ch));
    const uint32_t ink = IsDisabled(n) ? 0x808080 : 0x000000;
    const bool focused = n == canvas.focus;
    // A text cut or padded to a width in columns (a wide character takes
    // two; one that would pass the end is left out).
    auto fit = [](const std::u32string& text, int width, char32_t pad) {
      std::u32string out;
      int used = 0;
      for (char32_t character : text) {
        const int cells = display::CellWidth(character);
        if (used + cells > width) break;
        out += character;
        used += cells;
      }
      out.append(static_cast<size_t>(std::max(width - used, 0)), pad);
      return out;
    };
    auto put = [&](int r, const std::u32string& text, uint16_t flags = 0) {
      PutText(canvas, row + r, column, fit(text, columns, U' '), ink, flags);
      for (int i = 0; i < columns; ++i)
        if (display::TextCell* cell = CellAt(canvas, row + r, column + i)) cell->background = 0xFFFFFF;
    };
    auto cursor = [&](int r, int c) {
      if (!focused || !CellAt(canvas, row + r, column + c)) return;
      canvas.screen->cursorRow = row + r;
      canvas.screen->cursorColumn = column + c;
      canvas.screen->cursorVisible = true;
    };
    if (IsUnshown(n)) {
      put(0, CellCharacters(UnshownText(n)));
      return;
    }
    if (IsPicture(n)) {
      put(0, U"[" + CellCharacters(AltText(n)) + U"]");
      if (focused) MarkCells(canvas, RECT{column, row, column + columns, row + 1}, true);
      return;
    }
    if (n->IsElement("iframe")) return;
    std::u16string type = n->IsElement("input") ? InputType(n) : u"";
    if (EqualsAscii(type, "checkbox") || EqualsAscii(type, "radio")) {
      const bool check = EqualsAscii(type, "checkbox");
      put(0, check ? (n->checked ? U"[x]" : U"[ ]") : (n->checked ? U"(*)" : U"( )"));
      cursor(0, 1);
    } else if (EqualsAscii(type, "submit") || EqualsAscii(type, "reset") || EqualsAscii(type, "button")) {
      put(0, U"[ " + fit(CellCharacters(Label(n)), columns - 4, U' ') + U" ]");
      cursor(0, 2);
    } else if (n->IsElement("select")) {
      std::vector<Node*> options = Options(n);
      long selected = GetSelectedIndex(n);
      if (rows <= 1) {
        std::u32string chosen = selected >= 0 && static_cast<size_t>(selected) < options.size()
                                    ? CellCharacters(OptionText(options[selected]))
                                    : std::u32string();
        put(0, U"[" + fit(chosen, columns - 4, U' ') + U" v]");
        cursor(0, 1);
      } else {
        for (int r = 0; r < rows; ++r) {
          const bool listed = static_cast<size_t>(r) < options.size();
          const bool on = listed && options[r]->selected;
          std::u32string text = listed ? CellCharacters(OptionText(options[r])) : std::u32string();
          put(r, std::u32string(r == 0 ? U"[" : U" ") + (on ? U"*" : U" ") + fit(text, columns - 4, U' ') +
                     (r == rows - 1 ? U" ]" : U"  "));
        }
        cursor(0, 1);
      }
    } else {
      // Text fields, password, file and textarea: [value____] with the caret.
      std::u16string value = GetValue(n);
      if (EqualsAscii(type, "password")) value.assign(value.size(), u'*');
      std::vector<std::u32string> lines{U""};
      size_t caret = std::min(n->selectionEnd, value.size()), caretLine = 0, caretColumn = 0;
      for (size_t i = 0; i <= value.size(); ++i) {
        if (i == caret) {
          caretLine = lines.size() - 1;
          caretColumn = static_cast<size_t>(CellsOfText(lines.back()));
        }
        if (i == value.size()) break;
        if (value[i] == u'\n' && n->IsElement("textarea")) lines.emplace_back();
        else if (value[i] != u'\r') lines.back() += CellCharacters(value.substr(i, 1));
      }
      const bool file = EqualsAscii(type, "file");
      const int inner = std::max(columns - 2 - (file ? Length(kBrowse) : 0), 1);
      // One line fields scroll sideways so the caret stays in sight.
      const int shift = n->IsElement("textarea") ? 0 : std::max(0, static_cast<int>(caretColumn) - inner + 1);
      int caretShift = 0;  // the columns left out before the caret's line
      for (int r = 0; r < rows; ++r) {
        std::u32string line = static_cast<size_t>(r) < lines.size() ? lines[r] : std::u32string();
        size_t from = 0;
        int dropped = 0;
        for (; from < line.size() && dropped < shift; ++from) dropped += display::CellWidth(line[from]);
        line = line.substr(from);
        if (r == static_cast<int>(caretLine)) caretShift = dropped;
        put(r, U"[" + fit(line, inner, U'_') + U"]" + (file && r == 0 ? CellCharacters(kBrowse) : U""));
      }
      if (static_cast<int>(caretLine) < rows)
        cursor(static_cast<int>(caretLine), 1 + static_cast<int>(caretColumn) - caretShift);
      return;
    }
    if (focused) MarkCells(canvas, RECT{column, row, column + columns, row + rows}, false);
  }

  PageContainer& container_;
  mutable size_t index_ = SIZE_MAX;  // Index(), once read
};

// The parts of a box that reach a painted area: each part's top and bottom
// on the page, kept with the lowest bottom up to each part and the highest
// top from each part on (both never decrease), so that the parts near an
// area are found by two binary searches rather than a look at every one.
class Extents {
 public:
  void Clear() { covers_.clear(); }
  void Add(std::pair<int, int> cover) { covers_.push_back(cover); }
  size_t Size() const { return covers_.size(); }
  void Finish() {
    endsBy_.resize(covers_.size());
    startsFrom_.resize(covers_.size());
    int lowest = INT_MIN;
    for (size_t i = 0; i < covers_.size(); ++i) endsBy_[i] = lowest = std::max(lowest, covers_[i].second);
    int highest = INT_MAX;
    for (size_t i = covers_.size(); i-- > 0;) startsFrom_[i] = highest = std::min(highest, covers_[i].first);
  }
  // Parts before `first` all end above the area and those from `last` on
  // all start below it; between them, Meets tells.
  std::pair<size_t, size_t> Between(int top, int bottom) const {
    const size_t first = static_cast<size_t>(std::lower_bound(endsBy_.begin(), endsBy_.end(), top) - endsBy_.begin());
    const size_t last =
        static_cast<size_t>(std::upper_bound(startsFrom_.begin(), startsFrom_.end(), bottom) - startsFrom_.begin());
    return {first, std::max(first, last)};
  }
  bool Meets(size_t i, int top, int bottom) const { return covers_[i].second >= top && covers_[i].first <= bottom; }

 private:
  std::vector<std::pair<int, int>> covers_;
  std::vector<int> endsBy_, startsFrom_;
};

// A box that paints only its parts that reach the painted area. What its
// parts cover is found once per layout, for all such boxes of the page
// together (the innermost first, so that each box of the page is looked
// at once): Measure takes the covers of the boxes inside it as found.
class PrunedBox {
 public:
  explicit PrunedBox(PageContainer& container) : container_(container) {}
  virtual ~PrunedBox() = default;
  virtual void Measure() = 0;
  // The box and everything below it, margins included, on the page.
  std::pair<int, int> whole{INT_MAX, INT_MIN};
  bool measured = false;

 protected:
  // A measure begun: the box's own extent taken; answers its content's top.
  int Begin(const litehtml::element& self);
  void End() {
    extents_.Finish();
    measured = true;
  }
  // The painted area in page coordinates, once the page is measured;
  // false when there is none, when the box's `parts` are too few to be
  // worth it or are not those measured.
  bool Area(const litehtml::position* clip, size_t parts, int& top, int& bottom) {
    constexpr size_t kWorthIt = 16;
    if (!clip || parts < kWorthIt) return false;
    container_.MeasurePruned();
    if (extents_.Size() != parts) return false;
    top = clip->y - container_.drawOffsetY_;
    bottom = clip->y + clip->height - container_.drawOffsetY_;
    return true;
  }

  PageContainer& container_;
  Extents extents_;
};

// Reaches into the engine's elements for their children and position
// without a reference count taken per element.
struct ElementParts : litehtml::element {
  static const litehtml::elements_vector& Children(const litehtml::element& e) {
    return e.*(&ElementParts::m_children);
  }
  static const litehtml::position& Position(const litehtml::element& e) { return e.*(&ElementParts::m_pos); }
};

// A box's extent from its top, margins included.
std::pair<int, int> Span(int top, int above, int height, int below) {
  return {Cut(static_cast<long long>(top) - above), Cut(static_cast<long long>(top) + height + below)};
}

void Merge(std::pair<int, int>& cover, std::pair<int, int> more) {
  cover.first = std::min(cover.first, more.first);
  cover.second = std::max(cover.second, more.second);
}

int PrunedBox::Begin(const litehtml::element& self) {
  extents_.Clear();
  const int top = self.get_placement().y;
  whole = Span(top, self.content_margins_top(), ElementParts::Position(self).height, self.content_margins_bottom());
  return top;
}

// What `from` and everything below it cover on the page, margins included,
// its parent's content at `parentTop`; boxes already measured give theirs.
std::pair<int, int> CoverOf(const litehtml::element& from, int parentTop) {
  std::pair<int, int> cover{INT_MAX, INT_MIN};
  std::vector<std::pair<const litehtml::element*, int>> stack{{&from, parentTop}};
  while (!stack.empty()) {
    auto [e, above] = stack.back();
    stack.pop_back();
    const litehtml::elements_vector& children = ElementParts::Children(*e);
    if (!children.empty())
      if (const auto* pruned = dynamic_cast<const PrunedBox*>(e); pruned && pruned->measured) {
        Merge(cover, pruned->whole);
        continue;
      }
    const litehtml::position& p = ElementParts::Position(*e);
    const int top = Cut(static_cast<long long>(above) + p.y);
    Merge(cover, Span(top, e->content_margins_top(), p.height, e->content_margins_bottom()));
    for (const litehtml::element::ptr& child : children) stack.emplace_back(child.get(), top);
  }
  return cover;
}

// A block that holds many boxes (the body, a form, a div, a list, a
// paragraph, a cell): it paints only those of its children that reach the
// painted area, so that a screen's paint costs what is on the screen, not
// the page. Floating and positioned children are always painted.
template <class Base>
class PrunedBlock final : public Base, public PrunedBox {
 public:
  PrunedBlock(const std::shared_ptr<litehtml::document>& doc, PageContainer& container)
      : Base(doc), PrunedBox(container) {}
  void draw_children(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip, litehtml::draw_flag flag,
                     int zindex) override {
    int top = 0, bottom = 0;
    if (!Area(clip, this->m_children.size(), top, bottom)) return Base::draw_children(hdc, x, y, clip, flag, zindex);
    const auto [first, last] = extents_.Between(top, bottom);
    litehtml::elements_vector shown;
    size_t always = 0;
    auto takeAlwaysBefore = [&](size_t end) {
      for (; always < always_.size() && always_[always] < end; ++always)
        shown.push_back(this->m_children[always_[always]]);
    };
    for (size_t i = first; i < last; ++i) {
      takeAlwaysBefore(i);
      if (extents_.Meets(i, top, bottom)) shown.push_back(this->m_children[i]);
    }
    takeAlwaysBefore(this->m_children.size());
    litehtml::elements_vector all;
    all.swap(this->m_children);
    this->m_children.swap(shown);
    Base::draw_children(hdc, x, y, clip, flag, zindex);
    this->m_children.swap(all);
  }

  void Measure() override {
    always_.clear();
    const int top = Begin(*this);
    for (const litehtml::element::ptr& child : this->m_children) {
      if (child->get_float() != litehtml::float_none || child->get_element_position() != litehtml::element_position_static) {
        // Painted whatever the area; kept out of the bounds.
        always_.push_back(extents_.Size());
        extents_.Add({INT_MAX, INT_MIN});
        Merge(whole, CoverOf(*child, top));
        continue;
      }
      const std::pair<int, int> cover = CoverOf(*child, top);
      extents_.Add(cover);
      Merge(whole, cover);
    }
    End();
  }

 private:
  std::vector<size_t> always_;  // floating and positioned children
};

// A table that paints only its rows that reach the painted area, as the
// engine paints a table's rows otherwise (captions, then each row's
// background and its cells), each row's extent taking the cells that start
// in it, so a cell spanning rows below is painted with its first row.
class PrunedTable final : public litehtml::el_table, public PrunedBox {
 public:
  PrunedTable(const std::shared_ptr<litehtml::document>& doc, PageContainer& container)
      : el_table(doc), PrunedBox(container) {}
  void draw_children(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip, litehtml::draw_flag flag,
                     int zindex) override {
    const bool table = m_display == litehtml::display_table || m_display == litehtml::display_inline_table;
    int top = 0, bottom = 0;
    if (!table || !m_grid || !Area(clip, static_cast<size_t>(m_grid->rows_count()), top, bottom))
      return el_table::draw_children(hdc, x, y, clip, flag, zindex);
    const int px = m_pos.x + x, py = m_pos.y + y;
    for (const litehtml::element::ptr& caption : m_grid->captions()) {
      if (flag == litehtml::draw_block) caption->draw(hdc, px, py, clip);
      caption->draw_children(hdc, px, py, clip, flag, zindex);
    }
    const auto [first, last] = extents_.Between(top, bottom);
    for (size_t row = first; row < last; ++row) {
      if (!extents_.Meets(row, top, bottom)) continue;
      const int r = static_cast<int>(row);
      if (flag == litehtml::draw_block) m_grid->row(r).el_row->draw_background(hdc, px, py, clip);
      for (int column = 0; column < m_grid->cols_count(); ++column) {
        litehtml::table_cell* cell = m_grid->cell(column, r);
        if (!cell || !cell->el) continue;
        if (flag == litehtml::draw_block) cell->el->draw(hdc, px, py, clip);
        cell->el->draw_children(hdc, px, py, clip, flag, zindex);
      }
    }
  }

  void Measure() override {
    const int top = Begin(*this);
    if (m_grid) {
      // Cells stand in the table's content, as the table paints them; a
      // row's background is drawn where its cells are.
      for (const litehtml::element::ptr& caption : m_grid->captions()) Merge(whole, CoverOf(*caption, top));
      for (int r = 0; r < m_grid->rows_count(); ++r) {
        std::pair<int, int> cover{INT_MAX, INT_MIN};
        for (int column = 0; column < m_grid->cols_count(); ++column)
          if (litehtml::table_cell* cell = m_grid->cell(column, r); cell && cell->el) Merge(cover, CoverOf(*cell->el, top));
        extents_.Add(cover);
        Merge(whole, cover);
      }
    }
    End();
  }
};

std::shared_ptr<litehtml::element> PageContainer::create_element(const char* tag, const litehtml::string_map&,
                                                                 const std::shared_ptr<litehtml::document>& doc) {
  std::string name = tag ? tag : "";
  if (name == "input" || name == "select" || name == "textarea" || name == "img" || name == "iframe")
    return std::make_shared<BoxElement>(doc, *this);
  if (layout_.cells_)
    for (const char* unshown : kUnshownTags)
      if (name == unshown) return std::make_shared<BoxElement>(doc, *this);
  if (name == "table") return Pruned(std::make_shared<PrunedTable>(doc, *this));
  if (name == "body") return Pruned(std::make_shared<PrunedBlock<litehtml::el_body>>(doc, *this));
  if (name == "div") return Pruned(std::make_shared<PrunedBlock<litehtml::el_div>>(doc, *this));
  if (name == "p") return Pruned(std::make_shared<PrunedBlock<litehtml::el_para>>(doc, *this));
  if (name == "td" || name == "th") return Pruned(std::make_shared<PrunedBlock<litehtml::el_td>>(doc, *this));
  if (name == "font") return Pruned(std::make_shared<PrunedBlock<litehtml::el_font>>(doc, *this));
  // Tags the engine makes as plain elements that often hold a page's
  // many boxes.
  static const char* const kHolders[] = {"form", "ul", "ol", "dl", "menu", "dir", "dd", "blockquote",
                                         "center", "fieldset", "pre", "section", "article", "main", "nav",
                                         "aside", "header", "footer", "span", "b", "i", "em", "strong",
                                         "small", "big", "nobr", "label"};
  for (const char* holder : kHolders)
    if (name == holder) return Pruned(std::make_shared<PrunedBlock<litehtml::html_tag>>(doc, *this));
  return nullptr;
}

template <class Box>
std::shared_ptr<litehtml::element> PageContainer::Pruned(std::shared_ptr<Box> box) {
  pruned_.push_back({box, box.get()});
  return box;
}

void PageContainer::MeasurePruned() {
  if (measured_ == generation_) return;
  measured_ = generation_;
  // Boxes the engine made and dropped (a start tag's parts, a scratch
  // element) are gone; the rest are measured innermost first, since an
  // element is made after those around it.
  std::erase_if(pruned_, [](const auto& entry) { return entry.first.expired(); });
  for (auto& [element, box] : pruned_) box->measured = false;
  for (auto it = pruned_.rbegin(); it != pruned_.rend(); ++it) it->second->Measure();
}

// Whether an element of the tree is displayed as a part of a table: only
// then has the engine missing table parts to add.
static bool HasTableParts(const litehtml::element::ptr& root) {
  std::vector<litehtml::element::ptr> left{root};
  while (!left.empty()) {
    litehtml::element::ptr element = std::move(left.back());
    left.pop_back();
    switch (element->get_display()) {
      case litehtml::display_inline_table:
      case litehtml::display_table:
      case litehtml::display_table_caption:
      case litehtml::display_table_cell:
      case litehtml::display_table_column:
      case litehtml::display_table_column_group:
      case litehtml::display_table_footer_group:
      case litehtml::display_table_header_group:
      case litehtml::display_table_row:
      case litehtml::display_table_row_group:
        return true;
      default:
        break;
    }
    for (size_t i = 0; i < element->get_children_count(); ++i) left.push_back(element->get_child(int(i)));
  }
  return false;
}

// The walk made into the engine's elements directly, so a page is read
// once (into the model) instead of again from text made from it. The
// engine's styling steps run as its own reading of a page runs them:
// defaults, attributes, the page's sheets in order, styles, tables' missing
// parts, then each element's start.
//
// The page's memory is measured as it is made (the budget less what its
// model holds is the layout's room): past it, no more elements are made,
// and the page's sheets style no more of them; the page then ends with a
// line saying it was cut.
class TreeSink final : public LayoutSink {
 public:
  TreeSink(PageContainer& container, size_t room) : container_(container), room_(room) {}

  void Open(const std::string& tag, const Attributes& attributes) override {
    Flush();
    if (!document_ && tag == "html" && stack_.empty()) {
      // The engine makes its root only from text: an html start tag alone.
      MarkupSink start;
      start.Open(tag, attributes);
      Start(start.out, true);
      root_ = document_->root();
      stack_.push_back({root_, tag, false});
      return;
    }
    if (!document_) Start("");
    litehtml::string_map map;
    for (const auto& [name, value] : attributes) map.emplace(name, value);
    // A row or cell put straight into a table (a script's, not the
    // parser's) gets the row group and row the parser would have made.
    const std::string parent = stack_.empty() ? std::string() : stack_.back().tag;
    if ((tag == "tr" || tag == "td" || tag == "th") && parent == "table") Imply("tbody");
    if ((tag == "td" || tag == "th") && !stack_.empty() && IsRowGroup(stack_.back().tag)) Imply("tr");
    litehtml::element::ptr element = Full() ? nullptr : document_->create_element(tag.c_str(), map);
    Add(element);
    StyleByDefaults(element);
    stack_.push_back({element, tag, false});
    if (tag == "style") {
      sheets_.emplace_back("", "", Attribute(attributes, "media").c_str());
      sheetOpen_ = true;
    } else if (tag == "link" && Attribute(attributes, "rel") == "stylesheet" && !Attribute(attributes, "href").empty()) {
      std::string text, base;
      container_.import_css(text, Attribute(attributes, "href"), base);
      if (!text.empty()) sheets_.emplace_back(text.c_str(), base.c_str(), Attribute(attributes, "media").c_str());
    }
  }

  void Close(const std::string& tag, bool) override {
    Flush();
    if (tag == "style") sheetOpen_ = false;
    while (!stack_.empty() && stack_.back().implied) stack_.pop_back();
    if (!stack_.empty()) stack_.pop_back();
  }

  void Text(const std::u16string& text, bool sheet) override {
    if (sheet) {
      if (sheetOpen_ && !sheets_.empty()) sheets_.back().text += NarrowUtf8(text);
      return;
    }
    // A long text is laid out a piece at a time, each ending after a white
    // space (its words are the same), so that the copies made of it (ours
    // and the engine's, which splits it) stay small beside the page's
    // budget; a word longer than a piece is broken there. Past the page's
    // bound no text is laid out.
    for (size_t from = 0; from < text.size() && !cut_;) {
      size_t end = std::min(text.size(), from + kTextPiece);
      if (end < text.size() && end > from + 1 && text[end - 1] >= 0xD800 && text[end - 1] < 0xDC00) --end;
      for (char c : NarrowUtf8(text.substr(from, end - from)))
        if (c != '\0') text_ += c;
      from = end;
      if (text_.size() < kTextPiece) continue;
      size_t split = text_.find_last_of(" \t\n\r\f");
      split = split == std::string::npos ? text_.size() : split + 1;
      std::string rest = text_.substr(split);
      text_.resize(split);
      Flush();
      text_ = cut_ ? std::string() : std::move(rest);
    }
  }

  // The laid-out page, null when the engine made none.
  litehtml::document::ptr Finish() {
    Flush();
    if (!document_) Start("");
    if (!document_ || !document_->root()) return nullptr;
    litehtml::element::ptr root = document_->root();
    litehtml::css page;
    for (const litehtml::css_text& sheet : sheets_) {
      litehtml::media_query_list::ptr media;
      if (!sheet.media.empty()) media = litehtml::media_query_list::create_from_string(sheet.media, document_);
      page.parse_stylesheet(sheet.text.c_str(), sheet.baseurl.c_str(), document_, media);
    }
    page.sort_selectors();
    // The sheets' media rules are weighed before anything is styled by
    // them (with the root still bare, the engine's own restyle is nothing).
    document_->media_changed();
    if (cut_ || container_.layout_.GetDocument()->cut)
      if (litehtml::element::ptr notice = CutNotice()) top_.push_back(notice);
    for (const litehtml::element::ptr& element : top_) {
      root->appendChild(element);
      element->parse_attributes();
    }
    // The root holds them now: what a cut leaves out goes at once.
    top_.clear();
    stack_.clear();
    if (!StyleByPage(root, page))
      if (litehtml::element::ptr notice = CutNotice()) {
        root->appendChild(notice);
        notice->parse_attributes();
        StyleOne(*notice, page);
      }
    root->parse_styles();
    // The engine adds a table's missing rows, cells and tables only as it
    // reads text; reading an empty text into a scratch element does it for
    // every table part of the page. A page without table parts is spared
    // the styling of the elements that reading makes.
    if (HasTableParts(root))
      if (litehtml::element::ptr scratch = document_->create_element("div", {}))
        document_->append_children_from_utf8(*scratch, "");
    root->init();
    return document_;
  }
  size_t Made() const { return made_; }
  bool Cut() const { return cut_; }

 private:
  static std::string Attribute(const Attributes& attributes, const char* name) {
    for (const auto& [key, value] : attributes)
      if (key == name) return value;
    return {};
  }
  // `bare`: the head and body the engine makes with the root go, unstyled.
  void Start(const std::string& text, bool bare = false) {
    document_ = litehtml::document::createFromUTF8(text.c_str(), &container_, &container_.context_);
    if (!document_ || !document_->root()) return;
    // The root and the head and body the engine makes with it, each of
    // another tag, so no element takes another's rules.
    const litehtml::element::ptr root = document_->root();
    while (bare && root->get_children_count() > 0) root->removeChild(root->get_child(0));
    StyleByDefaults(root);
    for (size_t i = 0; i < root->get_children_count(); ++i) StyleByDefaults(root->get_child(int(i)));
  }
  // What the layout's work after the styling takes for each box (the
  // engine's styles worked out, its lines and table grids), measured on
  // pages of each shape: room is kept for it as the boxes are made.
  static constexpr size_t kLaidOutBytes = 96;
  // How many elements are styled between two readings of the allocator,
  // and what an element's styles take for every one to be read.
  static constexpr size_t kStyledPerReading = 32;
  static constexpr size_t kLargeStyleBytes = 4096;
  // How much text is split into words at once.
  static constexpr size_t kTextPiece = 64 * 1024;
  // Whether the page's memory passed its room, less `kept` of it.
  bool Spent(size_t kept = 0) const { return meter_.Used() + kLaidOutBytes * made_ + kept > room_; }
  // The page's boxes are at their bound, in count or in memory (read every
  // few hundred): what is left is not laid out. An eighth of the room is
  // kept for the page's sheets, which style the elements once all are
  // made (a cut there leaves out the page from where the styling got to).
  bool Full() {
    if (cut_) return cut_;
    if (made_ >= kMaxLayoutBoxes) cut_ = true;
    if (++asked_ % 256 == 0 || unread_ > kUnreadBytes) {
      unread_ = 0;
      cut_ = cut_ || Spent(room_ / 8);
    }
    return cut_;
  }

  // One element styled by the page's sheet, as the engine's own
  // apply_stylesheet styles it, but without going on into its children:
  // they are set aside meanwhile. What the rules make of the element's own
  // (its ::before and ::after) comes first and last among them.
  static void StyleOne(litehtml::element& element, const litehtml::css& page) {
    auto* tag = dynamic_cast<litehtml::html_tag*>(&element);
    if (!tag || dynamic_cast<litehtml::el_before_after_base*>(&element)) {
      element.apply_stylesheet(page);
      return;
    }
    litehtml::elements_vector children;
    children.swap(tag->children());
    element.apply_stylesheet(page);
    for (litehtml::element::ptr& made : tag->children()) {
      if (dynamic_cast<litehtml::el_before*>(made.get())) children.insert(children.begin(), made);
      else children.push_back(made);
    }
    tag->children().swap(children);
  }

  // The page's sheet applied to each element and then its children in
  // document order, as the engine's apply_stylesheet does from the root,
  // an element at a time, so that the styles it gives are measured as they
  // are made: one rule can give every element hundreds of properties.
  // Where the page passes its budget, that element and all after it are
  // left out (and go); false then.
  bool StyleByPage(const litehtml::element::ptr& root, const litehtml::css& page) {
    struct Level {
      litehtml::element* element;
      size_t next;
    };
    std::vector<Level> stack;
    StyleOne(*root, page);
    stack.push_back({root.get(), 0});
    // The allocator is read every few elements, each one once their
    // styles are found to be large.
    size_t styled = 0, every = kStyledPerReading, lastUsed = meter_.Used();
    while (!stack.empty()) {
      Level& level = stack.back();
      if (level.next >= level.element->get_children_count()) {
        stack.pop_back();
        continue;
      }
      litehtml::element::ptr child = level.element->get_child(int(level.next++));
      if (child->get_display() == litehtml::display_inline_text) continue;
      bool spent = false;
      if (++styled % every == 0) {
        const size_t used = meter_.Used();
        if (used > lastUsed + every * kLargeStyleBytes) every = 1;
        lastUsed = used;
        spent = Spent();
      }
      if (spent) {
        --stack.back().next;
        for (const Level& left : stack)
          if (auto* tag = dynamic_cast<litehtml::html_tag*>(left.element))
            tag->children().erase(tag->children().begin() + static_cast<std::ptrdiff_t>(left.next),
                                  tag->children().end());
        cut_ = true;
        return false;
      }
      StyleOne(*child, page);
      stack.push_back({child.get(), 0});
    }
    return true;
  }
  void Add(const litehtml::element::ptr& element) {
    if (!element) return;
    ++made_;
    if (stack_.empty() || stack_.back().element == root_) {
      top_.push_back(element);
    } else if (stack_.back().element) {
      stack_.back().element->appendChild(element);
    }
  }
  // The defaults are styled in as an element is made, below those around
  // it and before its own children: it alone is styled, by the rules of its
  // tag. A child of the root is made before the root takes it, which no
  // default rule's ancestor can tell.
  static void StyleByDefaults(const litehtml::element::ptr& element) {
    if (element) element->apply_stylesheet(DefaultsOfTags().For(element->get_tagName()));
  }
  static bool IsRowGroup(const std::string& tag) { return tag == "tbody" || tag == "thead" || tag == "tfoot"; }
  // An element the markup lacks, open until its parent closes.
  void Imply(const char* tag) {
    litehtml::element::ptr element = Full() ? nullptr : document_->create_element(tag, {});
    Add(element);
    StyleByDefaults(element);
    stack_.push_back({element, tag, true});
  }
  // Text between two tags, as the engine's own reading makes it: a word
  // or a space per element.
  void Flush() {
    if (text_.empty() || !document_) {
      text_.clear();
      return;
    }
    container_.split_text(
        text_.c_str(),
        [this](const char* word) {
          // A word may be long: its text counts towards the next reading.
          unread_ += strlen(word);
          if (!Full()) Add(std::make_shared<litehtml::el_text>(word, document_));
        },
        [this](const char* space) {
          if (!Full()) Add(std::make_shared<litehtml::el_space>(space, document_));
        });
    text_.clear();
  }

  // The words of a block after the page, saying that it was cut.
  litehtml::element::ptr CutNotice() {
    litehtml::element::ptr notice = document_->create_element("p", {});
    if (!notice) return nullptr;
    StyleByDefaults(notice);
    const size_t line = container_.layout_.GetDocument()->cutLine;
    const std::string words =
        line ? "[This page is too large to be shown whole: its end, from line " + std::to_string(line) +
                   " on, is left out.]"
             : std::string("[This page is too large to be shown whole: its end is left out.]");
    container_.split_text(
        words.c_str(),
        [&](const char* word) { notice->appendChild(std::make_shared<litehtml::el_text>(word, document_)); },
        [&](const char* space) { notice->appendChild(std::make_shared<litehtml::el_space>(space, document_)); });
    return notice;
  }

  PageContainer& container_;
  litehtml::document::ptr document_;
  litehtml::element::ptr root_;
  struct OpenElement {
    litehtml::element::ptr element;
    std::string tag;
    bool implied;
  };
  std::vector<OpenElement> stack_;  // the open elements; the root stands for itself
  std::vector<litehtml::element::ptr> top_;     // the root's children, added once the sheets are read
  size_t made_ = 0;                             // the page's boxes made
  bool cut_ = false;                            // some were not, past the bound
  size_t room_;                                 // what the page's layout may take
  MemoryMeter meter_;                           // what it took
  size_t asked_ = 0;                            // Full's calls
  static constexpr size_t kUnreadBytes = 1024 * 1024;
  size_t unread_ = 0;                           // words' text made since the allocator was read
  std::vector<litehtml::css_text> sheets_;
  bool sheetOpen_ = false;
  std::string text_;
};

// ---------------------------------------------------------------------------
// PageLayout

PageLayout::PageLayout() : container_(std::make_unique<PageContainer>(*this)) {}
PageLayout::~PageLayout() = default;

void PageLayout::SetDocument(Document* document) {
  if (document == document_) return;
  document_ = document;
  scrollLeft_ = scrollTop_ = 0;
  decoded_.clear();
  decodedBytes_ = 0;
  builtStates_.clear();
}

void PageLayout::SetViewport(int width, int height) {
  viewWidth_ = std::clamp(width, 0, kMaxAttributeExtent);
  viewHeight_ = std::clamp(height, 0, kMaxAttributeExtent);
}

void PageLayout::SetZoom(int level) { zoom_ = std::clamp(level, 0, kZoomLevels - 1); }
void PageLayout::SetFieldStyle(FieldStyle style) { fieldStyle_ = style; }
void PageLayout::SetCells(bool cells) { cells_ = cells; }
SIZE PageLayout::Cell() const { return CellPixels(zoom_, textScale_); }
void PageLayout::SetScrollBars(bool allowed, int size) {
  barsAllowed_ = allowed;
  barSize_ = std::clamp(size, 0, 100);
}
void PageLayout::SetBarsPainted(bool painted) { barsPainted_ = painted; }
void PageLayout::SetBarAxes(bool horizontal, bool vertical) {
  horizontalAllowed_ = horizontal;
  verticalAllowed_ = vertical;
}
void PageLayout::SetTextScale(int percent) { textScale_ = std::clamp(percent, kMinTextScale, kMaxTextScale); }

const gdi::Image* PageLayout::DecodedImage(const std::u16string& url) {
  auto known = decoded_.find(url);
  if (known != decoded_.end()) return known->second.get();
  std::unique_ptr<gdi::Image> image;
  if (document_) {
    auto fetched = document_->images.find(url);
    if (fetched != document_->images.end() && fetched->second.state == PageImage::Loaded) {
      auto decoded = std::make_unique<gdi::Image>();
      // A picture counts in its page's memory as it is decoded: one that
      // would take the page past its budget shows as its alt box.
      if (DecodePicture(fetched->second.bytes, *decoded)) {
        const size_t bytes = decoded->pixels.size() * sizeof(uint32_t);
        if (document_->Bytes() + decodedBytes_ + bytes <= PageMemoryBudget()) {
          decodedBytes_ += bytes;
          image = std::move(decoded);
        }
      }
    }
  }
  const gdi::Image* result = image.get();
  decoded_[url] = std::move(image);
  return result;
}

void PageLayout::Update() {
  if (!document_) return;
  // Images that arrived change the boxes, as do the viewport and the zoom.
  // Compared in place: every hit test and placement asks first.
  const std::array<int, 9> settings{viewWidth_, viewHeight_, zoom_, textScale_, horizontalAllowed_, verticalAllowed_,
                                    barsAllowed_, barSize_, cells_};
  auto sameStates = [&] {
    size_t i = 0;
    auto same = [&](int state) { return i < builtStates_.size() && builtStates_[i++] == state; };
    for (const auto& [url, image] : document_->images)
      if (!same(static_cast<int>(image.state))) return false;
    if (!same(-1)) return false;
    for (const auto& [url, sheet] : document_->sheets)
      if (!same(static_cast<int>(sheet.state))) return false;
    return i == builtStates_.size();
  };
  const bool built = container_->document_ != nullptr;
  // The page is read again only when the model changed: a key typed into
  // a field (its value) leaves the page and its boxes as they are.
  if (built && settings == builtSettings_ && document_->Revision() == builtRevision_ && sameStates()) return;
  builtRevision_ = document_->Revision();
  builtSettings_ = settings;
  builtStates_.clear();
  for (const auto& [url, image] : document_->images) builtStates_.push_back(static_cast<int>(image.state));
  builtStates_.push_back(-1);
  for (const auto& [url, sheet] : document_->sheets) builtStates_.push_back(static_cast<int>(sheet.state));
  for (auto it = decoded_.begin(); it != decoded_.end();)
    it = it->second ? std::next(it) : decoded_.erase(it);  // failures may have arrived since
  Rebuild();
}

size_t PageLayout::Boxes() const { return container_->boxes; }
bool PageLayout::WasCut() const { return container_->cut; }
size_t PageLayout::BoxesInAllLayouts() { return PageContainer::BoxesAlive().load(); }

std::string PageLayout::LaidOutText() const {
  if (!document_) return {};
  std::vector<Node*> nodes;
  MarkupSink markup;
  WalkForLayout(*document_, nodes, cells_, markup);
  return markup.out;
}

namespace {

std::mutex g_rebuildHookLock;
std::function<void()> g_rebuildHook;

void Run_rebuild_hook() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> hold(g_rebuildHookLock);
    hook = g_rebuildHook;
  }
  if (hook) hook();
}

}  // namespace

void SetRebuildHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> hold(g_rebuildHookLock);
  g_rebuildHook = std::move(hook);
}

void PageLayout::Rebuild() {
  Run_rebuild_hook();
  container_->Drop();
  container_->imported_.clear();
  container_->byIndex_.clear();
  container_->indexOf_.clear();
  std::vector<Node*> nodes;
  const size_t budget = PageMemoryBudget();
  TreeSink tree(*container_, budget > document_->Bytes() ? budget - document_->Bytes() : 0);
  WalkForLayout(*document_, nodes, cells_, tree);
  nodes_ = std::move(nodes);
  container_->document_ = tree.Finish();
  container_->boxes = tree.Made();
  container_->cut = tree.Cut() || document_->cut;
  PageContainer::BoxesAlive() += container_->boxes;
  if (!container_->document_) return;
  int width = viewWidth_;
  container_->document_->render(std::max(width, 1));
  if (barsAllowed_ && verticalAllowed_ && barSize_ > 0 && container_->document_->height() > viewHeight_ &&
      width > barSize_) {
    // The vertical bar takes its width from the page.
    container_->document_->render(std::max(width - barSize_, 1));
  }
  ++container_->generation_;
  // What the pruned boxes cover belongs to the layout, not to its first paint.
  container_->MeasurePruned();
  Clamp();
}

int PageLayout::ScrollWidth() {
  Update();
  return ScrollWidthNoUpdate();
}

int PageLayout::ScrollHeight() {
  Update();
  return ScrollHeightNoUpdate();
}

bool PageLayout::HasVerticalBar() {
  if (!barsAllowed_ || !verticalAllowed_ || barSize_ <= 0 || !container_->document_) return false;
  return std::clamp(container_->document_->height(), 0, kMaxPageExtent) > viewHeight_ ||
         (HasHorizontalBarOnly() && container_->document_->height() > viewHeight_ - barSize_);
}

bool PageLayout::HasHorizontalBar() {
  if (!barsAllowed_ || !horizontalAllowed_ || barSize_ <= 0 || !container_->document_) return false;
  int client = viewWidth_ - (verticalAllowed_ && std::clamp(container_->document_->height(), 0, kMaxPageExtent) >
                                                     viewHeight_
                                 ? barSize_
                                 : 0);
  return std::clamp(container_->document_->width(), 0, kMaxPageExtent) > client;
}

bool PageLayout::HasHorizontalBarOnly() {
  if (!barsAllowed_ || !horizontalAllowed_ || barSize_ <= 0 || !container_->document_) return false;
  return std::clamp(container_->document_->width(), 0, kMaxPageExtent) > viewWidth_;
}

int PageLayout::ClientWidth() { return std::max(0, viewWidth_ - (HasVerticalBar() ? barSize_ : 0)); }
int PageLayout::ClientHeight() { return std::max(0, viewHeight_ - (HasHorizontalBar() ? barSize_ : 0)); }

void PageLayout::Clamp() {
  int maxLeft = std::max(0, ScrollWidthNoUpdate() - ClientWidth());
  int maxTop = std::max(0, ScrollHeightNoUpdate() - ClientHeight());
  scrollLeft_ = std::clamp(scrollLeft_, 0, maxLeft);
  scrollTop_ = std::clamp(scrollTop_, 0, maxTop);
}

int PageLayout::ScrollWidthNoUpdate() {
  int page = container_->document_ ? std::clamp(container_->document_->width(), 0, kMaxPageExtent) : 0;
  return std::max(page, ClientWidth());
}

int PageLayout::ScrollHeightNoUpdate() {
  int page = container_->document_ ? std::clamp(container_->document_->height(), 0, kMaxPageExtent) : 0;
  return std::max(page, ClientHeight());
}

bool PageLayout::SetScroll(int left, int top) {
  Update();
  int oldLeft = scrollLeft_, oldTop = scrollTop_;
  scrollLeft_ = left;
  scrollTop_ = top;
  Clamp();
  return scrollLeft_ != oldLeft || scrollTop_ != oldTop;
}

namespace {
litehtml::element::ptr BoxOfNode(PageContainer& container, const std::vector<Node*>& nodes, const Node* element);
std::vector<RECT> WordBoxes(const litehtml::element::ptr& e);
// Fields and pictures show their focus themselves.
bool ShowsOwnFocus(const Node* element);
}  // namespace

// The focused link (or other element that is no field) has the focus line
// round its words, a frame for each line it stands on.
void PageLayout::PaintFocus(HDC dc, int x, int y) {
  const Node* focus = document_ ? document_->activeElement : nullptr;
  if (!focus || ShowsOwnFocus(focus)) return;
  std::vector<RECT> lines;
  for (const RECT& word : WordBoxes(BoxOfNode(*container_, nodes_, focus))) {
    if (!lines.empty() && word.top < lines.back().bottom && word.bottom > lines.back().top)
      UnionRect(&lines.back(), &lines.back(), &word);
    else
      lines.push_back(word);
  }
  for (RECT line : lines) {
    OffsetRect(&line, x, y);
    InflateRect(&line, 1, 0);
    DrawFocusRect(dc, &line);
  }
}

void PageLayout::Paint(HDC dc, int x, int y) {
  Update();
  SaveDC(dc);
  int clientW = ClientWidth(), clientH = ClientHeight();
  IntersectClipRect(dc, x, y, x + viewWidth_, y + viewHeight_);
  Fill(dc, {x, y, x + viewWidth_, y + viewHeight_}, RGB(255, 255, 255));
  // A page laid out as cells is drawn only as cells (PaintCells).
  if (container_->document_ && !cells_) {
    SaveDC(dc);
    IntersectClipRect(dc, x, y, x + clientW, y + clientH);
    litehtml::position clip(x, y, clientW, clientH);  // where the page lands, as the boxes are drawn
    container_->drawOffsetY_ = y - scrollTop_;
    container_->document_->draw(reinterpret_cast<litehtml::uint_ptr>(dc), x - scrollLeft_, y - scrollTop_, &clip);
    PaintFocus(dc, x - scrollLeft_, y - scrollTop_);
    RestoreDC(dc, -1);
  }
  if (barsPainted_) PaintBars(dc, x, y);
  RestoreDC(dc, -1);
}

namespace {

// The parts of one bar along its length: the arrows at both ends, the
// thumb proportional to the view's share of the page.
struct BarParts {
  int length = 0;     // the bar's length
  int thumbFrom = 0;  // from the bar's start
  int thumbTo = 0;
};

BarParts Parts(int length, int size, int page, int view, int position) {
  BarParts parts;
  parts.length = length;
  int track = std::max(0, length - 2 * size);
  int thumb = page > 0 ? ClampInt(static_cast<long long>(track) * view / page, std::min(size / 2 + 4, track), track) : track;
  int range = std::max(1, page - view);
  parts.thumbFrom = size + ClampInt(static_cast<long long>(track - thumb) * position / range, 0, track - thumb);
  parts.thumbTo = parts.thumbFrom + thumb;
  return parts;
}

}  // namespace

void PageLayout::PaintBars(HDC dc, int x, int y) {
  const COLORREF trough = RGB(230, 230, 230), face = RGB(200, 200, 200), mark = RGB(80, 80, 80);
  int clientW = ClientWidth(), clientH = ClientHeight();
  if (HasVerticalBar()) {
    RECT bar{x + clientW, y, x + clientW + barSize_, y + clientH};
    Fill(dc, bar, trough);
    BarParts p = Parts(clientH, barSize_, ScrollHeightNoUpdate(), clientH, scrollTop_);
    Fill(dc, {bar.left, bar.top, bar.right, bar.top + barSize_}, face);
    Fill(dc, {bar.left, bar.bottom - barSize_, bar.right, bar.bottom}, face);
    Fill(dc, {bar.left + 1, bar.top + p.thumbFrom, bar.right - 1, bar.top + p.thumbTo}, face);
    int cx = bar.left + barSize_ / 2;
    for (int i = 0; i < 3; ++i) {
      Fill(dc, {cx - i, bar.top + barSize_ / 2 - 1 + i, cx + i + 1, bar.top + barSize_ / 2 + i}, mark);
      Fill(dc, {cx - i, bar.bottom - barSize_ / 2 + 1 - i, cx + i + 1, bar.bottom - barSize_ / 2 + 2 - i}, mark);
    }
  }
  if (HasHorizontalBar()) {
    RECT bar{x, y + clientH, x + clientW, y + clientH + barSize_};
    Fill(dc, bar, trough);
    BarParts p = Parts(clientW, barSize_, ScrollWidthNoUpdate(), clientW, scrollLeft_);
    Fill(dc, {bar.left, bar.top, bar.left + barSize_, bar.bottom}, face);
    Fill(dc, {bar.right - barSize_, bar.top, bar.right, bar.bottom}, face);
    Fill(dc, {bar.left + p.thumbFrom, bar.top + 1, bar.left + p.thumbTo, bar.bottom - 1}, face);
    int cy = bar.top + barSize_ / 2;
    for (int i = 0; i < 3; ++i) {
      Fill(dc, {bar.left + barSize_ / 2 - 1 + i, cy - i, bar.left + barSize_ / 2 + i, cy + i + 1}, mark);
      Fill(dc, {bar.right - barSize_ / 2 + 1 - i, cy - i, bar.right - barSize_ / 2 + 2 - i, cy + i + 1}, mark);
    }
  }
  if (HasVerticalBar() && HasHorizontalBar())
    Fill(dc, {x + clientW, y + clientH, x + clientW + barSize_, y + clientH + barSize_}, face);
}

std::u16string PageLayout::ComponentAtPoint(int x, int y) {
  Update();
  if (x < 0 || y < 0 || x >= viewWidth_ || y >= viewHeight_) return u"outside";
  int clientW = ClientWidth(), clientH = ClientHeight();
  // The part of a bar at a distance along it: arrows, trough, thumb.
  auto part = [&](int along, const BarParts& p, const char16_t* const names[5]) {
    if (along < barSize_) return names[0];
    if (along >= p.length - barSize_) return names[1];
    if (along < p.thumbFrom) return names[2];
    if (along >= p.thumbTo) return names[3];
    return names[4];
  };
  static const char16_t* const kVertical[5] = {u"scrollbarUp", u"scrollbarDown", u"scrollbarPageUp",
                                               u"scrollbarPageDown", u"scrollbarVThumb"};
  static const char16_t* const kHorizontal[5] = {u"scrollbarLeft", u"scrollbarRight", u"scrollbarPageLeft",
                                                 u"scrollbarPageRight", u"scrollbarHThumb"};
  if (HasVerticalBar() && x >= clientW && y < clientH)
    return part(y, Parts(clientH, barSize_, ScrollHeightNoUpdate(), clientH, scrollTop_), kVertical);
  if (HasHorizontalBar() && y >= clientH && x < clientW)
    return part(x, Parts(clientW, barSize_, ScrollWidthNoUpdate(), clientW, scrollLeft_), kHorizontal);
  if (x >= clientW || y >= clientH) return u"scrollbarCorner";
  return u"";
}

Node* PageLayout::ElementAtPoint(int x, int y) {
  Update();
  if (!container_->document_ || x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight()) return nullptr;
  litehtml::element::ptr root = container_->document_->root();
  if (!root) return nullptr;
  litehtml::element::ptr hit = root->get_element_by_point(x + scrollLeft_, y + scrollTop_, x, y);
  Node* node = hit ? NodeOf(hit, nodes_) : nullptr;
  if (!node && document_) node = document_->Body();
  return node;
}

namespace {

// Every element of the litehtml tree, iteratively.
std::vector<litehtml::element::ptr> AllBoxes(const litehtml::element::ptr& root) {
  std::vector<litehtml::element::ptr> all, stack{root};
  while (!stack.empty()) {
    litehtml::element::ptr e = stack.back();
    stack.pop_back();
    if (!e) continue;
    all.push_back(e);
    for (size_t i = e->get_children_count(); i-- > 0;) stack.push_back(e->get_child(static_cast<int>(i)));
  }
  return all;
}

RECT BorderBox(const litehtml::element::ptr& e) {
  const litehtml::position p = e->get_placement();
  const long long x = p.x, y = p.y;
  return RECT{Cut(x - (e->content_margins_left() - e->margin_left())),
              Cut(y - (e->content_margins_top() - e->margin_top())),
              Cut(x + p.width + (e->content_margins_right() - e->margin_right())),
              Cut(y + p.height + (e->content_margins_bottom() - e->margin_bottom()))};
}

litehtml::element::ptr BoxOfNode(PageContainer& container, const std::vector<Node*>& nodes, const Node* element) {
  if (!container.document_ || !element) return nullptr;
  // The boxes by their element's index, found once per layout.
  std::vector<litehtml::element::ptr>& byIndex = container.byIndex_;
  if (byIndex.empty()) {
    byIndex.resize(nodes.size());
    for (const auto& e : AllBoxes(container.document_->root()))
      if (const char* index = e->get_attr(kNodeAttribute)) {
        size_t i = static_cast<size_t>(strtoul(index, nullptr, 10));
        if (i < byIndex.size() && !byIndex[i]) byIndex[i] = e;
      }
  }
  std::unordered_map<const Node*, size_t>& indexOf = container.indexOf_;
  if (indexOf.empty())
    for (size_t i = 0; i < nodes.size(); ++i) indexOf.emplace(nodes[i], i);
  auto found = indexOf.find(element);
  if (found == indexOf.end() || found->second >= byIndex.size()) return nullptr;
  const litehtml::element::ptr& e = byIndex[found->second];
  return e && e->get_display() != litehtml::display_none ? e : nullptr;
}

std::vector<RECT> WordBoxes(const litehtml::element::ptr& e) {
  std::vector<RECT> words;
  if (e)
    for (const auto& part : AllBoxes(e))
      if (part->get_children_count() == 0) words.push_back(BorderBox(part));
  return words;
}

bool ShowsOwnFocus(const Node* element) {
  return element->IsElement("input") || element->IsElement("select") || element->IsElement("textarea") ||
         element->IsElement("img") || element->IsElement("iframe");
}

}  // namespace

bool PageLayout::Placement(const Node* element, RECT& rect) {
  Update();
  const litehtml::element::ptr e = BoxOfNode(*container_, nodes_, element);
  if (!e) return false;
  rect = BorderBox(e);
  // An inline element (a link) stands where its words stand: its own box
  // is not placed on their lines.
  if (e->get_display() == litehtml::display_inline && e->get_children_count() != 0) {
    RECT words{};
    for (const RECT& box : WordBoxes(e)) {
      if (IsRectEmpty(&words)) words = box;
      else UnionRect(&words, &words, &box);
    }
    if (!IsRectEmpty(&words)) rect = words;
  }
  return true;
}

bool PageLayout::PlaceCaret(Node* field, int x, int y) {
  Update();
  if (!field || !IsTextField(field)) return false;
  for (BoxElement* box : container_->boxes_) {
    if (box->ModelNode() != field) continue;
    litehtml::position p = box->get_placement();
    size_t at = box->CaretAt(Cut(static_cast<long long>(x) + scrollLeft_ - p.x),
                             Cut(static_cast<long long>(y) + scrollTop_ - p.y));
    field->selectionStart = field->selectionEnd = at;
    return true;
  }
  return false;
}

std::vector<FieldBox> PageLayout::Fields() {
  Update();
  // The page text was made in document order, so the boxes' indexes give
  // that order (reading each one's place in the tree would cost the page).
  std::vector<std::pair<size_t, FieldBox>> ordered;
  for (BoxElement* box : container_->boxes_) {
    if (!box->IsField() || box->get_display() == litehtml::display_none) continue;
    litehtml::position p = box->get_placement();
    if (p.width <= 0 && p.height <= 0) continue;
    FieldBox field;
    field.element = box->ModelNode();
    field.rect = RectOf(p, -scrollLeft_, -scrollTop_);
    ordered.emplace_back(box->Index(), field);
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<FieldBox> fields;
  for (const auto& [index, field] : ordered) fields.push_back(field);
  return fields;
}

void PageLayout::PaintCells(CellCanvas& canvas, int x, int y) {
  Update();
  const RECT around = canvas.clip;
  const RECT view{x, y, x + viewWidth_, y + viewHeight_};
  IntersectRect(&canvas.clip, &around, &view);
  const RECT paper = CellsOf(canvas.clip, canvas.cellWidth, canvas.cellHeight);
  for (int row = paper.top; row < paper.bottom; ++row)
    for (int column = paper.left; column < paper.right; ++column)
      if (display::TextCell* cell = CellAt(canvas, row, column)) *cell = display::TextCell{U' ', 0x000000, 0xFFFFFF, 0};
  if (container_->document_) {
    litehtml::position clip(canvas.clip.left, canvas.clip.top, canvas.clip.right - canvas.clip.left,
                            canvas.clip.bottom - canvas.clip.top);
    // Pruned blocks find what reaches the clip in page coordinates from it.
    container_->drawOffsetY_ = y - scrollTop_;
    container_->document_->draw(reinterpret_cast<litehtml::uint_ptr>(&canvas), x - scrollLeft_, y - scrollTop_,
                                &clip);
    // The focused link (or other element that is no field) is shown
    // reversed, the cursor on its first cell.
    const Node* focus = canvas.focus;
    if (focus && focus->document == document_ && !ShowsOwnFocus(focus)) {
      for (RECT box : WordBoxes(BoxOfNode(*container_, nodes_, focus))) {
        OffsetRect(&box, x - scrollLeft_, y - scrollTop_);
        RECT cells = CellsOf(box, canvas.cellWidth, canvas.cellHeight);
        cells.bottom = std::min(cells.bottom, cells.top + 1);
        MarkCells(canvas, cells, true);
      }
    }
  }
  canvas.clip = around;
}

// ---------------------------------------------------------------------------
// Framesets

std::vector<int> FrameSizes(const std::u16string& list, int total) {
  struct Item {
    enum Kind { Pixels, Percent, Share } kind;
    long long value;
  };
  std::vector<Item> items;
  size_t start = 0;
  while (start <= list.size() && items.size() < 256) {
    size_t comma = list.find(u',', start);
    std::u16string part = list.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start);
    long long number = 0;
    bool digits = false;
    size_t i = 0;
    while (i < part.size() && part[i] == u' ') ++i;
    for (; i < part.size() && part[i] >= u'0' && part[i] <= u'9'; ++i) {
      number = std::min<long long>(number * 10 + (part[i] - u'0'), kMaxPageExtent);
      digits = true;
    }
    if (i < part.size() && part[i] == u'.')  // fractions are dropped
      for (++i; i < part.size() && part[i] >= u'0' && part[i] <= u'9'; ++i) {}
    while (i < part.size() && part[i] == u' ') ++i;
    if (i < part.size() && part[i] == u'*') items.push_back({Item::Share, digits ? number : 1});
    else if (i < part.size() && part[i] == u'%') items.push_back({Item::Percent, number});
    else items.push_back({Item::Pixels, number});
    if (comma == std::u16string::npos) break;
    start = comma + 1;
  }
  if (items.empty()) items.push_back({Item::Share, 1});
  total = std::max(total, 0);
  std::vector<long long> sizes(items.size(), 0);
  long long fixed = 0, shares = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind == Item::Pixels) sizes[i] = items[i].value;
    else if (items[i].kind == Item::Percent) sizes[i] = total * items[i].value / 100;
    else shares += items[i].value;
    if (items[i].kind != Item::Share) fixed += sizes[i];
  }
  long long rest = total - fixed;
  if (shares > 0 && rest > 0) {
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].kind == Item::Share) sizes[i] = rest * items[i].value / shares;
  } else if (fixed > 0 && fixed != total) {
    // Too much or too little: the sizes given are scaled to fill the whole.
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].kind != Item::Share) sizes[i] = sizes[i] * total / fixed;
  }
  // Rounding leaves a few pixels: they go to the last frame that has room.
  long long sum = 0;
  for (long long s : sizes) sum += s;
  for (size_t i = sizes.size(); i-- > 0 && sum != total;) {
    if (sizes[i] == 0 && sum < total && items[i].kind != Item::Share && shares > 0) continue;
    long long change = total - sum;
    if (sizes[i] + change < 0) change = -sizes[i];
    sizes[i] += change;
    sum += change;
  }
  return std::vector<int>(sizes.begin(), sizes.end());
}

std::vector<std::pair<Node*, RECT>> FramesetGeometry(Node* frameset, const RECT& area) {
  std::vector<std::pair<Node*, RECT>> result;
  struct Step {
    Node* frameset;
    RECT area;
    int depth;
  };
  std::vector<Step> stack{{frameset, area, 0}};
  std::vector<Step> pending;
  while (!stack.empty()) {
    Step step = stack.back();
    stack.pop_back();
    std::vector<int> rows = FrameSizes(step.frameset->Attr("rows"), step.area.bottom - step.area.top);
    std::vector<int> cols = FrameSizes(step.frameset->Attr("cols"), step.area.right - step.area.left);
    std::vector<Node*> cells;
    for (Node* child : step.frameset->children)
      if (child->IsElement("frame") || child->IsElement("frameset")) cells.push_back(child);
    size_t cell = 0;
    std::vector<Step> nested;
    int top = step.area.top;
    for (int r : rows) {
      int left = step.area.left;
      for (int c : cols) {
        if (cell < cells.size()) {
          RECT rect{left, top, left + c, top + r};
          Node* n = cells[cell++];
          if (n->IsElement("frame")) result.emplace_back(n, rect);
          else if (step.depth + 1 < kMaxFrameDepth * 4) nested.push_back({n, rect, step.depth + 1});
        }
        left += c;
      }
      top += r;
    }
    // Nested framesets' frames follow in document order.
    for (size_t i = nested.size(); i-- > 0;) stack.push_back(nested[i]);
  }
  return result;
}

// ---------------------------------------------------------------------------
// PageView

PageView::PageView(Browser& browser) : browser_(browser) {}
PageView::~PageView() = default;

void PageView::SetSize(int width, int height) {
  width_ = std::clamp(width, 0, kMaxAttributeExtent);
  height_ = std::clamp(height, 0, kMaxAttributeExtent);
}
void PageView::SetZoom(int level) { zoom_ = std::clamp(level, 0, kZoomLevels - 1); }
void PageView::SetFieldStyle(FieldStyle style) { fieldStyle_ = style; }
void PageView::SetScrollBarSize(int size) { barSize_ = std::clamp(size, 0, 100); }
void PageView::SetTopBarsPainted(bool painted) { topBarsPainted_ = painted; }
void PageView::SetTopBarAxes(bool horizontal, bool vertical) {
  topHorizontal_ = horizontal;
  topVertical_ = vertical;
}
void PageView::SetTextScale(int percent) { textScale_ = std::clamp(percent, kMinTextScale, kMaxTextScale); }
void PageView::SetCellGrid(int columns, int rows) {
  cellColumns_ = std::clamp(columns, 0, 1000);
  cellRows_ = std::clamp(rows, 0, 1000);
}

SIZE CellPixels(int zoom, int textScale) {
  // A larger text shows fewer of the page's pixels in each cell.
  const long long percent = static_cast<long long>(kZoomPercent[std::clamp(zoom, 0, kZoomLevels - 1)]) *
                            std::clamp(textScale, kMinTextScale, kMaxTextScale) / 100;
  const int width = static_cast<int>(std::clamp<long long>(kCellWidth * 100 / std::max<long long>(percent, 1), 2, 64));
  return SIZE{width, width * kCellHeight / kCellWidth};
}

PageView::Frame* PageView::Find(const Context& context) {
  for (auto& f : frames_)
    if (f->context == &context) return f.get();
  return nullptr;
}

namespace {

Node* FramesetOf(const Document& document) {
  Node* html = document.DocumentElement();
  if (!html) return nullptr;
  for (Node* child : html->children)
    if (child->IsElement("frameset")) return child;
  return nullptr;
}

}  // namespace

void PageView::Update() {
  if (Cells()) {
    const SIZE cell = CellPixels(zoom_, textScale_);
    width_ = std::min(cellColumns_ * static_cast<int>(cell.cx), kMaxAttributeExtent);
    height_ = std::min(cellRows_ * static_cast<int>(cell.cy), kMaxAttributeExtent);
  }
  std::vector<std::unique_ptr<Frame>> previous = std::move(frames_);
  frames_.clear();
  struct Step {
    Context* context;
    RECT area;
  };
  std::vector<Step> stack{{&browser_.Top(), RECT{0, 0, width_, height_}}};
  while (!stack.empty()) {
    Step step = stack.back();
    stack.pop_back();
    std::unique_ptr<Frame> frame;
    for (auto& old : previous)
      if (old && old->context == step.context) frame = std::move(old);
    if (!frame) frame = std::make_unique<Frame>();
    frame->context = step.context;
    frame->area = step.area;
    Document* document = step.context->document.get();
    std::vector<Step> children;
    Node* frameset = document ? FramesetOf(*document) : nullptr;
    if (!document) {
      frame->layout.reset();
    } else if (frameset) {
      frame->layout.reset();
      for (const auto& [element, rect] : FramesetGeometry(frameset, step.area))
        for (auto& child : step.context->frames)
          if (child->frameElement.get() == element) children.push_back({child.get(), rect});
    } else {
      if (!frame->layout) frame->layout = std::make_unique<PageLayout>();
      PageLayout& layout = *frame->layout;
      layout.SetDocument(document);
      layout.SetViewport(step.area.right - step.area.left, step.area.bottom - step.area.top);
      layout.SetZoom(zoom_);
      layout.SetFieldStyle(fieldStyle_);
      layout.SetCells(Cells());
      bool scrolling = !(step.context->frameElement &&
                         EqualsAscii(LowerAscii(step.context->frameElement->Attr("scrolling")), "no"));
      // Cells have no room for bars: the keys scroll.
      layout.SetScrollBars(scrolling, Cells() ? 0 : barSize_);
      const bool top = step.context == &browser_.Top();
      layout.SetBarsPainted(!top || topBarsPainted_);
      layout.SetBarAxes(!top || topHorizontal_, !top || topVertical_);
      layout.SetTextScale(textScale_);
      layout.Update();
      for (auto& child : step.context->frames) {
        RECT box;
        if (!child->frameElement || !child->frameElement->IsElement("iframe") ||
            !layout.Placement(child->frameElement.get(), box))
          continue;
        // The iframe's page sits inside its border.
        RECT inner{box.left + 1 - layout.ScrollLeft() + step.area.left, box.top + 1 - layout.ScrollTop() + step.area.top,
                   box.right - 1 - layout.ScrollLeft() + step.area.left,
                   box.bottom - 1 - layout.ScrollTop() + step.area.top};
        if (inner.right > inner.left && inner.bottom > inner.top) children.push_back({child.get(), inner});
      }
    }
    frames_.push_back(std::move(frame));
    for (size_t i = children.size(); i-- > 0;) stack.push_back(children[i]);
  }
}

void PageView::Paint(HDC dc) {
  Update();
  for (auto& frame : frames_) {
    SaveDC(dc);
    // A frame paints only inside its area and its parents' areas.
    for (Context* c = frame->context; c; c = c->parent)
      if (Frame* around = Find(*c)) IntersectClipRect(dc, around->area.left, around->area.top, around->area.right, around->area.bottom);
    if (frame->layout) {
      frame->layout->Paint(dc, frame->area.left, frame->area.top);
    } else {
      Fill(dc, frame->area, RGB(255, 255, 255));
    }
    RestoreDC(dc, -1);
  }
  // Frames of a frameset are parted by a line, unless frameborder="0" says not.
  for (auto& frame : frames_) {
    Context* context = frame->context;
    Frame* parent = context->parent ? Find(*context->parent) : nullptr;
    if (!parent || parent->layout || !context->frameElement) continue;
    bool border = true;
    for (Node* n = context->frameElement.get(); n && n->type == NodeType::Element; n = n->parent)
      if (n->HasAttr("frameborder")) {
        border = n->Attr("frameborder") != u"0" && !EqualsAscii(LowerAscii(n->Attr("frameborder")), "no");
        break;
      }
    if (!border) continue;
    const RECT& a = frame->area;
    if (a.left > parent->area.left) Fill(dc, {a.left, a.top, a.left + 1, a.bottom}, RGB(128, 128, 128));
    if (a.top > parent->area.top) Fill(dc, {a.left, a.top, a.right, a.top + 1}, RGB(128, 128, 128));
  }
}

void PageView::PaintCells(display::TextScreen& screen) {
  Update();
  const SIZE cell = CellPixels(zoom_, textScale_);
  // A text is drawn from the cell its top left corner falls in, and is a
  // cell tall and a cell a character wide: a click aims at the cell's last
  // pixel, which always lies inside what the cell shows.
  screen.cellStep = cell;
  screen.cellOrigin = POINT{cell.cx - 1 - cell.cx / 2, cell.cy - 1 - cell.cy / 2};
  CellCanvas canvas;
  canvas.screen = &screen;
  canvas.cellWidth = cell.cx;
  canvas.cellHeight = cell.cy;
  canvas.focus = browser_.ActiveElement();
  screen.cursorVisible = false;
  for (display::TextCell& c : screen.cells) c = display::TextCell{U' ', 0x000000, 0xFFFFFF, 0};
  for (auto& frame : frames_) {
    canvas.clip = frame->area;
    // A frame shows only inside its area and its parents' areas.
    for (Context* c = frame->context->parent; c; c = c->parent)
      if (Frame* around = Find(*c)) IntersectRect(&canvas.clip, &canvas.clip, &around->area);
    if (frame->layout) frame->layout->PaintCells(canvas, frame->area.left, frame->area.top);
  }
  // Frames of a frameset are parted by a line, as on pixels.
  for (auto& frame : frames_) {
    Context* context = frame->context;
    Frame* parent = context->parent ? Find(*context->parent) : nullptr;
    if (!parent || parent->layout || !context->frameElement) continue;
    canvas.clip = parent->area;
    const RECT a = CellsOf(frame->area, cell.cx, cell.cy), p = CellsOf(parent->area, cell.cx, cell.cy);
    if (a.left > p.left)
      for (int row = a.top; row < a.bottom; ++row) PutText(canvas, row, a.left, U"\u2502", 0x808080, 0);
    if (a.top > p.top) PutText(canvas, a.top, a.left, std::u32string(std::max<LONG>(a.right - a.left, 0), U'\u2500'), 0x808080, 0);
  }
}

PageLayout* PageView::LayoutOf(const Context& context) {
  Frame* frame = Find(context);
  return frame ? frame->layout.get() : nullptr;
}

bool PageView::AreaOf(const Context& context, RECT& rect) {
  Frame* frame = Find(context);
  if (!frame) return false;
  rect = frame->area;
  return true;
}

Context* PageView::ContextAtPoint(int x, int y) {
  POINT point{x, y};
  for (size_t i = frames_.size(); i-- > 0;) {
    Frame& frame = *frames_[i];
    if (!PtInRect(&frame.area, point)) continue;
    bool inside = true;  // an iframe scrolled out of its parent's sight is not hit
    for (Context* c = frame.context->parent; c && inside; c = c->parent)
      if (Frame* around = Find(*c)) inside = PtInRect(&around->area, point);
    if (inside) return frame.context;
  }
  return nullptr;
}

Node* PageView::ElementAtPoint(int x, int y) {
  Update();
  Context* context = ContextAtPoint(x, y);
  Frame* frame = context ? Find(*context) : nullptr;
  if (!frame || !frame->layout) return nullptr;
  return frame->layout->ElementAtPoint(x - frame->area.left, y - frame->area.top);
}

std::vector<FieldBox> PageView::Fields() {
  Update();
  std::vector<FieldBox> fields;
  for (auto& frame : frames_) {
    if (!frame->layout) continue;
    for (FieldBox field : frame->layout->Fields()) {
      OffsetRect(&field.rect, frame->area.left, frame->area.top);
      fields.push_back(field);
    }
  }
  return fields;
}

bool PageView::Tap(int x, int y) {
  Update();
  Context* context = ContextAtPoint(x, y);
  Frame* frame = context ? Find(*context) : nullptr;
  if (!frame || !frame->layout) return false;
  PageLayout& layout = *frame->layout;
  int px = x - frame->area.left, py = y - frame->area.top;
  std::u16string component = layout.ComponentAtPoint(px, py);
  if (!component.empty()) {
    // The bars scroll by a line at the arrows and by a view in the trough.
    int left = layout.ScrollLeft(), top = layout.ScrollTop();
    if (component == u"scrollbarUp") top -= 8;
    else if (component == u"scrollbarDown") top += 8;
    else if (component == u"scrollbarPageUp") top -= layout.ClientHeight();
    else if (component == u"scrollbarPageDown") top += layout.ClientHeight();
    else if (component == u"scrollbarLeft") left -= 8;
    else if (component == u"scrollbarRight") left += 8;
    else if (component == u"scrollbarPageLeft") left -= layout.ClientWidth();
    else if (component == u"scrollbarPageRight") left += layout.ClientWidth();
    return layout.SetScroll(left, top);
  }
  Node* hit = layout.ElementAtPoint(px, py);
  if (!hit) return false;
  // The link, button or field around the point takes the tap.
  Node* target = hit;
  for (Node* n = hit; n && n->type == NodeType::Element; n = n->parent)
    if ((n->IsElement("a") && n->HasAttr("href")) || IsFocusable(n)) {
      target = n;
      break;
    }
  RECT box{};
  int ix = 0, iy = 0;
  if (layout.Placement(target, box)) {
    ix = px + layout.ScrollLeft() - box.left;
    iy = py + layout.ScrollTop() - box.top;
  }
  if (!browser_.Click(target, ix, iy, true)) return false;
  // In a text field the caret goes where the stylus touched.
  layout.PlaceCaret(target, px, py);
  return true;
}

}  // namespace qx::html
