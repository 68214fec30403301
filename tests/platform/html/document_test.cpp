// The document model: the parse agrees with html5lib, text reads and writes,
// charsets, lookups, and deep nesting.
#include "platform/html/document.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/kernel/work_stop.h"
#include "tests/platform/inet/inet_test.h"
#include "tests/support/device_test.h"

namespace qx::html {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Debian's html5lib is a module of Debian's own python3.
bool HaveHtml5lib() { return std::system("/usr/bin/python3 -c 'import html5lib' >/dev/null 2>&1") == 0; }

std::string Html5libDump(const std::string& page) {
  return test::ProgramOutput({"/usr/bin/python3", QX_HTML_TEST_DIR "/html5lib_dump.py", page});
}

void DeepNesting(int depth);

void RunOnSmallStack(void (*body)()) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, [](void* f) -> void* {
    reinterpret_cast<void (*)()>(f)();
    return nullptr;
  }, reinterpret_cast<void*>(body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

class HtmlAgainstHtml5lib : public ::testing::TestWithParam<const char*> {};

TEST_P(HtmlAgainstHtml5lib, TreeEqualsTheReferenceParsers) {
  if (!HaveHtml5lib()) GTEST_FAIL() << "python3-html5lib is not installed; the reference parse cannot run";
  std::string page = std::string(QX_HTML_TEST_DIR "/pages/") + GetParam();
  auto document = ParseBytes(ReadFile(page), u"text/html; charset=utf-8");
  std::string expected = Html5libDump(page);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(DumpTree(*document), expected);
}

INSTANTIATE_TEST_SUITE_P(Pages, HtmlAgainstHtml5lib,
                         ::testing::Values("misnested.html", "frameset.html", "unclosed.html",
                                           "comments_scripts.html"));

TEST(HtmlDocument, KeepsSourceOffsetsAndStartTagsAsWritten) {
  std::string page = "<html><body><P  Class=A id=x>hi</P><input NAME=q value='v'></body></html>";
  auto document = ParseBytes(page);
  Node* p = GetElementById(*document, u"x");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name, u"p");
  EXPECT_EQ(p->startTag, u"<P  Class=A id=x>");
  EXPECT_EQ(p->sourceStart, page.find("<P"));
  ASSERT_EQ(p->attributes.size(), 2u);
  EXPECT_EQ(p->attributes[0].name, u"class");
  EXPECT_EQ(p->attributes[1].name, u"id");
  // html, head (made up), body, p, input.
  EXPECT_EQ(document->SourceIndex(p), 3);
  EXPECT_TRUE(document->Head()->startTag.empty());
  EXPECT_EQ(document->sourceBytes, page);
}

TEST(HtmlDocument, OuterHtmlAndInnerText) {
  auto document = ParseText(
      u"<body><div id=d title='a\"b'>x &amp; y<br>z<p>para</p><script>1<2</script>tail</div></body>");
  Node* div = GetElementById(*document, u"d");
  EXPECT_EQ(OuterHtml(div),
            u"<div id=\"d\" title=\"a&quot;b\">x &amp; y<br>z<p>para</p><script>1<2</script>tail</div>");
  EXPECT_EQ(InnerText(div), u"x & y\r\nz\r\npara\r\ntail");
  SetInnerText(div, u"one\r\ntwo <b>");
  EXPECT_EQ(OuterHtml(div), u"<div id=\"d\" title=\"a&quot;b\">one<br>two &lt;b&gt;</div>");
  EXPECT_EQ(InnerText(div), u"one\r\ntwo <b>");
}

TEST(HtmlDocument, TitleCollapsesWhiteSpace) {
  auto document = ParseText(u"<title>  A\n\t title  </title>");
  EXPECT_EQ(Title(*document), u"A title");
}

struct CharsetCase {
  const char* name;
  std::string bytes;
  std::u16string contentType;
  unsigned codePage;
  CharsetSource source;
  std::u16string text;  // the body's text
};

class HtmlCharsets : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(HtmlCharsets, DecodeAsTheyShould) {
  const CharsetCase& c = GetParam();
  Charset charset = DetectCharset(c.bytes, c.contentType);
  EXPECT_EQ(charset.codePage, c.codePage);
  EXPECT_EQ(charset.source, c.source);
  auto document = ParseBytes(c.bytes, c.contentType);
  EXPECT_EQ(InnerText(document->Body()), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlCharsets,
    ::testing::Values(
        CharsetCase{"DefaultIs1252", "<p>caf\xE9", u"text/html", 1252, CharsetSource::Default, u"caf\u00e9"},
        CharsetCase{"HeaderUtf8", "<p>caf\xC3\xA9", u"text/html; charset=UTF-8", 65001, CharsetSource::Header,
                    u"caf\u00e9"},
        CharsetCase{"MetaCharset", "<meta charset=\"utf-8\"><p>\xE2\x82\xAC", u"text/html", 65001,
                    CharsetSource::Meta, u"\u20ac"},
        CharsetCase{"MetaHttpEquiv",
                    "<meta http-equiv=Content-Type content='text/html; charset=windows-1252'><p>\x80", u"", 1252,
                    CharsetSource::Meta, u"\u20ac"},
        CharsetCase{"HeaderBeatsMeta", "<meta charset=utf-8><p>\xE9", u"text/html;charset=iso-8859-1", 1252,
                    CharsetSource::Header, u"\u00e9"},
        CharsetCase{"BomBeatsHeader", "\xEF\xBB\xBF<p>\xC3\xA9", u"text/html; charset=windows-1252", 65001,
                    CharsetSource::ByteOrderMark, u"\u00e9"},
        CharsetCase{"Utf16LeBom", std::string("\xFF\xFE<\0p\0>\0\xE9\0", 10), u"", 1200,
                    CharsetSource::ByteOrderMark, u"\u00e9"},
        CharsetCase{"UnknownLabelIsPassedOver", "<meta charset=x-klingon><p>\xE9", u"text/html; charset=bogus",
                    1252, CharsetSource::Default, u"\u00e9"},
        CharsetCase{"BadUtf8BecomesReplacement", "<p>a\xFF" "b", u"text/html; charset=utf-8", 65001,
                    CharsetSource::Header, u"a\ufffdb"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every node's place and start tag as the parse gave them, beside the tree.
std::string TreeAndPlaces(const Document& document) {
  std::string out = DumpTree(document);
  for (const Node* n : document.All()) out += std::to_string(n->sourceStart) + " " + NarrowUtf8(n->startTag) + "\n";
  return out;
}

struct ReceivedCase {
  const char* name;
  std::string bytes;
  std::u16string contentType;
};

void PrintTo(const ReceivedCase& c, std::ostream* out) { *out << c.name; }

class HtmlReceivedBytes : public ::testing::TestWithParam<ReceivedCase> {};

// Pages whose bytes stand as their own decoded text are parsed from the
// bytes; every page must come out as its decoded text would, places and
// start tags included, whether or not it takes that way.
TEST_P(HtmlReceivedBytes, ParseAsTheirDecodedText) {
  const ReceivedCase& c = GetParam();
  auto received = ParseBytes(c.bytes, c.contentType);
  auto decoded = ParseText(DecodeBytes(c.bytes, DetectCharset(c.bytes, c.contentType)));
  EXPECT_EQ(TreeAndPlaces(*received), TreeAndPlaces(*decoded));
  EXPECT_EQ(OuterHtml(received->Root()), OuterHtml(decoded->Root()));
  EXPECT_EQ(received->sourceBytes, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlReceivedBytes,
    ::testing::Values(
        ReceivedCase{"Ascii", "<p id=a class='b c'>one<i>two</i><!-- x --><input value=v>", u""},
        ReceivedCase{"AsciiAsUtf8", "<title>t</title><P  Class=A>hi", u"text/html; charset=utf-8"},
        ReceivedCase{"Utf8", "<p title=\"caf\xC3\xA9\">\xE2\x82\xAC <b>\xF0\x9F\x98\x80</b><i>x</i>",
                     u"text/html; charset=utf-8"},
        ReceivedCase{"Utf8AfterItsMark", "\xEF\xBB\xBF<p>\xC3\xA9<b id=x>y</b>", u""},
        ReceivedCase{"Utf8ByMeta", "<meta charset=utf-8><p>\xC3\xA9<b>y</b>", u""},
        ReceivedCase{"Windows1252", "<p title=\xE9>caf\xE9<b>\x80</b>", u""},
        ReceivedCase{"LoneContinuation", "<p>a\x80<b>b</b>", u"text/html; charset=utf-8"},
        ReceivedCase{"Overlong", "<p>\xC0\xAF<b>b</b>", u"text/html; charset=utf-8"},
        ReceivedCase{"EncodedSurrogate", "<p>\xED\xA0\x80<b>b</b>", u"text/html; charset=utf-8"},
        ReceivedCase{"AboveTheLastCharacter", "<p>\xF4\x90\x80\x80<b>b</b>", u"text/html; charset=utf-8"},
        ReceivedCase{"CutAtTheEnd", "<p>ok<b>b</b>\xE2\x82", u"text/html; charset=utf-8"},
        ReceivedCase{"Nulls", std::string("<p>a\0b<i\0>c</i>", 15), u"text/html; charset=utf-8"},
        ReceivedCase{"Empty", "", u"text/html; charset=utf-8"},
        ReceivedCase{"MarkOnly", "\xEF\xBB\xBF", u""}),
    [](const auto& info) { return std::string(info.param.name); });

// The parser's memory is kept for the thread's next parse: a page after a
// larger one, and pages parsed on several threads at once, come out as
// each does alone.
TEST(HtmlDocument, PagesParsedOneAfterAnotherAndAtOnceAreEachTheirOwn) {
  std::string large = "<body>";
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    large += "<div id=d" + n + " title='" + std::string(static_cast<size_t>(i % 700), 't') + "'>" + n +
             "<b>bold</b><i>" + std::string(static_cast<size_t>(i % 50), 'x') + "</i></div>";
  }
  const std::string small = "<p id=s>small<b>one</b>";
  const std::string largeTree = TreeAndPlaces(*ParseBytes(large));
  const std::string smallTree = TreeAndPlaces(*ParseBytes(small));
  EXPECT_EQ(TreeAndPlaces(*ParseBytes(small)), smallTree);
  EXPECT_EQ(TreeAndPlaces(*ParseBytes(large)), largeTree);
  EXPECT_EQ(TreeAndPlaces(*ParseBytes(small)), smallTree);
  EXPECT_EQ(GetElementById(*ParseBytes(large), u"d2999")->Attr("title"), std::u16string(2999 % 700, u't'));
  std::vector<std::string> trees(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < trees.size(); ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) trees[t] += TreeAndPlaces(*ParseBytes(t % 2 ? large : small));
    });
  for (auto& thread : threads) thread.join();
  for (size_t t = 0; t < trees.size(); ++t)
    EXPECT_EQ(trees[t], t % 2 ? largeTree + largeTree + largeTree : smallTree + smallTree + smallTree);
}

// Text and attribute values are written back with entities wherever the
// characters fall: first, last, side by side, or not at all.
TEST(HtmlDocument, WritesEntitiesWhereverTheyFall) {
  struct Case {
    std::u16string text;
    std::u16string asText;
    std::u16string asValue;
  };
  const Case cases[] = {
      {u"", u"", u""},
      {u"plain", u"plain", u"plain"},
      {u"&", u"&amp;", u"&amp;"},
      {u"<a>", u"&lt;a&gt;", u"<a>"},
      {u"\"q\"", u"\"q\"", u"&quot;q&quot;"},
      {u"&&<<>>", u"&amp;&amp;&lt;&lt;&gt;&gt;", u"&amp;&amp;<<>>"},
      {u"a\u00a0b&", u"a&nbsp;b&amp;", u"a&nbsp;b&amp;"},
      {u"\u00e9 < \u20ac", u"\u00e9 &lt; \u20ac", u"\u00e9 < \u20ac"},
  };
  for (const Case& c : cases) {
    auto document = ParseText(u"<p></p>");
    Node* p = document->Body()->children.front();
    p->SetAttr("title", c.text);
    SetInnerText(p, c.text);
    EXPECT_EQ(OuterHtml(p), u"<p title=\"" + c.asValue + u"\">" + c.asText + u"</p>") << NarrowUtf8(c.text);
  }
}

// Names are compared whole: one that only begins or ends like another is
// not it, and a name made at run time finds what a literal does.
TEST(HtmlDocument, NamesMatchOnlyWhole) {
  auto document = ParseText(u"<BR><Custom-Tag ID=i DATA-X=1></Custom-Tag><table>");
  auto all = document->All();
  ASSERT_EQ(all.size(), 6u);  // html, head, body, br, custom-tag, table
  EXPECT_TRUE(all[3]->IsElement("br"));
  EXPECT_FALSE(all[3]->IsElement("b"));
  EXPECT_FALSE(all[3]->IsElement("brr"));
  EXPECT_EQ(all[4]->name, u"custom-tag");
  EXPECT_EQ(all[5]->name, u"table");
  Node* custom = all[4];
  EXPECT_EQ(custom->Attr("id"), u"i");
  EXPECT_FALSE(custom->HasAttr("i"));
  EXPECT_FALSE(custom->HasAttr("idx"));
  const std::string made = std::string("data-") + "x";
  EXPECT_EQ(custom->Attr(made.c_str()), u"1");
  custom->SetAttr("i", u"short");
  custom->SetAttr("id", u"j");
  EXPECT_EQ(OuterHtml(custom), u"<custom-tag id=\"j\" data-x=\"1\" i=\"short\"></custom-tag>");
  EXPECT_TRUE(EqualsAscii(u"", ""));
  EXPECT_FALSE(EqualsAscii(u"a", ""));
  EXPECT_FALSE(EqualsAscii(u"", "a"));
  EXPECT_FALSE(EqualsAscii(u"A", "a"));
}

TEST(HtmlDocument, LookupsByIdNameAndTag) {
  auto document = ParseText(u"<p id=a name=n><input name=n id=b><input name=m>");
  EXPECT_EQ(GetElementById(*document, u"b")->name, u"input");
  EXPECT_EQ(GetElementById(*document, u"zz"), nullptr);
  EXPECT_EQ(GetElementsByName(*document, u"n").size(), 2u);
  EXPECT_EQ(GetElementsByTagName(*document, u"INPUT").size(), 2u);
}

// Run on a thread with a small stack: any recursion per level would overflow it.
// A long page of every kind of block the parser's memory sees: texts and
// attribute values longer than its small blocks, misnested and unclosed
// elements whose repair frees and reuses blocks, and many thousands of
// nodes; the tree equals html5lib's.
TEST(HtmlDocument, ALongPageIsTheReferenceParsersTree) {
  if (!HaveHtml5lib()) GTEST_FAIL() << "python3-html5lib is not installed; the reference parse cannot run";
  std::string page = "<!DOCTYPE html><html><head><title>Stock</title></head><body><form action=/next>";
  for (int block = 0; block < 600; ++block) {
    const size_t longer = block % 10 == 0 ? 500 + static_cast<size_t>(block) : 3;
    const std::string n = std::to_string(block);
    page += "<h3 class=bin>Bin " + n + "</h3><p>Count the items on shelf " + n +
            " <b>and <i>type</b> the number</i> below; <a href=\"/help" + n + "\">help</a> lists the rules.<p>" +
            "Quantity: <input name=q" + n + " value=\"" + std::string(longer, 'v') +
            "\"><br><table><tr><td>" + n + "<td>" + std::string(longer + 100, 'x') +
            "</table><ul><li>one<li>two " + n + "</ul><!-- note " + n + " -->";
  }
  page += "</form></body></html>";
  const std::string path = qx::test::MakeScratchFolder("long-page") + "/long_page.html";
  {
    std::ofstream out(path, std::ios::binary);
    out << page;
  }
  auto document = ParseBytes(page, u"text/html; charset=utf-8");
  const std::string expected = Html5libDump(path);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(DumpTree(*document), expected);
  std::remove(path.c_str());
}

TEST(HtmlDocument, DeepNestingNeitherOverflowsNorLoses) {
  RunOnSmallStack([] { DeepNesting(20000); });
}

// A tree as deep as a script may make it (the parse itself stops at
// kMaxParseDepth).
void DeepNesting(int depth) {
  auto document = ParseBytes("");
  Node* parent = document->Body();
  for (int i = 0; i < depth; ++i) {
    Node* div = document->Make(NodeType::Element, u"div");
    document->Append(parent, div);
    parent = div;
  }
  document->Append(parent, document->MakeText(u"deep"));
  auto all = document->All();
  // html, head, body and every div.
  EXPECT_EQ(all.size(), static_cast<size_t>(depth + 3));
  EXPECT_EQ(InnerText(document->Body()), u"deep");
  EXPECT_EQ(OuterHtml(document->Body()).size(), 13u + static_cast<size_t>(depth) * 11 + 4);
  Node* innermost = all.back();
  EXPECT_EQ(document->SourceIndex(innermost), depth + 2);
}

// A parse gives up when its thread's work stop is asked (a navigation or a
// close on the browser's thread): the largest page allowed, 300,000 tags,
// is left out whole from the third time the parse asks, and so is a
// script's markup; with nobody asking, the page parses (as far as its
// memory allows). Text the engine parses itself (ParseText, which makes a
// text page's frame) never gives up: a given-up frame lost its body.
TEST(HtmlDocument, AParseGivesUpWhenItsThreadIsAskedTo) {
  std::string bytes;
  for (int i = 0; i < 150000; ++i) bytes += "<i>x</i>\n";
  const std::u16string flat = WidenUtf8(bytes);
  struct Asks {
    int count = 0;
    int stopFrom = 0;  // 0: never
  };
  const auto check = [](const void* data) {
    auto& asks = *static_cast<Asks*>(const_cast<void*>(data));
    ++asks.count;
    return asks.stopFrom != 0 && asks.count >= asks.stopFrom;
  };
  struct Unset {
    ~Unset() { kernel::SetThreadWorkStop(nullptr, nullptr); }
  } unset;

  Asks asks{0, 3};
  kernel::SetThreadWorkStop(check, &asks);
  const size_t givenUp = ParsesGivenUp();
  std::unique_ptr<Document> page = ParseBytes(bytes, u"text/html");
  EXPECT_GE(asks.count, 3);
  EXPECT_TRUE(page->cut);
  EXPECT_EQ(page->cutLine, 1u);
  EXPECT_EQ(GetElementsByTagName(*page, u"i").size(), 0u);
  EXPECT_EQ(ParsesGivenUp(), givenUp + 1);

  asks = {0, 3};
  std::unique_ptr<Document> holder = ParseText(u"<p>a");
  const std::vector<Node*> nodes = ParseFragment(*holder, holder->Body(), flat);
  EXPECT_TRUE(nodes.empty()) << nodes.size();
  EXPECT_EQ(ParsesGivenUp(), givenUp + 2);

  asks = {0, 1};
  std::unique_ptr<Document> text = ParseBytes("a <b> of text", u"text/plain");
  ASSERT_NE(text->Body(), nullptr);
  EXPECT_EQ(InnerText(text->Body()), u"a <b> of text");
  EXPECT_EQ(GetElementsByTagName(*ParseText(u"<p>a<p>b"), u"p").size(), 2u);
  EXPECT_EQ(ParsesGivenUp(), givenUp + 2);

  asks = {0, 0};
  page = ParseBytes(bytes, u"text/html");
  EXPECT_GE(asks.count, 3) << "the parse asked as it went";
  EXPECT_GT(GetElementsByTagName(*page, u"i").size(), 10000u) << "as many as the page's memory takes";
  EXPECT_EQ(ParsesGivenUp(), givenUp + 2);
}

}  // namespace
}  // namespace qx::html
