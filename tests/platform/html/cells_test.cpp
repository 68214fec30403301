// Pages as cells for a text display: the laid-out text, links and fields in
// their places, the focus marked and the caret as the cursor, pictures as
// their alt text and what cannot be shown saying so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/codepage.h"
#include "platform/html/forms.h"
#include "platform/html/layout.h"
#include "platform/window/window.h"
#include "tests/platform/html/html_test.h"

namespace qx::html {
namespace {

// A row's text, blanks at its end left out (the pages here are in the BMP).
std::string Row(const display::TextScreen& screen, int row) {
  std::u16string line;
  for (int column = 0; column < screen.columns; ++column)
    line += static_cast<char16_t>(screen.At(row, column).character);
  while (!line.empty() && line.back() == u' ') line.pop_back();
  return NarrowUtf8(line);
}

std::string Text(const display::TextScreen& screen) {
  std::string all;
  for (int row = 0; row < screen.rows; ++row) all += Row(screen, row) + "\n";
  return all;
}

// Where a text first stands on the screen; {-1, -1} when it is nowhere.
std::pair<int, int> Find(const display::TextScreen& screen, const std::string& text) {
  for (int row = 0; row < screen.rows; ++row) {
    // Columns count characters, not bytes: the rows searched are ASCII up to the text.
    size_t at = Row(screen, row).find(text);
    if (at != std::string::npos) return {row, static_cast<int>(at)};
  }
  return {-1, -1};
}

class PageCells : public ::testing::Test {
 protected:
  void Load(const char* page) {
    browser_.downloadFrames = false;
    browser_.downloadImages = false;
    browser_.LoadText(Page(page), u"http://fixture/" + WidenUtf8(page));
    view_.SetCellGrid(columns_, rows_);
    view_.Update();
    Paint();
  }
  void Paint() {
    screen_ = display::TextScreen{};
    screen_.Resize(rows_, columns_);
    view_.PaintCells(screen_);
  }
  const display::TextCell& At(std::pair<int, int> place, int offset = 0) {
    return screen_.At(place.first, place.second + offset);
  }
  Node* Id(const char16_t* id) { return GetElementById(*browser_.Top().document, id); }

  // Where the page would go; it stays.
  struct Navigations : BrowserEvents {
    std::vector<std::u16string> urls;
    bool BeforeNavigate(Context&, const NavigationRequest& request) override {
      urls.push_back(request.url);
      return true;
    }
  };

  int columns_ = 60;
  int rows_ = 20;
  Navigations navigations_;
  Browser browser_{&navigations_};
  PageView view_{browser_};
  display::TextScreen screen_;
};

// The golden text of the page (QX_UPDATE_GOLDENS=1 writes it, to be
// checked by eye when first made).
TEST_F(PageCells, ASmallPageIsItsTextAndFieldsInTheirPlaces) {
  Load("cells.html");
  const std::string golden = std::string(QX_HTML_TEST_DIR "/goldens/cells.txt");
  if (getenv("QX_UPDATE_GOLDENS")) {
    std::ofstream(golden, std::ios::binary) << Text(screen_);
    return;
  }
  std::ifstream in(golden, std::ios::binary);
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(Text(screen_), kept.str());
}

TEST_F(PageCells, HeadingsAreBoldAndLinksUnderlinedInTheirColour) {
  Load("cells.html");
  const auto heading = Find(screen_, "Parcel desk");
  ASSERT_GE(heading.first, 0) << Text(screen_);
  EXPECT_TRUE(At(heading).flags & display::kCellBold);
  const auto link = Find(screen_, "parcel ");
  ASSERT_GE(link.first, 0) << Text(screen_);
  EXPECT_TRUE(At(link).flags & display::kCellUnderline);
  EXPECT_EQ(At(link).foreground, 0x0000EEu);
  EXPECT_FALSE(At(link, 6).flags & display::kCellUnderline) << "the space after the link";
  EXPECT_EQ(At(heading).background, 0xFFFFFFu);
}

TEST_F(PageCells, FieldsShowTheirStateAndPicturesTheirAltText) {
  Load("cells.html");
  for (const char* shown : {"[__________]", "[x] Signed", "( ) Slow", "[Back door v]", "[ Send ]", "[Logo]",
                            "[image]", "[video cannot be shown]"})
    EXPECT_GE(Find(screen_, shown).first, 0) << shown << "\n" << Text(screen_);
  EXPECT_LT(Find(screen_, "Your browser").first, 0) << "the fallback stands behind the notice";
}

TEST_F(PageCells, TheFocusedFieldHasTheCursorAtItsCaretAndTheFocusedLinkIsReversed) {
  Load("cells.html");
  EXPECT_FALSE(screen_.cursorVisible);
  ASSERT_TRUE(browser_.FocusElement(Id(u"next")));
  Paint();
  const auto link = Find(screen_, "parcel ");
  EXPECT_TRUE(At(link).flags & display::kCellReverse);
  EXPECT_TRUE(At(link, 5).flags & display::kCellReverse);
  EXPECT_FALSE(At(link, 6).flags & display::kCellReverse);
  EXPECT_TRUE(screen_.cursorVisible);
  EXPECT_EQ(std::pair(screen_.cursorRow, screen_.cursorColumn), link);

  // Tab goes on to the field; what is typed shows, the cursor after it.
  ASSERT_TRUE(browser_.HandleKey(VK_TAB, false));
  EXPECT_EQ(browser_.ActiveElement(), Id(u"number"));
  for (char16_t c : std::u16string(u"4711")) browser_.HandleChar(c);
  Paint();
  const auto field = Find(screen_, "[4711______]");
  ASSERT_GE(field.first, 0) << Text(screen_);
  EXPECT_FALSE(At(link).flags & display::kCellReverse);
  EXPECT_EQ(std::pair(screen_.cursorRow, screen_.cursorColumn), std::pair(field.first, field.second + 5));

  // A value longer than the field scrolls it, the caret kept in sight.
  for (char16_t c : std::u16string(u"0123456789")) browser_.HandleChar(c);
  Paint();
  EXPECT_GE(Find(screen_, "[123456789_]").first, 0) << Text(screen_);
  EXPECT_EQ(screen_.cursorColumn, field.second + 10);
}

// The cells say where their pixels lie, so that a click on one is a tap
// on what it shows, at every zoom (cells of other, also odd, sizes): the
// link, the field, the check box and the button.
TEST_F(PageCells, ATapAtACellsPixelsTakesWhatTheCellShows) {
  Load("cells.html");
  auto tap = [&](const std::string& shown, int offset) {
    const auto at = Find(screen_, shown);
    EXPECT_GE(at.first, 0) << shown << "\n" << Text(screen_);
    const POINT pixel{screen_.cellOrigin.x + (at.second + offset) * screen_.cellStep.cx + screen_.cellStep.cx / 2,
                      screen_.cellOrigin.y + at.first * screen_.cellStep.cy + screen_.cellStep.cy / 2};
    if (at.first >= 0) view_.Tap(pixel.x, pixel.y);
    Paint();
  };
  bool checked = true;
  for (int zoom = 0; zoom < kZoomLevels; ++zoom) {
    SCOPED_TRACE("zoom " + std::to_string(zoom));
    view_.SetZoom(zoom);
    Paint();
    ASSERT_GT(screen_.cellStep.cx, 0);
    ASSERT_GT(screen_.cellStep.cy, 0);
    // The events here keep the page: a link or form asks to go, and stays.
    navigations_.urls.clear();
    tap("parcel ", 5);
    EXPECT_EQ(navigations_.urls, std::vector<std::u16string>{u"http://fixture/next.html"});
    tap("[__________]", 1);
    EXPECT_EQ(browser_.ActiveElement(), Id(u"number"));
    tap(checked ? "[x] Signed" : "[ ] Signed", 1);
    checked = !checked;
    EXPECT_GE(Find(screen_, checked ? "[x] Signed" : "[ ] Signed").first, 0) << Text(screen_);
    tap("[ Send ]", 7);
    ASSERT_EQ(navigations_.urls.size(), 2u);
    EXPECT_EQ(navigations_.urls.back().substr(0, 30), u"http://fixture/submit?number=&");
  }
}

// A page longer than the screen: wherever it is scrolled to, the screen
// shows the lines that lie there, one under the other, to its last row.
TEST_F(PageCells, EveryPartOfALongPageIsDrawnWhenScrolledTo) {
  std::u16string page = u"<html><body>";
  for (int line = 1; line <= 80; ++line)
    page += u"Line " + WidenUtf8(std::to_string(line)) + u" of a long page<br>";
  page += u"<a href=\"end.html\">The end</a></body></html>";
  browser_.LoadText(page, u"http://fixture/long.html");
  view_.SetCellGrid(columns_, rows_);
  view_.Update();
  PageLayout* layout = view_.LayoutOf(browser_.Top());
  ASSERT_TRUE(layout);
  const int step = layout->ClientHeight();
  ASSERT_GT(layout->ScrollHeight(), 3 * step);
  for (int offset : {0, step, 2 * step, 2 * step + step / 3, layout->ScrollHeight()}) {
    SCOPED_TRACE(offset);
    layout->SetScroll(0, offset);
    Paint();
    // The rows without the page's margin.
    auto row = [&](int r) {
      const std::string text = Row(screen_, r);
      return text.substr(std::min(text.size(), text.find_first_not_of(' ')));
    };
    const std::string top = row(0);
    ASSERT_EQ(top.rfind("Line ", 0), 0u) << Text(screen_);
    const int first = std::atoi(top.c_str() + 5);
    for (int r = 0; r < rows_; ++r) {
      const int line = first + r;
      const std::string expected =
          line <= 80 ? "Line " + std::to_string(line) + " of a long page" : line == 81 ? "The end" : "";
      EXPECT_EQ(row(r), expected) << Text(screen_);
    }
  }
}

TEST_F(PageCells, AZoomGivesBoxesOfPixelsMoreCells) {
  Load("cells.html");
  const int normal = Find(screen_, "One").second;
  view_.SetZoom(4);
  Paint();
  EXPECT_GT(Find(screen_, "One").second, normal) << "the list's indent is pixels\n" << Text(screen_);
  EXPECT_GE(Find(screen_, "[__________]").first, 0) << "a field keeps its size in characters";
}

}  // namespace
}  // namespace qx::html
