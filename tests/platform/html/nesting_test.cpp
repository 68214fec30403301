// How deep a page's markup nests, read before the parser sees it: never
// shallower than the tree the parser makes (random tag soup, compared with
// the parse), deep pages cut at the tag that goes too deep with its line,
// and common shallow markup (unclosed cells, items, paragraphs, fonts)
// left whole.
#include "platform/html/nesting.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/html/document.h"

namespace qx::html {
namespace {

// The depth of the model's tree: elements below the root.
size_t ModelDepth(const Node* root) {
  size_t deepest = 0;
  std::vector<std::pair<const Node*, size_t>> stack{{root, 0}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, depth);
    for (const Node* child : node->children)
      if (child->type == NodeType::Element) stack.emplace_back(child, depth + 1);
  }
  return deepest;
}

// The least bound under which the markup is not cut: the depth the reading
// finds.
size_t ReadNesting(const std::string& markup) {
  size_t low = 0, high = 4096;
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (NestingCut(markup, mid) == std::string::npos)
      high = mid;
    else
      low = mid + 1;
  }
  return low;
}

std::string Times(const std::string& piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Random markup of the tags whose ends the parser implies or moves about
// (formatting elements, tables, lists, list boxes, raw text, foreign
// content, comments): the parser's tree is never much deeper than the
// reading says (the html and body it makes up, and where the parser moves
// elements about, half again at most), so that the bound holds the
// parser's time.
TEST(Nesting, TheReadingIsNeverShallowerThanTheParsersTree) {
  const std::vector<std::string> pieces = {
      "<div>", "</div>", "<p>", "</p>", "<b>", "</b>", "<i class=x>", "</i>", "<a href=/>", "</a>", "<font>",
      "</font>", "<nobr>", "</nobr>", "<span>", "</span>", "<table>", "</table>", "<tr>", "</tr>", "<td>", "</td>",
      "<th>", "<tbody>", "<caption>", "<ul>", "</ul>", "<li>", "</li>", "<dl>", "<dt>", "<dd>", "<select>",
      "</select>", "<option>", "<optgroup>", "<button>", "</button>", "<h1>", "</h2>", "<svg>", "</svg>", "<g/>",
      "<g>", "</g>", "<math>", "<mi>", "<foreignObject>", "<object>", "</object>", "<template>", "</template>",
      "<script>x</script>", "<textarea>y</textarea>", "<!-- <div> -->", "<!-->", "<br>", "<img>", "<input>",
      "text", " ", "<x-y>", "</x-y>", "<form>", "</form>", "<center>", "<marquee>", "<ruby>", "<rt>", "<blockquote>",
      "<section>", "</section>", "<pre>", "<em>", "</em>", "<strong>", "<u>", "<s>", "<small>", "<big>",
      "<code>", "<tt>", "<strike>", "<applet>", "<frameset>", "<col>", "<colgroup>", "<thead>", "<tfoot>", "</td>",
      "</tr>", "</tbody>", "</li>", "</dd>", "</option>", "</select>", "<p>", "<div>", "<b>", "<i>", "<i>", "<b>",
  };
  std::mt19937 random(20261217);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 400);
  for (int round = 0; round < 1500; ++round) {
    std::string markup;
    for (int n = length(random); n > 0; --n) markup += pieces[pick(random)];
    const std::unique_ptr<Document> document = ParseText(WidenUtf8(markup));
    const size_t parsed = ModelDepth(document->Root());
    const size_t read = ReadNesting(markup);
    ASSERT_LE(parsed, read + read / 2 + 3) << markup;
  }
}

TEST(Nesting, DeepMarkupIsCutAtTheTagThatGoesTooDeepWithItsLine) {
  struct Case {
    const char* what;
    std::string markup;
    bool cut;
  };
  const Case cases[] = {
      {"nested divs", "<html><body>\n" + Times("<div>\n", 100000), true},
      {"nested formatting", Times("<b class=a><i>", 5000), true},
      {"formatting opened again after each paragraph",
       Times("<p>" + Times("<b c=1><b c=2><b c=3><b c=4>", 4) + "</p>x", 200), true},
      {"nested tables", Times("<table><tr><td>", 2000), true},
      {"nested list items", Times("<ul><li>", 2000), true},
      {"nested svg groups", "<svg>" + Times("<g x=/>", 2000), true},
      {"an empty comment", "<!-->" + Times("<div>", 2000), true},
      {"unclosed cells", "<table>" + Times("<tr><td><font size=2>x<td><b>y", 20000) + "</table>", false},
      {"unclosed items", "<ul>" + Times("<li><a href=x>z</a>", 20000) + "</ul>", false},
      {"unclosed paragraphs with fonts", Times("<p><font face=arial>text", 20000), false},
      {"unclosed options", "<select>" + Times("<option>o<div>", 20000) + "</select>", false},
      {"definitions", "<dl>" + Times("<dt>t<dd>d", 20000) + "</dl>", false},
      {"tags in scripts and comments", Times("<script>'<div>'</script><!--<div>--><div></div>", 20000), false},
      {"self-closed svg groups", "<svg>" + Times("<g/>", 20000) + "</svg>", false},
      {"closed divs", Times("<div><span>x</span></div>", 20000), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t at = NestingCut(c.markup);
    EXPECT_EQ(at != std::string::npos, c.cut);
    if (at == std::string::npos) continue;
    EXPECT_EQ(c.markup[at], '<');
    // The text before the cut parses to a tree within the bound.
    const std::unique_ptr<Document> document = ParseText(WidenUtf8(c.markup.substr(0, at)));
    EXPECT_LE(ModelDepth(document->Root()), kMaxParseDepth + 3);
  }
  // The nested divs are cut at the line of the first div too deep: the
  // first div is on line 2, one a line.
  const std::string divs = "<html><body>\n" + Times("<div>\n", 100000);
  EXPECT_EQ(LineAt(divs, NestingCut(divs)), 2 + kMaxParseDepth);
  EXPECT_EQ(LineAt("a\r\nb\rc\nd", 7), 4u);
}

// A page too deep is cut before the parser goes deep, says where, and its
// model stays within the bound; so does a script's markup.
TEST(Nesting, APageOrFragmentTooDeepIsCutBeforeItIsParsed) {
  const std::string divs = "<html><body>\n" + Times("<div>\n", 100000) + "</body></html>";
  const std::unique_ptr<Document> page = ParseText(WidenUtf8(divs));
  EXPECT_TRUE(page->cut);
  EXPECT_EQ(page->cutLine, 2 + kMaxParseDepth);
  EXPECT_LE(ModelDepth(page->Root()), kMaxParseDepth + 3);

  const std::unique_ptr<Document> shallow = ParseText(u"<p>a\n<p>b");
  EXPECT_FALSE(shallow->cut);
  EXPECT_EQ(shallow->cutLine, 0u);

  const std::vector<Node*> nodes = ParseFragment(*shallow, shallow->Body(), WidenUtf8(Times("<div>", 100000)));
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_LE(ModelDepth(nodes[0]), kMaxParseDepth);
  EXPECT_GE(ModelDepth(nodes[0]), kMaxParseDepth - 3);
  EXPECT_EQ(shallow->cutLine, 0u) << "a script's markup has no line of the page";
}

}  // namespace
}  // namespace qx::html
