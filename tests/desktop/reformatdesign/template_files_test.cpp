// Master files, templates and capture exports: the file dialogs as a
// person meets them, the bytes written, the refusals, and the round trips
// back through the designer's and the client's readers.
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/screen_names.h"
#include "platform/ui/commdlg.h"
#include "tests/desktop/reformatdesign/gridmorph_fixture.h"

namespace qx::test::gridmorph {
namespace {

namespace ui = qx::ui;
using ::gridmorph::Equals;

// Drives the designer's file commands end to end: a test builds screens in the fixture's document,
// queues the answers to file dialogs and message boxes, runs the command, and then looks at the
// bytes on disk, the messages shown, the modified flag and the undo position. Answers must be
// queued before the command that opens the dialog, and the records of dialogs and boxes are
// emptied when taken. Rules are compared in the form in which the files store them, and exported
// files by importing them into a second, empty document.
class TemplateFiles : public GridmorphTest {
 protected:
  void SetUp() override {
    GridmorphTest::SetUp();
    ui::TakeFileDialogs();
  }
  // A screen with a field, text tests, a layout of 15 x 20 with a text item
  // and a copy region, and a script action.
  CScreenGroup* Ruled(const std::string& name, const std::u16string& text) {
    CScreenGroup* screen = Add(Screen_of({text, u"ITEM  ____"}, name));
    Append_text_matches(screen->Tests(), 0, 0, 4, *screen->m_pCaptured);
    Append_text_no_change(screen->Tests(), 1, 0, 4);
    CScreenModifications* layout = screen->Layout(15, 20, 0);
    // This item and the copy region are what a load brings into a target's layout. The size test
    // counts on them: one item of its own plus these two make three.
    Add_text_item(layout, 0, 0, false, "Hello", 15, 0);
    Add_copy_region(layout, 1, 6, 2, 0, 1, 4, 0, 0, 0);
    return screen;
  }
  // The lists of a screen as the files hold them.
  static std::string Lists(const CScreenGroup& screen) {
    // Rules count as equal when their serialized bytes are equal, which covers the order of the
    // items as well as their contents.
    ReformatStringSink out;
    EXPECT_TRUE(Write_rule_lists(out, screen));
    return out.bytes;
  }
  static std::string Project_bytes(const CGridmorphDoc& doc) {
    ReformatStringSink out;
    EXPECT_TRUE(doc.WriteProject(out));
    return out.bytes;
  }
  // Two documents hold the same screens and rules.
  static void Expect_same_documents(const CGridmorphDoc& a, const CGridmorphDoc& b) {
    // The counts must agree before the loop indexes both documents. An ASSERT here ends only this
    // helper, not the calling test.
    ASSERT_EQ(a.ScreenCount(), b.ScreenCount());
    for (int i = 0; i < a.ScreenCount(); ++i) {
      const CScreenGroup* x = a.ScreenAt(i);
      const CScreenGroup* y = b.ScreenAt(i);
      EXPECT_TRUE(Equals(*x->m_pCaptured, *y->m_pCaptured, true)) << i;
      EXPECT_EQ(x->m_pCaptured->name, y->m_pCaptured->name);
      EXPECT_EQ(Lists(*x), Lists(*y)) << i;
    }
    // One document with global rules and one without is a difference. After this check, testing a
    // alone is enough before both are dereferenced.
    ASSERT_EQ(a.m_pGlobalRules != nullptr, b.m_pGlobalRules != nullptr);
    if (a.m_pGlobalRules) {
      EXPECT_EQ(Lists(*a.m_pGlobalRules), Lists(*b.m_pGlobalRules));
    }
  }
  // A fresh, empty project in another folder, its document opened.
  void Open_empty(CGridmorphDoc& doc, const std::u16string& folder) {
    // The result is ignored because the folder may already be there: one test imports into "empty"
    // twice. The import check saves nothing into it, so the second document starts empty too.
    CreateDirectoryW(Path(folder).c_str(), nullptr);
    // The documents passed in are local variables or the fixture's member, so the framework must
    // not delete them when they close.
    doc.m_bAutoDelete = FALSE;
    doc.m_projectPath = Path(folder + u"\\REFORMAT.ALL");
    doc.m_clientPath = Path(folder + u"\\REFORMAT.BIN");
    ASSERT_TRUE(doc.OnOpenDocument(doc.m_projectPath.c_str()));
  }
  // The file imported into an empty project through File > Import Master
  // File (or Import Screen Capture) gives this document again.
  void Expect_imported_the_same(const std::u16string& file) {
    CGridmorphDoc imported;
    Open_empty(imported, u"empty");
    // The extension decides which import command is run; everything that does not end in .qxtsc
    // goes to the master file import.
    const bool capture = file.ends_with(u".qxtsc");
    ui::QueueFileDialogAnswer(Path(file));
    ASSERT_TRUE(imported.OnCmdMsg(capture ? ID_IMPORT_CAPTURE : ID_IMPORT_MASTER, 0, nullptr));
    Expect_same_documents(doc_, imported);
  }
  // An export into a folder that does not exist says so.
  void Expect_failed_export(UINT command) {
    // Clears earlier messages, so that the comparison below sees only those of this command.
    Boxes();
    ui::QueueFileDialogAnswer(Path(u"no such folder\\export"));
    Run(command);
    EXPECT_EQ(Boxes(), (std::vector<std::u16string>{u"An error occurred while attempting to save the data."}));
  }
  static std::string Template_header(WORD version = 1) {
    // 29 characters and three NULs make the 32 bytes of the signature; the version follows in two
    // bytes, low one first, so the header ends at offset 34. The length is passed explicitly
    // because the literal contains NULs.
    std::string bytes("Quorvane Reformatter Template\0\0\0", 32);
    bytes += static_cast<char>(version & 0xFF);
    bytes += static_cast<char>(version >> 8);
    return bytes;
  }
};

TEST_F(TemplateFiles, TheFileDialogsHaveTheirTitlesFiltersAndExtensions) {
  Ruled("Orders\\Entry", u"ORDR");
  doc_.m_pCurrentScreen = doc_.m_pFirstScreen;
  // A first snapshot at position 0, against which the last check shows that cancelled dialogs add
  // no undo step. The current screen has rules, without which Save Template would be disabled.
  doc_.PushUndoState(true);
  struct Case {
    UINT command;
    bool save;
    std::u16string title, filter, extension, initial;
  };
  const std::u16string master = u"Master File (*.qxrmf)|*.qxrmf|All Files (*.*)|*.*";
  const std::u16string templates = u"Template File (*.qxrt)|*.qxrt|All Files (*.*)|*.*";
  const Case cases[] = {
      {ID_IMPORT_MASTER, false, u"Import Master File", master, u"qxrmf", u""},
      {ID_EXPORT_MASTER, true, u"Export Master File", master, u"qxrmf", u""},
      {ID_EXPORT_COLLECTION, true, u"Export Collection to Master File", master, u"qxrmf", u"Orders"},
      {ID_LOAD_TEMPLATE, false, u"Load Template File", templates, u"qxrt", u""},
      {ID_SAVE_TEMPLATE, true, u"Save Template File", templates, u"qxrt", u""},
      {ID_IMPORT_CAPTURE, false, u"Import Screen Capture",
       u"Screen Capture Files (*.qxtsc)|*.qxtsc|All Files (*.*)|*.*", u"qxtsc", u""},
      {ID_EXPORT_CAPTURE, true, u"Export Screen Capture",
       u"Screen Capture File (*.qxtsc)|*.qxtsc|All Files (*.*)|*.*", u"qxtsc", u""},
  };
  for (const Case& c : cases) {
    ui::QueueFileDialogAnswer(u"");  // cancelled
    Run(c.command);
    const std::vector<ui::FileDialogRecord> dialogs = ui::TakeFileDialogs();
    ASSERT_EQ(dialogs.size(), 1u) << c.command;
    EXPECT_EQ(dialogs[0].save, c.save) << c.command;
    EXPECT_EQ(dialogs[0].title, c.title);
    EXPECT_EQ(dialogs[0].filter.substr(0, c.filter.size()), c.filter) << c.command;
    EXPECT_EQ(dialogs[0].defaultExtension, c.extension);
    // Only the collection export proposes a file name. It comes from the collection part of the
    // current screen's name: Orders\Entry gives Orders.
    EXPECT_EQ(dialogs[0].initialFile, c.initial);
    EXPECT_TRUE(dialogs[0].flags & OFN_HIDEREADONLY);
    EXPECT_EQ((dialogs[0].flags & OFN_OVERWRITEPROMPT) != 0, c.save) << c.command;
  }
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(doc_.m_nUndoPosition, 0);
}

TEST_F(TemplateFiles, SaveTemplateIsOfferedOnlyForAScreenWithRulesAndWritesItsSignature) {
  CScreenGroup* plain = Add(Screen_of({u"PLAIN"}, "A\\Plain"));
  CScreenGroup* ruled = Ruled("A\\Ruled", u"RULE");
  doc_.m_pCurrentScreen = plain;
  EXPECT_FALSE(Enabled(ID_SAVE_TEMPLATE));
  EXPECT_TRUE(Enabled(ID_LOAD_TEMPLATE));
  doc_.m_pCurrentScreen = ruled;
  EXPECT_TRUE(Enabled(ID_SAVE_TEMPLATE));
  ASSERT_EQ(doc_.SaveScreenTemplate(Path(u"t.qxrt").c_str()), 1);
  // The expected file is put together by hand: header, captured screen, rule lists, and a 16-bit
  // zero as the end tag.
  ReformatStringSink expected;
  expected.bytes = Template_header();
  ASSERT_TRUE(Write_screen_record(expected, *ruled->m_pCaptured));
  ASSERT_TRUE(Write_rule_lists(expected, *ruled));
  ASSERT_TRUE(Write_u16(expected, 0));
  EXPECT_EQ(Read(Path(u"t.qxrt")), expected.bytes);
  doc_.m_pCurrentScreen = nullptr;
  EXPECT_EQ(doc_.SaveScreenTemplate(Path(u"none.qxrt").c_str()), 0);
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>{u"An error occurred while attempting to save the data."}));
}

TEST_F(TemplateFiles, SaveThenLoadIntoAnotherScreenGivesItTheSameRules) {
  CScreenGroup* source = Ruled("A\\Source", u"SRCE");
  CScreenGroup* target = Add(Screen_of({u"TARGET", u"OTHER"}, "B\\Target"));
  doc_.m_pCurrentScreen = source;
  doc_.PushUndoState(true);
  ui::QueueFileDialogAnswer(Path(u"rules.qxrt"));
  Run(ID_SAVE_TEMPLATE);
  doc_.m_pCurrentScreen = target;
  ui::QueueFileDialogAnswer(Path(u"rules.qxrt"));
  Run(ID_LOAD_TEMPLATE);
  EXPECT_TRUE(Boxes().empty()) << "no rules before: no question";
  EXPECT_EQ(Lists(*target), Lists(*source));
  EXPECT_EQ(target->m_pCaptured->name, "B\\Target") << "the captured screen is the target's own";
  EXPECT_EQ(target->m_pCaptured->characters[0], u'T');
  EXPECT_TRUE(doc_.IsModified());
  // Position 0 is the state pushed before the save. The load added exactly one step, so a single
  // Undo takes all the loaded rules away together.
  ASSERT_EQ(doc_.m_nUndoPosition, 1);
  EXPECT_LT(doc_.m_apUndo[1]->m_nPosition, 0) << "a full snapshot";
  doc_.Undo();
  // Looked up by index again, so the check does not depend on target still pointing to a live
  // screen after the undo.
  EXPECT_FALSE(doc_.ScreenAt(1)->HasAnyRuleItem());
}

// Yes replaces the screen's rules, No merges them without repeating items.
TEST_F(TemplateFiles, LoadingIntoAScreenWithRulesReplacesOnYesAndMergesOnNo) {
  CScreenGroup* source = Ruled("A\\Source", u"SRCE");
  doc_.m_pCurrentScreen = source;
  ASSERT_EQ(doc_.SaveScreenTemplate(Path(u"rules.qxrt").c_str()), 1);
  for (int answer : {IDYES, IDNO, IDCANCEL}) {
    // Each answer starts from an emptied document. The template comes from the file, so source,
    // which is deleted here in the first round, must not be used again.
    doc_.DeleteAllScreens();
    CScreenGroup* target = Add(Screen_of({u"SRCE", u"ITEM  ____"}, "B\\Target"));
    Append_text_matches(target->Tests(), 0, 0, 4, *target->m_pCaptured);  // equals the template's first
    Append_host_profile_test(target->Tests(), "HOST");
    doc_.m_pCurrentScreen = target;
    const std::string before = Lists(*target);
    ui::QueueMessageBoxAnswer(answer);
    EXPECT_EQ(doc_.LoadScreenTemplate(Path(u"rules.qxrt").c_str()), answer == IDCANCEL ? 0 : 1);
    const std::vector<ui::MessageBoxRecord> boxes = ui::TakeMessageBoxes();
    ASSERT_GE(boxes.size(), 1u);
    // The second button is No, so pressing Enter merges and keeps the screen's own rules instead
    // of replacing them.
    EXPECT_EQ(boxes[0].style, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
    std::vector<int> types;
    for (const CVerifyScreenTestBase* test = target->m_pTests->m_pHead; test; test = test->m_pNext)
      types.push_back(test->GetType());
    if (answer == IDYES) {
      EXPECT_EQ(types, (std::vector<int>{kTestTextMatches, kTestTextNoChange}));
      EXPECT_EQ(boxes.size(), 1u) << "a layout made by the load asks nothing about its size";
    } else if (answer == IDNO) {
      // Two tests of its own and two from the template give three: the equal text match is not
      // repeated, and the no-change test is added behind the host profile test.
      EXPECT_EQ(types, (std::vector<int>{kTestTextMatches, kTestHostProfile, kTestTextNoChange}));
    } else {
      EXPECT_EQ(Lists(*target), before);
    }
  }
}

TEST_F(TemplateFiles, ASizeQuestionAnsweredNoKeepsTheScreensOwnSizeAndFont) {
  CScreenGroup* source = Ruled("A\\Source", u"SRCE");
  source->m_pModifications->m_wFontSize = 9;
  doc_.m_pCurrentScreen = source;
  ASSERT_EQ(doc_.SaveScreenTemplate(Path(u"rules.qxrt").c_str()), 1);
  for (int answer : {IDNO, IDYES}) {
    doc_.DeleteAllScreens();
    CScreenGroup* target = Add(Screen_of({u"SRCE", u"ITEM  ____"}, "B\\Target"));
    // The target needs a layout of its own for the second question to come up; a layout made by
    // the load has no earlier size to keep.
    Add_text_item(target->Layout(10, 30, 4), 3, 0, false, "Own", 15, 0);
    doc_.m_pCurrentScreen = target;
    ui::QueueMessageBoxAnswer(IDNO);  // merge
    ui::QueueMessageBoxAnswer(answer);
    ASSERT_EQ(doc_.LoadScreenTemplate(Path(u"rules.qxrt").c_str()), 1);
    const std::vector<ui::MessageBoxRecord> boxes = ui::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text,
              u"Do you want to adjust the size and font size of the modified screen to match the template?");
    const CScreenModifications* layout = target->m_pModifications;
    EXPECT_EQ(layout->m_wRows, answer == IDNO ? 10 : 15);
    EXPECT_EQ(layout->m_wColumns, answer == IDNO ? 30 : 20);
    EXPECT_EQ(layout->m_wFontSize, answer == IDNO ? 4 : 9);
    int items = 0;
    for (const CReformatActionBase* item = layout->m_items.m_pHead; item; item = item->m_pNext) ++items;
    EXPECT_EQ(items, 3) << "the template's items are added to the screen's own";
  }
}

// A template that cannot be read is refused before anything changes: no
// question, no lost rules, no undo step.
TEST_F(TemplateFiles, ABadTemplateChangesNothing) {
  CScreenGroup* source = Ruled("A\\Source", u"SRCE");
  doc_.m_pCurrentScreen = source;
  ASSERT_EQ(doc_.SaveScreenTemplate(Path(u"good.qxrt").c_str()), 1);
  const std::string good = Read(Path(u"good.qxrt"));
  std::string wrongSignature = good;
  wrongSignature[0] = 'X';
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string text, caption;
  };
  const std::u16string corrupted = u"The template file is corrupted.  Loading failed.";
  const std::u16string newer =
      u"The template file was generated with a newer version of Telnet.\nYou need an updated version of this "
      u"application.";
  const std::u16string unreadable =
      u"An error occurred while reading the file.  Some information may not have been loaded.";
  // The cuts follow the layout of the file: 20 bytes end inside the 32-byte signature, 33 bytes
  // leave half of the version, the last 2 bytes are the end tag, and the last 9 are that tag and 7
  // bytes before it. For version 2 the good file is kept from offset 34 on, so the version number
  // alone is the reason for refusal. An empty caption means that the caption is not checked.
  const Case cases[] = {
      {"signature", wrongSignature, corrupted, u"File Error"},
      {"version 2", Template_header(2) + good.substr(34), newer, u"File Error"},
      {"short of its signature", good.substr(0, 20), unreadable, u""},
      {"without version", good.substr(0, 33), unreadable, u""},
      {"cut inside a list", good.substr(0, good.size() - 9), unreadable, u""},
      {"no end tag", good.substr(0, good.size() - 2), unreadable, u""},
      {"unknown tag", Template_header() + std::string("\x12\x34", 2), unreadable, u""},
  };
  CScreenGroup* target = Add(Screen_of({u"TARGET"}, "B\\Target"));
  // With a rule on the target, a load that got far enough would ask whether to replace or merge.
  // Exactly one box for each case therefore shows that the file was refused before that question.
  Append_host_profile_test(target->Tests(), "HOST");
  doc_.m_pCurrentScreen = target;
  doc_.PushUndoState(true);
  const std::string before = Lists(*target);
  for (const Case& c : cases) {
    Write(Path(u"bad.qxrt"), c.bytes);
    EXPECT_EQ(doc_.LoadScreenTemplate(Path(u"bad.qxrt").c_str()), 0) << c.what;
    const std::vector<ui::MessageBoxRecord> boxes = ui::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_EQ(boxes[0].text, c.text) << c.what;
    if (!c.caption.empty()) {
      EXPECT_EQ(boxes[0].caption, c.caption) << c.what;
    }
    EXPECT_EQ(Lists(*target), before) << c.what;
    EXPECT_FALSE(doc_.IsModified()) << c.what;
    EXPECT_EQ(doc_.m_nUndoPosition, 0) << c.what;
  }
  EXPECT_EQ(doc_.LoadScreenTemplate(Path(u"missing.qxrt").c_str()), 0);
  EXPECT_TRUE(Boxes().empty()) << "a file that cannot be opened: no message";
}

// Exporting collection Orders takes Orders, Orders\Returns and OrdersOld;
// the project stays unsaved.
TEST_F(TemplateFiles, ExportCollectionTakesEveryCollectionStartingWithItsNameAndLeavesTheFlag) {
  Add(Screen_of({u"OTHER"}, "Other\\1"));
  CScreenGroup* orders = Add(Screen_of({u"ORDERS"}, "Orders\\2"));
  Add(Screen_of({u"RETURNS"}, "Orders\\Returns\\3"));
  Add(Screen_of({u"OLD"}, "OrdersOld\\4"));
  // The global rules belong to no collection, yet they must travel with the export; the imported
  // document is checked for them below.
  Append_host_profile_test(doc_.GlobalRules()->Tests(), "HOST");
  Write_profiles(folder_, {"HOST"});
  doc_.m_pCurrentScreen = orders;
  // Set before the snapshot, so that both the document and snapshot 0 are marked as modified and a
  // wrongly cleared flag would show in either.
  doc_.SetModifiedFlag(TRUE);
  doc_.PushUndoState(true);
  ui::QueueFileDialogAnswer(Path(u"orders.qxrmf"));
  ASSERT_EQ(doc_.ExportCollection(), 1);
  EXPECT_TRUE(doc_.IsModified()) << "REFORMAT.ALL is still unsaved";
  EXPECT_TRUE(doc_.m_apUndo[0]->m_bModified) << "the snapshots are left alone";

  CGridmorphDoc imported;
  Open_empty(imported, u"empty");
  ASSERT_TRUE(imported.ImportFile(Path(u"orders.qxrmf").c_str()));
  std::vector<std::string> names;
  for (const CScreenGroup* screen = imported.m_pFirstScreen; screen; screen = screen->m_pNext)
    names.push_back(screen->m_pCaptured->name);
  // The match is on the beginning of the name without a backslash after it, which is why OrdersOld
  // is taken too and Other is not.
  EXPECT_EQ(names, (std::vector<std::string>{"Orders\\2", "Orders\\Returns\\3", "OrdersOld\\4"}));
  ASSERT_TRUE(imported.m_pGlobalRules);
  EXPECT_EQ(Lists(*imported.m_pGlobalRules), Lists(*doc_.m_pGlobalRules));

  doc_.m_pCurrentScreen = nullptr;
  EXPECT_EQ(doc_.ExportCollection(), 0);
  EXPECT_EQ(Boxes().back(), u"No collection found. Please try again.");
}

TEST_F(TemplateFiles, ExportCollectionStopsAtADeclinedFindingOnThatScreen) {
  Add(Screen_of({u"ONE"}, "Orders\\1"));
  CScreenGroup* second = Ruled("Orders\\2", u"TWO");
  delete second->m_pModifications;  // tests with nothing to do: a finding
  second->m_pModifications = nullptr;
  doc_.m_pCurrentScreen = doc_.m_pFirstScreen;
  ui::QueueFileDialogAnswer(Path(u"x.qxrmf"));
  ui::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(doc_.ExportCollection(), 0);
  // The export moved on from the first screen to the one with the finding and stays there after
  // the No. No file has been written, not even for the screen that passed.
  EXPECT_EQ(doc_.m_pCurrentScreen, second);
  EXPECT_EQ(Read(Path(u"x.qxrmf")), "<missing>");
}

TEST_F(TemplateFiles, MasterFilesImportIntoAnEmptyProjectAsTheSameDocumentAndAFailedCopyIsReported) {
  Ruled("A\\1", u"ONE");
  Ruled("A\\2", u"TWO");
  Open_empty(doc_, u"project");
  doc_.m_pCurrentScreen = doc_.m_pFirstScreen;
  // The project has to be on disk first, because the exported master file is compared with it byte
  // for byte.
  ASSERT_TRUE(doc_.OnSaveDocument(nullptr));
  ui::QueueFileDialogAnswer(Path(u"all.qxrmf"));
  Run(ID_EXPORT_MASTER);
  EXPECT_EQ(Read(Path(u"all.qxrmf")), Read(doc_.m_projectPath));

  Expect_imported_the_same(u"all.qxrmf");
  // Every screen is in collection A: its export is the whole project too.
  ui::QueueFileDialogAnswer(Path(u"a.qxrmf"));
  Run(ID_EXPORT_COLLECTION);
  Expect_imported_the_same(u"a.qxrmf");
  Expect_failed_export(ID_EXPORT_MASTER);
}

// The export read back by the client's capture reader, and imported into
// a fresh project: the same screens.
TEST_F(TemplateFiles, AnExportedCaptureReadsBackAsTheSameScreens) {
  CapturedScreen first = Screen_of({u"SIGN ON", u"USER ____"}, "Main\\Sign On");
  first.fieldEntrySize = 12;
  // The field matches the text above: row 1, column 5 right after "USER ", four blanks long. This
  // screen also carries an attribute, a combining mark and a comment, so that the round trip has
  // more than plain characters to preserve.
  first.fields.push_back(CapturedField{1, 5, 4, {0x20, 0, 0, 0}, 1});
  first.attributes[3] = 0x0203;
  first.combining[2] = ScriptingChars{0x301, 0};
  first.comment = "first";
  Add(first);
  Add(Screen_of({u"MENU"}, "Main\\Menu"));
  doc_.m_pCurrentScreen = doc_.m_pFirstScreen;
  // Marks the project as unsaved beforehand; writing a capture file does not save the project, so
  // the flag must still be set after the export.
  doc_.SetModifiedFlag(TRUE);
  doc_.PushUndoState(true);
  ui::QueueFileDialogAnswer(Path(u"out.qxtsc"));
  Run(ID_EXPORT_CAPTURE);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(doc_.IsModified()) << "the project itself is still unsaved";

  const std::string bytes = Read(Path(u"out.qxtsc"));
  ReformatMemoryStream in(bytes.data(), bytes.size());
  const CaptureFileContents contents = Read_capture_file(in, nullptr);
  EXPECT_TRUE(contents.complete);
  ASSERT_EQ(contents.screens.size(), 2u);
  for (size_t i = 0; i < 2; ++i) EXPECT_TRUE(Equals(contents.screens[i], *doc_.ScreenAt(static_cast<int>(i))->m_pCaptured, true)) << i;

  Expect_imported_the_same(u"out.qxtsc");
  Expect_failed_export(ID_EXPORT_CAPTURE);
}

}  // namespace
}  // namespace qx::test::gridmorph
