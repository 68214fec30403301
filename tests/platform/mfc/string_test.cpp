/*
 * Pins down the results of the string class and the string and pointer lists: formatting, message
 * inserts, clamped positions, case folding, code page conversion, buffers and list positions.
 * Expected values are written out in tables or straight after the call. Several tests change one
 * string step by step, so their later lines depend on the earlier ones.
 */
#include "platform/mfc/string.h"

#include <gtest/gtest.h>

#include "platform/mfc/collections.h"

namespace {

TEST(CStringTest, FormatUsesThePlatformConversions) {
  struct Case {
    const char16_t* expected;
    CString got;
  };
  CString a, b, c, d, e;
  a.Format(u"%d-%04X-%s", -5, 0xBEEFu, u"x");
  // %hs takes a narrow string inside a wide format. %5.2f rounds to 3.14, four characters, and
  // pads it to five with one space in front.
  b.Format(u"%hs|%5.2f", "narrow", 3.14159);
  c.Format(u"%-4s|", u"ab");
  // The cast comes before the shift, as 1 shifted by 40 does not fit in an int.
  d.Format(u"%I64d", static_cast<long long>(1) << 40);
  e.Format(u"%s", static_cast<const char16_t*>(nullptr));
  const Case cases[] = {{u"-5-BEEF-x", a}, {u"narrow| 3.14", b}, {u"ab  |", c}, {u"1099511627776", d},
                        {u"(null)", e}};
  for (const Case& k : cases) EXPECT_EQ(std::u16string(k.expected), k.got.Str());
  CString f(u"x");
  f.AppendFormat(u"=%u", 7u);
  EXPECT_EQ(u"x=7", f.Str());
}

TEST(CStringTest, FormatMessageInsertsAndOddPercents) {
  struct Case {
    const char16_t* format;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"%1 and %2 share session %3!d!", u"host-a and host-b share session 3"},
      {u"%2%1", u"host-bhost-a"},
      {u"%10", u"host-a0"},           // insert 1, then a literal 0
      {u"100%", u"100%"},             // a lone % at the end stays
      {u"50%% of %1", u"50% of host-a"},
      {u"a%nb", u"a\r\nb"},
      {u"%x %0", u"%x %0"},           // unknown sequences stay as written
  };
  for (const Case& k : cases) {
    CString s;
    // The same three arguments go to each format, whether it uses them or not. The third is an
    // int, so a format may name it only with !d!, as the first case does.
    s.FormatMessage(k.format, u"host-a", u"host-b", 3);
    EXPECT_EQ(std::u16string(k.expected), s.Str()) << CStringA(k.format).GetString();
  }
}

TEST(CStringTest, MembersClampOutOfRangePositions) {
  CString s(u"  Hello, World  ");
  s.Trim();
  EXPECT_EQ(u"Hello, World", s.Str());
  EXPECT_EQ(u"Hello", s.Left(5).Str());
  EXPECT_EQ(u"World", s.Right(5).Str());
  EXPECT_EQ(u"", s.Mid(100).Str());
  EXPECT_EQ(u"Hello, World", s.Left(100).Str());
  EXPECT_EQ(u"", s.Mid(3, -1).Str());
  EXPECT_EQ(0, s.GetAt(-1));
  // The trimmed text has 12 units, at 0 to 11, so 12 is just past the end and gives 0 like a
  // negative position.
  EXPECT_EQ(0, s.GetAt(12));
  EXPECT_EQ(7, s.Find(u"World"));
  EXPECT_EQ(-1, s.Find(u'o', 99));
  EXPECT_EQ(8, s.ReverseFind(u'o'));
  EXPECT_EQ(5, s.FindOneOf(u",;"));
  EXPECT_EQ(3, s.Replace(u'l', u'L'));
  EXPECT_EQ(u"HeLLo, WorLd", s.Str());
  EXPECT_EQ(1, s.Replace(u", ", u"--"));
  EXPECT_EQ(u"HeLLo--WorLd", s.Str());
  EXPECT_EQ(2, s.Remove(u'-'));
  // Position 99 is past the end, so the mark is appended: HeLLoWorLd! loses its first two units
  // and becomes LLoWorLd!.
  s.Insert(99, u'!');
  s.Delete(0, 2);
  EXPECT_EQ(u"LLoWorLd!", s.Str());
  EXPECT_EQ(u"LLO", CString(u"llo").MakeUpper().Str());
  EXPECT_EQ(u"ab", CString(u"xxabyy").Trim(u"xy").Str());
}

TEST(CStringTest, CompareNoCaseFoldsEachUnit) {
  EXPECT_EQ(0, CString(u"ÄBC").CompareNoCase(u"äbc"));
  EXPECT_LT(CString(u"abc").CompareNoCase(u"ABD"), 0);
  EXPECT_GT(CString(u"abcd").CompareNoCase(u"ABC"), 0);
  EXPECT_EQ(0, CStringA("WINDOWS").CompareNoCase("windows"));
}

TEST(CStringTest, ConversionsUseCodePage1252) {
  CStringA narrow("caf\xE9 \x80");  // é and the euro sign in 1252
  CString wide(narrow);
  EXPECT_EQ(u"café €", wide.Str());
  CStringA back(wide);
  EXPECT_EQ(std::string("caf\xE9 \x80"), back.Str());
  EXPECT_EQ("CAF\xC9", CStringA("caf\xE9").MakeUpper().Str());
}

TEST(CStringTest, TokenizeAndBuffers) {
  CString s(u";a;;b;");
  int at = 0;
  std::vector<std::u16string> tokens;
  // Runs of separators are skipped, so no empty tokens come out. When nothing is left, Tokenize
  // sets the position to -1, which ends the loop.
  for (CString t = s.Tokenize(u";", at); at >= 0; t = s.Tokenize(u";", at)) tokens.push_back(t.Str());
  EXPECT_EQ((std::vector<std::u16string>{u"a", u"b"}), tokens);

  CString b;
  WCHAR* p = b.GetBuffer(10);
  p[0] = u'h';
  p[1] = u'i';
  // ReleaseBuffer without a length measures up to this zero, so it must be written first.
  p[2] = 0;
  b.ReleaseBuffer();
  EXPECT_EQ(u"hi", b.Str());
  b.GetBufferSetLength(1);
  b.ReleaseBuffer(1);
  EXPECT_EQ(u"h", b.Str());
}

TEST(CStringTest, LoadStringOfAMissingIdLeavesItEmpty) {
  CString s(u"before");
  EXPECT_FALSE(s.LoadString(static_cast<HINSTANCE>(nullptr), 64999));
  EXPECT_TRUE(s.IsEmpty());
}

TEST(CollectionsTest, PositionsWalkInsertAndRemove) {
  CStringList list;
  POSITION b = list.AddTail(u"b");
  list.AddHead(u"a");
  list.InsertAfter(b, u"c");
  list.InsertBefore(b, u"a2");
  std::u16string seen;
  // GetNext returns the current item and moves pos on, so the loop has no step of its own.
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) seen += list.GetNext(pos).Str();
  EXPECT_EQ(u"aa2bc", seen);
  // The position taken from AddTail still names the same item after insertions on both sides of
  // it.
  EXPECT_EQ(b, list.Find(u"b"));
  EXPECT_EQ(nullptr, list.Find(u"zz"));
  EXPECT_EQ(u"c", list.GetAt(list.FindIndex(3)).Str());
  EXPECT_EQ(nullptr, list.FindIndex(4));
  list.RemoveAt(b);
  EXPECT_EQ(3, list.GetCount());
  EXPECT_EQ(u"c", list.RemoveTail().Str());
  EXPECT_EQ(u"a", list.RemoveHead().Str());
  CPtrList pointers;
  int x = 0;
  pointers.AddTail(&x);
  EXPECT_EQ(&x, pointers.GetHead());
}

}  // namespace
