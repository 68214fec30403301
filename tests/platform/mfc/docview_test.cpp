// The document framework driven through its test program, the notes
// document: routing, update handlers, the file flows with their questions
// and failures, views told of changes, splitters, recent files, printing
// and help.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/display/memory_backend.h"
#include "platform/ui/automation.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/messagebox.h"
#include "tests/platform/mfc/notes_app.h"
#include "tests/support/desktop_test.h"
#include "tests/support/registry_value.h"

namespace {

using notes::NoteApp;
using notes::NoteDoc;

// The notes file of the lines "ab" and "c", not bold.
const std::string kTwoLines = std::string("QXNT\x01\x00\x02\x00\x00", 9) + std::string("\x02\x00" "a\x00" "b\x00", 6) +
                              std::string("\x01\x00" "c\x00", 4);

// A read-only help pane, as the configuration manager shows one.
class HelpView : public CRichEditView {
  // Lets a document template create the view from RUNTIME_CLASS alone, as the rich edit test below
  // does.
  DECLARE_DYNCREATE(HelpView)
  DECLARE_MESSAGE_MAP()
 public:
  void OnInitialUpdate() override {
    GetRichEditCtrl().SetReadOnly(TRUE);
    // The margins are in twips, 1440 to the inch, so 720 is half an inch on each side.
    SetMargins(RECT{720, 720, 720, 720});
    // The window's text is the control's content, so this fills the page. Its 18 characters are
    // what the test reads back as the text length.
    SetWindowText(u"Help for the notes");
  }
};

IMPLEMENT_DYNCREATE(HelpView, CRichEditView)

BEGIN_MESSAGE_MAP(HelpView, CRichEditView)
  ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
END_MESSAGE_MAP()

// A frame with a fixed title whose context help falls back to its main
// topic once, as the designer's does.
class FixedFrame : public CFrameWnd {
  DECLARE_DYNCREATE(FixedFrame)
  DECLARE_MESSAGE_MAP()
 public:
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override {
    // The base class goes first because it fills in the default styles; clearing the two title
    // bits before it ran could be undone by it.
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    cs.style &= ~(FWS_ADDTOTITLE | FWS_PREFIXTITLE);
    return TRUE;
  }
  // Asks for the topic and, if that fails, once for the main topic. Commands other than a context
  // request go to the base class unchanged.
  void HtmlHelp(DWORD_PTR data, UINT command) override {
    if (command != HH_HELP_CONTEXT) return CFrameWnd::HtmlHelp(data, command);
    // Set while the fallback call runs. If the main topic fails too, the inner call sees the flag
    // and goes on to the message, while the outer call returns without one, so a double failure is
    // reported once.
    static bool falling = false;
    if (::HtmlHelpW(m_hWnd, AfxGetApp()->m_pszHelpFilePath, command, data) != nullptr) return;
    if (!falling && data != kMainTopic) {
      falling = true;
      HtmlHelp(kMainTopic, command);
      falling = false;
      return;
    }
    AfxMessageBox(AFX_IDP_FAILED_TO_LAUNCH_HELP);
  }
  // Topics are numbers and their pages are named by the number in hexadecimal, so this one is
  // served by 20080.html.
  static constexpr DWORD_PTR kMainTopic = 0x20080;
};

IMPLEMENT_DYNCREATE(FixedFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(FixedFrame, CFrameWnd)
  ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

class NotesTest : public qx::test::DesktopTest {
 protected:
  // Logs, help requests, the printer and message boxes are shared by all tests, so they are reset
  // before the application starts. The help pages and the recording printer come first too, so
  // that they are there once the application runs. Boxes shown during the start are dropped, which
  // lets each test count only its own.
  void SetUp() override {
    DesktopTest::SetUp();
    notes::RouteLog().clear();
    notes::UpdateLog().clear();
    qx::mfc::TakeHelpRequests();
    qx::mfc::FailHelpForTest(false);
    WriteHelpPages();
    qx::mfc::ResetPrintingForTest();
    qx::mfc::InstallRecordingPrinter(true);  // the notes print on it
    app_ = std::make_unique<NoteApp>();
    ASSERT_TRUE(app_->InitInstance());
    frame = app_->Frame();
    ASSERT_NE(nullptr, frame);
    qx::ui::TakeMessageBoxes();
  }
  void TearDown() override {
    // Some tests have already ended the main window or the application, hence both null checks.
    if (app_ != nullptr && app_->m_pMainWnd != nullptr) app_->m_pMainWnd->DestroyWindow();
    // Runs after the window is destroyed, since that is what posts the quit, and before the
    // application object is deleted, while messages still waiting can be handled.
    DrainQueue();
    app_.reset();
    // One test replaces this static class to make the start fail; without the reset every later
    // test would fail to start too.
    notes::NoteFrame::listClass = &notes::NoteListView::classNoteListView;
    qx::mfc::UseHelpFolderForTest(u"");
    DesktopTest::TearDown();
  }
  // The notes' help: the contents, the frame's topic (0x20000 + 320) and the
  // main topic of the second template's frame; a link at each page's top
  // leads to the contents.
  void WriteHelpPages() {
    std::filesystem::create_directories(HostPath("help"));
    // Each name is the topic in hexadecimal: 0x20000 + 320 is 0x20140, so the frame's page is
    // 20140.html. That page has no margin, which keeps its link at the top, where a test clicks at
    // a fixed point.
    const std::pair<const char*, const char*> pages[] = {
        {"index.html", "<title>Notes help</title><p>The contents."},
        {"20140.html", "<title>The notes window</title><p style='margin:0'><a href='index.html'>Contents</a>"},
        {"20080.html", "<title>Main topic</title><p>The main topic."},
    };
    for (const auto& [name, text] : pages) {
      std::ofstream page(HostPath("help") + "/" + name, std::ios::binary);
      page << "<html><head>" << text << "</body></html>";
    }
    qx::mfc::UseHelpFolderForTest(PathOf("help"));
  }

  // The main frame's end posts the quit; it must not reach the next test.
  static void DrainQueue() {
    MSG message;
    // Other waiting messages are dispatched, so that work already posted is still done; the quit
    // is taken out and dropped.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message != WM_QUIT) DispatchMessageW(&message);
    }
  }
  // Looked up afresh on each call, because commands such as New and Open may change the document.
  // The answer is null where the frame has no active one.
  NoteDoc* Doc() const { return dynamic_cast<NoteDoc*>(qx::mfc::ActiveDocument(frame)); }
  notes::NoteFrame* Frame() const { return app_->MainFrame(); }
  // Sent, not posted: the handler has finished, with any questions it asked, when this returns.
  void Command(UINT id) const { SendMessageW(frame, WM_COMMAND, id, 0); }
  std::u16string PathOf(const char* name) const {
    return qx::WidenUtf8(CurrentFolder() + "/" + name);
  }
  // The narrow form of PathOf, for the standard library's file functions; both name the same file
  // in the test's folder.
  std::string HostPath(const char* name) const { return CurrentFolder() + "/" + name; }
  // Taking the boxes also empties the list, so each call answers only those shown since the last
  // one. Call it once for a step and keep the result if it is needed twice.
  std::vector<std::u16string> BoxTexts() const {
    std::vector<std::u16string> texts;
    for (const auto& box : qx::ui::TakeMessageBoxes()) texts.push_back(box.text);
    return texts;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const CString& line : Doc()->lines) lines.push_back(CStringA(line).GetString());
    return lines;
  }

  std::unique_ptr<NoteApp> app_;
  HWND frame = nullptr;
};

TEST_F(NotesTest, ACommandGoesToTheFirstLevelOfTheRouteThatHandlesIt) {
  struct Case {
    UINT id;
    std::vector<std::string> handledBy;
  };
  const Case cases[] = {
      {notes::kRouteView, {"view"}},   {notes::kRouteDocument, {"document"}}, {notes::kRouteFrame, {"frame"}},
      {notes::kRouteApp, {"app"}},     {notes::kRouteNobody, {}},
  };
  for (const Case& k : cases) {
    // Cleared for each case, so the log must hold exactly one name. A second level handling the
    // same command, or any level handling the unclaimed one, would show up here.
    notes::RouteLog().clear();
    Command(k.id);
    EXPECT_EQ(k.handledBy, notes::RouteLog()) << k.id;
  }
  // With the form active, the view's command falls to the document.
  Command(ID_NEXT_PANE);
  ASSERT_NE(nullptr, dynamic_cast<notes::NoteFormView*>(qx::mfc::ActiveView(frame)));
  notes::RouteLog().clear();
  Command(notes::kRouteView);
  EXPECT_EQ(std::vector<std::string>{"document"}, notes::RouteLog());
}

TEST_F(NotesTest, MenuItemsAreGreyedCheckedAndNamedByTheirUpdateHandlers) {
  using qx::mfc::MenuItem;
  EXPECT_FALSE(MenuItem(frame, {u"&Edit", u"&Remove Line"}).enabled);
  EXPECT_TRUE(MenuItem(frame, {u"&Edit", u"&Add Line"}).enabled);
  EXPECT_FALSE(MenuItem(frame, {u"&Edit", u"&Unhandled"}).enabled) << "a command nobody handles is greyed";
  EXPECT_FALSE(MenuItem(frame, {u"&Edit", u"&Bold"}).checked);
  // The item is looked up by its label, so finding it proves that the update handler has put the
  // current count into the text.
  EXPECT_TRUE(MenuItem(frame, {u"&Edit", u"Lines: 0"}).found);
  EXPECT_TRUE(MenuItem(frame, {u"&View", u"&Toolbar"}).checked);

  Command(notes::kAddLine);
  Command(notes::kBold);
  EXPECT_TRUE(MenuItem(frame, {u"&Edit", u"&Remove Line"}).enabled);
  EXPECT_TRUE(MenuItem(frame, {u"&Edit", u"&Bold"}).checked);
  const qx::mfc::MenuItemState count = MenuItem(frame, {u"&Edit", u"Lines: 1"});
  EXPECT_TRUE(count.found);
  EXPECT_FALSE(count.enabled);

  // The command switches the toolbar off; the check mark and the bar's own visibility must both
  // follow.
  Command(ID_VIEW_TOOLBAR);
  EXPECT_FALSE(MenuItem(frame, {u"&View", u"&Toolbar"}).checked);
  EXPECT_FALSE(Frame()->toolBar.IsWindowVisible());
  // A greyed item cannot be chosen as a person would.
  EXPECT_FALSE(qx::ui::ChooseMenu(frame, {u"&Edit", u"&Unhandled"}));
}

TEST_F(NotesTest, ToolbarButtonsAndStatusPanesFollowTheirHandlersInIdleTime) {
  HWND toolbar = Frame()->toolBar.GetSafeHwnd();
  HWND status = Frame()->statusBar.GetSafeHwnd();
  // The bars are not touched by the commands themselves. Their state changes only when the update
  // handlers are run, here by hand and further down through the idle pass.
  qx::mfc::UpdateBars(frame);
  // The state is a set of bits, so the enabled bit is masked out and the others do not matter.
  EXPECT_EQ(0, qx::ui::ToolbarButtonState(toolbar, notes::kRemoveLine) & TBSTATE_ENABLED);
  EXPECT_NE(0, qx::ui::ToolbarButtonState(toolbar, notes::kAddLine) & TBSTATE_ENABLED);
  EXPECT_EQ(u"Lines: 0", qx::ui::StatusPaneText(status, 1));
  EXPECT_EQ(u"Ready", qx::ui::StatusPaneText(status, 0));

  ASSERT_TRUE(qx::ui::ClickToolbarButton(toolbar, notes::kAddLine));
  // Lets the click's command arrive before the document is looked at.
  qx::window::PumpUntilIdle();
  Command(notes::kBold);
  app_->OnIdle(0);  // the application's idle pass updates the main frame's bars
  EXPECT_EQ(1u, Doc()->lines.size());
  EXPECT_NE(0, qx::ui::ToolbarButtonState(toolbar, notes::kRemoveLine) & TBSTATE_ENABLED);
  EXPECT_NE(0, qx::ui::ToolbarButtonState(toolbar, notes::kBold) & TBSTATE_CHECKED);
  EXPECT_EQ(u"Lines: 1", qx::ui::StatusPaneText(status, 1));
}

TEST_F(NotesTest, AMenuItemsPromptShowsWhileTheMenuIsOpen) {
  HWND status = Frame()->statusBar.GetSafeHwnd();
  // Stands in for the pointer reaching the item in the open menu. The status bar then changes to
  // its simple mode, one single pane read under SB_SIMPLEID, and shows the prompt there.
  SendMessageW(frame, WM_MENUSELECT, MAKEWPARAM(notes::kAddLine, 0), reinterpret_cast<LPARAM>(GetMenu(frame)));
  EXPECT_TRUE(SendMessageW(status, SB_ISSIMPLE, 0, 0));
  EXPECT_EQ(u"Add a line to the notes", qx::ui::StatusPaneText(status, SB_SIMPLEID));
  // Flags of 0xFFFF with no menu are how Windows says that the menu has closed, and the normal
  // panes return.
  SendMessageW(frame, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_FALSE(SendMessageW(status, SB_ISSIMPLE, 0, 0));
}

// A toolbar with CBRS_FLYBY shows the prompt of the button under the
// pointer in the status bar, and the panes come back when it leaves.
TEST_F(NotesTest, AToolbarButtonsPromptShowsWhileThePointerIsOnIt) {
  HWND toolbar = Frame()->toolBar.GetSafeHwnd();
  HWND status = Frame()->statusBar.GetSafeHwnd();
  qx::mfc::UpdateBars(frame);
  RECT button{};
  // TB_GETRECT takes the command's number, not the button's index, so the test does not depend on
  // the order of the buttons.
  SendMessageW(toolbar, TB_GETRECT, notes::kAddLine, reinterpret_cast<LPARAM>(&button));
  const POINT middle{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
  SendMessageW(toolbar, WM_MOUSEMOVE, 0, MAKELPARAM(middle.x, middle.y));
  EXPECT_TRUE(SendMessageW(status, SB_ISSIMPLE, 0, 0));
  EXPECT_EQ(u"Add a line to the notes", qx::ui::StatusPaneText(status, SB_SIMPLEID));
  RECT bar{};
  GetClientRect(toolbar, &bar);
  SendMessageW(toolbar, WM_MOUSEMOVE, 0, MAKELPARAM(bar.right - 2, middle.y));  // past the last button
  EXPECT_FALSE(SendMessageW(status, SB_ISSIMPLE, 0, 0));
  EXPECT_EQ(u"Ready", qx::ui::StatusPaneText(status, 0));
}

// The standard commands have prompts and tips of the framework's own where
// the program's string table has none.
TEST_F(NotesTest, AStandardCommandWithoutAStringOfTheProgramsHasTheFrameworksPromptAndTip) {
  CString prompt;
  Frame()->GetMessageString(ID_EDIT_UNDO, prompt);
  EXPECT_EQ(u"Takes back the last change.", std::u16string(prompt.GetString()));
  // Builds by hand the request that the toolbar's tooltip sends when it needs its text, with the
  // tooltip as the sender and the command as the id, and reads the answer from lpszText.
  NMTTDISPINFOW info{};
  info.hdr.hwndFrom = reinterpret_cast<HWND>(SendMessageW(Frame()->toolBar.GetSafeHwnd(), TB_GETTOOLTIPS, 0, 0));
  info.hdr.idFrom = ID_EDIT_UNDO;
  info.hdr.code = TTN_GETDISPINFOW;
  SendMessageW(frame, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
  ASSERT_NE(info.lpszText, nullptr);
  EXPECT_EQ(u"Undo", std::u16string(info.lpszText));
  Frame()->GetMessageString(notes::kAddLine, prompt);  // the program's own comes first
  EXPECT_EQ(u"Add a line to the notes", std::u16string(prompt.GetString()));
}

TEST_F(NotesTest, SaveAsWritesTheFileAndOpenReadsItBack) {
  Doc()->AddLine(u"ab");
  Doc()->AddLine(u"c");
  // The answer is queued first because the file dialog opens and ends within the command.
  qx::ui::QueueFileDialogAnswer(PathOf("two.qxn"));
  Command(ID_FILE_SAVE_AS);
  // The comparison covers every byte: 4 letters, two bytes 01 00, the count 02 00 and the bold
  // byte make 9, then each line is its length in 16 bits followed by its UTF-16 units. "ab" takes
  // 6 bytes and "c" takes 4.
  EXPECT_EQ(kTwoLines, ReadHostFile(HostPath("two.qxn")));
  EXPECT_FALSE(Doc()->IsModified());
  EXPECT_EQ(CString(u"two.qxn"), Doc()->GetTitle());
  EXPECT_EQ(u"two.qxn - Notes", std::u16string(QxWindowText(frame).GetString()));

  // The document was just saved and is unmodified, so New asks nothing and no answer has to be
  // queued.
  Command(ID_FILE_NEW);
  EXPECT_TRUE(Doc()->lines.empty());
  EXPECT_EQ(CString(u"Note"), Doc()->GetTitle());
  qx::ui::QueueFileDialogAnswer(PathOf("two.qxn"));
  Command(ID_FILE_OPEN);
  EXPECT_EQ((std::vector<std::string>{"ab", "c"}), Lines());
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(NotesTest, NewAsksToSaveAModifiedDocumentAndHonoursTheAnswer) {
  struct Case {
    int answer;
    bool saved;
    bool replaced;
  };
  const Case cases[] = {{IDYES, true, true}, {IDNO, false, true}, {IDCANCEL, false, false}};
  for (const Case& k : cases) {
    // Each round starts from an empty, unmodified document, and a file left by the round before is
    // removed, so that its existence speaks for this round only.
    Command(ID_FILE_NEW);
    std::filesystem::remove(HostPath("asked.qxn"));
    Doc()->AddLine(u"kept");
    qx::ui::QueueMessageBoxAnswer(k.answer);
    // Queued for yes only: the other answers never reach the file dialog, and an answer left over
    // would be taken by a later one.
    if (k.answer == IDYES) qx::ui::QueueFileDialogAnswer(PathOf("asked.qxn"));  // untitled: the name is asked for
    Command(ID_FILE_NEW);
    const auto boxes = BoxTexts();
    ASSERT_EQ(1u, boxes.size()) << k.answer;
    EXPECT_EQ(u"Do you want to save the changes to Note?", boxes[0]);
    EXPECT_EQ(k.saved, std::filesystem::exists(HostPath("asked.qxn"))) << k.answer;
    EXPECT_EQ(k.replaced, Doc()->lines.empty()) << k.answer;
  }
}

TEST_F(NotesTest, OpenOfAModifiedTitledDocumentSavesItUnderItsOwnName) {
  WriteHostFile(HostPath("one.qxn"), kTwoLines);
  WriteHostFile(HostPath("other.qxn"), kTwoLines);
  ASSERT_NE(nullptr, app_->OpenDocumentFile(PathOf("one.qxn").c_str()));
  Doc()->AddLine(u"d");
  // Only the question is answered. The document has a path already, so saving it needs no file
  // dialog.
  qx::ui::QueueMessageBoxAnswer(IDYES);
  ASSERT_NE(nullptr, app_->OpenDocumentFile(PathOf("other.qxn").c_str()));
  // The file being opened must stay as it was; the change belongs to one.qxn, whose count, at
  // offset 6, goes from 2 to 3.
  EXPECT_EQ(kTwoLines + std::string(), ReadHostFile(HostPath("other.qxn")));
  EXPECT_EQ(CString(u"other.qxn"), Doc()->GetTitle());
  // one.qxn now holds three lines.
  EXPECT_EQ(std::string("\x03\x00", 2), ReadHostFile(HostPath("one.qxn")).substr(6, 2));
}

TEST_F(NotesTest, AFileThatCannotBeReadIsReportedAndTheOldDocumentKeptWhereTheFlowKeepsIt) {
  struct Case {
    const char* name;
    std::string bytes;  // none: no file
    const char* message;
    bool oldKept;
  };
  // A missing file is noticed before the old document is emptied, so its line survives; the other
  // failures come while reading, when it is already gone. short.qxn stops after the first line's
  // length, in 11 bytes. huge.qxn claims 0xFFFF lines and holds none, and is expected to be
  // refused as a wrong format, not as a file that ends early.
  const Case cases[] = {
      {"missing.qxn", "", "The file %s was not found.", true},
      {"short.qxn", std::string("QXNT\x01\x00\x02\x00\x00\x02\x00", 11), "%s ends before the data it should hold.", false},
      {"alien.qxn", std::string("PK\x03\x04\x01\x00\x00\x00\x00", 9), "%s is not in the expected format.", false},
      {"huge.qxn", std::string("QXNT\x01\x00\xFF\xFF\x00", 9), "%s is not in the expected format.", false},
  };
  for (const Case& k : cases) {
    Command(ID_FILE_NEW);
    Doc()->AddLine(u"old");
    // Without this the open would first ask whether to save the line, and the count of boxes would
    // no longer be one.
    Doc()->SetModifiedFlag(FALSE);
    if (!k.bytes.empty()) WriteHostFile(HostPath(k.name), k.bytes);
    EXPECT_EQ(nullptr, app_->OpenDocumentFile(PathOf(k.name).c_str())) << k.name;
    const auto boxes = BoxTexts();
    ASSERT_EQ(1u, boxes.size()) << k.name;
    CString expected;
    expected.Format(CString(qx::WidenUtf8(k.message)), CString(PathOf(k.name)).GetString());
    EXPECT_EQ(std::u16string(expected.GetString()), boxes[0]);
    ASSERT_NE(nullptr, Doc()) << k.name;
    EXPECT_EQ(k.oldKept, Lines() == std::vector<std::string>{"old"}) << k.name;
    if (!k.oldKept) {
      EXPECT_TRUE(Doc()->lines.empty()) << k.name;
    }
    // A failed open must not leave the new file's name on the document, whether or not the old
    // content was kept.
    EXPECT_EQ(CString(u"Note"), Doc()->GetTitle()) << k.name;
  }
}

TEST_F(NotesTest, ASaveThatCannotWriteIsReportedAndTheDocumentStaysModified) {
  Doc()->AddLine(u"unsaved");
  // The document has no name yet, so Save asks for one, and the answer leads into a folder that
  // does not exist.
  qx::ui::QueueFileDialogAnswer(PathOf("no-such-folder/notes.qxn"));
  Command(ID_FILE_SAVE);
  const auto boxes = BoxTexts();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_NE(std::u16string::npos, boxes[0].find(u"no-such-folder"));
  EXPECT_TRUE(Doc()->IsModified());
  // The path that failed must not be adopted; otherwise the next Save would go there without
  // asking.
  EXPECT_TRUE(Doc()->GetPathName().IsEmpty());
}

TEST_F(NotesTest, AFailedSaveLeavesTheOldFileWhole) {
  WriteHostFile(HostPath("kept.qxn"), kTwoLines);
  ASSERT_NE(nullptr, app_->OpenDocumentFile(PathOf("kept.qxn").c_str()));
  // A folder in the way of the file written beside it makes the save fail.
  std::filesystem::create_directory(HostPath("kept.qxn.saving"));
  Doc()->AddLine(u"more");
  Command(ID_FILE_SAVE);
  EXPECT_EQ(1u, BoxTexts().size());
  // Saving goes to a second file beside the first, so a failure there leaves the old bytes
  // untouched. The document stays modified and can be saved again.
  EXPECT_EQ(kTwoLines, ReadHostFile(HostPath("kept.qxn")));
  EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(NotesTest, ViewsHearTheDocumentsChangesWithSenderAndHint) {
  auto* form = dynamic_cast<notes::NoteFormView*>(Frame()->inner.GetPane(1, 0));
  ASSERT_NE(nullptr, form);
  notes::UpdateLog().clear();
  form->SetDlgItemText(notes::kFormEdit, u"typed");
  // The message that a real click on the button would send to its parent: the control's id and
  // BN_CLICKED in one parameter, the button's handle in the other.
  SendMessageW(form->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(notes::kFormAdd, BN_CLICKED),
               reinterpret_cast<LPARAM>(form->GetDlgItem(notes::kFormAdd)));
  EXPECT_EQ((std::vector<std::string>{"typed"}), Lines());
  // There are three views, and the form passes itself as the sender, so the list and the page are
  // the two that hear of the line.
  ASSERT_EQ(2u, notes::UpdateLog().size());
  for (const notes::Heard& heard : notes::UpdateLog()) {
    EXPECT_NE("form", heard.view) << "the sender is not told";
    EXPECT_EQ(form, heard.sender);
    EXPECT_EQ(notes::kHintLineAdded, heard.hint);
  }
  EXPECT_EQ(u"", qx::ui::ControlText(form->GetSafeHwnd(), notes::kFormEdit)) << "the form emptied its field";

  notes::UpdateLog().clear();
  qx::ui::QueueMessageBoxAnswer(IDNO);  // the typed line is not kept
  Command(ID_FILE_NEW);
  std::vector<std::string> told;
  for (const notes::Heard& heard : notes::UpdateLog()) told.push_back(heard.view);
  // After New all three views must have been told, the form among them. The order and the number
  // of calls are left open.
  EXPECT_NE(told.end(), std::find(told.begin(), told.end(), "form"));
  EXPECT_NE(told.end(), std::find(told.begin(), told.end(), "list"));
  EXPECT_NE(told.end(), std::find(told.begin(), told.end(), "page"));
}

TEST_F(NotesTest, UpdatesDuringTheDocumentsDestructionReachNoView) {
  // Makes the document send an update while it is being destroyed, when its views may already have
  // gone. The log is cleared after the line was added, so any entry can only come from the
  // destruction.
  Doc()->updateOnDelete = true;
  Doc()->AddLine(u"x");
  notes::UpdateLog().clear();
  ASSERT_TRUE(app_->m_pMainWnd->DestroyWindow());
  EXPECT_TRUE(notes::UpdateLog().empty());
  EXPECT_EQ(nullptr, app_->m_pMainWnd);
  // The template must have forgotten its document too, not just the application its window.
  EXPECT_EQ(nullptr, app_->GetDocTemplate(0)->GetOnlyDocument());
}

TEST_F(NotesTest, SplitterColumnsAndRowsAreLaidOutFromTheirInfo) {
  RECT area{};
  GetClientRect(Frame()->outer.GetSafeHwnd(), &area);
  const int width = area.right;
  ASSERT_GT(width, 300);
  struct Case {
    int ideal;
    int minimum;
    std::vector<int> columns;
  };
  // The bar between the panes takes 6 pixels. With a width of 500, an ideal of 200 leaves 294 for
  // the second column; 10 is under the least of 20 and gives 0 and 494; 1000 is held to 494 and
  // leaves 0.
  const Case cases[] = {
      {200, 0, {200, width - 200 - 6}},
      {10, 20, {0, width - 6}},  // under its least: no room at all
      {width * 2, 0, {width - 6, 0}},
  };
  for (const Case& k : cases) {
    Frame()->outer.SetColumnInfo(0, k.ideal, k.minimum);
    // The new sizes are only stored by SetColumnInfo; this call moves the panes.
    Frame()->outer.RecalcLayout();
    EXPECT_EQ(k.columns, qx::mfc::SplitterPaneSizes(Frame()->outer.GetSafeHwnd()).columns) << k.ideal;
  }
  RECT inner{};
  GetClientRect(Frame()->inner.GetSafeHwnd(), &inner);
  Frame()->inner.SetRowInfo(0, 50, 0);
  Frame()->inner.RecalcLayout();
  EXPECT_EQ((std::vector<int>{50, inner.bottom - 50 - 6}), qx::mfc::SplitterPaneSizes(Frame()->inner.GetSafeHwnd()).rows);
  RECT page{};
  GetWindowRect(Frame()->inner.GetPane(0, 0)->GetSafeHwnd(), &page);
  // Measured on the pane's window itself, which shows that the height reached the view and is not
  // just the splitter's record.
  EXPECT_EQ(50, page.bottom - page.top);
}

TEST_F(NotesTest, TheBarBetweenPanesFollowsTheMouse) {
  HWND splitter = Frame()->outer.GetSafeHwnd();
  const int bar = qx::mfc::SplitterPaneSizes(splitter).columns[0];
  // The press lands two pixels into the bar, which begins where the first column ends, so the
  // first column's width is also the bar's position.
  SendMessageW(splitter, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(bar + 2, 40));
  SendMessageW(splitter, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(bar + 83, 40));
  SendMessageW(splitter, WM_LBUTTONUP, 0, MAKELPARAM(bar + 83, 40));
  EXPECT_EQ(bar + 80, qx::mfc::SplitterPaneSizes(splitter).columns[0]);
}

TEST_F(NotesTest, F6AndShiftF6WalkThePanesNestedSplittersIncluded) {
  auto active = [&] { return std::string(qx::mfc::ActiveView(frame)->GetRuntimeClass()->m_lpszClassName); };
  EXPECT_EQ("NotePageView", active());
  // The form and the list's neighbour, the page, do not share one splitter with the list, yet the
  // walk treats all three as one ring: page, form, list, page, and a step back leads to the list
  // again.
  const std::pair<UINT, const char*> steps[] = {{ID_NEXT_PANE, "NoteFormView"},
                                                {ID_NEXT_PANE, "NoteListView"},
                                                {ID_NEXT_PANE, "NotePageView"},
                                                {ID_PREV_PANE, "NoteListView"}};
  for (const auto& [command, view] : steps) {
    Command(command);
    EXPECT_EQ(view, active());
  }
  // Being the active view is not enough; the keyboard has to go there as well.
  EXPECT_EQ(qx::mfc::ActiveView(frame)->GetSafeHwnd(), GetFocus());
  // A click makes a pane active.
  HWND form = Frame()->inner.GetPane(1, 0)->GetSafeHwnd();
  SendMessageW(form, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  EXPECT_EQ("NoteFormView", active());
}

TEST_F(NotesTest, RecentFilesAreListedNewestFirstKeptInTheRegistryAndOpenedFromTheMenu) {
  WriteHostFile(HostPath("a.qxn"), kTwoLines);
  // A valid file without lines and with the bold byte set, so opening b leaves no lines and
  // reopening a can be told from it.
  WriteHostFile(HostPath("b.qxn"), std::string("QXNT\x01\x00\x00\x00\x01", 9));
  ASSERT_NE(nullptr, app_->OpenDocumentFile(PathOf("a.qxn").c_str()));
  ASSERT_NE(nullptr, app_->OpenDocumentFile(PathOf("b.qxn").c_str()));
  const std::u16string first = u"&1 " + PathOf("b.qxn");
  // The number in the label is the position in the list, and the command is ID_FILE_MRU_FILE1 plus
  // that position less one. The file opened first has moved to place 2.
  const std::u16string second = u"&2 " + PathOf("a.qxn");
  EXPECT_TRUE(qx::mfc::MenuItem(frame, {u"&File", first}).enabled);
  EXPECT_EQ(UINT{ID_FILE_MRU_FILE1 + 1}, qx::mfc::MenuItem(frame, {u"&File", second}).id);

  app_->SaveStdProfileSettings();
  EXPECT_EQ(CString(PathOf("b.qxn")), app_->GetProfileString(u"Recent File List", u"File1"));
  EXPECT_EQ(CString(PathOf("a.qxn")), app_->GetProfileString(u"Recent File List", u"File2"));

  // Opening a.qxn again moves it to the front, so b.qxn becomes the second entry. That is why the
  // second command is the one used below, after b.qxn has been removed.
  ASSERT_TRUE(qx::ui::ChooseMenu(frame, {u"&File", second}));
  qx::window::PumpUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"ab", "c"}), Lines());
  // A recent file that has gone leaves the list after its message.
  std::filesystem::remove(HostPath("b.qxn"));
  Command(ID_FILE_MRU_FILE1 + 1);
  EXPECT_EQ(1u, BoxTexts().size());
  EXPECT_EQ(1, app_->m_pRecentFileList->GetCount());
}

TEST_F(NotesTest, PrintingRecordsEveryPageAndACancelledDialogPrintsNothing) {
  // Fifty lines are more than one page holds and fewer than three would, so two pages are
  // expected.
  for (int i = 0; i < 50; ++i) Doc()->AddLine(u"A line of notes");
  Command(ID_FILE_PRINT);  // nobody answers: cancelled
  EXPECT_EQ(1, qx::mfc::TakePrintDialogCount());
  EXPECT_TRUE(qx::mfc::TakePrintedPages().empty());

  qx::mfc::QueuePrintDialogAnswer({});
  Command(ID_FILE_PRINT);
  std::vector<qx::mfc::PrintedPage> pages = qx::mfc::TakePrintedPages();
  ASSERT_EQ(2u, pages.size());
  EXPECT_EQ(1, pages[0].page);
  EXPECT_EQ(2, pages[1].page);
  EXPECT_EQ(u"Note", pages[0].document);
  EXPECT_FALSE(pages[0].preview);
  // Text where the first line prints, white paper far below the last.
  auto inked = [](const qx::gdi::Image& image, int top, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = 40; x < 300; ++x)
        if (image.At(x, y) != 0xFFFFFF) return true;
    return false;
  };
  EXPECT_EQ(qx::mfc::kPrinterPageWidth, pages[0].image.width);
  EXPECT_TRUE(inked(pages[0].image, 50, 70));
  EXPECT_FALSE(inked(pages[1].image, 300, 400));

  // A range, and the preview that asks nobody.
  qx::mfc::QueuePrintDialogAnswer({IDOK, 2, 2, 1});
  Command(ID_FILE_PRINT);
  pages = qx::mfc::TakePrintedPages();
  ASSERT_EQ(1u, pages.size());
  // The recorded number counts the pages of this print job from 1. It is the document's second
  // page, but the first one printed.
  EXPECT_EQ(1, pages[0].page);
  Command(ID_FILE_PRINT_PREVIEW);
  pages = qx::mfc::TakePrintedPages();
  ASSERT_EQ(2u, pages.size());
  EXPECT_TRUE(pages[0].preview);
  // Taking the count resets it: the cancelled print was counted above, so only the two later
  // prints remain.
  EXPECT_EQ(2, qx::mfc::TakePrintDialogCount()) << "the two prints asked; the preview did not";

  // The default printer turned to landscape: wide pages, recorded so.
  qx::mfc::SetDefaultPrinterLandscape(true);
  Command(ID_FILE_PRINT_PREVIEW);
  pages = qx::mfc::TakePrintedPages();
  ASSERT_EQ(2u, pages.size());
  EXPECT_TRUE(pages[0].landscape);
  // Landscape exchanges the sides: the page is as wide as the portrait page is high.
  EXPECT_EQ(qx::mfc::kPrinterPageHeight, pages[0].image.width);
  EXPECT_EQ(qx::mfc::kPrinterPageWidth, pages[0].image.height);
  EXPECT_TRUE(inked(pages[0].image, 50, 70));
}

TEST_F(NotesTest, PrintedPagesAreWrittenAsPngFilesWhenAFolderIsNamed) {
  Doc()->AddLine(u"On paper");
  qx::mfc::WritePrintedPagesTo(CurrentFolder());
  qx::mfc::QueuePrintDialogAnswer({});
  Command(ID_FILE_PRINT);
  const auto pages = qx::mfc::TakePrintedPages();
  ASSERT_EQ(1u, pages.size());
  qx::gdi::Image read;
  ASSERT_TRUE(qx::gdi::ReadPng(pages[0].pngPath, read));
  // PNG keeps every pixel, so the file must give back exactly the recorded image.
  EXPECT_EQ(pages[0].image.pixels, read.pixels);
}

TEST_F(NotesTest, AViewThatRefusesPrintingKeepsItsOwnMessage) {
  dynamic_cast<notes::NotePageView*>(qx::mfc::ActiveView(frame))->refusePrinting = true;
  qx::mfc::QueuePrintDialogAnswer({});
  Command(ID_FILE_PRINT);
  EXPECT_EQ(std::vector<std::u16string>{u"Printing not available."}, BoxTexts());
  // The view refuses before the dialog opens, so the dialog is never counted although an answer
  // was waiting for it.
  EXPECT_EQ(0, qx::mfc::TakePrintDialogCount());
  EXPECT_TRUE(qx::mfc::TakePrintedPages().empty());
}

TEST_F(NotesTest, ARichEditViewIsReadOnlyKeepsItsMarginsAndPrintsInsideThem) {
  // A second template with a frame and a view of its own, so its document lives in another window
  // beside the notes. It goes to the application below, and the test keeps only a plain pointer.
  auto* second = new CSingleDocTemplate(340, RUNTIME_CLASS(NoteDoc), RUNTIME_CLASS(CFrameWnd), RUNTIME_CLASS(HelpView));
  app_->AddDocTemplate(second);
  CDocument* doc = second->OpenDocumentFile(nullptr);
  ASSERT_NE(nullptr, doc);
  POSITION at = doc->GetFirstViewPosition();
  // GetNextView moves the position on as it answers, so it needs a variable of its own.
  auto* help = dynamic_cast<HelpView*>(doc->GetNextView(at));
  ASSERT_NE(nullptr, help);
  EXPECT_NE(0u, help->GetStyle() & ES_READONLY);
  EXPECT_EQ(CString(u"Help for the notes"), QxWindowText(help->GetSafeHwnd()));
  EXPECT_EQ(720, help->GetMargins().left);
  EXPECT_EQ(18, help->GetRichEditCtrl().GetTextLength());

  qx::mfc::QueuePrintDialogAnswer({});
  HWND helpFrame = help->GetParentFrame()->GetSafeHwnd();
  // Sent to the help window's own frame. There the command reaches HelpView, whose message map
  // hands it to OnFilePrint; the notes' frame would print the notes instead.
  SendMessageW(helpFrame, WM_COMMAND, ID_FILE_PRINT, 0);
  const auto pages = qx::mfc::TakePrintedPages();
  ASSERT_EQ(1u, pages.size());
  // 720 twips are 50 dots: nothing left of them, text just inside.
  bool outside = false;
  bool inside = false;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      if (pages[0].image.At(x, y) == 0xFFFFFF) continue;
      (x < 50 || y < 50 ? outside : inside) = true;
    }
  EXPECT_FALSE(outside);
  EXPECT_TRUE(inside);
  DestroyWindow(helpFrame);
  // Closing the last frame of the document ends the document as well, and the template is free
  // again.
  EXPECT_EQ(nullptr, second->GetOnlyDocument());
  EXPECT_TRUE(IsWindow(frame)) << "the main frame stays";
}

TEST_F(NotesTest, AFixedTitleStaysAndAnOverriddenHtmlHelpFallsBackToItsMainTopic) {
  auto* second = new CSingleDocTemplate(340, RUNTIME_CLASS(NoteDoc), RUNTIME_CLASS(FixedFrame),
                                        &notes::NotePageView::classNotePageView);
  app_->AddDocTemplate(second);
  app_->EnableHtmlHelp();
  ASSERT_NE(nullptr, second->OpenDocumentFile(nullptr));
  POSITION at = second->GetOnlyDocument()->GetFirstViewPosition();
  CFrameWnd* fixed = second->GetOnlyDocument()->GetNextView(at)->GetParentFrame();
  ASSERT_NE(nullptr, fixed);
  fixed->SetTitle(u"Fixed");
  second->GetOnlyDocument()->SetTitle(u"named.qxn");
  // Neither of the two titles set above shows in the caption, because PreCreateWindow took out the
  // style bits that let the frame rewrite it.
  EXPECT_EQ(u"Notes", std::u16string(QxWindowText(fixed->GetSafeHwnd()).GetString())) << "no document name is added";

  // The frame's topic is missing: the main topic instead, then the message.
  qx::mfc::FailHelpForTest(true, 0x20000 + 340);
  fixed->SendMessage(WM_COMMAND, ID_HELP);
  std::vector<qx::mfc::HelpRequest> asked = qx::mfc::TakeHelpRequests();
  ASSERT_EQ(2u, asked.size());
  EXPECT_EQ(ULONG_PTR{0x20000 + 340}, asked[0].data);
  EXPECT_EQ(ULONG_PTR{FixedFrame::kMainTopic}, asked[1].data);
  EXPECT_FALSE(asked[1].failed);
  EXPECT_TRUE(BoxTexts().empty());
  qx::mfc::FailHelpForTest(true);
  fixed->SendMessage(WM_COMMAND, ID_HELP);
  // Now both fail: again two requests, and one message, which comes from the inner call.
  EXPECT_EQ(2u, qx::mfc::TakeHelpRequests().size());
  EXPECT_EQ(std::vector<std::u16string>{u"Failed to launch help."}, BoxTexts());
  // The failure switch is shared by all tests, so it is turned off again, and the second frame is
  // closed before the fixture takes down the main one.
  qx::mfc::FailHelpForTest(false);
  fixed->DestroyWindow();
}

TEST_F(NotesTest, ADeletedPaneLeavesItsSplitterAndTheActiveViewMovesOn) {
  Command(ID_NEXT_PANE);  // the form
  Frame()->inner.DeleteView(1, 0);
  EXPECT_EQ(nullptr, Frame()->inner.GetPane(1, 0));
  // The form was the active view when it was deleted, so the frame must not keep pointing at it.
  // Nothing takes its place until the next pane command.
  EXPECT_EQ(nullptr, qx::mfc::ActiveView(frame));
  Command(ID_NEXT_PANE);
  EXPECT_NE(nullptr, qx::mfc::ActiveView(frame));
  // Adding a line tells the remaining views; the deleted one must no longer be on the document's
  // list.
  Doc()->AddLine(u"still told");
  EXPECT_EQ(1u, Doc()->lines.size());
}

TEST_F(NotesTest, HelpRecordsItsTopicsAndAFailureIsReported) {
  Command(ID_HELP_FINDER);
  Command(ID_HELP);
  std::vector<qx::mfc::HelpRequest> asked = qx::mfc::TakeHelpRequests();
  ASSERT_EQ(2u, asked.size());
  EXPECT_EQ(UINT{HELP_FINDER}, asked[0].command);
  EXPECT_EQ(UINT{HELP_CONTEXT}, asked[1].command);
  // The frame's topic is its resource number added to 0x20000, and the page shown below is the one
  // named after the sum in hexadecimal.
  EXPECT_EQ(ULONG_PTR{0x20000 + notes::kResource}, asked[1].data);
  EXPECT_FALSE(asked[1].html);
  EXPECT_NE(std::u16string::npos, asked[1].file.find(u".hlp"));
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(PathOf("help") + u"/20140.html", qx::mfc::ShownHelpPage()) << "the topic is shown";

  // From here on the same command asks for HTML help, so the request carries HH_HELP_CONTEXT and
  // the html mark instead of HELP_CONTEXT and a .hlp file.
  app_->EnableHtmlHelp();
  qx::mfc::FailHelpForTest(true);
  Command(ID_HELP);
  asked = qx::mfc::TakeHelpRequests();
  ASSERT_EQ(1u, asked.size());
  EXPECT_TRUE(asked[0].html);
  EXPECT_EQ(UINT{HH_HELP_CONTEXT}, asked[0].command);
  EXPECT_TRUE(asked[0].failed);
  EXPECT_EQ(std::vector<std::u16string>{u"Failed to launch help."}, BoxTexts());
  qx::mfc::FailHelpForTest(false);
}

// The help window shows a topic's page, its links lead to the other pages,
// and a topic the help lacks is reported, as is help where there is none.
TEST_F(NotesTest, HelpShowsTheTopicsPageWhoseLinksLeadOnAndAMissingPageIsReported) {
  Command(ID_HELP);
  EXPECT_TRUE(BoxTexts().empty());
  HWND viewer = FindWindowW(u"QxHelpViewer", nullptr);
  ASSERT_NE(nullptr, viewer);
  EXPECT_EQ(u"The notes window", std::u16string(QxWindowText(viewer).GetString()));
  // The point is in the viewer's client area and relies on the page having no top margin. Press
  // and release at the same spot make the click that follows the link.
  SendMessageW(viewer, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 12));  // on the link
  SendMessageW(viewer, WM_LBUTTONUP, 0, MAKELPARAM(10, 12));
  EXPECT_EQ(PathOf("help") + u"/index.html", qx::mfc::ShownHelpPage());
  EXPECT_EQ(u"Notes help", std::u16string(QxWindowText(viewer).GetString()));

  std::filesystem::remove(HostPath("help") + "/20140.html");
  Command(ID_HELP);
  EXPECT_EQ(std::vector<std::u16string>{u"Failed to launch help."}, BoxTexts());
  // The folder itself does not exist, so even the contents cannot be shown.
  qx::mfc::UseHelpFolderForTest(PathOf("nowhere"));
  Command(ID_HELP_FINDER);
  EXPECT_EQ(std::vector<std::u16string>{u"Failed to launch help."}, BoxTexts());
  std::vector<qx::mfc::HelpRequest> asked = qx::mfc::TakeHelpRequests();
  // The requests were not taken in between, so all three are here in order. Following the link is
  // not among them: only the commands ask for help.
  ASSERT_EQ(3u, asked.size());
  EXPECT_FALSE(asked[0].failed);
  EXPECT_TRUE(asked[1].failed);
  EXPECT_TRUE(asked[2].failed);
  SendMessageW(viewer, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(IsWindow(viewer));
}

// Without a pointer the links are reached with keys: Tab moves to one,
// Return follows it.
TEST_F(NotesTest, HelpLinksAreFollowedWithTabAndReturn) {
  Command(ID_HELP);
  HWND viewer = FindWindowW(u"QxHelpViewer", nullptr);
  ASSERT_NE(nullptr, viewer);
  // Return without a focused link must leave the page as it is; this shows that the Tab below is
  // what makes the difference.
  SendMessageW(viewer, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(PathOf("help") + u"/20140.html", qx::mfc::ShownHelpPage()) << "no link has the focus yet";
  SendMessageW(viewer, WM_KEYDOWN, VK_TAB, 0);
  SendMessageW(viewer, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(PathOf("help") + u"/index.html", qx::mfc::ShownHelpPage());
  EXPECT_EQ(u"Notes help", std::u16string(QxWindowText(viewer).GetString()));
  // Closes the viewer, so that a later search by window class does not find this one.
  SendMessageW(viewer, WM_KEYDOWN, VK_ESCAPE, 0);
}

// A display of cells (a terminal's 60 by 20).
class CellDisplay : public qx::display::MemoryBackend {
 public:
  // The screen still has its usual pixels, so windows are laid out as before; only the grid
  // reported by CellGrid makes it a display of cells.
  CellDisplay() : MemoryBackend(SIZE{1024, 768}) {}
  const char* Name() const override { return "cells"; }
  SIZE CellGrid() const override { return SIZE{60, 20}; }
};

// On a display of cells the help page is laid out as cells of its own, in
// the terminal's size, as long as its window is there: its text scaled
// down from pixels would not read.
TEST_F(NotesTest, OnADisplayOfCellsTheHelpPageIsCellsOfItsOwn) {
  qx::display::Use(std::make_unique<CellDisplay>());
  // A local object whose destructor puts a normal display back. A failed ASSERT returns from the
  // middle of the test, and the reset still happens.
  struct Headless {
    ~Headless() { qx::display::Use(qx::display::MakeHeadless(1024, 768)); }
  } after;
  Command(ID_HELP);
  HWND viewer = FindWindowW(u"QxHelpViewer", nullptr);
  ASSERT_NE(nullptr, viewer);
  // Forces the window to paint now; the cells can be read only after the page has been drawn.
  UpdateWindow(viewer);
  qx::display::TextScreen cells;
  ASSERT_TRUE(qx::display::ReadWindowCells(cells));
  EXPECT_EQ(cells.cellWindow, viewer);
  ASSERT_EQ(cells.columns, 60);
  std::u16string text;
  // The cells are joined row after row into one text, so a word is found as long as it stands
  // within one row.
  for (const qx::display::TextCell& cell : cells.cells) text += static_cast<char16_t>(cell.character);
  EXPECT_NE(text.find(u"Contents"), std::u16string::npos) << qx::NarrowUtf8(text);
  SendMessageW(viewer, WM_KEYDOWN, VK_ESCAPE, 0);
  // With the viewer closed no window has cells of its own any more, and the call must say so
  // instead of answering the old page.
  EXPECT_FALSE(qx::display::ReadWindowCells(cells));
}

TEST_F(NotesTest, AFileDroppedOnTheFrameIsOpened) {
  WriteHostFile(HostPath("dropped.qxn"), kTwoLines);
  RECT area{};
  GetWindowRect(frame, &area);
  // The drop point is given in screen coordinates, so it is counted from the frame's own corner to
  // fall inside it wherever the window stands.
  ASSERT_TRUE(qx::window::InjectDroppedFiles({PathOf("dropped.qxn")}, POINT{area.left + 300, area.top + 200}));
  // The file is opened only when the drop's message has been handled.
  qx::window::PumpUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"ab", "c"}), Lines());
  EXPECT_EQ(CString(u"dropped.qxn"), Doc()->GetTitle());
}

TEST_F(NotesTest, ExitAsksAboutChangesAndEndsTheProgram) {
  Doc()->AddLine(u"x");
  // The two exits differ only in the answer: cancel must stop the exit before any window is
  // destroyed, and no must end the program without saving.
  qx::ui::QueueMessageBoxAnswer(IDCANCEL);
  Command(ID_APP_EXIT);
  ASSERT_TRUE(IsWindow(frame)) << "cancelled: the program goes on";
  qx::ui::QueueMessageBoxAnswer(IDNO);
  Command(ID_APP_EXIT);
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_EQ(nullptr, app_->m_pMainWnd);
  MSG message;
  // Looks for the quit message alone and takes it out of the queue; it is what ends the program's
  // message loop.
  EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(NotesTest, AViewClassThatCannotBeMadeEndsTheStartWithAMessage) {
  // Ends the application that SetUp started, in the same order as TearDown, so that its quit and
  // its boxes do not mix with the second start.
  app_->m_pMainWnd->DestroyWindow();
  DrainQueue();
  app_.reset();
  qx::ui::TakeMessageBoxes();
  // The class is looked at while the frame makes its panes, so it has to be changed before the new
  // application starts. TearDown sets it back.
  notes::NoteFrame::listClass = RUNTIME_CLASS(CView);  // not creatable
  app_ = std::make_unique<NoteApp>();
  EXPECT_FALSE(app_->InitInstance());
  EXPECT_EQ(nullptr, app_->m_pMainWnd);
  EXPECT_EQ(std::vector<std::u16string>{u"The document could not be created."}, BoxTexts());
  // A start that failed halfway must not leave a document behind in the template.
  EXPECT_EQ(nullptr, app_->GetDocTemplate(0)->GetOnlyDocument());
}

// The template's file type goes to the classes root of the desktop's
// registry: the extension names the type, the type its name, and only
// with shell open the command that opens a file in this program.
TEST_F(NotesTest, ShellFileTypesGoToTheClassesRootWithTheOpenCommandOnlyForShellOpen) {
  // The first registration runs without shell open and must leave out the command key. The second,
  // after EnableShellOpen, adds it.
  app_->RegisterShellFileTypes();
  EXPECT_EQ(qx::test::Registry_string(HKEY_CLASSES_ROOT, u".qxn"), u"QxNotes.Document");
  EXPECT_EQ(qx::test::Registry_string(HKEY_CLASSES_ROOT, u"QxNotes.Document"), u"Qx Note");
  EXPECT_EQ(qx::test::Registry_string(HKEY_CLASSES_ROOT, u"QxNotes.Document\\shell\\open\\command"), u"<missing>");
  app_->EnableShellOpen();
  app_->RegisterShellFileTypes();
  // One element more than the size passed below, and filled with zeros, so the name ends with a
  // zero in any case.
  WCHAR module[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  EXPECT_EQ(qx::test::Registry_string(HKEY_CLASSES_ROOT, u"QxNotes.Document\\shell\\open\\command"),
            u"\"" + std::u16string(module) + u"\" \"%1\"");
}

}  // namespace
