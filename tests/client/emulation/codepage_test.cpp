/*
 * Checks how Windows code pages are classified, looked up and paired for a terminal session. The
 * classification and list tests call plain lookups and use no record. The record tests work on
 * record_, which the fixture initialises afresh around each test, and go from setting one page to
 * choosing a display and server pair. The session tests reach the same rules through a session
 * number. Loss of the converter data is simulated before a second record is initialised, since a
 * record takes its converter state at that point.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "client/emulation/codepage.h"
#include "client/emulation/icu_adapter.h"
#include "tests/client/emulation/codepage_fixture.h"

namespace {

using qx::test::CodePageFixture;

// ---------------------------------------------------------------- classification

TEST(CodePageClassification, ScriptFamilies) {
  // Nearby numbers do not share a family: 50225 is Korean, 50227 simplified Chinese and 50229
  // traditional Chinese. ASCII 20127, western 1252, EBCDIC 37 and page 0 all land in
  // CPSCRIPT_OTHER.
  struct Case {
    DWORD page;
    DWORD script;
  } cases[] = {
      {932, CPSCRIPT_JAPANESE},          {20932, CPSCRIPT_JAPANESE},
      {51932, CPSCRIPT_JAPANESE},        {40932, CPSCRIPT_JAPANESE},
      {44932, CPSCRIPT_JAPANESE},        {936, CPSCRIPT_SIMPLIFIED_CHINESE},
      {41936, CPSCRIPT_SIMPLIFIED_CHINESE}, {950, CPSCRIPT_TRADITIONAL_CHINESE},
      {41950, CPSCRIPT_TRADITIONAL_CHINESE}, {949, CPSCRIPT_KOREAN},
      {40949, CPSCRIPT_KOREAN},          {51949, CPSCRIPT_KOREAN},
      {1361, CPSCRIPT_KOREAN},           {20833, CPSCRIPT_KOREAN},
      {50225, CPSCRIPT_KOREAN},          {20290, CPSCRIPT_JAPANESE},
      {50221, CPSCRIPT_JAPANESE},        {50229, CPSCRIPT_TRADITIONAL_CHINESE},
      {20000, CPSCRIPT_TRADITIONAL_CHINESE}, {50227, CPSCRIPT_SIMPLIFIED_CHINESE},
      {1200, CPSCRIPT_UNICODE},          {1201, CPSCRIPT_UNICODE},
      {65001, CPSCRIPT_UNICODE},         {20127, CPSCRIPT_OTHER},
      {1252, CPSCRIPT_OTHER},            {37, CPSCRIPT_OTHER},
      {0, CPSCRIPT_OTHER},
  };
  for (const Case& c : cases) EXPECT_EQ(c.script, Get_code_page_script(c.page)) << c.page;
}

TEST(CodePageClassification, RightToLeftAndDoubleByte) {
  // Several rows sit on the edges of ranges: 720 is right to left but 721 is not, and 47999 is
  // double byte but 48000 is not. Korean 20833 answers 0 for double byte, so that flag cannot be
  // derived from the script family. UTF-8 answers 0 too, although its characters can take several
  // bytes.
  struct Case {
    DWORD page;
    DWORD rightToLeft;
    DWORD doubleByte;
  } cases[] = {
      {708, 1, 0},   {720, 1, 0},   {721, 0, 0},   {862, 1, 0},   {1255, 1, 0},
      {20424, 1, 0}, {38598, 1, 0}, {40001, 1, 0}, {1252, 0, 0},  {931, 0, 0},
      {932, 0, 1},   {950, 0, 1},   {951, 0, 0},   {1200, 0, 1},  {1361, 0, 1},
      {20936, 0, 1}, {40932, 0, 1}, {47999, 0, 1}, {48000, 0, 0}, {50220, 0, 1},
      {54936, 0, 1}, {57002, 0, 0}, {20833, 0, 0}, {65001, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.rightToLeft, Is_right_to_left_code_page(c.page)) << c.page;
    EXPECT_EQ(c.doubleByte, Is_double_byte_code_page(c.page)) << c.page;
  }
}

TEST(CodePageList, HoldsTheKnownPagesOnce) {
  std::set<DWORD> pages;
  int rows = 0;
  // A row with page 0 ends the list, so it must stay last; a 0 in the middle would hide the rows
  // after it from this loop.
  for (const CodePageEntry* entry = g_CodePageList; entry->codePage; ++entry, ++rows) {
    pages.insert(entry->codePage);
    EXPECT_NE(nullptr, entry->displayName) << entry->codePage;
    if (entry->ebcdic) {
      EXPECT_NE(0u, entry->ccsid) << entry->codePage;
    }
  }
  // The set drops repeats and the row counter does not, so a page listed twice would give more
  // rows than distinct pages. Adding or removing a page means changing both numbers.
  EXPECT_EQ(144, rows);
  EXPECT_EQ(144u, pages.size());
}

TEST(CodePageList, Lookups) {
  EXPECT_EQ(1252u, Find_code_page_by_name(u"Latin I (ANSI) - CP1252"));
  EXPECT_EQ(0u, Find_code_page_by_name(u"Latin I"));
  EXPECT_EQ(0u, Find_code_page_by_name(nullptr));
  EXPECT_EQ(std::u16string(u"Japanese (EUC)"), Get_code_page_display_name(51932));
  EXPECT_EQ(nullptr, Get_code_page_display_name(12345));
  EXPECT_EQ(128u, Find_code_page_font_charset(932));
  EXPECT_EQ(222u, Find_code_page_font_charset(874));
  EXPECT_EQ(1u, Find_code_page_font_charset(12345));
  EXPECT_EQ(1u, Is_ebcdic_code_page(20273));
  EXPECT_EQ(0u, Is_ebcdic_code_page(1252));
  EXPECT_EQ(0u, Is_ebcdic_code_page(12345));
}

TEST(CodePageList, HostIdentifiers) {
  struct Case {
    DWORD page;
    int found;
    DWORD cpgid;
    DWORD gcsgid;
  } cases[] = {
      {40932, 1, 290, 1172},  // CCSID 930
      {1148, 1, 1148, 695},   {37, 1, 37, 697},     {20833, 1, 833, 1173},
      {44932, 1, 37, 101},    {40016, 1, 875, 1371}, {20273, 1, 273, 697},
      {1252, 0, 0, 0},        {930, 0, 0, 0},        {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Both outputs start at 99 so that the rows with no match prove the function writes 0 to them:
    // 1252 must return 0 and turn both 99s into 0.
    DWORD cpgid = 99;
    DWORD gcsgid = 99;
    EXPECT_EQ(c.found, Get_code_page_host_ids(c.page, &cpgid, &gcsgid)) << c.page;
    EXPECT_EQ(c.cpgid, cpgid) << c.page;
    EXPECT_EQ(c.gcsgid, gcsgid) << c.page;
  }
}

TEST(CodePageList, FamilyTables) {
  struct Case {
    DWORD script;
    DWORD kind;
    DWORD page;
  } cases[] = {
      {CPSCRIPT_OTHER, CPKIND_3270, 37},
      {CPSCRIPT_SIMPLIFIED_CHINESE, CPKIND_3270, 0},
      {CPSCRIPT_SIMPLIFIED_CHINESE, CPKIND_3270E, 40936},
      {CPSCRIPT_TRADITIONAL_CHINESE, CPKIND_5555, 40950},
      {CPSCRIPT_JAPANESE, CPKIND_3270E, 40932},
      {CPSCRIPT_KOREAN, CPKIND_5555, 20833},
      {CPSCRIPT_OTHER, CPKIND_5250, 37},
      {CPSCRIPT_KOREAN, CPKIND_5250, 0},
      {CPSCRIPT_OTHER, CPKIND_VT, 0},
      {CPSCRIPT_JAPANESE, CPKIND_VT, 932},
      {CPSCRIPT_KOREAN, CPKIND_HP, 949},
      {CPSCRIPT_UNICODE, CPKIND_HP, 0},
      {CPSCRIPT_OTHER, CPKIND_ANY, 0},
      {CPSCRIPT_OTHER, 99, 0},
  };
  // 0 means the family has no page of its own for that kind, and pair selection then falls back on
  // the display page: simplified Chinese has 40936 for CPKIND_3270E but 0 for CPKIND_3270.
  for (const Case& c : cases) {
    EXPECT_EQ(c.page, Find_family_code_page(c.script, c.kind)) << c.script << "/" << c.kind;
  }
}

TEST(CodePageList, FamilyKindOfTerminalType) {
  // The position in the array is the terminal type and the value its family kind: types 0 to 7
  // give 2, 10 to 13 give 1, and 18 alone gives 5. Inserting a terminal type shifts the values
  // after it.
  const DWORD expected[] = {2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 1, 1, 1, 1, 0, 0, 0, 0, 5, 4, 4, 4};
  for (int index = 0; index < static_cast<int>(std::size(expected)); ++index) {
    EXPECT_EQ(expected[index], Family_kind_of_terminal_type(index)) << index;
  }
  EXPECT_EQ(4u, Family_kind_of_terminal_type(26));
  EXPECT_EQ(4u, Family_kind_of_terminal_type(-1));
}

// ---------------------------------------------------------------- records

class CodePageRecordTest : public CodePageFixture {};

TEST_F(CodePageRecordTest, ConstructionTakesTheSystemPage) {
  EXPECT_EQ(1, record_.converterDataPresent);
  EXPECT_EQ(1u, record_.convertersAllowed);
  EXPECT_NE(nullptr, record_.utf16Converter);
  EXPECT_NE(nullptr, record_.cp1252Converter);
  EXPECT_EQ(GetACP(), record_.displayCodePage);
  EXPECT_EQ(record_.displayCodePage, record_.serverCodePage);
  EXPECT_EQ(nullptr, record_.serverConverter);  // the platform converts it
  EXPECT_EQ(0u, record_.utf8HostMode);
}

TEST_F(CodePageRecordTest, DisplayFlagsFollowThePage) {
  Use(932);
  EXPECT_EQ(1u, record_.displayDoubleByte);
  EXPECT_EQ(CPSCRIPT_JAPANESE, record_.displayScript);
  // One record goes through three pages so that a flag left over from the page before would show:
  // 874 must clear the double-byte flag set by 932, and 1255 must clear the Thai flag set by 874.
  Use(874);
  EXPECT_EQ(1u, record_.displayThai);
  EXPECT_EQ(0u, record_.displayDoubleByte);
  Use(1255);
  EXPECT_EQ(1u, record_.displayRightToLeft);
  EXPECT_EQ(0u, record_.displayThai);
}

TEST_F(CodePageRecordTest, RefusedPagesChangeNothing) {
  // Page 37 opens a server converter, so the second loop can show that a refused page leaves both
  // the old number and an open converter in place.
  Use(1252, 37);
  // 0 and 65001 are refused as display pages but do not appear in the server loop, because 65001
  // is accepted there and switches on UTF-8 host mode.
  for (DWORD page : {0u, 709u, 1361u, 44932u, 12345u, 65001u}) {
    EXPECT_EQ(0, Set_display_code_page(&record_, page)) << page;
    EXPECT_EQ(1252u, record_.displayCodePage);
  }
  for (DWORD page : {709u, 1361u, 44932u, 12345u}) {
    EXPECT_EQ(0, Set_server_code_page(&record_, page)) << page;
    EXPECT_EQ(37u, record_.serverCodePage);
    EXPECT_NE(nullptr, record_.serverConverter);
  }
}

TEST_F(CodePageRecordTest, ServerPageTakesItsFlags) {
  Use(1252, 20273);
  EXPECT_EQ(1u, record_.serverEbcdic);
  EXPECT_NE(nullptr, record_.serverConverter);
  Use(1252, 874);
  EXPECT_EQ(0u, record_.serverEbcdic);
  EXPECT_EQ(1u, record_.serverThai);
  // A null serverConverter is no failure: Use asserts that the page was accepted, and the platform
  // converts 1252. Code that reads the pointer has to allow for that.
  Use(1252, 1252);
  EXPECT_EQ(nullptr, record_.serverConverter);
  EXPECT_EQ(0u, record_.serverThai);
}

TEST_F(CodePageRecordTest, Utf8HostModeKeepsTheDisplayPage) {
  Use(1252, 37);
  // 65001 is not stored as the server page. It sets a flag and opens utf8Converter, and the server
  // page becomes the display page, so 37 turns into 1252 here. Choosing an ordinary page again
  // clears both the flag and the converter.
  ASSERT_EQ(1, Set_server_code_page(&record_, kCodePageUtf8));
  EXPECT_EQ(1u, record_.utf8HostMode);
  EXPECT_EQ(1252u, record_.serverCodePage);
  EXPECT_NE(nullptr, record_.utf8Converter);
  ASSERT_EQ(1, Set_server_code_page(&record_, 37));
  EXPECT_EQ(0u, record_.utf8HostMode);
  EXPECT_EQ(nullptr, record_.utf8Converter);
}

TEST_F(CodePageRecordTest, ANewDisplayPageReplacesOnlyAServerPageThatNoLongerFits) {
  Use(1252, 1252);
  Use(932);
  EXPECT_EQ(1252u, record_.serverCodePage);  // still has a converter: kept
  Icu_simulate_missing_data(true);
  CodePageState noData;
  Init_code_page_state(&noData);
  ASSERT_EQ(1252u, noData.serverCodePage);
  ASSERT_EQ(1, Set_display_code_page(&noData, 437));
  EXPECT_EQ(437u, noData.serverCodePage);    // no converters: follows the display
  ASSERT_EQ(1, Set_server_code_page(&noData, 1140));
  ASSERT_EQ(1, Set_display_code_page(&noData, 1252));
  EXPECT_EQ(1140u, noData.serverCodePage);   // built-in pages always fit
  Release_code_page_state(&noData);
}

// The pair a session gets from its profile's pages and terminal type.
TEST_F(CodePageRecordTest, SelectionRules) {
  // An ordinary usable server page is kept; 0 leaves the choice to the terminal type. For 1252
  // with type 0 the kind is 5250 and the family table gives 37. For 936 with type 14 the table
  // gives 0, so the server page follows the display page, 936. With no display page, the server
  // page's family picks one: 40936 leads to display page 936.
  struct Case {
    DWORD display;
    DWORD server;
    int terminalType;
    DWORD wantDisplay;
    DWORD wantServer;
    DWORD wantUtf8;
  } cases[] = {
      {936, 0, 14, 936, 936, 0},      // 3270: no entry for simplified Chinese
      {936, 0, 10, 936, 40936, 0},    // TN3270E
      {936, 0, 8, 936, 40936, 0},     // 5555
      {950, 0, 10, 950, 40950, 0},
      {932, 0, 10, 932, 40932, 0},
      {949, 0, 10, 949, 20833, 0},
      {949, 0, 0, 949, 949, 0},       // 5250 keeps only western pages
      {1252, 0, 0, 1252, 37, 0},
      {1252, 0, 15, 1252, 37, 0},
      {1252, 0, 18, 1252, 1252, 0},   // HP
      {1252, 0, 20, 1252, 1252, 0},   // VT
      {0, 0, 20, 1252, 1252, 0},
      {0, 37, 0, 1252, 37, 0},        // no kind-4 page for family 0: default display
      {0, 936, 20, 936, 936, 0},
      {0, 40936, 10, 936, 40936, 0},
      {0, 40949, 8, 949, 40949, 0},
      {1361, 0, 20, 1252, 1252, 0},   // Johab unusable: default display, server refused
      {1251, 0, 20, 1251, 1251, 0},
      {12345, 0, 0, 1252, 37, 0},
      {1252, 65001, 20, 1252, 1252, 1},
      {65001, 0, 20, 1252, 1252, 1},  // UTF-8 is the host's page: the screen holds no UTF-8
      {65001, 0, 18, 1252, 1252, 1},
      {932, 65001, 20, 932, 932, 1},
      {1252, 1140, 0, 1252, 1140, 0},
  };
  for (const Case& c : cases) {
    Release_code_page_state(&record_);
    Init_code_page_state(&record_);
    Select_code_page_pair(&record_, c.display, c.server, c.terminalType);
    EXPECT_EQ(c.wantDisplay, record_.displayCodePage)
        << c.display << "/" << c.server << "/" << c.terminalType;
    EXPECT_EQ(c.wantServer, record_.serverCodePage)
        << c.display << "/" << c.server << "/" << c.terminalType;
    EXPECT_EQ(c.wantUtf8, record_.utf8HostMode);
  }
}

TEST_F(CodePageRecordTest, FitsUse) {
  // 37 fits 5250 and 3270 but not VT, and 1252 fits VT but not 5250. Double-byte 40932 fits 5555
  // and 3270E but not 5250. CPKIND_ANY lifts the limit on use, not the need for a usable page, so
  // 709 and 1361 still fail.
  struct Case {
    DWORD page;
    DWORD use;
    int fits;
  } cases[] = {
      {37, CPKIND_5250, 1},    {37, CPKIND_3270, 1},    {37, CPKIND_VT, 0},
      {40932, CPKIND_5250, 0}, {40932, CPKIND_5555, 1}, {40932, CPKIND_3270E, 1},
      {20833, CPKIND_3270, 1}, {1252, CPKIND_5250, 0},  {1252, CPKIND_VT, 1},
      {1252, CPKIND_HP, 1},    {709, CPKIND_ANY, 0},    {1361, CPKIND_ANY, 0},
      {44932, CPKIND_5555, 0}, {1047, CPKIND_3270, 1},  {12345, CPKIND_ANY, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.fits, Code_page_fits_use(&record_, c.page, c.use)) << c.page << "/" << c.use;
  }
}

TEST_F(CodePageRecordTest, ChoiceLists) {
  DWORD pages[200];
  int count = List_code_pages(&record_, CPSCRIPT_OTHER, CPKIND_5250, pages, 200);
  // Building the vector from count works only while count stays within the 200 slots, since the
  // function returns how many pages qualify even when fewer were stored. The list has 144 rows, so
  // it fits.
  std::vector<DWORD> ibm(pages, pages + count);
  for (DWORD page : {37u, 500u, 1140u, 1149u, 20273u, 20871u, 1047u, 20905u}) {
    EXPECT_NE(ibm.end(), std::find(ibm.begin(), ibm.end(), page)) << page;
  }
  for (DWORD page : {1252u, 40932u, 936u}) {
    EXPECT_EQ(ibm.end(), std::find(ibm.begin(), ibm.end(), page)) << page;
  }
  // The count tells all that qualify; only the capacity is stored.
  DWORD few[3] = {0, 0, 0xDEAD};
  // The array has three slots but a capacity of 2 is passed, so the marker 0xDEAD in the third
  // must survive.
  EXPECT_EQ(count, List_code_pages(&record_, CPSCRIPT_OTHER, CPKIND_5250, few, 2));
  EXPECT_EQ(ibm[0], few[0]);
  EXPECT_EQ(0xDEADu, few[2]);

  // Unicode pages join every family.
  count = List_code_pages(&record_, CPSCRIPT_JAPANESE, CPKIND_ANY, pages, 200);
  std::vector<DWORD> japanese(pages, pages + count);
  for (DWORD page : {932u, 51932u, 65001u, 1200u, 40932u}) {
    EXPECT_NE(japanese.end(), std::find(japanese.begin(), japanese.end(), page)) << page;
  }
  EXPECT_EQ(japanese.end(), std::find(japanese.begin(), japanese.end(), 1252u));

  count = List_usable_code_pages(&record_, pages, 200);
  std::vector<DWORD> usable(pages, pages + count);
  for (DWORD page : {437u, 1252u, 37u, 932u, 40950u, 65001u, 51932u}) {
    EXPECT_NE(usable.end(), std::find(usable.begin(), usable.end(), page)) << page;
  }
  for (DWORD page : {709u, 1361u, 44932u, 20105u}) {
    EXPECT_EQ(usable.end(), std::find(usable.begin(), usable.end(), page)) << page;
  }
}

TEST_F(CodePageRecordTest, WithoutConverterDataOnlyPlatformAndBuiltInPagesServe) {
  Icu_simulate_missing_data(true);
  CodePageState noData;
  Init_code_page_state(&noData);
  EXPECT_EQ(0u, noData.convertersAllowed);
  EXPECT_EQ(nullptr, noData.utf16Converter);
  EXPECT_EQ(1252u, noData.displayCodePage);
  EXPECT_EQ(1, Set_server_code_page(&noData, 37));
  EXPECT_EQ(nullptr, noData.serverConverter);  // the built-in table serves
  // 20273 is EBCDIC like 37 but has no built-in table, so without converters it is refused and 37
  // stays in force.
  EXPECT_EQ(0, Set_server_code_page(&noData, 20273));
  EXPECT_EQ(37u, noData.serverCodePage);
  EXPECT_EQ(1, Code_page_fits_use(&noData, 1140, CPKIND_5250));
  EXPECT_EQ(0, Code_page_fits_use(&noData, 20273, CPKIND_5250));
  EXPECT_EQ(0, Code_page_fits_use(&noData, 1252, CPKIND_VT));
  EXPECT_EQ(0, Set_display_code_page(&noData, 1200));
  Release_code_page_state(&noData);
}

TEST_F(CodePageRecordTest, EveryRecordHoldsTheDataUntilTheLastLetsGo) {
  // The count is compared with its value on entry because record_ already holds the data; that
  // hold is also why the count must still be above 0 at the end.
  LONG before = Icu_data_user_count();
  CodePageState second;
  Init_code_page_state(&second);
  EXPECT_EQ(before + 1, Icu_data_user_count());
  Release_code_page_state(&second);
  EXPECT_EQ(before, Icu_data_user_count());
  EXPECT_GT(Icu_data_user_count(), 0);
}

// ---------------------------------------------------------------- session forms

class SessionCodePageTest : public CodePageFixture {};

TEST_F(SessionCodePageTest, EachSessionKeepsItsOwnPair) {
  Session_select_code_page_pair(0, 1252, 0, 0);
  Session_select_code_page_pair(1, 932, 0, 10);
  Session_select_code_page_pair(2, 1252, 0, 20);
  EXPECT_EQ(37u, Get_server_code_page(0));
  EXPECT_EQ(40932u, Get_server_code_page(1));
  EXPECT_EQ(1252u, Get_server_code_page(2));
  EXPECT_EQ(1u, Session_is_double_byte(1));
  EXPECT_EQ(0u, Session_is_double_byte(0));
  EXPECT_EQ(37u, Get_host_code_page_id(0));
  EXPECT_EQ(697u, Get_host_character_set_id(0));
  EXPECT_EQ(290u, Get_host_code_page_id(1));
  EXPECT_EQ(0u, Get_host_code_page_id(2));
  // The display record is separate from the session records: the three selections above leave it
  // on the system page.
  EXPECT_EQ(GetACP(), Get_display_code_page_state()->displayCodePage);
}

TEST_F(SessionCodePageTest, ThaiAndRightToLeftFlags) {
  Session_select_code_page_pair(0, 874, 0, 20);
  Session_select_code_page_pair(1, 1252, 874, 20);
  Session_select_code_page_pair(2, 1255, 0, 20);
  EXPECT_EQ(1u, Session_is_thai(0));
  // Session 1 is Thai through its server page alone, with 1252 on display; the flag covers both
  // sides.
  EXPECT_EQ(1u, Session_is_thai(1));
  EXPECT_EQ(0u, Session_is_thai(2));
  EXPECT_EQ(1u, Session_is_right_to_left(2));
  EXPECT_EQ(0u, Session_is_right_to_left(0));
}

TEST_F(SessionCodePageTest, SessionNumbersOutsideTheTableAnswerNothing) {
  for (int session : {-1, 4, 99}) {
    EXPECT_EQ(nullptr, Get_session_code_page_state(session));
    EXPECT_EQ(0u, Get_display_code_page(session));
    EXPECT_EQ(0u, Get_server_code_page(session));
    EXPECT_EQ(0, Session_set_display_code_page(session, 1252));
    EXPECT_EQ(0, Session_set_server_code_page(session, 37));
    EXPECT_EQ(0u, Session_set_server_code_page_by_key(session, CPKIND_5250));
    EXPECT_EQ(0u, Session_set_default_display_code_page(session));
    EXPECT_EQ(0u, Session_set_display_code_page_for_server(session, 37));
    EXPECT_EQ(0u, Session_is_thai(session));
    EXPECT_EQ(0u, Get_host_code_page_id(session));
    Session_select_code_page_pair(session, 1252, 37, 0);
  }
}

}  // namespace
