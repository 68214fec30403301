/*
 * Exercises a scanner that walks HTML held as plain character pointers: finding and skipping tags,
 * copying out names and attributes, and ordering elements by tab index. The tag searches return
 * pointers into the text they were given, so a result can be compared with what strstr finds in
 * the same text. Null stands for "nothing found". Names and values are instead copied into the
 * caller's buffers and cut to fit. Most edge cases sit in tables whose rows are traced by their
 * page text.
 */
#include "client/web/tag_scan.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// Failure messages go through here because building a std::string from a null pointer is
// undefined. Twelve characters are enough to recognise the place.
std::string At(const char* page, const char* position) {
  return position ? std::string(position).substr(0, 12) : std::string("(null)");
}

TEST(TagScanTest, MetaInsideAScriptIsNotFound) {
  // Two decoys precede the real tag: one inside a script's string and one inside a comment. A
  // plain text search would stop at the first.
  const char* page =
      "<html><head><script>var s = '<meta name=\"x\">';</script><!-- <meta a> -->"
      "<meta name=\"real\"></head></html>";
  const char* meta = FindFirstTag(page, "meta", nullptr);
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(std::string(meta).substr(0, 18), "<meta name=\"real\">");
  // The real meta tag stands before </head>, so the stop tag does not hide it.
  EXPECT_EQ(FindFirstTag(page, "meta", "/head"), meta);
  EXPECT_EQ(FindFirstTag(page, "body", "/head"), nullptr) << "the stop tag comes first";
  EXPECT_EQ(FindFirstTag(page, "/html", nullptr), std::strstr(page, "</html>"));
  EXPECT_EQ(FindFirstTag(page, "he", nullptr), nullptr) << "a name is matched whole";
  EXPECT_EQ(FindFirstTag(nullptr, "meta", nullptr), nullptr);
}

TEST(TagScanTest, AQuotedGreaterThanDoesNotEndTheTag) {
  // SkipTag must end at the ">" after href=x, not at the one between the quotes. NextTag goes on
  // over "text" to the following "<".
  const char* page = "<a title=\"1 > 0\" href=x>text<b>";
  EXPECT_EQ(NextTag(page), std::strstr(page, "<b>"));
  EXPECT_EQ(SkipTag(page), std::strstr(page, "text"));
}

// A tag's step looks for quotes within the tag only: the page after the
// next "<" is never read, so a walk over a page's tags is not quadratic.
// The text ends right before memory that may not be read at all.
TEST(TagScanTest, ATagsStepReadsNothingPastTheNextTag) {
  // mprotect works on whole pages, so the mapping is two pages long and the second one becomes the
  // barrier.
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* mapped = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* guard = static_cast<char*>(mapped) + page;
  ASSERT_EQ(mprotect(guard, page, PROT_NONE), 0);
  struct Case {
    const char* text;  // ends with the next tag's "<"
    const char* after;
  };
  const Case cases[] = {
      {"<a href=x>text<", "text<"},
      {"<a title=\"1 > 0\" href=x>t<", "t<"},
      {"<p>\"<", "\"<"},
  };
  for (const Case& c : cases) {
    const size_t length = std::strlen(c.text);
    // The copy ends flush with the barrier and has no terminator. Its last "<" is the last
    // readable byte, so reading one byte further faults.
    char* text = guard - length;
    std::memcpy(text, c.text, length);
    const char* after = SkipTag(text);
    ASSERT_NE(after, nullptr) << c.text;
    // The length comes from the barrier because an unterminated text cannot be turned into a
    // string by pointer alone.
    EXPECT_EQ(std::string(after, static_cast<size_t>(guard - after)), c.after) << c.text;
  }
  munmap(mapped, 2 * page);
}

struct StepCase {
  const char* page;
  const char* skipTo;  // what follows SkipTag, or null
  const char* nextTo;  // what NextTag reaches, or null
};

TEST(TagScanTest, SkipAndNextOverCommentsScriptsAndUnterminatedText) {
  // The two steps differ on scripts: SkipTag passes the whole element, NextTag stops at its end
  // tag. In the third row </scriptx> does not end the script, as the name is longer, but "</script
  // >" does. In "<a b<p>" the unclosed tag ends at the next "<", so both steps reach <p>.
  const StepCase cases[] = {
      {"<!-- a <b> --><i>", "<i>", "<i>"},
      {"<!-- never closed <i>", nullptr, nullptr},
      {"<script type=x>if (a<b) x='</scriptx>';</script ><p>", "<p>", "</script >"},
      {"<SCRIPT>x</SCRIPT><p>", "<p>", "</SCRIPT>"},
      {"<script>no end <p>", nullptr, nullptr},
      {"<script><!-- </script> --></script><p>", "<p>", "</script><p>"},
      {"<a href=\"x", nullptr, nullptr},
      {"<a b<p>", "<p>", "<p>"},
      {"<a href=x>say \"<b>\" now", "say", "<b>"},  // a quote after the tag is not the tag's
      {"<p>plain", "plain", nullptr},
      {"", nullptr, nullptr},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.page);
    const char* skipped = SkipTag(c.page);
    if (c.skipTo) {
      ASSERT_NE(skipped, nullptr);
      // Only as many characters as the row gives are compared, so "say" is enough to identify the
      // rest of the page.
      EXPECT_EQ(std::string(skipped).substr(0, std::strlen(c.skipTo)), c.skipTo);
    } else {
      EXPECT_EQ(skipped, nullptr) << At(c.page, skipped);
    }
    const char* next = NextTag(c.page);
    if (c.nextTo) {
      ASSERT_NE(next, nullptr);
      EXPECT_EQ(std::string(next).substr(0, std::strlen(c.nextTo)), c.nextTo);
    } else {
      EXPECT_EQ(next, nullptr) << At(c.page, next);
    }
  }
  const char* text = "text <!--x--> more <b>";
  EXPECT_EQ(NextTag(text), std::strstr(text, "<b>")) << "from text the comment is passed over";
}

TEST(TagScanTest, NamesAreCutToTheBuffer) {
  // Five bytes hold four characters and the terminator, so "textarea" becomes "text" and still
  // counts as success. The blank after "<" is passed over.
  char name[5];
  EXPECT_TRUE(GetTagName("< textarea rows=2>", name, sizeof name));
  EXPECT_STREQ(name, "text");
  char whole[20];
  EXPECT_TRUE(GetTagName("<frame>", whole, sizeof whole));
  EXPECT_STREQ(whole, "frame");
  EXPECT_FALSE(GetTagName("< >", whole, sizeof whole));
  EXPECT_FALSE(GetTagName("<", whole, sizeof whole));
}

// With wanted null, index picks the attribute, counted from zero. Otherwise the name picks it, in
// either letter case.
struct AttributeCase {
  const char* tag;
  int index;
  const char* wanted;
  bool found;
  const char* name;
  const char* value;
};

TEST(TagScanTest, AttributesByIndexAndName) {
  // A quote inside a value does not always end it: t="a"b"> gives a"b, but t="a"b c=d> gives a.
  // Single quotes do not group at all, so t='a b' splits at the blank and its second attribute is
  // named b'.
  const AttributeCase cases[] = {
      {"<input value=\"5\"\" wide\">", 0, nullptr, true, "value", "5\" wide"},
      {"<input a=1 b=2>", 2, nullptr, false, "", ""},
      {"<input a=1 b=2>", 1, nullptr, true, "b", "2"},
      {"<input A=1 NAME=\"x y\">", 0, "name", true, "NAME", "x y"},
      {"<input checked name=z/>", 0, nullptr, true, "checked", ""},
      {"<input checked name=z/>", 1, nullptr, true, "name", "z"},
      {"<input \"odd name\"=v>", 0, nullptr, true, "odd name", "v"},
      {"<input t=\"say \"hi\" now\">", 0, nullptr, true, "t", "say \"hi"},
      {"<input t=\"a\"b\">", 0, nullptr, true, "t", "a\"b"},
      {"<input t=\"a\"b c=d>", 0, nullptr, true, "t", "a"},
      {"<input t=\"open", 0, nullptr, true, "t", "open"},
      {"<input t=\"line\nnext\">", 0, nullptr, true, "t", "line"},
      {"<input t='a b'>", 1, nullptr, true, "b'", ""},
      {"<frame src=a.htm scrolling = \"yes\">", 0, "scrolling", true, "scrolling", "yes"},
      {"<frame src=a.htm>", 0, "scrolling", false, "", ""},
  };
  for (const AttributeCase& c : cases) {
    SCOPED_TRACE(c.tag);
    // The buffers start with other text, so a miss passes only if the call empties both.
    char name[20] = "junk", value[20] = "junk";
    EXPECT_EQ(GetTagAttribute(c.tag, c.index, name, sizeof name, value, sizeof value, c.wanted), c.found);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(value, c.value);
  }
  char small[4], value[4];
  EXPECT_TRUE(GetTagAttribute("<a scrolling=abcdef>", 0, small, sizeof small, value, sizeof value, "scrolling"))
      << "the wanted name matches whatever fits the buffer";
  EXPECT_STREQ(small, "scr");
  EXPECT_STREQ(value, "abc");
}

TEST(TagScanTest, ElementOrderKeys) {
  // A tab index of zero or less counts as -1 in the upper part of the key: 5 - 65536 is -65531.
  // The position keeps its low 16 bits, so 65543 becomes 7 in the next check.
  EXPECT_EQ(ElementOrderKey(0, 5), 5 - 65536);
  EXPECT_EQ(ElementOrderKey(-3, 65536 + 7), 7 - 65536);
  EXPECT_EQ(ElementOrderKey(2, 9), 2 * 65536 + 9);
  EXPECT_TRUE(CompareElementOrder(ElementOrderKey(0, 900), ElementOrderKey(1, 0)));
  EXPECT_TRUE(CompareElementOrder(ElementOrderKey(1, 9), ElementOrderKey(2, 1)));
  EXPECT_TRUE(CompareElementOrder(ElementOrderKey(3, 1), ElementOrderKey(3, 2)));
  // The largest tab indices still sort after the elements without one.
  EXPECT_TRUE(CompareElementOrder(ElementOrderKey(0, 1), ElementOrderKey(65279, 1)));
  // 40000 * 65536 is 2621440000, beyond a signed 32-bit number, so the order must not rest on a
  // plain signed comparison of 32-bit keys.
  EXPECT_TRUE(CompareElementOrder(ElementOrderKey(100, 1), ElementOrderKey(40000, 1)));
  // 32767 * 65536 + 65535 is 2147483647, the largest signed 32-bit value.
  EXPECT_GT(ElementOrderKey(32767, 65535), 0);
}

}  // namespace
