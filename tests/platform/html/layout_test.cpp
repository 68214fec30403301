// Layout and painting: what our side keeps true with litehtml (every box
// maps back to its element, scroll sizes follow the page, fields stand in
// their boxes), frameset geometry, zoom, scroll bars, and the goldens.
#include "platform/html/layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/codepage.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/html/forms.h"
#include "platform/window/window.h"
#include "tests/platform/html/html_test.h"
#include "tests/platform/inet/moniker_test.h"

namespace qx::html {
namespace {

std::u16string Page(const char* name) {
  std::ifstream in(std::string(QX_HTML_TEST_DIR "/pages/") + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return WidenUtf8(text.str());
}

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

TEST_F(HtmlLayout, AbsurdSizesAndDeepNestingAreBounded) {
  Load("absurd.html");
  EXPECT_LE(Layout().ScrollWidth(), kMaxPageExtent);
  EXPECT_LE(Layout().ScrollHeight(), kMaxPageExtent);
  RECT box;
  ASSERT_TRUE(Layout().Placement(Id(u"huge"), box));
  EXPECT_LE(box.right - box.left, kMaxAttributeExtent);
  Surface surface(240, 320);
  view_.Paint(surface.dc);

  // Deep tables (whose layout grows exponentially with depth) and deep
  // blocks (whose layout recurses per level) end as text past the limits.
  for (const char16_t* level : {u"<table><tr><td>", u"<div>"}) {
    std::u16string deep;
    for (int i = 0; i < 20000; ++i) deep += level;
    deep += u"deep text";
    browser_.LoadText(deep);
    view_.Update();
    view_.Paint(surface.dc);
    EXPECT_NE(Layout().LaidOutText().find("deep text"), std::string::npos);
    EXPECT_GT(Layout().ScrollHeight(), 0);
  }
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
    if (!server_.Start({"--root", QX_HTML_TEST_DIR "/pages"}))
      GTEST_SKIP() << "python3 is not installed: no test web server";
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

}  // namespace
}  // namespace qx::html
