/*
 * Checks how configured texts are worked into an HTML page, by rewriting small pages and comparing
 * the whole result. Add builds the list of items in the settings, and Rewrite runs one pass on a
 * fresh copy of the page, returning the new text or a marker when nothing changed. Several tests
 * feed a result through a second time, since a page that already holds its insertions must come
 * out unchanged.
 */
#include "client/web/page_rewrite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "client/web/browser_settings.h"
#include "client/web/insert_items.h"

namespace {

class PageRewriteTest : public ::testing::Test {
 protected:
  void Add(const char* text, DWORD position, const char* url = nullptr, const char* content = nullptr) {
    InsertItem* item = New_insert_item(text, DWORD(std::strlen(text)), position, url, url ? DWORD(std::strlen(url)) : 0,
                                       content, content ? DWORD(std::strlen(content)) : 0);
    ASSERT_NE(item, nullptr);
    // Appends at the tail, so the items are applied in the order of the Add calls, which the
    // stacking test depends on.
    InsertItem** tail = &settings_.m_pFirstInsertItem;
    while (*tail) tail = &(*tail)->next;
    *tail = item;
  }
  // The page after rewriting, or "(unchanged)".
  std::string Rewrite(const std::string& page, const WCHAR* mime = u"text/html; charset=utf-8",
                      const WCHAR* url = u"http://host/app/start.html") {
    // The rewriting gets the address of this pointer and may put another buffer in its place.
    // Whichever one it points at afterwards is freed below with delete[], so the text has to start
    // out as a new[] array.
    char* text = new char[page.size() + 1];
    std::memcpy(text, page.c_str(), page.size() + 1);
    DWORD length = DWORD(page.size());
    const bool changed = Rewrite_web_page(settings_, url, mime, &text, &length);
    std::string result = changed ? std::string(text, length) : "(unchanged)";
    if (changed) {
      // The zero is not counted in the length, so a rewritten buffer needs one place more than the
      // length says.
      EXPECT_EQ(text[length], 0);
    }
    delete[] text;
    return result;
  }
  BrowserSettings settings_;
};

constexpr char kPage[] = "<html><head><title>t</title></head><body><p>x</p></body></html>";

struct PositionCase {
  const char* page;
  DWORD position;
  const char* expected;
};

TEST_F(PageRewriteTest, EachPositionWithItsFallbacks) {
  // Position 1 is after the head tag, 2 before its end, 3 after the body tag, 4 before its end.
  // Without those tags the html tags serve, or for 3 the end of the head. An unfinished head tag
  // with attributes stops the insertion, while a bare "<head" is not taken as a tag and falls back
  // to html. A head inside a script does not count.
  const PositionCase cases[] = {
      {kPage, 1, "<html><head>\r\nI\r\n<title>t</title></head><body><p>x</p></body></html>"},
      {kPage, 2, "<html><head><title>t</title>\r\nI\r\n</head><body><p>x</p></body></html>"},
      {kPage, 3, "<html><head><title>t</title></head><body>\r\nI\r\n<p>x</p></body></html>"},
      {kPage, 4, "<html><head><title>t</title></head><body><p>x</p>\r\nI\r\n</body></html>"},
      {"<html><body>b</body></html>", 1, "<html>\r\nI\r\n<body>b</body></html>"},
      {"<html><body>b</body></html>", 2, "<html>\r\nI\r\n<body>b</body></html>"},
      {"<html>b</html>", 2, "<html>b\r\nI\r\n</html>"},
      {"<head></head>b", 3, "<head></head>\r\nI\r\nb"},
      {"<html>b</html>", 3, "<html>\r\nI\r\nb</html>"},
      {"<html>b</html>", 4, "<html>b\r\nI\r\n</html>"},
      {"<p>no structure</p>", 1, "(unchanged)"},
      {"<p>no structure</p>", 2, "(unchanged)"},
      {"<p>no structure</p>", 3, "(unchanged)"},
      {"<p>no structure</p>", 4, "(unchanged)"},
      {kPage, 5, "(unchanged)"},
      {"<html><head id=h", 1, "(unchanged)"},
      {"<html><head", 1, "<html>\r\nI\r\n<head"},
      {"<script>'<head>'</script><html>x</html>", 1, "<script>'<head>'</script><html>\r\nI\r\nx</html>"},
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " at " + std::to_string(c.position));
    // The settings outlive the loop's rounds, so the previous item has to go or it would be
    // inserted along with the new one.
    Free_insert_items(&settings_.m_pFirstInsertItem);
    Add("I", c.position);
    EXPECT_EQ(Rewrite(c.page), c.expected);
  }
}

TEST_F(PageRewriteTest, AnItemAlreadyInPlaceIsNotInsertedAgain) {
  Add("<script>a()</script>", 2);
  Add("<b>top</b>", 3);
  const std::string once = Rewrite(kPage);
  ASSERT_NE(once, "(unchanged)");
  EXPECT_EQ(Rewrite(once), "(unchanged)");
}

// Items stacked at one point are each found again, whichever of them ends
// up right at the point.
TEST_F(PageRewriteTest, StackedItemsAreNotInsertedAgain) {
  // At an opening tag each item goes right behind the tag and pushes the earlier one down, giving
  // B before A. At a closing tag each goes right in front of it, giving C before D.
  Add("A", 1);
  Add("B", 1);
  Add("C", 4);
  Add("D", 4);
  const std::string once = Rewrite(kPage);
  EXPECT_EQ(once, "<html><head>\r\nB\r\n\r\nA\r\n<title>t</title></head><body><p>x</p>\r\nC\r\n\r\nD\r\n</body></html>");
  EXPECT_EQ(Rewrite(once), "(unchanged)");
  EXPECT_EQ(Rewrite("<html><head><title>A</title></head><body>A</body></html>"),
            "<html><head>\r\nB\r\n\r\nA\r\n<title>A</title></head><body>A\r\nC\r\n\r\nD\r\n</body></html>")
      << "the same text elsewhere in the page is no insertion";
}

TEST_F(PageRewriteTest, UrlAndContentConditions) {
  Add("U", 2, "/app/");
  Add("N", 2, "/other/");
  Add("C", 4, nullptr, "<p>x</p>");
  // Stays out although U has been inserted by then: content conditions are judged on the page as
  // it arrived, not on the half-rewritten text.
  Add("D", 4, nullptr, "\r\nU");  // only in the page after the first insertion
  EXPECT_EQ(Rewrite(kPage), "<html><head><title>t</title>\r\nU\r\n</head><body><p>x</p>\r\nC\r\n</body></html>");
  EXPECT_EQ(Rewrite(kPage, u"text/html", u"http://host/Other/"),
            "<html><head><title>t</title></head><body><p>x</p>\r\nC\r\n</body></html>")
      << "URL matches keep their case";
}

TEST_F(PageRewriteTest, ViewportOnlyWithoutAMetaNamedViewport) {
  // The text goes in right behind the head tag. A viewport meta in the head prevents it whatever
  // its case or quoting, and a page without a head gets none.
  std::strcpy(settings_.m_szViewport, "<meta name=\"viewport\" content=\"width=240\">");
  EXPECT_EQ(Rewrite(kPage), "<html><head>\r\n<meta name=\"viewport\" content=\"width=240\">\r\n"
                            "<title>t</title></head><body><p>x</p></body></html>");
  EXPECT_EQ(Rewrite("<html><head><META NAME=ViewPort content=x></head></html>"), "(unchanged)");
  EXPECT_EQ(Rewrite("<html><head></head><body><meta name=viewport></body></html>"),
            "<html><head>\r\n<meta name=\"viewport\" content=\"width=240\">\r\n</head><body><meta "
            "name=viewport></body></html>")
      << "a meta after the head does not count";
  EXPECT_EQ(Rewrite("<html><body></body></html>"), "(unchanged)");
}

TEST_F(PageRewriteTest, FramesAreMadeNotToScroll) {
  settings_.m_bNoFrameScrolling = 1;
  // The four frames in turn: a gets the attribute, the quoted value of b is replaced, c already
  // says no and keeps its spelling, and for d the attribute goes in front of the closing slash.
  EXPECT_EQ(Rewrite("<html><head></head><frameset><frame src=a><frame src=b scrolling=\"yes\">"
                    "<frame src=c scrolling=NO><frame src=d/></frameset></html>"),
            "<html><head></head><frameset><frame src=a scrolling=\"no\"><frame src=b scrolling=\"no\">"
            "<frame src=c scrolling=NO><frame src=d scrolling=\"no\"/></frameset></html>");
  EXPECT_EQ(Rewrite("<frameset><frame src=a></frameset>"), "(unchanged)") << "no body and no head end";
  EXPECT_EQ(Rewrite("<html><head></head><frame src=a scrolling=auto></html>"), "(unchanged)")
      << "a value without quotes is left alone";
}

TEST_F(PageRewriteTest, OnlyHtmlTypesAreRewritten) {
  Add("I", 4);
  // The type must match as a whole, so a longer name such as text/html5 is refused, and so is a
  // missing type. Case does not matter, and the helper's default shows that a charset parameter
  // may follow.
  const WCHAR* types[] = {u"text/plain", u"text/htmlx", u"text/html5", nullptr, u"image/png"};
  for (const WCHAR* type : types) EXPECT_EQ(Rewrite(kPage, type), "(unchanged)");
  EXPECT_NE(Rewrite(kPage, u"TEXT/HTML"), "(unchanged)");
  EXPECT_NE(Rewrite(kPage, u"application/xhtml+xml"), "(unchanged)");
  EXPECT_FALSE(Is_rewritable_mime_type(u"application/xhtmlx"));
}

// The test web server's page, as its bytes arrive.
TEST_F(PageRewriteTest, TheServersFixturePageTakesEveryInsertion) {
  // Binary mode keeps the line ends as they are in the file, which matters because the size is
  // compared exactly below.
  std::ifstream file(std::string(QX_FIXTURES_DIR) + "/web/page.html", std::ios::binary);
  ASSERT_TRUE(file) << "the server's fixture page";
  const std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Add("<script>top()</script>", 1);
  Add("<style>p{}</style>", 2);
  Add("<div>first</div>", 3, nullptr, "Line 3 of a page");
  Add("<div>last</div>", 4, "/app/");
  std::strcpy(settings_.m_szViewport, "<meta name=\"viewport\" content=\"width=device-width\">");
  const std::string rewritten = Rewrite(page);
  const size_t head = rewritten.find("<head>"), body = rewritten.find("<body>"), end = rewritten.find("</body>");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(rewritten.compare(head + 6, 2, "\r\n"), 0);
  EXPECT_LT(rewritten.find("<meta name=\"viewport\""), rewritten.find("<script>top()</script>"))
      << "the viewport text comes last, right after the head tag";
  EXPECT_LT(rewritten.find("<style>p{}</style>\r\n</head>"), body);
  EXPECT_EQ(rewritten.compare(body + 6, 20, "\r\n<div>first</div>\r\n"), 0);
  // The 19 characters are the 15 of the last div with a line break of two on either side; the 20
  // above are the same sum for a div one letter longer.
  EXPECT_EQ(rewritten.compare(end - 19, 19, "\r\n<div>last</div>\r\n"), 0);
  // Five texts go in, the four items and the viewport, and each is wrapped in two line breaks of
  // two characters, hence 5 * 4.
  const size_t added = std::strlen("<script>top()</script><style>p{}</style><div>first</div><div>last</div>") +
                       std::strlen(settings_.m_szViewport) + 5 * 4;
  EXPECT_EQ(rewritten.size(), page.size() + added);
  EXPECT_EQ(Rewrite(rewritten), "(unchanged)") << "a second pass finds everything in place";
}

TEST_F(PageRewriteTest, NothingToDoLeavesThePage) { EXPECT_EQ(Rewrite(kPage), "(unchanged)"); }

}  // namespace
