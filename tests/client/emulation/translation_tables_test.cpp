#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstring>

#include "client/emulation/codepage.h"
#include "client/emulation/icu_adapter.h"
#include "client/emulation/translation_tables.h"
#include "tests/client/emulation/codepage_fixture.h"

namespace {

using qx::test::CodePageFixture;

struct Tables {
  BYTE e2a[256];
  BYTE a2e[256];
  BYTE e2aFlags[256];
  BYTE a2eFlags[256];
  bool operator==(const Tables& other) const { return memcmp(this, &other, sizeof *this) == 0; }
};

// Base tables that stand out: a build that keeps them is easy to see.
struct BaseTables {
  BYTE e2a[256];
  BYTE a2e[256];
  BaseTables() {
    for (int i = 0; i < 256; ++i) {
      e2a[i] = static_cast<BYTE>(255 - i);
      a2e[i] = static_cast<BYTE>(255 - i);
    }
  }
};

// What ICU's own converter of a CCSID says a byte is.
class IcuReference {
 public:
  explicit IcuReference(const char* name) {
    UErrorCode error = U_ZERO_ERROR;
    converter_ = ucnv_open(name, &error);
  }
  ~IcuReference() { ucnv_close(converter_); }
  bool ok() const { return converter_ != nullptr; }
  WCHAR ToUnicode(BYTE byte) {
    char in = static_cast<char>(byte);
    UChar out[4];
    UErrorCode error = U_ZERO_ERROR;
    int32_t count = ucnv_toUChars(converter_, out, 4, &in, 1, &error);
    return count == 1 ? out[0] : 0xFFFF;
  }

 private:
  UConverter* converter_ = nullptr;
};

// The windows-1252 byte of a character, or -1.
int Cp1252_byte(WCHAR unit) {
  char byte;
  return qx::WideToCp1252(unit, &byte) ? static_cast<BYTE>(byte) : -1;
}

class TranslationTablesTest : public CodePageFixture {
 protected:
  Tables Build(CodePageState* record) {
    Tables t;
    Build_translation_tables(record, t.e2a, base_.e2a, t.a2e, base_.a2e, t.e2aFlags, t.a2eFlags);
    return t;
  }
  Tables Build() { return Build(&record_); }

  BaseTables base_;
};

TEST_F(TranslationTablesTest, Ccsid37OnWindows1252) {
  Use(1252, 37);
  Tables t = Build();
  EXPECT_EQ(0x41, t.e2a[0xC1]);
  EXPECT_EQ(0xC1, t.a2e[0x41]);
  EXPECT_EQ(0x7C, t.e2a[0x6A]);  // "|" although 37 has the broken bar there
  EXPECT_EQ(0xA6, Cp1252_byte(0x00A6));
  EXPECT_EQ(0x6A, t.a2e[0xA6]);
  // The fixed parts: controls, attributes and their inverse.
  EXPECT_EQ(0x00, t.e2a[0x00]);
  EXPECT_EQ(0x20, t.e2a[0x05]);
  EXPECT_EQ(0x5C, t.e2a[0x0E]);
  EXPECT_EQ(0x1C, t.e2a[0x1C]);
  EXPECT_EQ(0x1E, t.e2a[0x1E]);
  EXPECT_EQ(0xE0, t.e2a[0x20]);
  EXPECT_EQ(0xFF, t.e2a[0x3F]);
  EXPECT_EQ(0x8E, t.a2e[0x01]);
  EXPECT_EQ(0x40, t.a2e[0x1F]);
  EXPECT_EQ(0x20, t.a2e[0xE0]);
  EXPECT_EQ(0x3F, t.a2e[0xFF]);
  // 1252's E0-FF are attribute bytes on the screen: the letters there
  // borrow display bytes 1252 gives characters 37 lacks (7F, 80 ...).
  EXPECT_EQ(0xE2, Cp1252_byte(0x00E2));
  EXPECT_EQ(1, t.e2aFlags[0x42]);         // a with circumflex
  EXPECT_EQ(0x7F, t.e2a[0x42]);
  EXPECT_EQ(0x42, t.a2e[0x7F]);
  EXPECT_EQ(1, t.a2eFlags[0x7F]);
  EXPECT_EQ(0x80, t.e2a[0x43]);           // the euro's byte, which 37 lacks
  // So does the control character at FF, whose code is above 0020.
  EXPECT_EQ(1, t.e2aFlags[0xFF]);
  int borrowed = 0;
  for (int i = 0; i < 256; ++i) {
    borrowed += t.e2aFlags[i];
    EXPECT_LE(t.a2eFlags[i], 1) << i;
  }
  EXPECT_EQ(33, borrowed);
}

TEST_F(TranslationTablesTest, PagesThatCannotBeConvertedKeepTheBaseTables) {
  Use(1252, 850);  // converted, but not EBCDIC
  Tables t = Build();
  EXPECT_EQ(0, memcmp(t.e2a, base_.e2a, 256));
  EXPECT_EQ(0, memcmp(t.a2e, base_.a2e, 256));
  Use(1252, 1252);  // no converter at all
  t = Build();
  EXPECT_EQ(0, memcmp(t.e2a, base_.e2a, 256));
  Tables none;
  Build_translation_tables(nullptr, none.e2a, base_.e2a, none.a2e, base_.a2e, none.e2aFlags,
                           none.a2eFlags);
  EXPECT_EQ(0, memcmp(none.a2e, base_.a2e, 256));
}

TEST_F(TranslationTablesTest, BuildingTwiceGivesTheSameTables) {
  Use(1252, 875);
  EXPECT_TRUE(Build() == Build());
}

// The EBCDIC pages of the western countries and their euro variants: every
// graphic byte shows as its own 1252 byte when 1252 has its character, else
// as a borrowed byte, and both convert back to the EBCDIC byte.
TEST_F(TranslationTablesTest, EbcdicPagesRoundTripThroughTheTables) {
  struct Page {
    DWORD codePage;
    const char* icuName;
  } pages[] = {
      {37, "ibm-37"},       {20273, "ibm-273"},   {20277, "ibm-277"},   {20278, "ibm-278"},
      {20280, "ibm-280"},   {20284, "ibm-284"},   {20285, "ibm-285"},   {20297, "ibm-297"},
      {500, "ibm-500"},     {20871, "ibm-871"},   {1140, "ibm-1140"},   {1141, "ibm-1141"},
      {1142, "ibm-1142"},   {1143, "ibm-1143"},   {1144, "ibm-1144"},   {1145, "ibm-1145"},
      {1146, "ibm-1146"},   {1147, "ibm-1147"},   {1148, "ibm-1148"},   {1149, "ibm-1149"},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.codePage);
    Use(1252, page.codePage);
    Tables t = Build();
    IcuReference reference(page.icuName);
    ASSERT_TRUE(reference.ok());
    for (int e = 0x41; e <= 0xFF; ++e) {
      if (e == 0x6A) continue;
      WCHAR unit = reference.ToUnicode(static_cast<BYTE>(e));
      if (unit < 0x20 || unit == 0xFFFF) continue;
      int own = Cp1252_byte(unit);
      BYTE d = t.e2a[e];
      if (own >= 0x20 && own <= 0xDF) {
        EXPECT_EQ(own, d) << std::hex << e;
        EXPECT_EQ(0, t.e2aFlags[e]) << std::hex << e;
      } else if (d != 0) {
        EXPECT_EQ(1, t.e2aFlags[e]) << std::hex << e;
        EXPECT_EQ(1, t.a2eFlags[d]) << std::hex << e;
      }
      if (d != 0) {
        EXPECT_EQ(e, t.a2e[d]) << std::hex << e;
      }
    }
  }
}

TEST_F(TranslationTablesTest, CharactersTheDisplayPageLacksBorrowFreeBytes) {
  Use(1252, 875);  // Greek
  Tables t = Build();
  IcuReference reference("ibm-875");
  int borrowed = 0;
  for (int e = 0x41; e <= 0xFF; ++e) {
    if (!t.e2aFlags[e]) continue;
    ++borrowed;
    BYTE d = t.e2a[e];
    EXPECT_EQ(e, t.a2e[d]);
    EXPECT_EQ(1, t.a2eFlags[d]);
    EXPECT_NE(0x0E, d);
    EXPECT_NE(0x0F, d);
    EXPECT_LT(d, 0xE0);
  }
  EXPECT_GE(borrowed, 48);  // at least the Greek alphabet
  // Capital alpha (0x41 in 875) is one of them.
  EXPECT_EQ(0x0391, reference.ToUnicode(0x41));
  EXPECT_EQ(1, t.e2aFlags[0x41]);
  // Every borrowed display byte stands for one EBCDIC byte only.
  int owners[256] = {};
  for (int e = 0x40; e <= 0xFF; ++e) {
    if (t.e2aFlags[e]) ++owners[t.e2a[e]];
  }
  for (int d = 0; d < 256; ++d) EXPECT_LE(owners[d], 1) << d;
}

TEST_F(TranslationTablesTest, BuiltInTablesMatchThePublishedMappings) {
  struct Page {
    DWORD codePage;
    const char* icuName;
    DWORD pairs;
  } pages[] = {{37, "ibm-37", 352}, {500, "ibm-500", 352}, {1140, "ibm-1140", 351},
               {1148, "ibm-1148", 351}};
  for (const Page& page : pages) {
    SCOPED_TRACE(page.codePage);
    BuiltinEbcdicTable* table = Find_builtin_ebcdic_table(page.codePage);
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(page.pairs, table->pairCount);
    IcuReference reference(page.icuName);
    for (int b = 0; b < 256; ++b) {
      EXPECT_EQ(reference.ToUnicode(static_cast<BYTE>(b)), table->toUnicode[b]) << b;
    }
    for (DWORD i = 1; i < table->pairCount; ++i) {
      EXPECT_LT(table->pairs[i - 1].unicode, table->pairs[i].unicode);
    }
    bool found = false;
    EXPECT_EQ(0xC1, Builtin_unicode_to_ebcdic(table, u'A', &found));
    EXPECT_TRUE(found);
    BYTE exclamation = Builtin_unicode_to_ebcdic(table, u'!', nullptr);
    EXPECT_EQ(exclamation, Builtin_unicode_to_ebcdic(table, 0xFF01, &found));  // fullwidth
    EXPECT_TRUE(found);
    EXPECT_EQ(0x6F, Builtin_unicode_to_ebcdic(table, 0x4E00, &found));
    EXPECT_FALSE(found);
  }
  // The one-way pairs: overline on every page, D with stroke on 37 and 500.
  bool found = false;
  EXPECT_EQ(0xBC, Builtin_unicode_to_ebcdic(Find_builtin_ebcdic_table(1148), 0x203E, &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(0xAC, Builtin_unicode_to_ebcdic(Find_builtin_ebcdic_table(500), 0x0110, &found));
  EXPECT_TRUE(found);
  Builtin_unicode_to_ebcdic(Find_builtin_ebcdic_table(1140), 0x0110, &found);
  EXPECT_FALSE(found);
  Builtin_unicode_to_ebcdic(Find_builtin_ebcdic_table(1140), 0x00A4, &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(0x20AC, Find_builtin_ebcdic_table(1140)->toUnicode[0x9F]);
  EXPECT_EQ(0x00A4, Find_builtin_ebcdic_table(37)->toUnicode[0x9F]);
  EXPECT_EQ(nullptr, Find_builtin_ebcdic_table(273));
}

TEST_F(TranslationTablesTest, BuiltInTablesBuildWhatTheConvertersBuild) {
  for (DWORD page : {37u, 500u, 1140u, 1148u}) {
    SCOPED_TRACE(page);
    Use(1252, page);
    Tables withConverter = Build();
    Icu_simulate_missing_data(true);
    CodePageState noData;
    Init_code_page_state(&noData);
    ASSERT_EQ(1, Set_server_code_page(&noData, page));
    ASSERT_EQ(nullptr, noData.serverConverter);
    Tables builtIn = Build(&noData);
    Release_code_page_state(&noData);
    Icu_simulate_missing_data(false);
    EXPECT_EQ(0, memcmp(withConverter.e2a, builtIn.e2a, 256));
    EXPECT_EQ(0, memcmp(withConverter.a2e, builtIn.a2e, 256));
  }
}

TEST_F(TranslationTablesTest, EachSessionShowsItsOwnCharacters) {
  BYTE e2a[256], a2e[256], e2aFlags[256], a2eFlags[256];
  Session_select_code_page_pair(0, 1252, 1140, 0);
  Session_select_code_page_pair(1, 1252, 37, 0);
  EXPECT_EQ(1140u, Build_session_translation_tables(0, e2a, base_.e2a, a2e, base_.a2e, e2aFlags,
                                                    a2eFlags));
  EXPECT_EQ(0x80, e2a[0x9F]);
  EXPECT_EQ(0x20AC, Session_ibm_display_char(0, 0x80));
  EXPECT_EQ(37u, Build_session_translation_tables(1, e2a, base_.e2a, a2e, base_.a2e, e2aFlags,
                                                  a2eFlags));
  EXPECT_EQ(0xA4, e2a[0x9F]);
  // The second build leaves the first session's characters alone.
  EXPECT_EQ(0x20AC, Session_ibm_display_char(0, 0x80));
  EXPECT_EQ(0x0080, Session_ibm_display_char(1, 0x80));
  g_awIbmDisplayTable[0x80] = 0x2022;  // a key-map file's entry shows where no build set one
  EXPECT_EQ(0x2022, Session_ibm_display_char(1, 0x80));
  EXPECT_EQ(0u, Build_session_translation_tables(7, e2a, base_.e2a, a2e, base_.a2e, e2aFlags,
                                                 a2eFlags));
  EXPECT_EQ(0, memcmp(e2a, base_.e2a, 256));
}

}  // namespace
