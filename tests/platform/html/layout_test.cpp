// Layout and painting: what our side keeps true with litehtml (every box
// maps back to its element, scroll sizes follow the page, fields stand in
// their boxes), frameset geometry, zoom, scroll bars, and the goldens.
#include "platform/html/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "platform/core/codepage.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/html/editing.h"
#include "platform/html/forms.h"
#include "platform/html/page_memory.h"
#include "platform/window/window.h"
#include "tests/platform/html/html_test.h"
#include "tests/platform/inet/moniker_test.h"

namespace qx::html {
namespace {

// A 32-bit memory DC of the view's size.
struct Surface {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap;
  HGDIOBJ old;
  Surface(int width, int height) : bitmap(CreateBitmap(width, height, 1, 32, nullptr)), old(SelectObject(dc, bitmap)) {}
  ~Surface() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  gdi::Image Capture() {
    gdi::Image image;
    gdi::CaptureDc(dc, image);
    return image;
  }
};

// The picture against its golden file (QX_UPDATE_GOLDENS=1 writes it, to be
// checked by eye when first made).
void ExpectGolden(const gdi::Image& image, const std::string& name) {
  std::string golden = std::string(QX_HTML_TEST_DIR "/goldens/") + name;
  if (getenv("QX_UPDATE_GOLDENS")) {
    ASSERT_TRUE(gdi::WritePng(image, golden));
    return;
  }
  gdi::Image kept;
  ASSERT_TRUE(gdi::ReadPng(golden, kept)) << golden << " is missing: run with QX_UPDATE_GOLDENS=1 and check it";
  gdi::ImageDifference d = gdi::CompareImages(image, kept, 8);
  EXPECT_TRUE(d.sameSize) << name;
  EXPECT_LE(d.differentPixels, 40u) << name;
}

class HtmlLayout : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { static const int faces = gdi::RegisterMachineFonts(); (void)faces; }
  void Load(const char* page, int width = 240, int height = 320) {
    browser_.downloadFrames = false;  // pages from text fetch nothing; the served tests load frames
    browser_.LoadText(Page(page), u"http://fixture/" + WidenUtf8(page));
    view_.SetSize(width, height);
    view_.Update();
  }
  void LoadMarkup(const std::string& html) {
    browser_.downloadFrames = false;
    browser_.LoadText(WidenUtf8(html), u"http://fixture/page.html");
    view_.SetSize(240, 320);
    view_.Update();
  }
  Document& Doc() { return *browser_.Top().document; }
  PageLayout& Layout() { return *view_.LayoutOf(browser_.Top()); }
  Node* Id(const char16_t* id) { return GetElementById(Doc(), id); }
  Browser browser_{nullptr};
  PageView view_{browser_};
};

bool Within(const Node* inner, const Node* outer) {
  for (const Node* n = inner; n; n = n->parent)
    if (n == outer) return true;
  return false;
}

TEST_F(HtmlLayout, TheCentreOfEveryBoxGivesItsElementBack) {
  for (const char* page : {"table.html", "fields.html", "long.html", "form.html"}) {
    SCOPED_TRACE(page);
    Load(page);
    PageLayout& layout = Layout();
    size_t checked = 0;
    for (Node* n : Doc().All()) {
      RECT box;
      if (n->IsElement("html") || n->IsElement("body") || n->IsElement("form") || !layout.Placement(n, box)) continue;
      int x = (box.left + box.right) / 2 - layout.ScrollLeft(), y = (box.top + box.bottom) / 2 - layout.ScrollTop();
      if (box.right - box.left < 2 || box.bottom - box.top < 2 || x >= layout.ClientWidth() || y >= layout.ClientHeight())
        continue;
      Node* hit = layout.ElementAtPoint(x, y);
      SCOPED_TRACE(NarrowUtf8(n->name + u" " + n->Attr("id")));
      // The element itself, or one of its own children drawn at that point.
      EXPECT_TRUE(Within(hit, n)) << "got " << (hit ? NarrowUtf8(hit->name + u" " + hit->Attr("id")) : "none");
      bool leaf = std::none_of(n->children.begin(), n->children.end(),
                               [](Node* c) { return c->type == NodeType::Element; });
      if (leaf) {
        EXPECT_EQ(hit, n);
      }
      ++checked;
    }
    EXPECT_GT(checked, 3u);
  }
}

TEST_F(HtmlLayout, ScrollSizesAreThePageSizeAndPositionsAreClamped) {
  Load("long.html");
  PageLayout& layout = Layout();
  RECT last, wide;
  ASSERT_TRUE(layout.Placement(Id(u"l59"), last));
  ASSERT_TRUE(layout.Placement(Id(u"wide"), wide));
  // The page ends below its last box by the body's margin (8 pixels) and
  // at its widest box's edge.
  EXPECT_EQ(layout.ScrollHeight(), wide.bottom + 8);
  EXPECT_EQ(layout.ScrollWidth(), wide.right);
  EXPECT_TRUE(layout.HasVerticalBar());
  EXPECT_TRUE(layout.HasHorizontalBar());
  const int maxTop = layout.ScrollHeight() - layout.ClientHeight();
  const int maxLeft = layout.ScrollWidth() - layout.ClientWidth();
  struct Case {
    int left, top, wantLeft, wantTop;
  };
  for (const Case& c : {Case{0, 100, 0, 100}, Case{-5, -7, 0, 0}, Case{100000, 100000, maxLeft, maxTop},
                        Case{30, maxTop + 1, 30, maxTop}}) {
    layout.SetScroll(c.left, c.top);
    EXPECT_EQ(layout.ScrollLeft(), c.wantLeft);
    EXPECT_EQ(layout.ScrollTop(), c.wantTop);
  }
  // Scrolled, the element at a point follows the page.
  layout.SetScroll(0, 0);
  RECT box;
  ASSERT_TRUE(layout.Placement(Id(u"l30"), box));
  layout.SetScroll(0, box.top);
  EXPECT_EQ(layout.ElementAtPoint(20, (box.bottom - box.top) / 2), Id(u"l30"));
}

TEST_F(HtmlLayout, ComponentsOnTheBarsAndOnContent) {
  Load("long.html");
  PageLayout& layout = Layout();
  layout.SetScroll(0, 200);
  const int w = layout.ClientWidth(), h = layout.ClientHeight(), bar = 13;
  ASSERT_EQ(w, 240 - bar);
  ASSERT_EQ(h, 320 - bar);
  struct Case {
    int x, y;
    const char16_t* component;
  };
  for (const Case& c : {Case{20, 20, u""}, Case{w + 5, 3, u"scrollbarUp"}, Case{w + 5, h - 3, u"scrollbarDown"},
                        Case{w + 5, h - bar - 5, u"scrollbarPageDown"}, Case{3, h + 5, u"scrollbarLeft"},
                        Case{w - 3, h + 5, u"scrollbarRight"}, Case{w - bar - 5, h + 5, u"scrollbarPageRight"},
                        Case{w + 5, h + 5, u"scrollbarCorner"}, Case{300, 5, u"outside"}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(layout.ComponentAtPoint(c.x, c.y), c.component);
  }
  // The thumb sits where the position says: below the top arrow by its share.
  std::u16string atThumb;
  for (int y = bar; y < h - bar && atThumb.empty(); ++y)
    if (layout.ComponentAtPoint(w + 5, y) == u"scrollbarVThumb") atThumb = u"found";
  EXPECT_EQ(atThumb, u"found");
  EXPECT_EQ(layout.ComponentAtPoint(w + 5, bar + 1), u"scrollbarPageUp");
  // Taps on the arrows and the trough scroll by a line and by a view.
  int top = layout.ScrollTop();
  ASSERT_TRUE(view_.Tap(w + 5, h - 3));
  EXPECT_EQ(layout.ScrollTop(), top + 8);
  ASSERT_TRUE(view_.Tap(w + 5, h - bar - 5));
  EXPECT_EQ(layout.ScrollTop(), top + 8 + h);
}

TEST_F(HtmlLayout, ScrollBarsOfSizeZeroAreHidden) {
  Load("long.html");
  view_.SetScrollBarSize(0);
  view_.Update();
  PageLayout& layout = Layout();
  EXPECT_FALSE(layout.HasVerticalBar());
  EXPECT_FALSE(layout.HasHorizontalBar());
  EXPECT_EQ(layout.ClientWidth(), 240);
  EXPECT_EQ(layout.ComponentAtPoint(235, 310), u"");
  // The page still scrolls, by keys and script, without bars.
  EXPECT_TRUE(layout.SetScroll(0, 50));
  EXPECT_EQ(layout.ScrollTop(), 50);
}

TEST(HtmlFrameSizes, ListsFillTheTotal) {
  struct Case {
    const char16_t* list;
    int total;
    std::vector<int> sizes;
  };
  for (const Case& c : {Case{u"50%,50%", 240, {120, 120}}, Case{u"100,*", 240, {100, 140}},
                        Case{u"*,2*", 300, {100, 200}}, Case{u"100,100", 300, {150, 150}},
                        Case{u"10%, *, 50", 200, {20, 130, 50}}, Case{u"", 100, {100}},
                        Case{u"0,*", 100, {0, 100}}, Case{u"300,*", 200, {200, 0}},
                        Case{u"33%,33%,33%", 100, {33, 33, 34}}, Case{u"99999999999,1", 50, {49, 1}}}) {
    SCOPED_TRACE(NarrowUtf8(c.list));
    EXPECT_EQ(FrameSizes(c.list, c.total), c.sizes);
  }
}

TEST_F(HtmlLayout, FramesetRowsAndColsPlaceTheFrames) {
  auto doc = ParseText(
      u"<frameset rows='60,*'><frame name=a><frameset cols='25%,*'><frame name=b><frame name=c></frameset>"
      u"<frame name=extra></frameset>");
  Node* frameset = GetElementsByTagName(*doc, u"frameset")[0];
  auto geometry = FramesetGeometry(frameset, RECT{0, 0, 240, 320});
  std::vector<std::string> got;
  for (const auto& [frame, r] : geometry)
    got.push_back(NarrowUtf8(frame->Attr("name")) + " " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                  std::to_string(r.right) + "," + std::to_string(r.bottom));
  // The third cell does not exist: the extra frame gets no place.
  EXPECT_EQ(got, (std::vector<std::string>{"a 0,0,240,60", "b 0,60,60,320", "c 60,60,240,320"}));
}

TEST_F(HtmlLayout, ZoomLevelsScaleTheText) {
  Load("table.html");
  int previous = 0;
  for (int level = 0; level < kZoomLevels; ++level) {
    view_.SetZoom(level);
    view_.Update();
    RECT box;
    ASSERT_TRUE(Layout().Placement(Id(u"after"), box));
    EXPECT_GT(box.bottom - box.top, previous) << "level " << level;
    previous = box.bottom - box.top;
    EXPECT_EQ(Layout().Zoom(), level);
  }
  view_.SetZoom(9);
  EXPECT_EQ(view_.Zoom(), 4);
  view_.SetZoom(-1);
  EXPECT_EQ(view_.Zoom(), 0);
}

// Widths of texts are kept for later layouts by font: the same words in
// another size, face or zoom take their own width, and a page laid
// out again, or in another view, takes the width it took the first time.
TEST_F(HtmlLayout, TheSameWordsInOtherFontsTakeTheirOwnWidths) {
  const char* styles[] = {"", "font-size: 30px", "font-size: 20px", "font-family: monospace"};
  std::string page = "<body>";
  for (size_t i = 0; i < std::size(styles); ++i)
    page += "<div><span id=s" + std::to_string(i) + " style='display: inline-block; " + styles[i] +
            "'>iiii wwww</span></div>";
  auto widths = [&](PageLayout& layout) {
    std::vector<long> all;
    for (size_t i = 0; i < std::size(styles); ++i) {
      RECT box{};
      EXPECT_TRUE(layout.Placement(Id(WidenUtf8("s" + std::to_string(i)).c_str()), box)) << i;
      all.push_back(box.right - box.left);
    }
    return all;
  };
  LoadMarkup(page);
  const std::vector<long> first = widths(Layout());
  for (size_t i = 1; i < first.size(); ++i) EXPECT_GT(first[i], first[0]) << styles[i];
  view_.SetZoom(4);
  view_.Update();
  const std::vector<long> zoomed = widths(Layout());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_GT(zoomed[i], first[i]) << styles[i];
  view_.SetZoom(kDefaultZoom);
  LoadMarkup(page);
  EXPECT_EQ(widths(Layout()), first);
  PageLayout other;
  other.SetDocument(&Doc());
  other.SetViewport(240, 320);
  EXPECT_EQ(widths(other), first);
}

TEST_F(HtmlLayout, FieldsStandInTheirBoxesAndPlaceholdersStayEmpty) {
  Load("fields.html");
  Surface drawn(240, 320);
  view_.Paint(drawn.dc);
  auto fields = view_.Fields();
  std::vector<std::string> ids;
  for (const FieldBox& f : fields) ids.push_back(NarrowUtf8(f.element->Attr("id")));
  EXPECT_EQ(ids, (std::vector<std::string>{"name", "ok", "ra", "rb", "sel", "notes", "go", "pw"}));
  for (const FieldBox& f : fields) {
    RECT box;
    ASSERT_TRUE(Layout().Placement(f.element, box));
    EXPECT_EQ(f.rect.left, box.left);
    EXPECT_EQ(f.rect.top, box.top);
    EXPECT_EQ(f.rect.right, box.right);
    EXPECT_EQ(f.rect.bottom, box.bottom);
  }
  view_.SetFieldStyle(FieldStyle::Placeholder);
  Surface placeholder(240, 320);
  view_.Paint(placeholder.dc);
  gdi::Image a = drawn.Capture(), b = placeholder.Capture();
  const RECT& name = fields[0].rect;
  // Drawn, the field has its frame; as a placeholder it is left blank.
  EXPECT_NE(a.At(name.left, (name.top + name.bottom) / 2), 0xFFFFFFu);
  for (int x = name.left; x < name.right; ++x) EXPECT_EQ(b.At(x, (name.top + name.bottom) / 2), 0xFFFFFFu);
}

// A field whose text is longer than it is scrolled to keep its caret in
// sight; a tap then finds the character drawn under the stylus, not the one
// that would lie there unscrolled.
TEST_F(HtmlLayout, ATapInAScrolledFieldFindsTheCharacterDrawnThere) {
  Load("fields.html");
  const RECT name = view_.Fields()[0].rect;
  ASSERT_TRUE(view_.Tap(name.right - 3, (name.top + name.bottom) / 2));
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(browser_.HandleChar(static_cast<char16_t>(u'a' + i % 26)));
  const size_t length = GetValue(Id(u"name")).size();
  ASSERT_EQ(Id(u"name")->selectionEnd, length);
  // Just after the field's left edge lies a character scrolled far from the
  // start.
  ASSERT_TRUE(view_.Tap(name.left + 4, (name.top + name.bottom) / 2));
  EXPECT_GT(Id(u"name")->selectionEnd, 10u);
  EXPECT_LT(Id(u"name")->selectionEnd, length);
}

TEST_F(HtmlLayout, TapsFocusFieldsAndTypingIsDrawn) {
  Load("fields.html");
  auto fields = view_.Fields();
  const RECT& name = fields[0].rect;
  ASSERT_TRUE(view_.Tap(name.left + 3, (name.top + name.bottom) / 2));
  EXPECT_EQ(browser_.ActiveElement(), Id(u"name"));
  EXPECT_EQ(Id(u"name")->selectionEnd, 0u);
  // The caret goes where the stylus touches: here after the text.
  ASSERT_TRUE(view_.Tap(name.right - 3, (name.top + name.bottom) / 2));
  EXPECT_EQ(Id(u"name")->selectionEnd, 3u);
  Surface before(240, 320);
  view_.Paint(before.dc);
  ASSERT_TRUE(browser_.HandleChar(u'W'));
  EXPECT_EQ(GetValue(Id(u"name")), u"AnnW");
  Surface after(240, 320);
  view_.Paint(after.dc);
  gdi::Image a = before.Capture(), b = after.Capture();
  size_t changed = 0, outside = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.At(x, y) != b.At(x, y)) {
        (PtInRect(&name, POINT{x, y}) ? changed : outside)++;
      }
  EXPECT_GT(changed, 0u);
  EXPECT_EQ(outside, 0u);
  // A tap on the check box toggles it.
  const RECT& ok = fields[1].rect;
  ASSERT_TRUE(view_.Tap((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2));
  EXPECT_FALSE(Id(u"ok")->checked);
}

// A link's place is where its words stand, however far down the page and
// after whatever fields (the focus scrolls there by it), and the focused
// link has a dotted focus line round its words on each line they take, the
// rest of the page as it was.
TEST_F(HtmlLayout, AFocusedLinkIsFramedWhereItsWordsStand) {
  std::string page = "<html><body><a id=\"top\" href=\"a.html\">Top link</a><br>";
  for (int i = 0; i < 30; ++i) page += "line " + std::to_string(i) + "<br>";
  page += "<input type=\"checkbox\"> box<br><a id=\"low\" href=\"b.html\">Low link</a><br>"
          "<p style=\"width:60px\">Words <a id=\"wrapped\" href=\"c.html\">of a link that wraps</a></p>"
          "</body></html>";
  LoadMarkup(page);
  PageLayout& layout = Layout();
  for (const char16_t* id : {u"top", u"low", u"wrapped"}) {
    SCOPED_TRACE(NarrowUtf8(id));
    Node* link = Id(id);
    RECT box{};
    ASSERT_TRUE(layout.Placement(link, box));
    layout.SetScroll(0, std::max(0, static_cast<int>(box.top) - 20));
    OffsetRect(&box, -layout.ScrollLeft(), -layout.ScrollTop());
    EXPECT_TRUE(Within(layout.ElementAtPoint(box.left + 2, box.top + 2), link));
    Doc().activeElement = nullptr;
    Surface before(240, 320);
    view_.Paint(before.dc);
    browser_.FocusElement(link);
    Surface after(240, 320);
    view_.Paint(after.dc);
    const gdi::Image a = before.Capture(), b = after.Capture();
    RECT around = box;
    InflateRect(&around, 1, 0);
    size_t framed = 0, elsewhere = 0;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x)
        if (a.At(x, y) != b.At(x, y)) (PtInRect(&around, POINT{x, y}) ? framed : elsewhere)++;
    EXPECT_GT(framed, static_cast<size_t>(box.right - box.left)) << "a dotted line above and below";
    EXPECT_EQ(elsewhere, 0u);
  }
}

TEST_F(HtmlLayout, AbsurdSizesAndDeepNestingAreBounded) {
  Load("absurd.html");
  EXPECT_LE(Layout().ScrollWidth(), kMaxPageExtent);
  EXPECT_LE(Layout().ScrollHeight(), kMaxPageExtent);
  RECT box;
  ASSERT_TRUE(Layout().Placement(Id(u"huge"), box));
  EXPECT_LE(box.right - box.left, kMaxAttributeExtent);
  Surface surface(240, 320);
  view_.Paint(surface.dc);

  // Lengths in every unit the engine turns into points, far past what
  // those can hold, either way.
  for (const char16_t* unit : {u"cm", u"mm", u"in", u"pt", u"pc"})
    for (const char16_t* sign : {u"", u"-"}) {
      const std::u16string length = std::u16string(sign) + u"99999999" + unit;
      SCOPED_TRACE(NarrowUtf8(length));
      browser_.LoadText(u"<div style='width: " + length + u"; height: " + length + u"; margin-left: " + length +
                        u"; font-size: " + length + u"'>big</div>");
      view_.Update();
      view_.Paint(surface.dc);
      EXPECT_LE(Layout().ScrollWidth(), kMaxPageExtent);
      EXPECT_LE(Layout().ScrollHeight(), kMaxPageExtent);
    }

  // Margins that place boxes (pictures, fields, list markers, borders,
  // blocks of many boxes) near an int's end, either way, as pixels and as
  // cells: the engine's own sums may wrap there, but the view's sums of its
  // places and sizes (which the sanitized run checks) stop at the end.
  const std::u16string near = u"2147483000px", far = u"-2147483640px";
  const std::u16string edges = u"<div style='margin-top: " + near + u"'><img width=10 height=10000></div>" +
                               u"<img style='margin-top: " + near + u"' width=10 height=10000>" +
                               u"<select style='margin-left: " + far + u"'></select><input style='margin: " + near +
                               u"'><ol><li style='margin-left: " + near + u"'>a<li style='margin-top: " + far +
                               u"'>b</ol><p style='border: 3px solid; margin-left: " + near + u"'>x</p>";
  for (bool cells : {false, true}) {
    SCOPED_TRACE(cells ? "cells" : "pixels");
    browser_.LoadText(u"<body>" + edges + u"</body>");
    view_.SetCellGrid(cells ? 30 : 0, cells ? 20 : 0);
    view_.Update();
    if (cells) {
      display::TextScreen screen;
      screen.Resize(20, 30);
      view_.PaintCells(screen);
    } else {
      view_.Paint(surface.dc);
    }
    EXPECT_EQ(Layout().Fields().size(), 2u);
    size_t placed = 0;
    for (Node* n : Doc().All()) {
      RECT box;
      placed += Layout().Placement(n, box);
    }
    EXPECT_GT(placed, 8u);
    for (int y = 0; y < 320; y += 40) (void)view_.ElementAtPoint(120, y);
  }
  view_.SetCellGrid(0, 0);

  // Deep tables (whose layout grows exponentially with depth) and deep
  // blocks (whose layout recurses per level) end as text past the limits;
  // markup nested past the parse's bound is cut there and says so.
  const struct {
    const char16_t* level;
    int times;
    bool cut;
  } deepCases[] = {
      {u"<table><tr><td>", 60, false},
      {u"<div>", 250, false},
      {u"<table><tr><td>", 20000, true},
      {u"<div>", 20000, true},
  };
  for (const auto& c : deepCases) {
    std::u16string deep;
    for (int i = 0; i < c.times; ++i) deep += c.level;
    deep += u"deep text";
    browser_.LoadText(deep);
    view_.Update();
    view_.Paint(surface.dc);
    EXPECT_EQ(Layout().LaidOutText().find("deep text") != std::string::npos, !c.cut) << c.times;
    EXPECT_EQ(Layout().WasCut(), c.cut) << c.times;
    EXPECT_GT(Layout().ScrollHeight(), 0);
  }
}

// What a browser's own style sheet gives plain markup, seen in the boxes'
// places: "a <is> b" (LineBelow: with an empty line between).
enum class Is { Below, LineBelow, RightOf, Taller, Wider, CentredIn, RightIn, IndentedFrom };
struct Relation {
  const char* html;
  const char* a;
  Is is;
  const char* b;
};

TEST_F(HtmlLayout, PlainMarkupIsLaidOutAsBrowsersDo) {
  const Relation kCases[] = {
      {"<p><span id=a>A</span><br><span id=b>B</span><br><span id=c>C</span></p>", "b", Is::Below, "a"},
      {"<p><span id=a>A</span><br><span id=b>B</span><br><span id=c>C</span></p>", "c", Is::Below, "b"},
      {"<form>X: <input id=a><br>Y: <input id=b></form>", "b", Is::Below, "a"},
      {"<h1><span id=a>Head</span></h1><p><span id=b>Head</span></p>", "a", Is::Taller, "b"},
      {"<h2><span id=a>Head</span></h2><p><span id=b>Head</span></p>", "a", Is::Wider, "b"},
      {"<p><span id=a>A</span><br><br><span id=b>B</span></p>", "b", Is::LineBelow, "a"},
      {"<pre><span id=a>a      b</span></pre><p><tt><span id=b>a      b</span></tt></p>", "a", Is::Wider, "b"},
      {"<pre><span id=a>A</span>\n<span id=b>B</span></pre>", "b", Is::Below, "a"},
      {"<div id=w><center><span id=a>middle</span></center></div>", "a", Is::CentredIn, "w"},
      {"<p id=w align=center><span id=a>middle</span></p>", "a", Is::CentredIn, "w"},
      {"<div id=w align=RIGHT><span id=a>right</span></div>", "a", Is::RightIn, "w"},
      {"<h3 id=w align=center><span id=a>middle</span></h3>", "a", Is::CentredIn, "w"},
      {"<div id=w><table id=a align=center><tr><td>cell</td></tr></table></div>", "a", Is::CentredIn, "w"},
      {"<div id=w><center><table id=a><tr><td>cell</td></tr></table></center></div>", "a", Is::CentredIn, "w"},
      {"<table width=100% id=w><tr><td align=center><span id=a>m</span></td></tr></table>", "a", Is::CentredIn, "w"},
      {"<div id=w><hr id=a width=50%></div>", "a", Is::CentredIn, "w"},
      {"<ul><li id=a>one<li id=b>two</ul>", "b", Is::Below, "a"},
      {"<ol><li id=a>one<li id=b>two</ol>", "b", Is::Below, "a"},
      {"<ul><li id=a>one<ul><li id=b>two</ul></ul>", "b", Is::IndentedFrom, "a"},
      {"<dl><dt id=a>term<dd id=b>meaning</dl>", "b", Is::IndentedFrom, "a"},
      {"<dl><dt id=a>term<dd id=b>meaning</dl>", "b", Is::Below, "a"},
      {"<span id=a>A</span><hr id=b><span id=c>C</span>", "b", Is::Below, "a"},
      {"<span id=a>A</span><hr id=b><span id=c>C</span>", "c", Is::Below, "b"},
      {"<table><tr><td id=a>1<td id=b>2<tr><td id=c>3</table>", "b", Is::RightOf, "a"},
      {"<table><tr><td id=a>1<td id=b>2<tr><td id=c>3</table>", "c", Is::Below, "a"},
      {"<table><tr><td id=a width=120>1<td id=b>2</table>", "a", Is::Wider, "b"},
      {"<font size=7><span id=a>X</span></font><font size=1><span id=b>X</span></font>", "a", Is::Taller, "b"},
      {"<p><small><span id=a>Small</span></small> <big><span id=b>Small</span></big></p>", "b", Is::Taller, "a"},
      {"<blockquote id=a>quoted</blockquote><p id=b>plain</p>", "a", Is::IndentedFrom, "b"},
      {"<select id=a><option>one</select><br><textarea id=b></textarea>", "b", Is::Below, "a"},
      {"<button id=a>Go</button><br><input type=checkbox id=b>", "b", Is::Below, "a"},
  };
  for (const Relation& c : kCases) {
    SCOPED_TRACE(std::string(c.html) + ": " + c.a + " " + std::to_string(static_cast<int>(c.is)) + " " + c.b);
    // Spans are inline blocks here so that they have boxes to measure.
    LoadMarkup(std::string("<html><head><style>span { display: inline-block }</style></head><body>") + c.html +
               "</body></html>");
    RECT a, b;
    ASSERT_TRUE(Layout().Placement(GetElementById(Doc(), WidenUtf8(c.a)), a));
    ASSERT_TRUE(Layout().Placement(GetElementById(Doc(), WidenUtf8(c.b)), b));
    int centreA = (a.left + a.right) / 2, centreB = (b.left + b.right) / 2;
    switch (c.is) {
      case Is::Below: EXPECT_GE(a.top, b.bottom); break;
      case Is::LineBelow: EXPECT_GE(a.top, b.bottom + (b.bottom - b.top) - 2); break;
      case Is::RightOf: EXPECT_GE(a.left, b.right); break;
      case Is::Taller: EXPECT_GT(a.bottom - a.top, b.bottom - b.top); break;
      case Is::Wider: EXPECT_GT(a.right - a.left, b.right - b.left); break;
      case Is::CentredIn:
        EXPECT_GT(a.left, b.left + 20);
        EXPECT_NEAR(centreA, centreB, 3);
        break;
      case Is::RightIn:
        EXPECT_GT(a.left, b.left + 20);
        EXPECT_NEAR(a.right, b.right, 2);
        break;
      case Is::IndentedFrom: EXPECT_GE(a.left, b.left + 20); break;
    }
  }
}

// Colour attributes paint the boxes they stand on.
TEST_F(HtmlLayout, ColourAttributesPaintTheirBoxes) {
  struct Case {
    const char* html;
    uint32_t colour;
  } kCases[] = {
      {"<table bgcolor=#ff0000><tr><td id=a>cell</td></tr></table>", 0xFF0000},
      {"<table><tr bgcolor=#00ff00><td id=a>cell</td></tr></table>", 0x00FF00},
      {"<table><tr><td id=a bgcolor=#0000ff>cell</td></tr></table>", 0x0000FF},
      {"<table><tr><th id=a bgcolor=yellow>cell</th></tr></table>", 0xFFFF00},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.html);
    LoadMarkup(std::string("<html><body>") + c.html + "</body></html>");
    RECT a;
    ASSERT_TRUE(Layout().Placement(Id(u"a"), a));
    Surface surface(240, 320);
    view_.Paint(surface.dc);
    EXPECT_EQ(surface.Capture().At(a.left + 1, a.top + 1), c.colour);
  }
  LoadMarkup("<html><body bgcolor=#00ffff><p id=a>text</p></body></html>");
  RECT a;
  ASSERT_TRUE(Layout().Placement(Id(u"a"), a));
  Surface surface(240, 320);
  view_.Paint(surface.dc);
  EXPECT_EQ(surface.Capture().At(a.right - 2, a.top + 1), 0x00FFFFu);
}

// A page of more colours than a paint keeps brushes for, so that colours
// take each other's places: each box paints its own colour in the first
// paint and the next, and in a page that paints them in the other order.
TEST_F(HtmlLayout, EveryBoxPaintsItsOwnColourHoweverManyThePageHas) {
  std::vector<uint32_t> colours;
  for (uint32_t i = 0; i < 48; ++i) colours.push_back((i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (i * 53 + 7) % 256);
  for (bool reversed : {false, true}) {
    std::vector<uint32_t> order = colours;
    if (reversed) std::reverse(order.begin(), order.end());
    std::string html = "<html><body>";
    for (size_t i = 0; i < order.size(); ++i) {
      char hex[8];
      snprintf(hex, sizeof hex, "%06x", static_cast<unsigned>(order[i]));
      html += "<div id=b" + std::to_string(i) + " style=\"height:6px;background-color:#" + hex + "\"></div>";
    }
    LoadMarkup(html + "</body></html>");
    Surface surface(240, 320);
    for (int paint = 0; paint < 2; ++paint) {
      view_.Paint(surface.dc);
      const gdi::Image image = surface.Capture();
      for (size_t i = 0; i < order.size(); ++i) {
        const std::u16string id = u"b" + WidenUtf8(std::to_string(i));
        RECT box;
        ASSERT_TRUE(Layout().Placement(Id(id.c_str()), box));
        EXPECT_EQ(image.At(box.left + 1, box.top + 1), order[i]) << "box " << i << ", paint " << paint << ", reversed " << reversed;
      }
    }
  }
}

// A GIF whose frames are `width` x `height` indices into a 4-colour
// palette. Every code is a literal, with a clear code before every second
// one, so the code size never grows past 3 bits.
std::string Gif(int width, int height, const std::vector<std::vector<uint8_t>>& frames, const uint32_t (&palette)[4]) {
  std::string out = "GIF89a";
  auto word = [&out](int v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
  };
  word(width);
  word(height);
  out += "\xF1";  // a global table of 4 colours
  out += std::string(2, '\0');
  for (uint32_t c : palette)
    for (int shift : {16, 8, 0}) out += static_cast<char>(c >> shift & 0xFF);
  for (const auto& frame : frames) {
    out += std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);  // a tenth of a second each
    out += '\x2C';
    word(0);
    word(0);
    word(width);
    word(height);
    out += '\0';
    out += '\x02';  // the smallest code size
    std::string packed;
    uint32_t bits = 0;
    int count = 0;
    auto emit = [&](uint32_t code) {
      bits |= code << count;
      count += 3;
      while (count >= 8) {
        packed += static_cast<char>(bits & 0xFF);
        bits >>= 8;
        count -= 8;
      }
    };
    for (size_t i = 0; i < frame.size(); ++i) {
      if (i % 2 == 0) emit(4);
      emit(frame[i]);
    }
    emit(5);
    if (count > 0) packed += static_cast<char>(bits & 0xFF);
    for (size_t at = 0; at < packed.size(); at += 255) {
      std::string block = packed.substr(at, 255);
      out += static_cast<char>(block.size());
      out += block;
    }
    out += '\0';
  }
  out += '\x3B';
  return out;
}

// A picture whose left half is one colour and right half another.
std::vector<uint8_t> Halves(int width, int height, uint8_t left, uint8_t right) {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(x < width / 2 ? left : right);
  return pixels;
}

std::string Jpeg(int width, int height, uint32_t left, uint32_t right) {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int shift : {16, 8, 0}) rgb.push_back(((x < width / 2 ? left : right) >> shift) & 0xFF);
  std::string out;
  stbi_write_jpg_to_func([](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
  }, &out, width, height, 3, rgb.data(), 100);
  return out;
}

bool Near(uint32_t a, uint32_t b) {
  for (int shift : {16, 8, 0})
    if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 12) return false;
  return true;
}

TEST_F(HtmlLayout, GifAndJpegPicturesAreDrawnAndOversizedOnesShowTheirAltBox) {
  const uint32_t kRed = 0xC81E1E, kBlue = 0x1E1EC8;
  const uint32_t kPalette[4] = {0xFFFFFF, kRed, kBlue, 0x000000};
  struct Case {
    const char* name;
    std::string bytes;
    int width, height;  // 0 when it shows as its alt box
  } kCases[] = {
      {"gif", Gif(16, 12, {Halves(16, 12, 1, 2)}, kPalette), 16, 12},
      {"animated gif", Gif(16, 12, {Halves(16, 12, 1, 2), Halves(16, 12, 2, 3), Halves(16, 12, 3, 3)}, kPalette), 16, 12},
      {"jpeg", Jpeg(16, 16, kRed, kBlue), 16, 16},
      {"gif claiming 3000 by 3000", Gif(3000, 3000, {Halves(2, 1, 1, 2)}, kPalette), 0, 0},
      {"truncated gif", Gif(16, 12, {Halves(16, 12, 1, 2)}, kPalette).substr(0, 40), 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LoadMarkup("<html><body><p><img id=a src=\"a.pic\" alt=\"picture\"></p></body></html>");
    Doc().images[u"http://fixture/a.pic"] = PageImage{PageImage::Loaded, c.bytes};
    view_.Update();
    RECT a;
    ASSERT_TRUE(Layout().Placement(Id(u"a"), a));
    Surface surface(240, 320);
    view_.Paint(surface.dc);
    gdi::Image image = surface.Capture();
    if (c.width == 0) {
      EXPECT_LT(a.right - a.left, 200);
      EXPECT_FALSE(Near(image.At(a.left + 2, a.top + 2), kRed));
      continue;
    }
    EXPECT_EQ(a.right - a.left, c.width);
    EXPECT_EQ(a.bottom - a.top, c.height);
    // The first frame's halves.
    EXPECT_TRUE(Near(image.At(a.left + 2, a.top + 2), kRed)) << std::hex << image.At(a.left + 2, a.top + 2);
    EXPECT_TRUE(Near(image.At(a.right - 3, a.bottom - 3), kBlue)) << std::hex << image.At(a.right - 3, a.bottom - 3);
  }
}

// A page's pictures count in its memory as they are decoded (4 MB each
// here): those that would take it past its budget show as their alt
// boxes, and the layout holds no more than the budget for them.
TEST_F(HtmlLayout, PicturesPastThePagesBudgetShowTheirAltBox) {
  constexpr size_t kBudget = 16u * 1024 * 1024;
  SetPageMemoryBudget(kBudget);
  const uint32_t kPalette[4] = {0xFFFFFF, 0xFF0000, 0x0000FF, 0x000000};
  const std::string gif = Gif(1024, 1024, {Halves(1024, 1024, 1, 2)}, kPalette);
  std::string page = "<html><body>";
  for (int i = 0; i < 12; ++i) page += "<img id=p" + std::to_string(i) + " src=\"p" + std::to_string(i) + ".gif\" alt=x>";
  LoadMarkup(page.c_str());
  for (int i = 0; i < 12; ++i)
    Doc().images[u"http://fixture/p" + WidenUtf8(std::to_string(i)) + u".gif"] = PageImage{PageImage::Loaded, gif};
  const size_t before = HeapBytesInUse();
  view_.Update();
  const size_t held = HeapBytesInUse() - before;
  int shown = 0;
  for (int i = 0; i < 12; ++i) {
    RECT p;
    ASSERT_TRUE(Layout().Placement(Id(WidenUtf8("p" + std::to_string(i)).c_str()), p));
    shown += p.right - p.left == 1024;
  }
  SetPageMemoryBudget(0);
  EXPECT_GT(shown, 0);
  EXPECT_LE(shown, 4);
  EXPECT_LE(held, kBudget + kBudget / 2);
}

// The goldens: fixture pages at each zoom level, checked by eye when first
// made (QX_UPDATE_GOLDENS=1 writes them), then compared.
class HtmlGoldens : public HtmlLayout, public ::testing::WithParamInterface<const char*> {};

TEST_P(HtmlGoldens, MatchTheKeptPictures) {
  std::string page = GetParam();
  for (int level = 0; level < kZoomLevels; ++level) {
    Load(page.c_str());
    view_.SetZoom(level);
    if (page == "long.html") Layout().SetScroll(0, 300);
    Surface surface(240, 320);
    view_.Paint(surface.dc);
    ExpectGolden(surface.Capture(), page.substr(0, page.find('.')) + "_z" + std::to_string(level) + ".png");
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, HtmlGoldens, ::testing::Values("fields.html", "table.html", "long.html"),
                         [](const auto& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace qx::html

namespace qx::html {
namespace {

// Pages served by the test web server: frames and images fetched for real.
class HtmlLayoutServed : public test::MonikerTest {
 protected:
  void SetUp() override {
    MonikerTest::SetUp();
    static const int faces = gdi::RegisterMachineFonts();
    (void)faces;
    ASSERT_TRUE(server_.Start({"--root", QX_HTML_TEST_DIR "/pages"})) << server_.Failure();
  }
  void TearDown() override {
    server_.Stop();
    MonikerTest::TearDown();
  }
  bool Go(const char* path) {
    NavigationRequest request;
    request.url = WidenUtf8(server_.Url(path));
    return browser_.Navigate(request) && RunUntilComplete(browser_);
  }
  void ExpectViewGolden(const char* name) {
    Surface surface(240, 320);
    view_.Paint(surface.dc);
    ExpectGolden(surface.Capture(), name);
  }
  test::WebServer server_;
  Browser browser_{nullptr};
  PageView view_{browser_};
};

TEST_F(HtmlLayoutServed, AFramesetsFramesHaveTheirOwnAreasAndLayouts) {
  ASSERT_TRUE(Go("/top.html"));
  view_.SetSize(240, 320);
  view_.Update();
  EXPECT_EQ(view_.LayoutOf(browser_.Top()), nullptr);
  std::vector<std::string> areas;
  for (auto& frame : browser_.Top().frames) {
    RECT r;
    ASSERT_TRUE(view_.AreaOf(*frame, r));
    ASSERT_NE(view_.LayoutOf(*frame), nullptr);
    areas.push_back(NarrowUtf8(frame->name) + " " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                    std::to_string(r.right) + "," + std::to_string(r.bottom));
  }
  EXPECT_EQ(areas, (std::vector<std::string>{"left 0,0,120,320", "right 120,0,240,320"}));
  // The element at a point is the frame page's, in its own coordinates.
  Context& left = *browser_.Top().frames[0];
  RECT link;
  ASSERT_TRUE(view_.LayoutOf(left)->Placement(GetElementById(*left.document, u"toRight"), link));
  EXPECT_EQ(view_.ElementAtPoint((link.left + link.right) / 2, (link.top + link.bottom) / 2),
            GetElementById(*left.document, u"toRight"));
  ExpectViewGolden("frameset_z2.png");
  // A tap on the link loads its target frame.
  ASSERT_TRUE(view_.Tap((link.left + link.right) / 2, (link.top + link.bottom) / 2));
  ASSERT_TRUE(RunUntilComplete(browser_));
  EXPECT_EQ(Title(*browser_.Top().frames[1]->document), u"Other");
}

TEST_F(HtmlLayoutServed, ImagesAreDrawnWhenFetchedAndAltBoxesOtherwise) {
  for (bool allowed : {true, false}) {
    SCOPED_TRACE(allowed);
    browser_.downloadImages = allowed;
    ASSERT_TRUE(Go("/images.html"));
    view_.SetSize(240, 320);
    view_.Update();
    ASSERT_NE(view_.LayoutOf(browser_.Top()), nullptr);
    PageLayout& layout = *view_.LayoutOf(browser_.Top());
    RECT dot;
    ASSERT_TRUE(layout.Placement(GetElementById(*browser_.Top().document, u"dot"), dot));
    Surface surface(240, 320);
    view_.Paint(surface.dc);
    gdi::Image image = surface.Capture();
    if (allowed) {
      // The picture's four quadrants, at its own size of 16x12.
      EXPECT_EQ(dot.right - dot.left, 16);
      EXPECT_EQ(dot.bottom - dot.top, 12);
      EXPECT_EQ(image.At(dot.left + 2, dot.top + 2), 0xC81E1Eu);
      EXPECT_EQ(image.At(dot.left + 12, dot.top + 2), 0x1E1EC8u);
      ExpectViewGolden("images_z2.png");
    } else {
      EXPECT_NE(image.At(dot.left + 2, dot.top + 2), 0xC81E1Eu);
      ExpectViewGolden("images_alt_z2.png");
    }
  }
}

// The page laid out afresh from the model, as the oracle of the layout the
// view keeps up to date.
struct Fresh {
  explicit Fresh(Document& document, int width = 240, int height = 320) {
    layout.SetDocument(&document);
    layout.SetViewport(width, height);
    layout.Update();
  }
  PageLayout layout;
};

// Every element's box and the page's size in two layouts of one page.
void ExpectSameBoxes(Document& document, PageLayout& kept, PageLayout& fresh) {
  EXPECT_EQ(kept.ScrollHeight(), fresh.ScrollHeight());
  EXPECT_EQ(kept.ScrollWidth(), fresh.ScrollWidth());
  for (Node* n : document.All()) {
    RECT a{}, b{};
    const bool hasA = kept.Placement(n, a), hasB = fresh.Placement(n, b);
    SCOPED_TRACE(NarrowUtf8(n->name + u" " + n->Attr("id")));
    EXPECT_EQ(hasA, hasB);
    if (hasA && hasB) {
      EXPECT_EQ(a.left, b.left);
      EXPECT_EQ(a.top, b.top);
      EXPECT_EQ(a.right, b.right);
      EXPECT_EQ(a.bottom, b.bottom);
    }
  }
}

// The layout is kept between changes and read again only when the model
// changed: after each kind of change, by the page's script, by the
// host's model calls or by the tree's own calls, it is the one a fresh
// layout of the changed page gives.
TEST_F(HtmlLayout, AfterEachChangeOfThePageItsLayoutIsThatOfTheChangedPage) {
  LoadMarkup(
      "<body><p id=a>First line</p><p id=b>Second <b id=bold>line</b></p>"
      "<form><input id=f1 name=f1><br><input id=f2 name=f2></form><div id=tail>tail</div></body>");
  Surface surface(240, 320);
  view_.Paint(surface.dc);
  struct Change {
    const char* what;
    std::function<void()> make;
  } changes[] = {
      {"a script hides a paragraph", [&] { browser_.ExecScript(browser_.Top(), u"document.getElementById('a').style.display='none'"); }},
      {"a script shows it again", [&] { browser_.ExecScript(browser_.Top(), u"document.getElementById('a').style.display=''"); }},
      {"a script sets an attribute", [&] { browser_.ExecScript(browser_.Top(), u"document.getElementById('f1').setAttribute('size','40')"); }},
      {"a script removes it", [&] { browser_.ExecScript(browser_.Top(), u"document.getElementById('f1').removeAttribute('size')"); }},
      {"a script replaces a text", [&] { browser_.ExecScript(browser_.Top(), u"document.getElementById('b').innerText='a much longer second paragraph that wraps onto more lines than one'"); }},
      {"the host sets an attribute", [&] { Id(u"tail")->SetAttr("style", u"margin-top:60px"); }},
      {"a new element goes in", [&] {
         Node* p = Doc().Make(NodeType::Element, u"p");
         p->SetAttr("id", u"new");
         Node* text = Doc().Make(NodeType::Text);
         text->data = u"A paragraph added";
         Doc().Append(p, text);
         Doc().Append(Doc().Body(), p);
       }},
      {"an element goes out", [&] { Doc().Remove(Id(u"a")); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.make();
    view_.Paint(surface.dc);
    Fresh fresh(Doc());
    ExpectSameBoxes(Doc(), Layout(), fresh.layout);
  }
  // "B starts below A" holds in the kept layout after the last changes.
  RECT second{}, added{};
  ASSERT_TRUE(Layout().Placement(Id(u"b"), second));
  ASSERT_TRUE(Layout().Placement(Id(u"new"), added));
  EXPECT_GT(added.top, second.bottom);
}

// The layout takes the page's model as it stands, not markup made from it
// and read again (which would move a script's block out of its paragraph
// and leave an empty paragraph behind); the engine's own fixes of table
// parts and its media rules still hold.
TEST_F(HtmlLayout, ThePageIsLaidOutFromItsModelAsItStands) {
  // Elements a script added where a parser would not put them.
  LoadMarkup("<body><p id=p>Paragraph</p><table id=t></table><p id=after>after</p></body>");
  auto element = [&](const char16_t* tag, const char16_t* id, const char16_t* text) {
    Node* made = Doc().Make(NodeType::Element, tag);
    made->SetAttr("id", id);
    Node* words = Doc().Make(NodeType::Text);
    words->data = text;
    Doc().Append(made, words);
    return made;
  };
  Doc().Append(Id(u"p"), element(u"div", u"inner", u"a block inside"));
  Doc().Append(Id(u"t"), element(u"td", u"c1", u"one"));
  Doc().Append(Id(u"t"), element(u"td", u"c2", u"two"));
  RECT p, inner, c1, c2, after;
  ASSERT_TRUE(Layout().Placement(Id(u"p"), p));
  ASSERT_TRUE(Layout().Placement(Id(u"inner"), inner));
  EXPECT_GE(inner.top, p.top);
  EXPECT_LE(inner.bottom, p.bottom);
  ASSERT_TRUE(Layout().Placement(Id(u"c1"), c1));
  ASSERT_TRUE(Layout().Placement(Id(u"c2"), c2));
  EXPECT_GT(c1.right - c1.left, 0);
  EXPECT_GE(c2.left, c1.right);
  EXPECT_EQ(c2.top, c1.top);
  ASSERT_TRUE(Layout().Placement(Id(u"after"), after));
  EXPECT_GE(after.top, c1.bottom);

  // Boxes given table roles by style, without their row, and rules for one
  // medium and not another.
  LoadMarkup(
      "<html><head><style>@media screen { #shown { color: red } #gone { display: none } }"
      "@media print { #kept { display: none } }</style></head><body>"
      "<div style='display:table'><div id=a style='display:table-cell'>left</div>"
      "<div id=b style='display:table-cell'>right</div></div>"
      "<p id=gone>gone</p><p id=kept>kept</p></body></html>");
  RECT a, b, box;
  ASSERT_TRUE(Layout().Placement(Id(u"a"), a));
  ASSERT_TRUE(Layout().Placement(Id(u"b"), b));
  EXPECT_GE(b.left, a.right);
  EXPECT_EQ(b.top, a.top);
  EXPECT_FALSE(Layout().Placement(Id(u"gone"), box));
  EXPECT_TRUE(Layout().Placement(Id(u"kept"), box));
}

// Typing changes only the field's value: the page is not laid out again,
// and what is painted is what a fresh layout of the page paints.
TEST_F(HtmlLayout, ATypedFieldShowsItsValueAsAFreshLayoutPaintsIt) {
  LoadMarkup("<body><p>Qty</p><form><input id=q name=q><br><input id=r name=r></form><p>end</p></body>");
  Surface kept(240, 320), fresh(240, 320);
  view_.Paint(kept.dc);
  const std::string laidOut = Layout().LaidOutText();
  ASSERT_TRUE(Focus(Doc(), Id(u"q")));
  for (char16_t c : std::u16string(u"1234")) ASSERT_TRUE(browser_.HandleChar(c));
  EXPECT_EQ(GetValue(Id(u"q")), u"1234");
  view_.Paint(kept.dc);
  EXPECT_EQ(Layout().LaidOutText(), laidOut);
  Fresh other(Doc());
  other.layout.Paint(fresh.dc, 0, 0);
  gdi::ImageDifference d = gdi::CompareImages(kept.Capture(), fresh.Capture(), 0);
  EXPECT_TRUE(d.sameSize);
  EXPECT_EQ(d.differentPixels, 0u);
}

// Only what is on the screen is painted: a page scrolled by a few pixels
// shows the same picture that many pixels higher, boxes cut by the view's
// edge included.
TEST_F(HtmlLayout, APageScrolledByAFewPixelsShowsTheSamePictureHigher) {
  std::string page = "<body><form>";
  for (int i = 0; i < 40; ++i) {
    page += "<h3>Bin " + std::to_string(i) + "</h3><p style='background:#ddeeff;border:2px solid #446'>Count <a href=x>" +
            std::to_string(i) + "</a></p>Qty: <input value=" + std::to_string(i) + "><br>";
    // A floating and a positioned box among the blocks, painted wherever the page is scrolled.
    if (i == 25)
      page += "<div id=float style='float:right;width:30px;height:30px;background:#ff0000'></div>"
              "<span id=moved style='position:relative;top:2px;display:inline-block;width:20px;height:20px;"
              "background:#00ff00'></span>";
  }
  LoadMarkup(page + "</form></body>");
  PageLayout& layout = Layout();
  for (const char16_t* id : {u"float", u"moved"}) {
    SCOPED_TRACE(NarrowUtf8(id));
    RECT box;
    ASSERT_TRUE(layout.Placement(Id(id), box));
    layout.SetScroll(0, box.top - 100);
    Surface surface(240, 320);
    layout.Paint(surface.dc, 0, 0);
    const uint32_t colour = id == std::u16string(u"float") ? 0xFF0000u : 0x00FF00u;
    gdi::Image shown = surface.Capture();
    size_t found = 0;
    for (int y = 0; y < shown.height; ++y)
      for (int x = 0; x < shown.width; ++x)
        if ((shown.At(x, y) & 0xFFFFFFu) == colour) ++found;
    EXPECT_GT(found, 100u);
  }
  const int width = layout.ClientWidth(), height = layout.ClientHeight();
  for (int top : {300, 611, 1203}) {
    for (int step : {1, 3, 7, 13, 29}) {
      SCOPED_TRACE(testing::Message() << top << "+" << step);
      Surface above(240, 320), below(240, 320);
      layout.SetScroll(0, top);
      layout.Paint(above.dc, 0, 0);
      layout.SetScroll(0, top + step);
      layout.Paint(below.dc, 0, 0);
      gdi::Image a = above.Capture(), b = below.Capture();
      size_t different = 0;
      for (int y = 0; y + step < height; ++y)
        for (int x = 0; x < width; ++x)
          if (a.At(x, y + step) != b.At(x, y)) ++different;
      EXPECT_EQ(different, 0u);
    }
  }
}

// Only what is on the screen is painted, and all of it, whatever holds a
// long page's boxes (a form's blocks, a table's rows, a list, one long
// paragraph, a table cell around the page): scrolled anywhere, the view
// shows what the whole page painted at once shows there, cells spanning
// rows, cut boxes and floating and positioned boxes included.
TEST_F(HtmlLayout, AScrolledPageShowsWhatTheWholePagePaintedAtOnceShowsThere) {
  auto repeat = [](int count, auto item) {
    std::string out;
    for (int i = 0; i < count; ++i) out += item(std::to_string(i), i);
    return out;
  };
  const std::string blocks = repeat(50, [](const std::string& n, int i) {
    return "<h3>Bin " + n + "</h3><p style='background:#ddeeff;border:2px solid #446'>Count <a href=x>" + n +
           "</a></p>Qty: <input value=" + n + "><br>" +
           (i == 25 ? "<div style='float:right;width:30px;height:30px;background:#ff0000'></div>"
                      "<span style='position:relative;top:2px;display:inline-block;width:20px;height:20px;"
                      "background:#00ff00'></span>"
                    : "");
  });
  const struct {
    const char* shape;
    std::string page;
  } cases[] = {
      {"blocks of a form", "<body><form>" + blocks + "</form></body>"},
      {"a table's rows", "<body><table border=1>" + repeat(90, [](const std::string& n, int i) {
         return "<tr style='background:#" + std::string(i % 2 ? "eeeeff" : "ffffee") + "'>" +
                (i % 10 == 0 ? "<td rowspan=4 style='background:#ccffcc'>Span " + n + "</td>" : "") + "<td>Row " + n +
                "</td><td><input size=3 value=" + n + "></td></tr>";
       }) + "</table></body>"},
      {"a list", "<body><ul>" + repeat(120, [](const std::string& n, int) {
         return "<li>Item " + n + " <a href=x>more</a></li>";
       }) + "</ul><ol>" + repeat(40, [](const std::string& n, int) { return "<li>Step " + n + "</li>"; }) +
       "</ol></body>"},
      {"one paragraph", "<body><p>" + repeat(700, [](const std::string& n, int i) {
         return i % 50 == 7 ? "<span style='background:#ffcccc'>word " + n + "</span> " : "word" + n + " ";
       }) + "</p></body>"},
      {"a cell around the page", "<body><table><tr><td>" + blocks + "</td></tr></table></body>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    LoadMarkup(c.page);
    PageLayout& layout = Layout();
    const int width = layout.ClientWidth(), height = layout.ClientHeight(), page = layout.ScrollHeight();
    ASSERT_GT(page, 1500);
    // The whole page at once, laid out at the view's width without bars.
    PageLayout whole;
    whole.SetDocument(&Doc());
    whole.SetScrollBars(false, 0);
    whole.SetViewport(width, page);
    ASSERT_EQ(whole.ScrollHeight(), page);
    Surface all(width, page);
    whole.Paint(all.dc, 0, 0);
    const gdi::Image reference = all.Capture();
    for (int top : {0, 300, 611, 1203, page - height}) {
      for (int step : {0, 1, 7, 29}) {
        SCOPED_TRACE(testing::Message() << top << "+" << step);
        Surface view(240, 320);
        layout.SetScroll(0, top + step);
        layout.Paint(view.dc, 0, 0);
        const gdi::Image shown = view.Capture();
        const int from = layout.ScrollTop();
        size_t different = 0;
        for (int y = 0; y < height && from + y < page; ++y)
          for (int x = 0; x < width; ++x)
            if (shown.At(x, y) != reference.At(x, from + y)) ++different;
        EXPECT_EQ(different, 0u);
      }
    }
  }
}

}  // namespace
}  // namespace qx::html

namespace qx::html {
namespace {

// Linked sheets and @import rules (in a style element and in a sheet) are
// fetched as the page's other resources are and applied; a sheet that
// fails, is too large, is a device file named by a web page or an
// alternate one adds nothing, and a sheet importing itself ends.
TEST_F(HtmlLayoutServed, LinkedAndImportedStyleSheetsApplyAndBadOnesAddNothing) {
  WriteDeviceFile(u"\\device.css", "#d { background-color: #0000ff; }");
  size_t before = server_.Requests().size();
  ASSERT_TRUE(Go("/sheets.html"));
  Document& document = *browser_.Top().document;
  std::vector<std::string> states;
  for (const auto& [url, sheet] : document.sheets)
    states.push_back(NarrowUtf8(url.substr(url.find(u"/", 7))) + (sheet.state == PageSheet::Loaded ? " loaded" : " failed"));
  std::sort(states.begin(), states.end());
  EXPECT_EQ(states, (std::vector<std::string>{"/big?size=1100000 failed", "/device.css failed",
                                              "/sheets/imported.css loaded", "/sheets/main.css loaded",
                                              "/sheets/nested.css loaded", "/status/404 failed"}));
  for (const auto& request : server_.Requests())
    EXPECT_EQ(request.raw.find("alternate"), std::string::npos) << "an alternate sheet is not fetched";
  EXPECT_GT(server_.Requests().size(), before);
  view_.SetSize(240, 320);
  view_.Update();
  PageLayout& layout = *view_.LayoutOf(browser_.Top());
  RECT a, b, d, c;
  ASSERT_TRUE(layout.Placement(GetElementById(document, u"a"), a));
  ASSERT_TRUE(layout.Placement(GetElementById(document, u"b"), b));
  ASSERT_TRUE(layout.Placement(GetElementById(document, u"d"), d));
  EXPECT_FALSE(layout.Placement(GetElementById(document, u"c"), c)) << "display: none from the nested import";
  EXPECT_GE(b.top - a.bottom, 40);
  Surface surface(240, 320);
  view_.Paint(surface.dc);
  gdi::Image image = surface.Capture();
  EXPECT_EQ(image.At(a.right - 2, a.top + 1), 0xFF0000u);
  EXPECT_EQ(image.At(b.right - 2, b.top + 1), 0x00FF00u);
  EXPECT_EQ(image.At(d.right - 2, d.top + 1), 0xFFFFFFu);
}

}  // namespace
}  // namespace qx::html
