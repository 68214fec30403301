// REFORMAT.BIN through the shared reader and writer: every record in the
// writers' versions comes back to the same bytes, older versions are read
// and written anew, newer versions are refused with their message, and the
// shapes of whole files of tests/fixtures/reformat give what the file's
// rules say.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "platform/windows.h"
#include "shared/reformat/reformat_screen.h"
#include "tests/shared/reformat/reformat_fixture.h"
#include "tests/support/device_test.h"
#include "tests/support/hex_file.h"

namespace {

using namespace qx::test::reformat;

// What a file read into.
struct Loaded {
  ReformatScreens screens;
  // Starts as partial, so a load that was never run does not look complete.
  ReformatReadResult result = kReformatReadPartial;
  Loaded() = default;
  // The destructor frees the list, and a copy would free the same screens a second time. This is
  // also why Read fills a Loaded passed by pointer instead of returning one.
  Loaded(const Loaded&) = delete;
  ~Loaded() { Free_reformat_screens(&screens); }
  // Walks the linked list, which leaves out the global section, as that hangs from m_pGlobal.
  int Count() const {
    int count = 0;
    for (const CReformatScreen* s = screens.m_pHead; s; s = s->m_pNext) ++count;
    return count;
  }
  // Counts from 0 and gives null past the end. The pointer is tested before the index is counted
  // down, so a short list stops the walk.
  CReformatScreen* At(int index) const {
    CReformatScreen* s = screens.m_pHead;
    while (s && index--) s = s->m_pNext;
    return s;
  }
};

void Read(const std::string& bytes, Loaded* loaded) {
  ReformatMemoryStream in(bytes.data(), bytes.size());
  loaded->result = Read_reformat_data(in, nullptr, nullptr, &loaded->screens);
}

// A failed write is reported but does not stop the test; the bytes written so far are still
// returned and compared.
std::string Write(const Loaded& loaded) {
  ReformatStringSink out;
  EXPECT_TRUE(Write_reformat_data(loaded.screens, out));
  return out.bytes;
}

// The fixtures are hex text and are turned into bytes here. A file that cannot be read fails the
// test by name, but the caller goes on with what it got.
std::string Fixture(const char* name) {
  bool ok = false;
  const std::string bytes =
      qx::test::Read_hex_file(std::string(QX_SOURCE_DIR) + "/tests/fixtures/reformat/" + name, &ok);
  EXPECT_TRUE(ok) << name;
  return bytes;
}

// Keeps ASCII and turns any other 16-bit unit into '?', which is enough for the plain names
// compared here.
std::string Wide_to_utf8(const WCHAR* text) {
  std::string out;
  for (; *text; ++text) out += static_cast<char>(*text < 0x80 ? *text : '?');
  return out;
}

// The smallest verification section in use here, for files that need a valid screen around the
// record under test.
const std::string kNoNewData = Verification({No_new_data()});

class ReformatFileTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // Drops messages left by earlier tests, so that a count of boxes speaks for this test alone.
    qx::ui::ResetMessageBoxes();
  }
  // Tables of cases call this once for each case and expect exactly the boxes of that case, so
  // taking the records has to empty the list as well.
  std::vector<qx::ui::MessageBoxRecord> Boxes() { return qx::ui::TakeMessageBoxes(); }
};

// One file of every record the writers write, in their versions and order.
std::string Every_record_file() {
  // The sections stand in the order the writer uses, because the test compares bytes: within a
  // screen the header, layout, tests, support actions, closing actions and speech results, then
  // the global section after the last screen, then the end tag. A record added here must keep to
  // that order.
  SpeechToText listen;
  listen.grammar = "digits";
  listen.keyEmulation = 1;
  listen.key = 0x3C00;
  listen.delay = 1;
  listen.settings = "rate=2";
  // Copied once the shared fields are set, so the two records differ just in the script and
  // verification fields. This covers speech-to-text both with and without a question to confirm.
  SpeechToText confirm = listen;
  confirm.scriptName = "Take";
  confirm.scriptArguments = "mode=\"a\"";
  confirm.scriptParameters = "12,'a,b'";
  confirm.verify = 1;
  confirm.question = "Did you say #R#?";
  confirm.verifyGrammar = "yesno";
  confirm.expected = "yes";
  confirm.confirmation = "Thanks";
  confirm.failure = "Again";
  confirm.timeout = 7;
  return Join({
      Screen(),
      Header("Sign On", "The host's sign-on screen"),
      Modifications(16, 40,
                    {Text(0, 2, "Welcome", 0x0000020F, 1), Text(1, 0, "Count", 0x0F, 0, true),
                     Copy_region(5, 10, 3, 0, 2, 30, 2, 0x0070, 2), Field_value(5, 52, 10, "QSECOFR"),
                     Copy_region(0, 0, 8, 0, 1, 80)},
                    12, 5),
      Verification({Text_matches(0, 35, u"Sign On", {0x0002, 0, 0, 0, 0, 0, 0}),
                    Text_matches(1, 0, u"\u0E01\u0E02", {}, {{0x0E34, 0x0E48}, {0, 0}}),
                    Field(5, 52, 10, 0x4000, 1), Cursor(5, 52, 1, 10), Host_profile("AS400"),
                    Text_different(23, 0, 20, "Error"), Text_no_change(2, 0, 80),
                    Persistent_variable("Mode", "0x1f"), No_new_data()}),
      Support({Tts_text("Sign on, please", "voice=1", "rate=3"), Tts_copy(3, 5, 20, "volume=5"),
               Speech_to_text(listen), Speech_to_text(confirm), Script("Logon", 1, 1),
               Script("Logon\tfast\tuser=\"me\"", 0, 0, 1)}),
      Closing({Closing_tts("Goodbye"), Closing_script("Logoff\t\tnow", 1, 2500)}),
      Speech_results({Speech_result("sign on", "action:key:Enter")}),
      Screen(),
      Verification({Cursor(0, 0, 24, 80)}),
      Support({Script("Menu", 0, 1)}),
      Global(),
      Speech_results({Speech_result("help", "action:script:Help"), Speech_result("back", "action:key:F3")}),
      End(),
  });
}

TEST_F(ReformatFileTest, EveryRecordReadsAndWritesAgainToTheSameBytes) {
  const std::string bytes = Every_record_file();
  Loaded loaded;
  Read(bytes, &loaded);
  ASSERT_EQ(loaded.result, kReformatReadComplete);
  EXPECT_TRUE(Boxes().empty());
  // The file has two screens and a global section, and the global one is not part of this list.
  ASSERT_EQ(loaded.Count(), 2);
  const CReformatScreen* first = loaded.At(0);
  EXPECT_EQ(Wide_to_utf8(first->m_szName), "Sign On");
  EXPECT_EQ(first->m_pVerification->Count(), 9);
  EXPECT_EQ(first->m_pSupport->Count(), 6);
  EXPECT_EQ(first->m_pClosing->Count(), 2);
  EXPECT_EQ(first->m_pModifications->m_items.Count(), 5);
  EXPECT_EQ(first->m_pModifications->m_wFontSize, 12);
  EXPECT_EQ(first->m_pModifications->m_bBackground, 5);
  ASSERT_NE(loaded.screens.m_pGlobal, nullptr);
  EXPECT_EQ(loaded.screens.m_pGlobal->m_pSpeechResults->Count(), 2);
  EXPECT_EQ(Write(loaded), bytes);

  // The closing script's wait is in milliseconds.
  WCHAR line[5000];
  // The script record holds "Logoff\t\tnow": tabs part the name, the arguments and the parameters.
  // The empty middle part means no arguments, so the text has a Parameters line alone, and the
  // wait of 2500 is shown as 2.500 seconds.
  first->m_pClosing->m_pTail->Describe(line, 5000);
  EXPECT_EQ(std::u16string(line),
            u"Script \"Logoff\", Test Already Running is True, Wait for Script Timeout is 2.500 "
            u"seconds\r\n    Parameters:  now");
}

// The pairs hold the same content, once in an old version and once as the writer should put it
// out. Fields the old version lacks must therefore be read as the values that the current record
// is built with when they are not given.
TEST_F(ReformatFileTest, OlderRecordVersionsAreReadAndWrittenInTheCurrentOnes) {
  struct Case {
    const char* what;
    std::string older;
    std::string current;
  };
  SpeechToText v1;
  v1.grammar = "g";
  v1.key = 13;
  v1.version = 1;
  SpeechToText v2 = v1;
  v2.version = 2;
  v2.verify = 1;
  v2.question = "Q";
  v2.timeout = 3;
  // Version 0 stands for the version now written. The old number has to be cleared, or the
  // expected bytes would be those of the input.
  SpeechToText v1now = v1;
  v1now.version = 0;
  SpeechToText v2now = v2;
  v2now.version = 0;
  const Case cases[] = {
      {"text version 1", Modifications(24, 80, {Text(2, 3, "Hi", 7, 0, false, 1)}),
       Modifications(24, 80, {Text(2, 3, "Hi", 7)})},
      {"literal text version 3", Modifications(24, 80, {Text(2, 3, "Hi", 7, 1, false, 3)}),
       Modifications(24, 80, {Text(2, 3, "Hi", 7, 1)})},
      {"copy region version 1", Modifications(24, 80, {Copy_region(1, 2, 3, 4, 5, 6, 0, 0, 0, 1)}),
       Modifications(24, 80, {Copy_region(1, 2, 3, 4, 5, 6)})},
      {"copy region version 2", Modifications(24, 80, {Copy_region(1, 2, 3, 4, 5, 6, 1, 0x70, 0, 2)}),
       Modifications(24, 80, {Copy_region(1, 2, 3, 4, 5, 6, 1, 0x70)})},
      {"modifications version 1", Modifications(10, 20, {}, 0, 0, 1), Modifications(10, 20, {})},
      {"modifications version 2", Modifications(10, 20, {}, 9, 0, 2), Modifications(10, 20, {}, 9)},
      {"speech text version 1", Support({Tts_text("Hi", "", "", 1)}), Support({Tts_text("Hi")})},
      {"speech text version 2", Support({Tts_text("Hi", "s", "", 2)}), Support({Tts_text("Hi", "s")})},
      {"speech copy version 1", Support({Tts_copy(1, 2, 3, "", "", 1)}), Support({Tts_copy(1, 2, 3)})},
      {"speech to text version 1", Support({Speech_to_text(v1)}), Support({Speech_to_text(v1now)})},
      {"speech to text version 2", Support({Speech_to_text(v2)}), Support({Speech_to_text(v2now)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded loaded;
    Read(Join({Screen(), c.older, kNoNewData, End()}), &loaded);
    ASSERT_EQ(loaded.result, kReformatReadComplete);
    const std::string rewritten = Write(loaded);
    // The writer's order: modifications before the tests, lists after.
    const bool layout = c.older[0] == '\xE1';
    EXPECT_EQ(rewritten, layout ? Join({Screen(), c.current, kNoNewData, End()})
                                : Join({Screen(), kNoNewData, c.current, End()}));
  }
}

// Each case is one above the version that can be read, at the level of a section or of an item
// inside it. Reading stops there although a proper end tag follows, so the result is partial.
TEST_F(ReformatFileTest, ARecordOfANewerVersionShowsItsOwnMessageAndEndsTheRead) {
  struct Case {
    std::string section;
    const char* words;
  };
  // A whole text record made by hand, so that it differs from a readable one in its version number
  // alone.
  auto text = [](unsigned version) {
    return Record(0xFFE3, U16(version) + U16(0) + U16(0) + Counted("") + U32(0));
  };
  // Holds nothing but the version. The reader has to judge that before it reads any other field,
  // or the short record would fail without its message.
  auto item = [](unsigned tag, unsigned version) { return Record(tag, U16(version)); };
  // The words are part of the message and must match to the letter. A newer copy region is
  // reported as screen text, and tag 0xFFA3 gives two messages, because it heads both the speech
  // result list and the items within it.
  const Case cases[] = {
      {Modifications(1, 1, {}, 0, 0, 4), "screen modifications were"},
      {Modifications(1, 1, {text(4)}), "screen text was"},
      {Modifications(1, 1, {Copy_region(0, 0, 0, 0, 1, 1, 0, 0, 0, 4)}), "screen text was"},
      {Modifications(1, 1, {item(0xFFE7, 2)}), "field value was"},
      {List(0xFFD1, {}, 2), "screen verifications were"},
      {Verification({item(0xFFD3, 2)}), "verify text matches was"},
      {Verification({item(0xFFD5, 2)}), "verify field was"},
      {Verification({item(0xFFD7, 2)}), "verify cursor was"},
      {Verification({item(0xFFD9, 2)}), "verify host profile was"},
      {Verification({item(0xFFDB, 2)}), "verify text different was"},
      {Verification({item(0xFFDD, 2)}), "verify text doesn't change was"},
      {Verification({item(0xFF71, 2)}), "verify persistent variable was"},
      {Verification({item(0xFF79, 2)}), "verify no server updates was"},
      {List(0xFFB1, {}, 2), "support actions were"},
      {Support({item(0xFFB3, 4)}), "text-to-speech text was"},
      {Support({item(0xFFB5, 3)}), "text-to-speech copy was"},
      {Support({item(0xFFB7, 5)}), "speech-to-text was"},
      {Support({item(0xFFB9, 3)}), "script was"},
      {List(0xFF61, {}, 2), "closing actions were"},
      {Closing({item(0xFF63, 2)}), "closing text-to-speech text was"},
      {Closing({item(0xFF65, 2)}), "closing script was"},
      {List(0xFFA3, {}, 2), "Speech-to-Text result actions were"},
      {Speech_results({item(0xFFA3, 2)}), "speech-to-text action support was"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    Loaded loaded;
    Read(Join({Screen(), c.section, End()}), &loaded);
    EXPECT_EQ(loaded.result, kReformatReadPartial);
    const auto boxes = Boxes();
    // Exactly one: the section around a refused item must not add a message of its own when it
    // fails in turn.
    ASSERT_EQ(boxes.size(), 1u);
    const std::string words = c.words;
    // The words are plain ASCII, so widening them one char at a time gives the right UTF-16.
    EXPECT_EQ(boxes[0].text, u"The " + std::u16string(words.begin(), words.end()) +
                                 u" created with a newer version of Gridmorph.\nYou need an "
                                 u"updated version of this application.");
    EXPECT_EQ(boxes[0].caption, u"File Error");
    EXPECT_EQ(boxes[0].style, MB_OK | MB_ICONEXCLAMATION);
  }
}

// The shapes of whole files, from their commented hex.
TEST_F(ReformatFileTest, TheFixtureFilesLoadWhatTheirRulesSay) {
  struct Case {
    const char* file;
    ReformatReadResult result;
    int screens;
    const char16_t* message;  // null: none
  };
  const Case cases[] = {
      {"end_only.hex", kReformatReadComplete, 0, nullptr},
      {"empty.hex", kReformatReadPartial, 0, nullptr},
      {"no_end_tag.hex", kReformatReadPartial, 1, nullptr},
      {"global_section.hex", kReformatReadComplete, 1, nullptr},
      {"global_header.hex", kReformatReadPartial, 1, nullptr},
      {"two_verification_sections.hex", kReformatReadComplete, 1, nullptr},
      {"speech_results_empty.hex", kReformatReadComplete, 1, nullptr},
      {"script_tabs.hex", kReformatReadComplete, 1, nullptr},
      {"text_version1.hex", kReformatReadComplete, 1, nullptr},
      {"second_screen_fails.hex", kReformatReadPartial, 2, nullptr},
      {"unknown_test.hex", kReformatReadPartial, 1,
       u"An unrecognized item was detected while loading the Screen Reformatting information.\n"
       u"This file may have been created with a newer version of the Gridmorph."},
      {"newer_modifications.hex", kReformatReadPartial, 1,
       u"The screen modifications were created with a newer version of Gridmorph.\nYou need an "
       u"updated version of this application."},
      {"count_over_133.hex", kReformatReadPartial, 1, nullptr},
      {"negative_position.hex", kReformatReadComplete, 1, nullptr},
      {"every_record.hex", kReformatReadComplete, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Loaded loaded;
    Read(Fixture(c.file), &loaded);
    EXPECT_EQ(loaded.result, c.result);
    EXPECT_EQ(loaded.Count(), c.screens);
    // Taken in all cases, also where no message is expected, so that a stray box is blamed on the
    // file that showed it.
    const auto boxes = Boxes();
    if (c.message) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, c.message);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
}

TEST_F(ReformatFileTest, WhatTheFixtureFilesKeep) {
  {
    SCOPED_TRACE("every record");
    const std::string bytes = Fixture("every_record.hex");
    Loaded loaded;
    Read(bytes, &loaded);
    EXPECT_EQ(loaded.At(0)->m_pVerification->Count(), 9);
    EXPECT_EQ(loaded.At(0)->m_pSupport->Count(), 5);
    EXPECT_EQ(Write(loaded), bytes) << "written again to the same bytes";
  }
  {
    SCOPED_TRACE("global section");
    Loaded loaded;
    Read(Fixture("global_section.hex"), &loaded);
    // The global section's layout stays on the global entry: the ordinary screen's own pointer
    // remains null and is not filled in from it.
    const CReformatScreen* global = loaded.screens.m_pGlobal;
    ASSERT_NE(global, nullptr);
    ASSERT_NE(global->m_pModifications, nullptr);
    EXPECT_EQ(global->m_pModifications->m_wColumns, 3);
    ASSERT_EQ(global->m_pSpeechResults->Count(), 1);
    EXPECT_EQ(std::u16string(global->m_pSpeechResults->m_pHead->GetAction()), u"action:key:Enter");
    EXPECT_EQ(loaded.At(0)->m_pModifications, nullptr);
  }
  {
    SCOPED_TRACE("two verification sections");
    Loaded loaded;
    Read(Fixture("two_verification_sections.hex"), &loaded);
    // The second section adds its tests behind those of the first instead of replacing them.
    const VerificationList* list = loaded.At(0)->m_pVerification;
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->m_pHead->GetType(), kTestCursor);
    EXPECT_EQ(list->m_pTail->GetType(), kTestNoNewData);
  }
  {
    SCOPED_TRACE("script tabs");
    Loaded loaded;
    Read(Fixture("script_tabs.hex"), &loaded);
    // The casts are unchecked and rely on the fixture holding two script actions in this order.
    const auto* plain = static_cast<const CSupportActionScript*>(loaded.At(0)->m_pSupport->m_pHead);
    const auto* tabs = static_cast<const CSupportActionScript*>(plain->m_pNext);
    EXPECT_STREQ(plain->GetName(), "Logon");
    EXPECT_STREQ(plain->GetArguments(), "");
    EXPECT_STREQ(plain->GetParameters(), "");
    EXPECT_STREQ(tabs->GetName(), "Logon");
    EXPECT_STREQ(tabs->GetArguments(), "");
    // Taken from behind the second tab. The part between the tabs is empty, and must come back as
    // empty arguments instead of letting the parameters move up.
    EXPECT_STREQ(tabs->GetParameters(), "fast");
    EXPECT_EQ(tabs->m_bTestAlreadyRunning, 1);
  }
  {
    SCOPED_TRACE("text version 1");
    Loaded loaded;
    Read(Fixture("text_version1.hex"), &loaded);
    // Version 1 has no variable flag and no size mode, so the text must come back as a literal of
    // normal size, which takes one cell for each character.
    const auto* text = static_cast<const CReformatActionText*>(loaded.At(0)->m_pModifications->m_items.m_pHead);
    EXPECT_FALSE(text->IsVariable());
    EXPECT_EQ(text->GetSizeMode(), kSizeNormal);
    EXPECT_EQ(text->GetCellCount(), 2);
  }
  {
    SCOPED_TRACE("second screen fails");
    Loaded loaded;
    Read(Fixture("second_screen_fails.hex"), &loaded);
    // The first screen is kept whole. The second keeps the tests read before the failure, but the
    // support list that failed is not attached, not even in part.
    EXPECT_EQ(loaded.At(0)->m_pSupport->Count(), 1);
    EXPECT_NE(loaded.At(1)->m_pVerification, nullptr);
    EXPECT_EQ(loaded.At(1)->m_pSupport, nullptr);
  }
  {
    SCOPED_TRACE("unknown test, count over 133");
    // One file fails with a message and the other without, but both leave the screen with no
    // verification list at all, so a screen is never matched on half of its tests.
    for (const char* file : {"unknown_test.hex", "count_over_133.hex"}) {
      Loaded loaded;
      Read(Fixture(file), &loaded);
      EXPECT_EQ(loaded.At(0)->m_pVerification, nullptr) << file;
      // Takes away the message that unknown_test.hex shows.
      Boxes();
    }
  }
  {
    SCOPED_TRACE("negative position");
    const std::string bytes = Fixture("negative_position.hex");
    Loaded loaded;
    Read(bytes, &loaded);
    CScreenModifications* layout = loaded.At(0)->m_pModifications;
    // An empty host screen: the sizes and the cursor passed below are all 0, and one cell in each
    // plane is there because an array cannot have none. What appears in the result can come from
    // the layout alone.
    const WORD none[1] = {0};
    const ScriptingChars noScripting[1] = {};
    const DisplayAttribute noAttributes[1] = {};
    ASSERT_EQ(Build_reformatted_screen(layout, none, noScripting, noAttributes, 0, 0, 0, 0, 0x0F), 1);
    // The position is clipped when the screen is built, which leaves CD at the left edge and
    // spaces after it. The item itself is not changed, so the write below still gives the negative
    // position. The length is given because the row is compared as bare cells.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(layout->m_pChars), 10), u"CD        ");
    EXPECT_EQ(Write(loaded), bytes) << "the position is written back as it came";
  }
}

TEST_F(ReformatFileTest, ScreenNamesAndCommentsKeepWhatTheirRecordsHold) {
  std::string name;
  // The name is 800 bytes long, and 299 characters of it are kept. The limit therefore counts
  // characters after conversion, not bytes, and a cut does not split a character. Texts that are
  // too long are shortened and the read goes on, unlike the counts over their limit in the next
  // test.
  for (int i = 0; i < 400; ++i) name += "\xC3\xA9";  // 400 characters of two bytes
  Loaded loaded;
  Read(Join({Screen(), Header(name, std::string(1500, 'c')), kNoNewData, End()}), &loaded);
  ASSERT_EQ(loaded.result, kReformatReadComplete);
  const std::u16string kept(loaded.At(0)->m_szName);
  EXPECT_EQ(kept, std::u16string(299, u'\u00E9'));
  EXPECT_EQ(std::u16string(loaded.At(0)->m_szComment).size(), 999u);
}

// Counts beyond what a record or the screen text holds fail their item,
// like any count over its limit, and nothing is read past them.
TEST_F(ReformatFileTest, CountsBeyondTheirRecordsFailTheirItems) {
  // Each value is the first one refused: 134 cells of text where 133 are allowed, and 256 rows or
  // columns where 255 are.
  const std::string cases[] = {
      Verification({Text_different(0, 0, 134, "x")}),
      Verification({Text_no_change(0, 0, 134)}),
      Verification({Text_matches(0, 0, std::u16string(134, u'a'))}),
      Modifications(256, 80, {}),
      Modifications(24, 256, {}),
  };
  for (const std::string& section : cases) {
    Loaded loaded;
    Read(Join({Screen(), section, End()}), &loaded);
    EXPECT_EQ(loaded.result, kReformatReadPartial);
    // The case holds one section, a list of tests or a layout, and when that fails it must not be
    // attached. The other pointer is null because the file has no such section.
    EXPECT_EQ(loaded.At(0)->m_pVerification, nullptr);
    EXPECT_EQ(loaded.At(0)->m_pModifications, nullptr);
  }
  // The other side of the limits, with the largest values in one file, so that a check that is off
  // by one is caught in either direction.
  Loaded fits;
  Read(Join({Screen(), Modifications(255, 255, {}), Verification({Text_no_change(0, 0, 133)}), End()}), &fits);
  EXPECT_EQ(fits.result, kReformatReadComplete);
}

// Mended: a text of a field's full odd limit, which writers pad to an even
// count, still reads back; a designer's longer field value keeps what fits.
TEST_F(ReformatFileTest, WhatOurWritersWriteReadsBack) {
  // Owned by a Loaded, so its destructor frees the screen, the list and the tests that are made
  // with new below.
  auto screens = std::make_unique<Loaded>();
  auto* screen = new CReformatScreen;
  // Head and tail both have to be set by hand, as the screen is linked in without a call that
  // appends it.
  screens->screens.m_pHead = screens->screens.m_pTail = screen;
  screen->m_pVerification = new VerificationList;
  auto* profile = new CVerifyScreenTestHostProfile;
  // 99 characters are padded to 100 in the file, and the 4299 of the value below to 4300. The
  // reader must accept the padded count and still give back the odd length. The temporary strings
  // end with their statements, so the tests have to hold copies.
  profile->SetName(std::string(99, 'p').c_str());
  screen->m_pVerification->Append(profile);
  auto* variable = new CVerifyScreenTestPersistentVariable;
  variable->Set(std::string(99, 'n').c_str(), std::string(4299, 'v').c_str());
  screen->m_pVerification->Append(variable);
  const std::string bytes = Write(*screens);
  Loaded loaded;
  Read(bytes, &loaded);
  ASSERT_EQ(loaded.result, kReformatReadComplete);
  EXPECT_TRUE(Reformat_screens_equal(loaded.At(0), screen));

  // 999 bytes of value, the most the designer writes, are kept whole.
  std::string value = std::string(996, 'x') + "\xE2\x82\xAC";
  Loaded designer;
  Read(Join({Screen(), Modifications(24, 80, {Field_value(5, 10, 8, value)}), kNoNewData, End()}), &designer);
  ASSERT_EQ(designer.result, kReformatReadComplete);
  const auto* field =
      static_cast<const CReformatActionFieldValue*>(designer.At(0)->m_pModifications->m_items.m_pHead);
  EXPECT_EQ(std::string(field->GetValue()), value);
  // The value has 997 characters, but the record gives the field a length of 8, and that bounds
  // the cells it covers.
  EXPECT_EQ(field->GetCellCount(), 8) << "the cells stay within the field's length";
}

// A program linked with the shared reformatter and the platform alone reads
// and writes the file.
TEST_F(ReformatFileTest, TheDumpToolListsAFileAndWritesItAgain) {
  const std::string folder = qx::test::MakeScratchFolder("reformat-dump");
  const std::string file = folder + "/REFORMAT.BIN", copy = folder + "/copy.bin";
  const std::string bytes = Every_record_file();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the tool opens it.
  std::ofstream(file, std::ios::binary) << bytes;
  const std::string command = std::string(QX_BUILT_BIN_DIR) + "/reformat_dump " + file + " " + copy;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[4096];
  // Reads until the tool closes its output. This has to come before pclose, since a tool with more
  // to print than the pipe holds would otherwise not be able to finish.
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, got);
  const int status = pclose(pipe);
  // pclose gives a wait status, not an exit code, and WEXITSTATUS has a meaning only if the
  // process ended normally.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  // The listing counts rows and columns from 1, so the text put at (0, 2) is at Row 1, Column 3.
  // Its length is in cells: the 7 characters of "Welcome" in size mode 1 take two each, which
  // makes 14.
  EXPECT_NE(output.find("Screen 1\n  Name: Sign On\n  Comment: The host's sign-on screen\n  Layout: 16 rows, "
                        "40 columns, font size 12, background 5\n    Row 1, Column 3:  \"Welcome\" (Length 14)\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("    Speech-to-Text Action:  \"back\"->\"action:key:F3\""), std::string::npos);
  std::ifstream written(copy, std::ios::binary);
  // The file uses every record the writers know, so equal bytes show that the tool, too, loses
  // nothing between reading and writing.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()), bytes);
}

}  // namespace
