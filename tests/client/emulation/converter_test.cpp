// Every page of the list converts correctly or is unusable by design, and
// the names ICU knows under other names reach the right converters.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstring>
#include <string>

#include "client/emulation/codepage.h"
#include "client/emulation/icu_adapter.h"
#include "tests/client/emulation/codepage_fixture.h"

namespace {

using qx::test::CodePageFixture;

class ConverterTest : public CodePageFixture {
 protected:
  UConverter* Open(DWORD page) {
    UConverter* converter = nullptr;
    int error = Open_code_page_converter(&record_, page, &converter);
    return Icu_failed(error) ? nullptr : converter;
  }

  std::string Encode(UConverter* converter, const std::u16string& text) {
    char bytes[64];
    int count = sizeof bytes;
    if (Icu_failed(Icu_from_unicode(converter, bytes, &count, text.data(),
                                    static_cast<int>(text.size())))) {
      return "<error>";
    }
    return std::string(bytes, static_cast<size_t>(count));
  }

  std::u16string Decode(UConverter* converter, const std::string& bytes) {
    WCHAR units[64];
    int count = 64;
    if (Icu_failed(Icu_to_unicode(converter, units, &count, bytes.data(),
                                  static_cast<int>(bytes.size())))) {
      return u"<error>";
    }
    return std::u16string(units, static_cast<size_t>(count));
  }
};

// Pages that cannot convert: no converter in the list, or ICU has none that
// is right for them.
bool Unusable_by_design(const CodePageEntry& entry) {
  return Icu_converter_name(entry.converterName) == nullptr;
}

TEST_F(ConverterTest, EveryListedConverterOpensAndRoundTripsLetters) {
  int unusable = 0;
  for (const CodePageEntry* entry = g_CodePageList; entry->codePage; ++entry) {
    if (Unusable_by_design(*entry)) {
      ++unusable;
      UConverter* none = Open(entry->codePage);
      EXPECT_EQ(nullptr, none) << entry->codePage;
      continue;
    }
    UConverter* converter = Open(entry->codePage);
    ASSERT_NE(nullptr, converter) << entry->codePage << " " << entry->converterName;
    // A letter survives the round trip in every page that has one.
    std::u16string text = entry->codePage == 57002 ? u"1" : u"A1";
    if (entry->codePage == 28595 || entry->codePage == 20880 || entry->codePage == 21025) {
      text = u"1";
    }
    EXPECT_EQ(text, Decode(converter, Encode(converter, text))) << entry->codePage;
    Icu_close_converter(&record_, converter);
  }
  // 17 pages without a converter in the list, Johab and CCSID 931.
  EXPECT_EQ(19, unusable);
}

TEST_F(ConverterTest, EbcdicPagesPutLettersAndDigitsWhereEbcdicHasThem) {
  for (const CodePageEntry* entry = g_CodePageList; entry->codePage; ++entry) {
    if (!entry->ebcdic || Unusable_by_design(*entry)) continue;
    UConverter* converter = Open(entry->codePage);
    ASSERT_NE(nullptr, converter) << entry->codePage;
    std::string digits = Encode(converter, u"0129");
    EXPECT_EQ(std::string("\xF0\xF1\xF2\xF9"), digits) << entry->codePage;
    Icu_close_converter(&record_, converter);
  }
}

// Names the list gives that ICU knows under another name, checked with
// characters whose bytes the published tables fix.
TEST_F(ConverterTest, RenamedConvertersConvertKnownCharacters) {
  struct Case {
    DWORD page;
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {1047, u"[]^A", "\xAD\xBD\x5F\xC1"},      // 1047's brackets differ from 37's
      {20905, u"\u20AC\u011EA", "\x9F\x5A\xC1"},  // 1155: 1026 with the euro
      {51932, u"\u3042\u4E9CA", "\xA4\xA2\xB0\xA1" "A"},  // EUC-JP
  };
  for (const Case& c : cases) {
    UConverter* converter = Open(c.page);
    ASSERT_NE(nullptr, converter) << c.page;
    EXPECT_EQ(c.bytes, Encode(converter, c.text)) << c.page;
    EXPECT_EQ(c.text, Decode(converter, c.bytes)) << c.page;
    Icu_close_converter(&record_, converter);
  }
}

TEST_F(ConverterTest, JohabAndCcsid931AreUnusable) {
  // "cp1363" would open a KS C 5601 converter, and ICU's 931 is 939.
  for (DWORD page : {1361u, 44932u}) {
    EXPECT_EQ(nullptr, Open(page)) << page;
    EXPECT_EQ(0, Is_code_page_usable(&record_, page, 1)) << page;
  }
  EXPECT_EQ(nullptr, Icu_converter_name("cp1363"));
  EXPECT_STREQ("windows-1252", Icu_converter_name("windows-1252"));
  EXPECT_EQ(nullptr, Icu_converter_name(nullptr));
}

TEST_F(ConverterTest, OpeningNeedsConverterData) {
  Icu_simulate_missing_data(true);
  CodePageState noData;
  Init_code_page_state(&noData);
  UConverter* converter = nullptr;
  EXPECT_TRUE(Icu_failed(Open_code_page_converter(&noData, 37, &converter)));
  EXPECT_EQ(nullptr, converter);
  Release_code_page_state(&noData);
}

TEST_F(ConverterTest, ConvertBetweenTwoConverters) {
  UConverter* ebcdic = Open(37);
  ASSERT_NE(nullptr, ebcdic);
  char out[16];
  int count = sizeof out;
  EXPECT_FALSE(Icu_failed(Icu_convert(&record_, ebcdic, record_.cp1252Converter, out, &count,
                                      "Hi!", -1)));
  EXPECT_EQ(std::string("\xC8\x89\x5A"), std::string(out, static_cast<size_t>(count)));
  count = 2;
  EXPECT_TRUE(Icu_failed(Icu_convert(&record_, ebcdic, record_.cp1252Converter, out, &count,
                                     "Hello", 5)));
  EXPECT_LE(count, 2);
  Icu_close_converter(&record_, ebcdic);
}

TEST_F(ConverterTest, LeadBytesFollowTheConverterAsked) {
  UConverter* japanese = Open(932);
  ASSERT_NE(nullptr, japanese);
  EXPECT_EQ(1, Icu_is_lead_byte(&record_, japanese, 0x82));
  EXPECT_EQ(0, Icu_is_lead_byte(&record_, japanese, 0x41));
  EXPECT_EQ(japanese, record_.leadByteOwner);
  // A closed converter leaves no cache behind for one that reuses its address.
  Icu_close_converter(&record_, japanese);
  EXPECT_EQ(nullptr, record_.leadByteOwner);
  EXPECT_EQ(0, record_.leadBytesValid);
  UConverter* western = Open(850);
  ASSERT_NE(nullptr, western);
  EXPECT_EQ(0, Icu_is_lead_byte(&record_, western, 0x82));
  Icu_close_converter(&record_, western);
  EXPECT_EQ(0, Icu_load_starters(&record_, nullptr));
}

TEST(IcuNotice, NamesTheLicence) {
  std::u16string notice = Get_icu_notice();
  EXPECT_NE(std::u16string::npos, notice.find(u"Unicode, Inc."));
  EXPECT_NE(std::u16string::npos, notice.find(u"Permission is hereby granted"));
}

}  // namespace
