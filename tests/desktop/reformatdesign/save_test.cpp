// Saving: REFORMAT.BIN against the client's fixture writer and a
// hand-made file, the save checks with their texts, both files replaced
// only together, and the close prompt.

#include "desktop/reformatdesign/gridmorph_ids.h"
#include "tests/desktop/reformatdesign/gridmorph_fixture.h"
#include "tests/shared/reformat/reformat_fixture.h"

namespace qx::test::gridmorph {
namespace {

namespace rf = qx::test::reformat;

// Both output paths are set before each test, so OnSaveDocument(nullptr) needs no argument and a
// test reads the results back through the same Path names. A test that wants a failing save puts
// another path into m_clientPath.
class Saving : public GridmorphTest {
 protected:
  void SetUp() override {
    GridmorphTest::SetUp();
    doc_.m_projectPath = Path(u"REFORMAT.ALL");
    doc_.m_clientPath = Path(u"REFORMAT.BIN");
  }
  // Serialises into memory and writes no file, so bytes can be compared without going through a
  // save and its checks. EXPECT_TRUE is used because a fatal ASSERT returns void and cannot stand
  // in a function that returns a string.
  std::string Client_bytes() const {
    ReformatStringSink out;
    EXPECT_TRUE(doc_.WriteClientFile(out));
    return out.bytes;
  }
  // The screen of the hand-made client file.
  CScreenGroup* Sign_on() {
    // One test and one layout item together are enough to pass the save checks without a question.
    // The tests that save this screen rely on that, since they queue no answer for a finding.
    CScreenGroup* screen = Add(Screen_of({u"Sign On   "}, "Login\\Sign On"));
    screen->m_pCaptured->comment = "Hi";
    // Column 5 with length 2 picks "On" out of "Sign On": S is column 0, the blank is column 4 and
    // O is column 5. The expected file therefore holds rf::Text_matches(0, 5, u"On").
    Append_text_matches(screen->Tests(), 0, 5, 2, *screen->m_pCaptured);
    Add_text_item(screen->Layout(2, 10, 0), 0, 0, false, "Go", 15, kSizeNormal);
    return screen;
  }
};

// The same bytes are held against two separate sources, the hex fixture and the rf writer. The
// tests below that use rf alone lean on this agreement.
TEST_F(Saving, TheClientFileMatchesTheHandMadeOneAndTheFixtureWriter) {
  Sign_on();
  Append_no_new_data_test(doc_.GlobalRules()->Tests());
  const std::string expected = Fixture("gridmorph/client_file.hex");
  EXPECT_EQ(Client_bytes(), expected);
  EXPECT_EQ(rf::Join({rf::Screen(), rf::Header("Login\\Sign On", "Hi"), rf::Modifications(2, 10, {rf::Text(0, 0, "Go", 15)}),
                      rf::Verification({rf::Text_matches(0, 5, u"On")}), rf::Global(),
                      rf::Verification({rf::No_new_data()}), rf::End()}),
            expected);
}

TEST_F(Saving, EveryListIsWrittenAsTheClientReadsIt) {
  CScreenGroup* screen = Add(Screen_of({u"Menu"}, "Menu"));
  // The first two attribute bytes are read low byte first: 0x20, 0x01 is expected in the file as
  // 0x0120.
  screen->m_pCaptured->fields.push_back(CapturedField{0, 1, 3, {0x20, 0x01, 0, 0}, 1});
  VerificationList* tests = screen->Tests();
  // The address is taken after push_back. Adding another field later may move the vector's
  // elements, so new fields belong above this line.
  Append_field_test(tests, &screen->m_pCaptured->fields[0]);
  // The larger corner is given first, yet the file is expected to start at 0, 1 with the extents 3
  // and 3. That fits corners put in order and counted inclusively: 2 - 0 + 1 and 3 - 1 + 1.
  Append_cursor_test(tests, 2, 3, 0, 1);
  Append_host_profile_test(tests, "HOST1");
  Append_text_different(tests, 0, 0, 4, *screen->m_pCaptured);
  Append_text_no_change(tests, 0, 1, 2);
  Append_variable_test(tests, "Mode", "Pick");
  CScreenModifications* layout = screen->Layout(3, 8, 14);
  // Together with the 14 passed to Layout this gives the last two arguments of rf::Modifications
  // below, 14 and 3.
  layout->m_bBackground = 3;
  Add_copy_region(layout, 0, 1, 1, 0, 1, 3, 1, 0x0000021E, kSizeDoubleWidth);
  Add_field_value_item(layout, 0, 1, 3, "abc");
  auto* tts = new CSupportActionTextToSpeech_Text;
  tts->Set(u"Pick one", "", "");
  auto* script = new CSupportActionScript;
  // Name and arguments go into the file as one text with a tab between them, here "Greet\t1".
  script->Set("Greet", "1", "", 1, 0, 0);
  // The list type is spelled out because the two pointers have different classes, and a plain
  // braced list could not deduce a common one.
  for (CSupportActionBase* action : std::initializer_list<CSupportActionBase*>{tts, script}) {
    // SupportActions() is called before m_pSupport is used directly. The same order holds below
    // for the closing actions and the speech results.
    action->m_pOwner = screen->SupportActions();
    screen->m_pSupport->Append(action);
  }
  auto* closing = new CClosingActionTextToSpeech_Text;
  closing->Set(u"Bye", "", "");
  closing->m_pOwner = screen->ClosingActions();
  screen->m_pClosing->Append(closing);
  auto* result = new CSpeechToTextResultToAction;
  result->Set(u"yes", u"action:key Enter");
  result->m_pOwner = screen->ResultActions();
  screen->m_pResults->Append(result);
  // The order of the sections is part of the format: modifications, verification, support,
  // closing, speech results, end. No global section is expected because nothing here has called
  // GlobalRules().
  EXPECT_EQ(Client_bytes(),
            rf::Join({rf::Screen(), rf::Header("Menu", ""),
                      rf::Modifications(3, 8, {rf::Copy_region(0, 1, 1, 0, 1, 3, 1, 0x0000021E, 1), rf::Field_value(0, 1, 3, "abc")},
                                        14, 3),
                      rf::Verification({rf::Field(0, 1, 3, 0x0120), rf::Cursor(0, 1, 3, 3), rf::Host_profile("HOST1"),
                                        rf::Text_different(0, 0, 4, "Menu"), rf::Text_no_change(0, 1, 2),
                                        rf::Persistent_variable("Mode", "Pick")}),
                      rf::Support({rf::Tts_text("Pick one"), rf::Script("Greet\t1", 1, 0)}), rf::Closing({rf::Closing_tts("Bye")}),
                      rf::Speech_results({rf::Speech_result("yes", "action:key Enter")}), rf::End()}));
}

TEST_F(Saving, ScreensWithoutTestsStayOutOfTheClientFile) {
  Add(Screen_of({u"A"}, "A"));
  EXPECT_EQ(Client_bytes(), rf::End());
  // Called for its effect alone: it brings the global rules into being, although they hold no
  // test.
  doc_.GlobalRules();
  EXPECT_EQ(Client_bytes(), rf::Global() + rf::End()) << "the global tag is written whenever the rules exist";
}

TEST_F(Saving, TheProjectMatchesTheHandMadeOne) {
  // The backslash in the name separates the collection from the screen, so this is screen S in
  // collection C.
  CScreenGroup* screen = Add(Screen_of({u"Hi"}, "C\\S"));
  Append_cursor_test(screen->Tests(), 0, 0, 0, 1);
  doc_.GlobalRules();
  ReformatStringSink out;
  ASSERT_TRUE(doc_.WriteProject(out));
  EXPECT_EQ(out.bytes, Fixture("gridmorph/project.hex"));
}

// --- The checks ---------------------------------------------------------------------------------

struct FindingCase {
  // One finding: build puts a single fault on the screen "S\One", and text is the complete message
  // expected for it, question included.
  const char* what;
  std::function<void(CScreenGroup*)> build;
  std::u16string text;
};

// The scripts and the one host profile are set up first, so that HOST9 and Gone are missing while
// HOST1, Greet and Logoff are found. Without them the cases further down would stop at a missing
// reference instead of their own finding.
TEST_F(Saving, EachFindingIsPutToTheUserAndNoCancelsTheSave) {
  Load_scripts();
  Write_profiles(folder_, {"HOST1"});
  auto support_script = [](CScreenGroup* s, const char* name, const char* arguments) {
    auto* action = new CSupportActionScript;
    action->Set(name, arguments, "", 0, 0, 0);
    action->m_pOwner = s->SupportActions();
    s->m_pSupport->Append(action);
  };
  auto closing_script = [](CScreenGroup* s, const char* name, const char* arguments) {
    auto* action = new CClosingActionScript;
    action->Set(name, arguments, "", 0, 0);
    action->m_pOwner = s->ClosingActions();
    s->m_pClosing->Append(action);
  };
  auto text_test = [](CScreenGroup* s) { Append_text_matches(s->Tests(), 0, 0, 2, *s->m_pCaptured); };
  auto text_item = [](CScreenGroup* s) { Add_text_item(s->Layout(2, 10, 0), 0, 0, false, "x", 15, 0); };
  // The two endings differ by one line break. Which one a message takes has to match exactly,
  // because whole texts are compared.
  const std::u16string ignore = u"\nDo you want to ignore this error?";
  const std::u16string never = u"\n\nDo you want to ignore this error?";
  // Several cases carry more than one fault, which pins the order of the checks. The screen with
  // the missing script has no tests either, yet the script is what gets reported, so references
  // are looked up before the missing tests.
  const FindingCase cases[] = {
      {"a host profile that does not exist",
       [&](CScreenGroup* s) { Append_host_profile_test(s->Tests(), "HOST9"); },
       u"The screen reformatting for screen \"S\\One\" references the Host Profile \"HOST9\" which does not exist." + ignore},
      {"a missing script", [&](CScreenGroup* s) { support_script(s, "Gone", ""); },
       u"The screen reformatting for screen \"S\\One\" references the script \"Gone\" which does not exist." + ignore},
      {"wrong arguments", [&](CScreenGroup* s) { support_script(s, "Greet", "x"); },
       u"The screen reformatting for screen \"S\\One\" references the script \"Greet\" which has invalid arguments." + ignore},
      {"a missing closing script", [&](CScreenGroup* s) { closing_script(s, "Gone", ""); },
       u"The screen reformatting for screen \"S\\One\" references the closing script \"Gone\" which does not exist." + ignore},
      {"support actions without tests", [&](CScreenGroup* s) { support_script(s, "Logoff", ""); },
       u"The support actions for screen \"S\\One\" will never occur because it has no verification items." + never},
      {"closing actions without tests", [&](CScreenGroup* s) { closing_script(s, "Logoff", ""); },
       u"The closing actions for screen \"S\\One\" will never occur because it has no verification items." + never},
      {"a layout without tests", text_item,
       u"The screen reformatting for screen \"S\\One\" will never occur because it has no verification items." + never},
      {"tests and nothing else", text_test,
       u"The screen reformatting for screen \"S\\One\" will never occur because it has no modification items or support "
       u"actions." + never},
      {"only host profile tests",
       [&](CScreenGroup* s) {
         // HOST1 exists and the layout gives the screen something to do, which leaves only the
         // finding that no text is verified.
         Append_host_profile_test(s->Tests(), "HOST1");
         text_item(s);
       },
       u"The screen reformatting verification for screen \"S\\One\" never verifies any text on the screen." + ignore},
      {"fields and no copy of their start",
       [&](CScreenGroup* s) {
         // The text test and the text item satisfy the other checks, so the uncopied field is the
         // one thing left to report.
         s->m_pCaptured->fields.push_back(CapturedField{0, 1, 1, {}, 1});
         text_test(s);
         text_item(s);
       },
       u"The screen reformatting for screen \"S\\One\" does not copy the start of any of the fields." + never},
  };
  for (const FindingCase& c : cases) {
    // A new document for each case keeps the faults from adding up. It lives on the stack, so the
    // framework must not delete it, hence m_bAutoDelete is FALSE.
    CGridmorphDoc doc;
    doc.m_bAutoDelete = FALSE;
    doc.m_projectPath = Path(u"REFORMAT.ALL");
    doc.m_clientPath = Path(u"REFORMAT.BIN");
    // This screen has no rules and gives no finding. It is made current below so that the later
    // check on m_pCurrentScreen proves a switch to the offending screen.
    auto* good = new CScreenGroup;
    good->m_pCaptured = std::make_unique<CapturedScreen>(Screen_of({u"ab"}, "S\\Good"));
    doc.AppendScreen(good);
    auto* screen = new CScreenGroup;
    screen->m_pCaptured = std::make_unique<CapturedScreen>(Screen_of({u"ab"}, "S\\One"));
    doc.AppendScreen(screen);
    doc.m_pCurrentScreen = good;
    c.build(screen);
    // Drops boxes recorded earlier, since only this case's messages may be read.
    Boxes();
    qx::ui::QueueMessageBoxAnswer(IDNO);
    EXPECT_FALSE(doc.OnSaveDocument(nullptr)) << c.what;
    const std::vector<qx::ui::MessageBoxRecord> boxes = qx::ui::TakeMessageBoxes();
    ASSERT_FALSE(boxes.empty()) << c.what;
    EXPECT_EQ(boxes.back().text, c.text) << c.what;
    EXPECT_EQ(boxes.back().caption, u"Screen \"S\\One\" Error") << c.what;
    // MB_DEFBUTTON2 makes No the default, so pressing Enter cancels the save and does not ignore
    // the finding.
    EXPECT_EQ(boxes.back().style, static_cast<UINT>(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2)) << c.what;
    EXPECT_EQ(doc.m_pCurrentScreen, screen) << "the offending screen is shown: " << c.what;
    // Read gives "<missing>" for a file that does not exist: a refused save has written nothing.
    EXPECT_EQ(Read(Path(u"REFORMAT.ALL")), "<missing>") << c.what;
  }
}

TEST_F(Saving, YesSkipsTheRestOfThatScreenButNotTheNextOne) {
  Load_scripts();
  CScreenGroup* first = Add(Screen_of({u"ab"}, "A"));
  Append_text_matches(first->Tests(), 0, 0, 2, *first->m_pCaptured);  // finding 6 only
  CScreenGroup* second = Add(Screen_of({u"ab"}, "B"));
  Add_text_item(second->Layout(2, 10, 0), 0, 0, false, "x", 15, 0);  // layout without tests
  // The answers are used up in order: Yes passes over screen A, No then stops at screen B. Exactly
  // two boxes show that each screen asked once.
  qx::ui::QueueMessageBoxAnswer(IDYES);
  qx::ui::QueueMessageBoxAnswer(IDNO);
  EXPECT_FALSE(doc_.OnSaveDocument(nullptr));
  const std::vector<std::u16string> texts = Boxes();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[1].find(u"screen \"B\" will never occur"), std::u16string::npos);
}

TEST_F(Saving, GlobalRulesWithADeletedScriptAreScreenZero) {
  Load_scripts();
  // No loaded script is called "Deleted", so the lookup fails. The global rules have no name to
  // show, and the caption says "Screen 0" without quotation marks.
  auto* action = new CSupportActionScript;
  action->Set("Deleted", "", "", 0, 0, 0);
  action->m_pOwner = doc_.GlobalRules()->SupportActions();
  doc_.m_pGlobalRules->m_pSupport->Append(action);
  qx::ui::QueueMessageBoxAnswer(IDNO);
  EXPECT_FALSE(doc_.OnSaveDocument(nullptr));
  const std::vector<qx::ui::MessageBoxRecord> boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Screen 0 Error");
  EXPECT_EQ(boxes[0].text,
            u"The screen reformatting for screen 0 references the script \"Deleted\" which does not exist.\nDo you want to "
            u"ignore this error?");
}

// --- Writing both files ----------------------------------------------------------------------------

TEST_F(Saving, ASaveWritesBothFilesAndClearsTheModifiedFlag) {
  Sign_on();
  Append_no_new_data_test(doc_.GlobalRules()->Tests());
  doc_.PushUndoState(true);
  doc_.SetModifiedFlag(TRUE);
  ASSERT_TRUE(doc_.OnSaveDocument(nullptr));
  EXPECT_FALSE(doc_.IsModified());
  EXPECT_EQ(Read(Path(u"REFORMAT.BIN")), Fixture("gridmorph/client_file.hex"));
  // Only the first two bytes are checked here; the complete project bytes are compared in
  // TheProjectMatchesTheHandMadeOne.
  EXPECT_EQ(Read(Path(u"REFORMAT.ALL")).substr(0, 2), rf::U16(0xFFF1));
  // The .new names must be gone once both files are in place.
  EXPECT_EQ(Read(Path(u"REFORMAT.ALL.new")), "<missing>");
  EXPECT_EQ(Read(Path(u"REFORMAT.BIN.new")), "<missing>");
}

// A project whose screens have no verification item (a text put on the
// modified screen, the question about it answered Yes) is saved, but no
// client file that would do nothing is written (it once became 2 bytes):
// the person is told why, and the client's file is left as it was.
TEST_F(Saving, AClientFileThatWouldDoNothingIsNotWrittenAndThePersonIsToldWhy) {
  CScreenGroup* screen = Add(Screen_of({u"Sign On"}, "Sign On"));
  Add_text_item(screen->Layout(2, 10, 0), 0, 0, false, "Go", 15, kSizeNormal);
  const struct {
    const char* what;
    std::string before;  // the client's file before the save ("<missing>": none)
    const char16_t* said;
  } cases[] = {
      {"no client file yet", "<missing>", u" was not written."},
      {"the client's file there", "the reformatting the client has", u" was left as it was"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without the files of the one before. A failed delete does not matter,
    // because the file may not exist yet.
    DeleteFileW(Path(u"REFORMAT.BIN").c_str());
    if (c.before != "<missing>") Write(Path(u"REFORMAT.BIN"), c.before);
    DeleteFileW(Path(u"REFORMAT.ALL").c_str());
    // The previous round's save cleared the flag, so it is set again for IsModified to prove
    // anything.
    doc_.SetModifiedFlag(TRUE);
    qx::ui::QueueMessageBoxAnswer(IDYES);  // "...will never occur...": ignore
    ASSERT_TRUE(doc_.OnSaveDocument(nullptr));
    EXPECT_FALSE(doc_.IsModified());
    EXPECT_EQ(Read(Path(u"REFORMAT.ALL")).substr(0, 2), rf::U16(0xFFF1));
    EXPECT_EQ(Read(Path(u"REFORMAT.BIN")), c.before);
    const std::vector<std::u16string> texts = Boxes();
    // Two boxes in this order: the question about the finding, answered Yes, then the notice about
    // the client's file.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find(u"will never occur"), std::u16string::npos);
    EXPECT_NE(texts[1].find(u"no screen has a verification item, so the client would recognise none"),
              std::u16string::npos);
    EXPECT_NE(texts[1].find(c.said), std::u16string::npos);
    EXPECT_NE(texts[1].find(u"Edit > Mark Cells"), std::u16string::npos);
  }
  // With a verification item the screen's rules reach the client's file.
  Append_text_matches(screen->Tests(), 0, 0, 4, *screen->m_pCaptured);
  // No answer is queued, since the screen now has both a test and a layout item and no question
  // may come.
  doc_.SetModifiedFlag(TRUE);
  ASSERT_TRUE(doc_.OnSaveDocument(nullptr));
  EXPECT_TRUE(Boxes().empty());
  // The last case left this text in the file, so a difference means that the save replaced it.
  EXPECT_NE(Read(Path(u"REFORMAT.BIN")), "the reformatting the client has");
  EXPECT_GT(Read(Path(u"REFORMAT.BIN")).size(), 2u);
}

TEST_F(Saving, AFailedWriteLeavesTheOldPairAndTheModifiedFlag) {
  Write(Path(u"REFORMAT.ALL"), "old project");
  Write(Path(u"REFORMAT.BIN"), "old client");
  Sign_on();
  doc_.SetModifiedFlag(TRUE);
  struct Case {
    const char* what;
    std::u16string clientPath;
  };
  // A directory already holds this name, so no file can be put in its place.
  CreateDirectoryW(Path(u"folder.BIN").c_str(), nullptr);
  const Case cases[] = {
      {"the client file's folder is missing", Path(u"missing\\REFORMAT.BIN")},
      {"a folder stands where the client file goes", Path(u"folder.BIN")},
  };
  for (const Case& c : cases) {
    // Only the client path is bad. The project could be written on its own, and the checks below
    // make sure that it is not.
    doc_.m_clientPath = c.clientPath;
    EXPECT_FALSE(doc_.OnSaveDocument(nullptr)) << c.what;
    EXPECT_EQ(Boxes(), (std::vector<std::u16string>{u"An error occurred while attempting to save the data."})) << c.what;
    EXPECT_EQ(Read(Path(u"REFORMAT.ALL")), "old project") << c.what;
    EXPECT_EQ(Read(Path(u"REFORMAT.BIN")), "old client") << c.what;
    EXPECT_TRUE(doc_.IsModified()) << c.what;
    // The temporary project file is removed after a failure too.
    EXPECT_EQ(Read(Path(u"REFORMAT.ALL.new")), "<missing>") << c.what;
  }
}

TEST_F(Saving, TheCloseQuestionSavesContinuesOrCancels) {
  // TRUE means that closing may go on, FALSE that it stops. Only Cancel gives FALSE here.
  EXPECT_TRUE(doc_.SaveModified()) << "not modified: no question";
  EXPECT_TRUE(Boxes().empty());
  doc_.SetModifiedFlag(TRUE);
  qx::ui::QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_FALSE(doc_.SaveModified());
  // No lets the close go on without saving. The document stays modified, which is why the next
  // call asks again.
  qx::ui::QueueMessageBoxAnswer(IDNO);
  EXPECT_TRUE(doc_.SaveModified());
  EXPECT_EQ(Read(Path(u"REFORMAT.ALL")), "<missing>");
  qx::ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_TRUE(doc_.SaveModified());
  // A document without screens is saved as the end mark alone.
  EXPECT_EQ(Read(Path(u"REFORMAT.ALL")), rf::End());
  // Three questions for three calls on a modified document, and no notice about the client's file
  // after the Yes.
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>(3, u"Save screen reformatting changes?")));
}

}  // namespace
}  // namespace qx::test::gridmorph
