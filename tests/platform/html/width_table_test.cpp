// The text widths kept for a thread's layouts: a width comes back only for
// the text and font it was measured for, whatever shares its hash, its set
// or its place in the ring of kept texts; and the layout's widths are those
// measured afresh however full the thread's table is.
#include "platform/html/width_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/html/document.h"
#include "platform/html/layout.h"

namespace qx::html {
namespace {

// Texts that share a hash, or a font, or most of their bytes: each finds its
// own width.
TEST(HtmlWidthTable, TextsSharingAHashFindTheirOwnWidths) {
  struct Kept {
    uint64_t font;
    std::string text;
    int width;
  };
  const std::vector<Kept> kept = {
      {1, "word", 10}, {1, "ward", 11}, {1, "wor", 12},  {1, "words", 13},
      {2, "word", 14}, {1, "WORD", 15}, {3, "w", 16},    {1, std::string("wo\0d", 4), 17},
  };
  WidthTable table(1, kept.size(), 1024);
  for (const Kept& k : kept) table.Keep(k.font, k.text, 42, k.width);
  for (const Kept& k : kept) EXPECT_EQ(table.Find(k.font, k.text, 42), k.width) << k.font << " " << k.text;
  // Neither another text of the set, nor the same text in another font.
  EXPECT_EQ(table.Find(1, "wore", 42), std::nullopt);
  EXPECT_EQ(table.Find(2, "ward", 42), std::nullopt);
  EXPECT_EQ(table.Find(4, "word", 42), std::nullopt);
  EXPECT_EQ(table.Find(1, "", 42), std::nullopt);
}

// A set full of entries puts the newest in place of the oldest.
TEST(HtmlWidthTable, AFullSetForgetsItsOldestText) {
  WidthTable table(1, 2, 1024);
  table.Keep(1, "one", 7, 1);
  table.Keep(1, "two", 7, 2);
  table.Keep(1, "three", 7, 3);
  EXPECT_EQ(table.Find(1, "one", 7), std::nullopt);
  EXPECT_EQ(table.Find(1, "two", 7), 2);
  EXPECT_EQ(table.Find(1, "three", 7), 3);
}

// An entry whose copy of its text later texts wrote over finds nothing, even
// when the bytes written there are those of the text looked up.
TEST(HtmlWidthTable, ATextWrittenOverInTheRingIsNotTakenForTheOneThere) {
  WidthTable table(2, 2, 64);
  table.Keep(1, "aaaa", 0, 4);  // set 0, ring bytes 0-3
  for (int i = 0; i < 15; ++i) table.Keep(1, "bbbb", 1, 5);  // set 1, up to byte 63
  EXPECT_EQ(table.Find(1, "aaaa", 0), 4);
  table.Keep(1, "cccc", 1, 6);  // set 1, over bytes 0-3
  EXPECT_EQ(table.Find(1, "cccc", 0), std::nullopt);
  EXPECT_EQ(table.Find(1, "aaaa", 0), std::nullopt);
  EXPECT_EQ(table.Find(1, "cccc", 1), 6);
  // A text that would run past the ring's end is kept whole at its start.
  WidthTable wrapped(2, 4, 64);
  wrapped.Keep(1, "xxx", 0, 1);  // bytes 0-2
  for (int i = 0; i < 19; ++i) wrapped.Keep(1, "yyy", 1, 2);  // up to byte 59
  wrapped.Keep(1, "zz", 0, 3);    // bytes 60-61
  wrapped.Keep(1, "vvvv", 0, 4);  // not 62-65: 0-3
  EXPECT_EQ(wrapped.Find(1, "zz", 0), 3);
  EXPECT_EQ(wrapped.Find(1, "vvvv", 0), 4);
  EXPECT_EQ(wrapped.Find(1, "xxx", 0), std::nullopt);
}

TEST(HtmlWidthTable, TextsTooLongForTheRingAreNotKept) {
  WidthTable table(1, 2, 256);
  table.Keep(1, "short", 0, 1);
  table.Keep(1, std::string(16, 'l'), 0, 2);
  table.Keep(1, std::string(17, 'l'), 0, 3);
  EXPECT_EQ(table.Find(1, std::string(16, 'l'), 0), 2);
  EXPECT_EQ(table.Find(1, std::string(17, 'l'), 0), std::nullopt);
  EXPECT_EQ(table.Find(1, "short", 0), 1);
}

// Thousands of texts in a small table with few hashes, so that sets, tags
// and ring places are shared all the time: whatever is found is the width
// kept for that very text and font, and the text kept last is found.
TEST(HtmlWidthTable, ManyTextsPastItsSizeFindTheirOwnWidthOrNothing) {
  WidthTable table(8, 2, 512);
  std::mt19937 random(7);
  std::map<std::pair<uint64_t, std::string>, int> measured;
  size_t found = 0;
  for (int i = 0; i < 20000; ++i) {
    const uint64_t font = random() % 3;
    std::string text(1 + random() % 8, ' ');
    for (char& c : text) c = static_cast<char>('a' + random() % 3);
    const uint64_t hash = uint64_t{random() % 4} << 32 | random() % 16;  // ignores the text
    auto [at, fresh] = measured.try_emplace({font, text}, static_cast<int>(measured.size()));
    if (std::optional<int> width = table.Find(font, text, hash)) {
      ASSERT_EQ(*width, at->second) << font << " " << text;
      ++found;
      continue;
    }
    table.Keep(font, text, hash, at->second);
    ASSERT_EQ(table.Find(font, text, hash), at->second);
  }
  EXPECT_GT(found, 0u);
}

// A page of more words in more fonts than the thread's table holds is laid
// out with the widths a thread measuring them afresh gives, after another
// such page filled the table, and again with the table full of its own.
TEST(HtmlWidthTable, APageLaidOutPastTheTablesSizeTakesTheWidthsMeasuredAfresh) {
  static const int faces = gdi::RegisterMachineFonts();
  (void)faces;
  constexpr int kWords = 2500;  // the table holds 2,048
  const char* styles[] = {"", "font-size: 30px", "font-weight: bold", "font-family: monospace",
                          "font-style: italic"};
  std::mt19937 random(11);
  auto page = [&](const std::string& prefix) {
    std::string html = "<body>";
    for (int i = 0; i < kWords; ++i) {
      std::string word;
      for (size_t n = 1 + random() % 12; n > 0; --n) word += static_cast<char>("iWmlo.-"[random() % 7]);
      html += "<span id=" + prefix + std::to_string(i) + " style='display: inline-block; " +
              styles[i % std::size(styles)] + "'>" + word + "</span> ";
    }
    return ParseText(WidenUtf8(html));
  };
  auto widths = [&](Document& document, const std::string& prefix) {
    PageLayout layout;
    layout.SetDocument(&document);
    layout.SetViewport(240, 320);
    std::vector<long> all;
    for (int i = 0; i < kWords; ++i) {
      RECT box{};
      EXPECT_TRUE(layout.Placement(GetElementById(document, WidenUtf8(prefix + std::to_string(i)).c_str()), box));
      all.push_back(box.right - box.left);
    }
    return all;
  };
  auto first = page("a");
  auto second = page("b");
  std::vector<long> fresh;
  std::thread([&] { fresh = widths(*first, "a"); }).join();
  ASSERT_EQ(fresh.size(), size_t{kWords});
  EXPECT_NE(std::set<long>(fresh.begin(), fresh.end()).size(), 1u);
  (void)widths(*second, "b");
  EXPECT_EQ(widths(*first, "a"), fresh);
  EXPECT_EQ(widths(*first, "a"), fresh);
}

}  // namespace
}  // namespace qx::html
