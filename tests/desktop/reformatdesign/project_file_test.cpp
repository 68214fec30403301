// REFORMAT.ALL and its imports: capture files, master files, duplicate
// removal and renumbering, records that must be refused, and a project
// that reads back as it was written.
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/screen_names.h"
#include "platform/core/codepage.h"
#include "platform/core/world.h"
#include "platform/ui/automation.h"
#include "tests/desktop/reformatdesign/gridmorph_fixture.h"
#include "tests/shared/reformat/reformat_fixture.h"

namespace qx::test::gridmorph {
namespace {

namespace ui = qx::ui;
namespace rf = qx::test::reformat;

// The tests write project, capture and master bytes into the fixture's folder, put them through
// the document's own open, import and save calls, and then look at the screen list, the names and
// the message boxes. Dialog handlers and box answers must be registered before the call that
// raises the question, so Answer_import comes ahead of Import. Boxes() hands over the messages
// gathered so far and empties the list, which is why some tests call it between two steps.
// Comparing written bytes shows that reading loses nothing.
constexpr const char16_t* kReadWarning =
    u"An error occurred while reading the file.  Some information may not have been loaded.";

class ProjectFile : public GridmorphTest {
 protected:
  // Opens the (empty) project in the start-up folder.
  void Open_project(const std::string& bytes = std::string("\0\0", 2)) {
    // The file has to exist before OnNewDocument, which loads it. The default of two zero bytes is
    // a project that holds its end tag and no screen; the explicit length keeps the string from
    // ending at the first zero.
    Write(Path(u"REFORMAT.ALL"), bytes);
    ASSERT_TRUE(doc_.OnNewDocument());
  }
  // The import question answered with `button`; with Merge, the collection
  // dialog answered by choosing `collection` (its text in the tree).
  static void Answer_import(int button, const std::u16string& collection = u"") {
    // The handler runs later, inside the import, so it holds its own copy of `button`; a reference
    // would be dead once this function returns.
    ui::OnDialog(ui::ByTemplate(IDD_IMPORT_CONFIRM), [button](HWND dialog) { ui::ClickButton(dialog, button); });
    if (button != IDC_IMPORT_MERGE) return;
    ui::OnDialog(ui::ByTemplate(IDD_SELECT_COLLECTION), [collection](HWND dialog) {
      HWND tree = GetDlgItem(dialog, IDC_COLLECTION_TREE);
      ui::SelectTreePath(tree, collection);
      ui::ClickButton(dialog, IDOK);
    });
  }
  void Import(const std::u16string& name, const std::string& bytes) {
    Write(Path(name), bytes);
    // TRUE is expected even when the import is cancelled or the file ends too early, since those
    // tests come through here too. A failed ASSERT leaves only this helper, not the test that
    // called it.
    ASSERT_TRUE(doc_.OnOpenDocument(Path(name).c_str()));
  }
  // Writes the document into memory and leaves the file on disk alone. It uses EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  std::string Project_bytes() const {
    ReformatStringSink out;
    EXPECT_TRUE(doc_.WriteProject(out));
    return out.bytes;
  }
};

TEST_F(ProjectFile, ANewProjectIsCreatedWithItsEndTag) {
  ASSERT_TRUE(doc_.OnNewDocument());
  EXPECT_EQ(Read(Path(u"REFORMAT.ALL")), std::string("\0\0", 2));
  EXPECT_EQ(doc_.m_clientPath, Path(u"REFORMAT.BIN"));
  EXPECT_EQ(doc_.ScreenCount(), 0);
  EXPECT_EQ(doc_.m_nUndoPosition, 0) << "the loaded state is the first snapshot";
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ProjectFile, ACaptureFileImportsWithDefaultNamesAndRowsCarriedOver) {
  Open_project();
  Import(u"two.qxtsc", Fixture("qxtsc/two_runs.hex"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Screen 1", "Screen 2", "Screen 3"}));
  // ScreenAt counts from zero, so 2 is the third screen, the one named Screen 3.
  const CapturedScreen& third = *doc_.ScreenAt(2)->m_pCaptured;
  EXPECT_EQ(std::u16string(third.characters.begin(), third.characters.end()), u"R2T2");
  EXPECT_EQ(doc_.m_pCurrentScreen, doc_.m_pFirstScreen);
  EXPECT_EQ(doc_.m_dwDefaultRows, 2u) << "a small device's visible area becomes the layout default";
  EXPECT_TRUE(doc_.IsModified());
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>{u"3 screen(s) were added."}));
}

TEST_F(ProjectFile, ACaptureThatEndsInsideARecordWarnsAndKeepsWhatWasRead) {
  Open_project();
  // Not one record was complete, yet the import still ends with its count: the warning comes
  // first, then the box with 0 screens.
  Import(u"short.qxtsc", Fixture("qxtsc/cut_short.hex"));
  EXPECT_EQ(doc_.ScreenCount(), 0);
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>{kReadWarning, u"0 screen(s) were added."}));
  Import(u"two.qxtsc", Fixture("qxtsc/two_runs.hex").substr(0, 2));  // only the run start
  EXPECT_EQ(Boxes().front(), kReadWarning);
}

TEST_F(ProjectFile, ImportingTheSameCaptureTwiceAddsNothingTheSecondTime) {
  Open_project();
  Import(u"one.qxtsc", Fixture("qxtsc/v2_record.hex"));
  // Drops the message of the first import, so that the check below sees only what the second one
  // says.
  Boxes();
  Append_host_profile_test(doc_.m_pFirstScreen->Tests(), "HOST5");  // rules do not make the new copy differ
  // The project now holds a screen, so this import asks its question; the first one, into an empty
  // project, ran without an answer prepared.
  Answer_import(IDC_IMPORT_MERGE, u"\"Use Default Collections\"");
  Import(u"one.qxtsc", Fixture("qxtsc/v2_record.hex"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Screen 1"}));
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>{u"0 screen(s) were added.\n\n1 duplicate screen(s) were not added."}));
  // One screen is left, so the last is also the first. What counts is that the selection is on a
  // screen still in the list and not on the copy just removed.
  EXPECT_EQ(doc_.m_pCurrentScreen, doc_.m_pLastScreen);
}

TEST_F(ProjectFile, ScreensLoadedBeforeAnImportAreNeverRemovedAsDuplicates) {
  // Two equal rule-less screens of the project, then an import of another.
  ReformatStringSink project;
  // The two records differ in name alone. Names do not count when duplicates are looked for, so
  // only their having been loaded before the import keeps both.
  const CapturedScreen same = Screen_of({u"Menu"}, "Main\\Menu");
  CapturedScreen copy = same;
  copy.name = "Main\\Menu again";
  ASSERT_TRUE(Write_screen_record(project, same));
  ASSERT_TRUE(Write_screen_record(project, copy));
  // The zero word is the end tag that closes the project after its records.
  Write_u16(project, 0);
  Open_project(project.bytes);
  Answer_import(IDC_IMPORT_MERGE, u"\"Use Default Collections\"");
  // Menu 3 equals a loaded screen and is dropped, while Other is new. That gives one added and one
  // duplicate, and the equal pair from the project stays.
  Import(u"other.qxtsc", Capture_file({Screen_of({u"Other"}, "Main\\Other"), Screen_of({u"Menu"}, "Main\\Menu 3")}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Main\\Menu", "Main\\Menu again", "Main\\Other"}));
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>{u"1 screen(s) were added.\n\n1 duplicate screen(s) were not added."}));
}

TEST_F(ProjectFile, RenumberingAfterDuplicatesKeepsDefaultNamesInSequence) {
  Open_project();
  Import(u"one.qxtsc", Fixture("qxtsc/v2_record.hex"));
  Answer_import(IDC_IMPORT_MERGE, u"\"Use Default Collections\"");
  // The same screen again, then two new ones: Screen 2 is dropped, so
  // Screen 3 and 4 become 2 and 3.
  std::string again = Fixture("qxtsc/v2_record.hex");
  // The texts differ from each other and from the fixture's screen, so neither of these two is
  // taken for a duplicate.
  CapturedScreen a = Screen_of({u"A"});
  CapturedScreen b = Screen_of({u"B"});
  // Capture data joined end to end is read as one file, so this import brings three screens: the
  // repeated one, A and B.
  again += Capture_file({a, b});
  Import(u"three.qxtsc", again);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Screen 1", "Screen 2", "Screen 3"}));
}

TEST_F(ProjectFile, AMergeWithACollectionMovesNamedAndUnnamedScreensIntoIt) {
  Open_project();
  Import(u"first.qxtsc", Capture_file({Screen_of({u"First"}, "X\\First")}));
  ASSERT_EQ(Names(), (std::vector<std::string>{"X\\First"}));
  // Choosing New Collection leads to a further dialog for the name, so its handler is set up below
  // before the import starts.
  Answer_import(IDC_IMPORT_MERGE, u"\"New Collection\"");
  ui::OnDialog(ui::ByTemplate(IDD_ADD_COLLECTION), [](HWND dialog) {
    ui::SetControlText(dialog, IDC_COLLECTION_NAME, u"X");
    ui::ClickButton(dialog, IDOK);
  });
  Import(u"more.qxtsc", Capture_file({Screen_of({u"Four"}, "Y\\Screen 4"), Screen_of({u"None"})}));
  // Only the collection part is replaced: Y\Screen 4 becomes X\Screen 4 and keeps its own last
  // part. The screen without a name gets X\Screen 1, so its number does not follow on from that 4.
  EXPECT_EQ(Names(), (std::vector<std::string>{"X\\First", "X\\Screen 4", "X\\Screen 1"}));
}

TEST_F(ProjectFile, NewReplacesTheLoadedScreensAndCancelReadsNothing) {
  Open_project();
  Import(u"one.qxtsc", Fixture("qxtsc/v2_record.hex"));
  Answer_import(IDCANCEL);
  Import(u"two.qxtsc", Fixture("qxtsc/two_runs.hex"));
  // The cancelled import leaves the one loaded screen as it was.
  EXPECT_EQ(doc_.ScreenCount(), 1);
  Answer_import(IDC_IMPORT_NEW);
  Import(u"two.qxtsc", Fixture("qxtsc/two_runs.hex"));
  // Three and not four: the screen loaded earlier is gone, and only those of the file remain.
  EXPECT_EQ(doc_.ScreenCount(), 3);
}

TEST_F(ProjectFile, AMasterFileMergesItsGlobalRulesWithoutRepeats) {
  Open_project();
  Append_no_new_data_test(doc_.GlobalRules()->Tests());
  // A screen must be there for the merge question; imports into a project without screens run in
  // this file with no answer prepared.
  Add(Screen_of({u"Here"}, "C\\Here"));
  const std::string master = rf::Join({rf::Global(), rf::Verification({rf::No_new_data(), rf::Host_profile("HOST1")}),
                                       rf::End()});
  Answer_import(IDC_IMPORT_MERGE, u"\"Use Default Collections\"");
  Import(u"rules.qxrmf", master);
  ASSERT_TRUE(doc_.m_pGlobalRules->HasTests());
  // The project has one no-new-data test, and the file brings the same test and a host profile.
  // The repeat is left out, so 1 + 2 gives 2, with the new test at the tail.
  EXPECT_EQ(doc_.m_pGlobalRules->m_pTests->Count(), 2);
  EXPECT_EQ(doc_.m_pGlobalRules->m_pTests->m_pTail->GetType(), kTestHostProfile);
}

TEST_F(ProjectFile, AnotherFoldersReformatAllImportsAsAMasterFile) {
  Open_project();
  Add(Screen_of({u"Here"}, "C\\Here"));
  CreateDirectoryW(Path(u"other").c_str(), nullptr);
  ReformatStringSink other;
  ASSERT_TRUE(Write_screen_record(other, Screen_of({u"There"}, "C\\There")));
  Write_u16(other, 0);
  Answer_import(IDC_IMPORT_MERGE, u"\"Use Default Collections\"");
  // The file name is the same as the project's own, so the folder alone decides that this is an
  // import.
  Import(u"other\\REFORMAT.ALL", other.bytes);
  EXPECT_EQ(Names(), (std::vector<std::string>{"C\\Here", "C\\There"}));
  // The document's own project is not read again.
  EXPECT_TRUE(doc_.OnOpenDocument(Path(u"REFORMAT.ALL").c_str()));
  // The test saved nothing, so the file on disk still holds just its end tag; loading it in place
  // of the screens would leave none.
  EXPECT_EQ(doc_.ScreenCount(), 2);
}

// --- Records that must be refused ---------------------------------------------------------------

// A version-3 record body (after 0xFFF1) of rows x columns with `fields`
// field entries declared and none given.
std::string Record_head(const std::string& name, WORD rows, WORD columns, WORD fields) {
  // The order of these pieces is the record's layout and must not change. A caller adds what
  // follows the field entries, so a test can end the record early or close it with 0xFFF2.
  std::string bytes = rf::U16(0xFFF1) + rf::U16(3) + rf::Counted(name) + rf::U16(0);
  bytes += rf::U16(0) + rf::U16(1) + rf::U16(0) + std::string(16, '\0');
  bytes += rf::U16(rows) + rf::U16(columns) + rf::U16(rows) + rf::U16(columns);
  bytes += std::string(8, '\0') + rf::U16(0) + rf::U16(0) + rf::U16(fields);
  // The entry size is written only when fields are declared. With 65535 fields of 12 bytes the
  // record claims 786,420 bytes of entries, far more than the test supplies.
  if (fields) bytes += rf::U16(12);
  return bytes;
}

TEST_F(ProjectFile, RecordsOverTheLargestScreenOrShortOfTheirFieldsAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"29 rows of 132 columns", Record_head("Big", 29, 132, 0) + rf::U16(0) + rf::U16(0xFFF2) + rf::U16(0)},
      {"65535 fields and none there", Record_head("Fields", 2, 2, 0xFFFF) + rf::U16(0)},
  };
  for (const Case& c : cases) {
    // A fresh document for each case keeps the count of one from reaching the next. It lives on
    // the stack, so m_bAutoDelete is turned off to stop MFC from deleting it.
    CGridmorphDoc doc;
    doc.m_bAutoDelete = FALSE;
    Write(Path(u"bad.qxrmf"), c.bytes);
    doc.ReadProjectFile(Path(u"bad.qxrmf").c_str(), true);
    EXPECT_EQ(doc.ScreenCount(), 0) << c.what;
    // Only the warning comes up: ReadProjectFile is called directly, without the import step that
    // reports how many screens were added.
    EXPECT_EQ(Boxes(), (std::vector<std::u16string>{kReadWarning})) << c.what;
  }
}

TEST_F(ProjectFile, ALongNameIsCutTo260UnitsOnACharacterBoundary) {
  // Two ASCII bytes and 1039 two-byte letters make exactly 2080 bytes, or 1041 units, well over
  // the limit.
  std::string name = "C\\";
  while (name.size() < 2080) name += "\xC3\xA9";  // é, one unit each
  const std::string bytes = Record_head(name, 1, 1, 0) + rf::U16(0) + rf::U16(0) + rf::U16(u'x') + rf::U32(0) + rf::U16(0) +
                            rf::U16(0xFFF2) + rf::U16(0);
  Write(Path(u"long.qxrmf"), bytes);
  doc_.ReadProjectFile(Path(u"long.qxrmf").c_str(), false);
  ASSERT_EQ(doc_.ScreenCount(), 1);
  const std::string& kept = doc_.m_pFirstScreen->m_pCaptured->name;
  EXPECT_EQ(::gridmorph::Wide_of(kept).size(), 260u);
  // The limit counts UTF-16 units: 2 + 258 letters are 260 units but 518 bytes. A cut at 260 bytes
  // would keep only 129 letters.
  EXPECT_EQ(kept.size(), 2 + 258u * 2);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ProjectFile, AProjectReadsBackAsItWasWritten) {
  CScreenGroup* screen = Add(Screen_of({u"Sign On", u"User  ____"}, "Login\\Sign On"));
  screen->m_pCaptured->comment = "the recorded sign-on";
  // Row 1, column 6, length 4 is where the four underscores stand in the second line of the
  // screen.
  screen->m_pCaptured->fields.push_back(CapturedField{1, 6, 4, {0x20, 0x01, 0, 0}, 1});
  screen->m_pCaptured->fieldEntrySize = 12;
  screen->m_pCaptured->attributes[2] = 0x00020007;
  Append_text_matches(screen->Tests(), 0, 0, 7, *screen->m_pCaptured);
  // The field has to be in the list before its address is taken for the test.
  Append_field_test(screen->m_pTests, &screen->m_pCaptured->fields[0]);
  Add_text_item(screen->Layout(6, 40, 0), 0, 0, false, "Please sign on", 14, kSizeNormal);
  Add_copy_region(screen->m_pModifications, 1, 0, 2, 0, 1, 10, 1, 0x1E, kSizeNormal);
  auto* script = new CClosingActionScript;
  script->Set("Logoff", "", "", 0, 3000);
  // ClosingActions() must be called before the next line uses m_pClosing directly.
  script->m_pOwner = screen->ClosingActions();
  screen->m_pClosing->Append(script);
  Append_no_new_data_test(doc_.GlobalRules()->Tests());
  const std::string bytes = Project_bytes();
  Write(Path(u"REFORMAT.ALL"), bytes);
  CGridmorphDoc again;
  again.m_bAutoDelete = FALSE;
  ASSERT_TRUE(again.OnNewDocument());
  ReformatStringSink out;
  ASSERT_TRUE(again.WriteProject(out));
  // Comparing the bytes of a second write covers the rules, layout and closing action too, which
  // the comparison of the captured screens below does not.
  EXPECT_EQ(out.bytes, bytes);
  ASSERT_EQ(again.ScreenCount(), 1);
  EXPECT_TRUE(::gridmorph::Equals(*again.m_pFirstScreen->m_pCaptured, *screen->m_pCaptured, true));
  EXPECT_TRUE(Boxes().empty());
}

// A project that was not read whole is named with the byte where reading
// stopped, and a save replaces it only when the person says yes, keeping
// the old file as .bak (a save over it once lost every later screen), and
// the client's file too; a project read as nothing never replaces the
// client's file (a good one once became 2 bytes).
TEST_F(ProjectFile, AProjectNotReadWholeIsNamedAndReplacedOnlyWhenThePersonSaysSo) {
  // Screens the client recognises and acts on: a client file is written
  // for them.
  std::string firstOnly;
  for (const char* name : {"One", "Two"}) {
    CScreenGroup* screen = Add(Screen_of({u"One"}, name));
    Append_text_matches(screen->Tests(), 0, 0, 3, *screen->m_pCaptured);
    Add_text_item(screen->Layout(2, 10, 0), 0, 0, false, "Go", 15, kSizeNormal);
    // Taken after the first screen only, this gives the length of a project with that one screen,
    // from which the cut below is worked out.
    if (firstOnly.empty()) firstOnly = Project_bytes();
  }
  const std::string whole = Project_bytes();
  // Cut inside the second screen: the first is read whole, with six bytes
  // of the second after it (the first alone ends with a two-byte end tag).
  const size_t intoSecond = whole.size() - (firstOnly.size() - 2 + 6);
  const std::u16string project = Path(u"REFORMAT.ALL"), backup = project + u".bak";
  const std::u16string client = Path(u"REFORMAT.BIN"), clientBackup = client + u".bak";
  // The paths as a message shows them.
  const std::u16string projectShown = qx::platform::PathsAsTyped(project), clientShown = qx::platform::PathsAsTyped(client);
  const std::string clientBefore = "the reformatting the client has";
  // The cut is counted from the end, so whole.size() - 10 keeps just the first ten bytes, too few
  // for even one screen.
  struct Case {
    size_t cut;   // bytes cut off the end
    int screens;  // read
  } files[] = {{intoSecond, 1}, {whole.size() - 10, 0}};
  for (const Case& file : files) {
    SCOPED_TRACE(file.screens);
    const std::string cut = whole.substr(0, whole.size() - file.cut);
    Write(project, cut);
    Write(client, clientBefore);
    // Backups of the case before must go, or their presence would say nothing about this case's
    // save.
    DeleteFileW(backup.c_str());
    DeleteFileW(clientBackup.c_str());
    CGridmorphDoc again;
    again.m_bAutoDelete = FALSE;
    ASSERT_TRUE(again.OnNewDocument());
    EXPECT_EQ(again.ScreenCount(), file.screens);
    std::vector<std::u16string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(kReadWarning, 0), 0u) << "the warning's own text comes first";
    const std::u16string named = projectShown + u" was read up to byte ";
    const size_t at = boxes[0].find(named);
    ASSERT_NE(at, std::u16string::npos) << NarrowUtf8(boxes[0]);
    // stoul stops at the first character that is no digit, so the rest of the message does no
    // harm.
    const unsigned stopped = static_cast<unsigned>(std::stoul(NarrowUtf8(boxes[0].substr(at + named.size()))));
    EXPECT_LE(stopped, cut.size());
    EXPECT_NE(boxes[0].find(u" of " + WidenUtf8(std::to_string(cut.size())) + u";"), std::u16string::npos);
    EXPECT_NE(boxes[0].find(projectShown + u".bak"), std::u16string::npos);

    struct Answer {
      int answer;
      bool saved;
    } answers[] = {{IDNO, false}, {IDYES, true}};
    // No comes first because it must change nothing: the same document is then asked again and
    // answered Yes.
    for (const Answer& c : answers) {
      SCOPED_TRACE(c.answer);
      ui::QueueMessageBoxAnswer(c.answer);
      EXPECT_EQ(again.OnSaveDocument(project.c_str()), c.saved ? TRUE : FALSE);
      boxes = Boxes();
      ASSERT_FALSE(boxes.empty());
      EXPECT_NE(boxes[0].find(u"Replace " + projectShown + u", which was not read whole"), std::u16string::npos);
      EXPECT_EQ(boxes[0].find(u"also replaces " + clientShown) != std::u16string::npos, file.screens > 0)
          << NarrowUtf8(boxes[0]);
      EXPECT_EQ(Read(project) == cut, !c.saved);
      EXPECT_EQ(GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES, c.saved);
      // The client's file needs both a Yes and at least one screen read; otherwise it keeps its
      // bytes and gets no backup.
      const bool clientReplaced = c.saved && file.screens > 0;
      EXPECT_EQ(Read(client) == clientBefore, !clientReplaced);
      EXPECT_EQ(GetFileAttributesW(clientBackup.c_str()) != INVALID_FILE_ATTRIBUTES, clientReplaced);
      if (c.saved && !file.screens) {
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1], u"The project holds no screen, so " + clientShown +
                                u" was left as it was: the client goes on reformatting with it. Delete that file to "
                                u"take the reformatting away.");
      } else {
        EXPECT_EQ(boxes.size(), 1u);
      }
    }
    EXPECT_EQ(Read(backup), cut);
    if (file.screens) {
      EXPECT_EQ(Read(clientBackup), clientBefore);
    }
    // Once saved whole, the next save asks nothing.
    EXPECT_TRUE(again.OnSaveDocument(project.c_str()));
    // Only the question's absence is checked, since a project without screens may still bring up
    // other messages.
    for (const std::u16string& box : Boxes()) EXPECT_EQ(box.find(u"which was not read whole"), std::u16string::npos);
  }
}

// What a save killed half way left beside the two files goes at the next
// start; other programs' files stay.
TEST_F(ProjectFile, TheNextStartRemovesWhatACutShortSaveLeft) {
  for (const char16_t* name : {u"REFORMAT.ALL.new", u"REFORMAT.BIN.new", u"reformat.all.old", u"TERMCFG.BIN.saving",
                               u"REFORMAT.ALL"})
    Write(Path(name), "x");
  // Three of the five go. The lower-case reformat.all.old is among them, so case does not matter,
  // while the project itself and the .saving file stay.
  EXPECT_EQ(Remove_unfinished_saves(folder_), 3);
  for (const char16_t* name : {u"REFORMAT.ALL.new", u"REFORMAT.BIN.new", u"reformat.all.old"})
    EXPECT_EQ(GetFileAttributesW(Path(name).c_str()), INVALID_FILE_ATTRIBUTES) << NarrowUtf8(name);
  for (const char16_t* name : {u"TERMCFG.BIN.saving", u"REFORMAT.ALL"})
    EXPECT_NE(GetFileAttributesW(Path(name).c_str()), INVALID_FILE_ATTRIBUTES) << NarrowUtf8(name);
}

}  // namespace
}  // namespace qx::test::gridmorph
