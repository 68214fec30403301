// Drovel's windows driven as a person drives them, through the automation
// interface: the settings tree and its menus, the help pane's runs, the
// value dialogs, the find dialog, and maker mode with its item dialogs.
// Each test runs the application in a folder of its own holding a small
// catalogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "desktop/cfgmanager/drovel_app.h"
#include "desktop/cfgmanager/drovel_doc.h"
#include "desktop/cfgmanager/drovel_ids.h"
#include "desktop/cfgmanager/main_frame.h"
#include "desktop/cfgmanager/maker_dialogs.h"
#include "platform/com/global.h"
#include "platform/display/display.h"
#include "platform/core/cmdline.h"
#include "platform/mfc/automation.h"
#include "platform/ui/automation.h"
#include "platform/ui/menu.h"
#include "platform/ui/messagebox.h"
#include "shared/text/text.h"
#include "tests/desktop/cfgmanager/catalogue_fixture.h"
#include "tests/desktop/cfgmanager/maker_password.h"
#include "tests/support/desktop_test.h"

namespace {

using drovel::CItemType;
using drovel::CRawType;
using drovel::Text;
using qx::ui::ByTemplate;
using qx::ui::ClickButton;

// Fixture for the tests below. A test calls Start, which writes the catalogue and runs the
// application's own InitInstance, and then works on the live window: commands go to frame_, and
// results are read back from the document, the tree and the help pane. Handlers for dialogs and
// answers for message boxes are registered before the command that needs them, because Command
// returns only when the command has been handled.
class DrovelWindowTest : public qx::test::DesktopTest {
 protected:
  // The folder for the program, the translations, the recorded boxes and the tracked menus outlive
  // a single test, so they are reset here. The base class goes first, and the current folder is
  // read after it.
  void SetUp() override {
    DesktopTest::SetUp();
    WCHAR current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    // The closing backslash belongs to the value: DevicePath appends a bare file name to it.
    Program_folder_for_tests() = std::u16string(current) + u"\\";
    drovel::Translations().Clear();
    g_askForLanguage = false;
    qx::ui::ResetMessageBoxes();
    qx::ui::TakeTrackedMenus();
  }
  // The order matters: the window goes while the application object still exists, then the
  // messages it left are handled, then the object is freed. Both checks for null are needed, since
  // a test may never start the application or may see its start refused.
  void TearDown() override {
    if (app_ && app_->m_pMainWnd) app_->m_pMainWnd->DestroyWindow();
    MSG message;
    // Destroying a main window can leave WM_QUIT in the thread's queue. It is taken out here
    // without being dispatched, so that the next start does not find it.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message != WM_QUIT) DispatchMessageW(&message);
    }
    app_.reset();
    Program_folder_for_tests().clear();
    DesktopTest::TearDown();
  }
  // The catalogue and the command line must be in place before InitInstance, which reads them. A
  // failed ASSERT in here leaves only this helper, not the test that called it, and frame_ then
  // keeps its former value.
  void Start(const std::string& catalogue, const std::u16string& arguments = u"") {
    WriteHostFile(CurrentFolder() + "/ENUTermCfg.xml", catalogue);
    qx::platform::SetCommandLine(u"Drovel.exe " + arguments);
    app_ = std::make_unique<CDrovelApp>();
    ASSERT_TRUE(app_->InitInstance());
    frame_ = app_->m_pMainWnd->m_hWnd;
  }
  // The cast gives null when the active document is of another class or there is none.
  CDrovelDoc* Doc() const { return dynamic_cast<CDrovelDoc*>(qx::mfc::ActiveDocument(frame_)); }
  CMainFrame* Frame() const { return dynamic_cast<CMainFrame*>(app_->m_pMainWnd); }
  // The splitter's left pane holds the tree and the right one the help.
  CDrovelView* Tree() const { return dynamic_cast<CDrovelView*>(Frame()->m_wndSplitter.GetPane(0, 0)); }
  CRichHelpView* Help() const { return dynamic_cast<CRichHelpView*>(Frame()->m_wndSplitter.GetPane(0, 1)); }
  HWND TreeWindow() const { return Tree()->m_hWnd; }
  // SendMessageW returns after the handler has run, a modal dialog opened by it included, so a
  // test can check the result on the next line.
  void Command(UINT id) const { SendMessageW(frame_, WM_COMMAND, id, 0); }
  // Handles what was posted (a popup menu's command).
  static void Pump() {
    // Takes messages until the queue is empty and never waits for one, so it ends even when
    // nothing was posted.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message != WM_QUIT) DispatchMessageW(&message);
    }
  }
  std::u16string DevicePath(const char16_t* name) const { return Program_folder_for_tests() + name; }
  // Gives the first item of that name, or null. The document's list owns the item, so the pointer
  // must not be used after the item has been deleted.
  CItemType* ItemNamed(const std::u16string& name) const {
    for (const auto& item : Doc()->Items()) {
      if (item->name == name) return item.get();
    }
    return nullptr;
  }
  // The tree as lines: two blanks per level, the text and the image.
  std::vector<std::string> Nodes() const {
    // Siblings are taken by the loop and children by recursion, so lines come from top to bottom
    // as in a fully opened tree; closed nodes are listed too. The images come in pairs: a folder
    // is 0, or 1 with a stored value below it; an item is 2 or 3; the line below an item is 4, or
    // 5 for a stored value.
    std::vector<std::string> lines;
    CTreeCtrl& tree = Tree()->GetTreeCtrl();
    // A std::function, since the lambda has to call itself by name.
    std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM node, int depth) {
      for (; node; node = tree.GetNextSiblingItem(node)) {
        int image = -1, selected = -1;
        tree.GetItemImage(node, image, selected);
        lines.push_back(std::string(2 * depth, ' ') + CStringA(tree.GetItemText(node)).GetString() + " " +
                        std::to_string(image));
        // A node without children gives a null handle here, which ends the inner loop at once.
        walk(tree.GetChildItem(node), depth + 1);
      }
    };
    walk(tree.GetRootItem(), 0);
    return lines;
  }
  // Selects the node at `path` as a person does.
  void Select(const std::u16string& path) const {
    // A path that is not found fails the test with the path in the message, but the test goes on
    // after the call.
    ASSERT_TRUE(qx::ui::SelectTreePath(TreeWindow(), path)) << qx::NarrowUtf8(path);
  }
  // Goes through the password dialog as a maker does. The message that access is granted stays
  // among the recorded boxes, so a test that compares boxes later has to take that one first.
  void EnterMakerMode() {
    qx::ui::OnDialog(ByTemplate(drovel::kSecurityTemplate), [](HWND dialog) {
      qx::ui::SetControlText(dialog, 1050, Maker_password());
      ClickButton(dialog, IDOK);
    });
    Command(drovel::kCmdEnableAccess);
    ASSERT_TRUE(Doc()->m_records.makerMode);
  }
  // Takes the boxes as it reads them: a second call tells only what was shown since the first.
  // Some tests call it just to drop what a start has said.
  std::vector<std::u16string> BoxTexts() const {
    std::vector<std::u16string> texts;
    for (const auto& box : qx::ui::TakeMessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  std::unique_ptr<CDrovelApp> app_;
  HWND frame_ = nullptr;
};


// As Yarrowby starts it for a new host in a new folder, which lacks the
// defaults file.
TEST_F(DrovelWindowTest, AMissingDefaultsFileIsNamedWithWhereItWasLookedForAndWhatToDo) {
  WriteHostFile(CurrentFolder() + "/hostcfg.bin", "");
  WriteHostFile(CurrentFolder() + "/ENUTermCfg.xml", kFourItems);
  // Start is not used here, because it asserts that InitInstance succeeds, and this test wants it
  // refused. No termcfg.bin is written, which is what makes /DEF: fail.
  qx::platform::SetCommandLine(u"Drovel.exe /DEF:termcfg.bin /S:VT;WINDOWS hostcfg.bin");
  app_ = std::make_unique<CDrovelApp>();
  EXPECT_FALSE(app_->InitInstance());
  const std::vector<std::u16string> texts = BoxTexts();
  ASSERT_EQ(texts.size(), 1u);
  std::u16string expected = u"The defaults file termcfg.bin (/DEF:) was looked for as " +
                            Program_folder_for_tests() + u"termcfg.bin and could not be read.";
  std::replace(expected.begin(), expected.end(), u'\\', u'/');  // the path as typed on this machine
  EXPECT_NE(texts[0].find(expected), std::u16string::npos) << qx::NarrowUtf8(texts[0]);
  EXPECT_NE(texts[0].find(u"start Drovel in that folder without /DEF: and save the configuration there as "
                          u"termcfg.bin."),
            std::u16string::npos);
}

// A new host's configuration is an empty file, named here by an absolute
// path: it opens as an empty configuration, without a word.
TEST_F(DrovelWindowTest, ANewHostsEmptyFileNamedByAnAbsolutePathOpensQuietly) {
  WriteHostFile(CurrentFolder() + "/hostcfg.bin", "");
  // The header is 42 bytes: 36 characters of text, the byte 1A and five digits that count the
  // bytes of the records after it, here none. The literal is split after \x1A because the digits
  // would otherwise be read as part of the hexadecimal escape.
  WriteHostFile(CurrentFolder() + "/termcfg.bin", std::string("TERMINAL CONFIG FILE - VERSION 1.01 \x1A" "00000", 42));
  // Where absolute paths start with a slash, the name begins with the same character as the
  // switches before it, and must still be taken as the file to open.
  const std::u16string absolute = qx::WidenUtf8(CurrentFolder()) + u"/hostcfg.bin";
  Start(kFourItems, u"/DEF:termcfg.bin /S:VT;WINDOWS " + absolute);
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(std::u16string(Doc()->GetPathName().GetString()), absolute);
  // Reading an empty file and a defaults file does not count as an edit.
  EXPECT_FALSE(Doc()->IsModified());
}

TEST_F(DrovelWindowTest, TheTreeHasFoldersDefaultLinesAndAFlatModeSortedByName) {
  Start(kFourItems);
  // The line below an item shows its value or what stands in for one: Beta has the default 7,
  // Alpha has no default and shows (default), and Names shows (none). Fixed has no line at all.
  EXPECT_EQ(Nodes(), (std::vector<std::string>{"Display 0", "  Colours 0", "    Alpha 2", "      (default) 4",
                                               "    Beta 2", "      7 4", "  Names 2", "    (none) 4", "Keys 0",
                                               "  Fixed 2"}));
  // Without folders the items stand at the top level by name, so Fixed comes before Names, though
  // its folder Keys came after Display.
  Command(drovel::kCmdToggleTreePaths);
  EXPECT_EQ(Nodes(), (std::vector<std::string>{"Alpha 2", "  (default) 4", "Beta 2", "  7 4", "Fixed 2", "Names 2",
                                               "  (none) 4"}));
  // The check mark has to follow the mode that the command has just changed.
  EXPECT_FALSE(qx::mfc::MenuItem(frame_, {u"&View", u"&Folders"}).checked);
}

// Doubled, trailing and leading backslashes are stripped before each
// folder's name as before the first one.
TEST_F(DrovelWindowTest, NoFolderHasAnEmptyNameWhateverTheBackslashesOfAPath) {
  Start(Catalogue(Item(1, 1, "Doubled", "A\\\\B", 1, "default=\"1\"") + Item(1, 2, "Trailing", "A\\", 1, "default=\"2\"") +
                  Item(1, 3, "Around", "\\\\A\\\\\\B\\\\", 1, "default=\"3\"")));
  EXPECT_EQ(Nodes(), (std::vector<std::string>{"A 0", "  B 0", "    Around 2", "      3 4", "    Doubled 2",
                                               "      1 4", "  Trailing 2", "    2 4"}));
}

// A configuration longer than its pane: the tree has a vertical bar whose
// range covers every row, and the bar brings the last one into view.
TEST_F(DrovelWindowTest, ATreeLongerThanItsPaneHasAScrollBarThatReachesItsLastRow) {
  std::string items;
  // The numbers run from 100 to 179, so all have three digits and the order by name is also the
  // order by number. That makes Item 179 the last row.
  for (int i = 0; i < 80; ++i) items += Item(1, i, "Item " + std::to_string(100 + i), "Long", 1);
  Start(Catalogue(items));
  ASSERT_TRUE(qx::ui::SelectTreePath(TreeWindow(), u"Long\\Item 100"));
  // Opens the folder whatever the selection has done, since the rows of a closed folder do not
  // count for the scroll bar.
  Tree()->GetTreeCtrl().Expand(qx::ui::TreeItemByPath(TreeWindow(), u"Long"), TVE_EXPAND);
  EXPECT_TRUE(GetWindowLongW(TreeWindow(), GWL_STYLE) & WS_VSCROLL);
  SCROLLINFO bar{};
  bar.cbSize = sizeof bar;
  bar.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(TreeWindow(), SB_VERT, &bar));
  // nMax is the last position counted from zero, so nMax + 1 is the number of rows: the folder and
  // its 80 items make 81.
  EXPECT_GE(bar.nMax + 1, 81);
  // A page smaller than the range means that the thumb has room to move.
  EXPECT_LT(static_cast<int>(bar.nPage), bar.nMax + 1);
  SendMessageW(TreeWindow(), WM_VSCROLL, SB_BOTTOM, 0);
  RECT pane{}, last{};
  GetClientRect(TreeWindow(), &pane);
  HTREEITEM lastItem = qx::ui::TreeItemByPath(TreeWindow(), u"Long\\Item 179");
  // TVM_GETITEMRECT expects the item's handle in the first bytes of the rectangle it will fill.
  // Copying the bytes avoids writing a handle through a pointer to RECT.
  std::memcpy(&last, &lastItem, sizeof lastItem);  // the item goes in, its rectangle comes back
  ASSERT_TRUE(SendMessageW(TreeWindow(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&last)));
  // The rectangle is in client coordinates, so the row is wholly in view when it lies between 0
  // and the bottom of the pane.
  EXPECT_GE(last.top, 0);
  EXPECT_LE(last.bottom, pane.bottom);
}

// The caption names the file from the start, a file that is not there yet
// as well as one that is.
TEST_F(DrovelWindowTest, TheCaptionNamesTheOpenFileBeforeAnySave) {
  WriteHostFile(CurrentFolder() + "/termcfg.bin", std::string("TERMINAL CONFIG FILE - VERSION 1.01 \x1A" "00000", 42));
  // The first name is the file just written and the second is a file that does not exist.
  for (const char16_t* name : {u"termcfg.bin", u"NEWCFG.BIN"}) {
    SCOPED_TRACE(qx::NarrowUtf8(name));
    Start(kFourItems, name);
    // Drops the message about the file not found, which the second round gives.
    BoxTexts();
    EXPECT_EQ(std::u16string(QxWindowText(frame_).GetString()), std::u16string(name) + u" - Drovel");
    // Each round ends its own application, as Start puts a new one into app_ without closing the
    // window of the old.
    app_->m_pMainWnd->DestroyWindow();
    app_.reset();
  }
}

// Started by Yarrowby for one host: the caption names the host, and the
// help tells what applies to it. With nothing selected it names the file
// and its folders (it showed a 5250 setting to a VT host), and a default
// taken from the global configuration is that one (the help said "7"
// while the line below the setting said "9").
TEST_F(DrovelWindowTest, StartedForAHostTheCaptionAndTheHelpShowWhatAppliesToIt) {
  WriteHostFile(CurrentFolder() + "/hostcfg.bin", "");
  // The total 00004 announces one record of four bytes.
  std::string global("TERMINAL CONFIG FILE - VERSION 1.01 \x1A" "00004", 42);
  // The record is command 1, subcommand 1, one byte of data, and the value 9. Command and
  // subcommand are those of Beta in the catalogue below. The length is passed explicitly, as for
  // the other binary strings here.
  global += std::string("\x01\x01\x01\x09", 4);  // Beta = 9
  WriteHostFile(CurrentFolder() + "/termcfg.bin", global);
  const std::string help = "<help><title>Beta</title><default>7</default></help>";
  // Swap Enter has the scope 52, which is not in /S:VT;WINDOWS, so neither it nor its folder Keys
  // may appear anywhere. The quotation marks around /HOST: keep the blank in the host's name.
  Start(Catalogue(Item(2, 1, "Swap Enter", "Keys", 1, "scope=\"52\"", "<help><title>Swap Enter</title></help>") +
                  Item(1, 1, "Beta", "Display", 1, "scope=\"VT\" default=\"7\"", help) +
                  Item(1, 2, "Gamma", "Display", 1, "scope=\"VT\" default=\"3\"",
                       "<help><title>Gamma</title><default>3</default></help>")),
        u"/DEF:termcfg.bin /S:VT;WINDOWS \"/HOST:my vt\" hostcfg.bin");
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(std::u16string(QxWindowText(frame_).GetString()), u"hostcfg.bin of host my vt - Drovel");
  // Nothing selected: the file and what its tree holds, no setting of its own.
  const auto overview = qx::ui::RichEditRuns(Help()->m_hWnd);
  EXPECT_EQ(overview.at(0).text, u"hostcfg.bin of host my vt\r");
  std::u16string body;
  // The first run is the title, checked above; the others are joined so that the search does not
  // depend on where the pane changes its format.
  for (size_t k = 1; k < overview.size(); ++k) body += overview[k].text;
  EXPECT_NE(body.find(u"Folder: Display\r"), std::u16string::npos) << qx::NarrowUtf8(body);
  EXPECT_EQ(body.find(u"Swap Enter"), std::u16string::npos) << qx::NarrowUtf8(body);
  EXPECT_EQ(body.find(u"Keys"), std::u16string::npos) << "no folder of another scope";
  // The label and the value are separate runs, because their formats differ: the value is the run
  // after "Default: ". The pane is read anew at each call, so the lambda serves for each
  // selection, and it gives an empty text when there is no such line.
  const auto defaultLine = [&]() {
    const auto runs = qx::ui::RichEditRuns(Help()->m_hWnd);
    for (size_t k = 0; k + 1 < runs.size(); ++k)
      if (runs[k].text == u"Default: ") return runs[k + 1].text;
    return std::u16string();
  };
  // Beta shows 9 from the global file in place of its own 7. Gamma has no record there and keeps
  // the catalogue's 3.
  EXPECT_EQ(Nodes(), (std::vector<std::string>{"Display 0", "  Beta 2", "    9 4", "  Gamma 2", "    3 4"}));
  Select(u"Display\\Beta");
  EXPECT_EQ(defaultLine(), u"9 (from termcfg.bin, the global configuration; 7 without it)\r");
  Select(u"Display\\Gamma");
  EXPECT_EQ(defaultLine(), u"3\r") << "a default the global file does not hold is the catalogue's";
}

// On a screen of 640 by 480 the whole frame, its close button and status
// bar, lies on the screen (it was 760 by 520 wherever it started).
TEST_F(DrovelWindowTest, TheFrameFitsASmallScreen) {
  struct Case {
    int width, height;
  } screens[] = {{640, 480}, {1024, 768}};
  // The size is kept so that the last line can put the display back for the tests that follow. The
  // checks in the loop are EXPECT, not ASSERT, so that a failure still gets to that line.
  const int before[2] = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  for (const Case& screen : screens) {
    SCOPED_TRACE(screen.width);
    // The display has to be changed before the start, as the frame takes its place when it is
    // created.
    qx::display::Use(qx::display::MakeHeadless(screen.width, screen.height));
    Start(kFourItems);
    BoxTexts();
    RECT frame{}, work{}, bar{};
    GetWindowRect(frame_, &frame);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_GE(frame.left, work.left);
    EXPECT_GE(frame.top, work.top);
    EXPECT_LE(frame.right, work.right);
    EXPECT_LE(frame.bottom, work.bottom);
    // Small enough is not all: the frame must also use the width there is. With the whole width as
    // work area that is at least 639 on the screen of 640 and at least 759 on the one of 1024. The
    // LONG is spelt out because the two arguments of min differ in type.
    EXPECT_GE(frame.right - frame.left, std::min<LONG>(760, work.right - work.left) - 1);
    GetWindowRect(Frame()->m_wndStatusBar.m_hWnd, &bar);
    EXPECT_LE(bar.bottom, work.bottom) << "the status bar is in view";
    app_->m_pMainWnd->DestroyWindow();
    app_.reset();
  }
  qx::display::Use(qx::display::MakeHeadless(before[0], before[1]));
}

// A file that is not there opens empty under its name, and the message
// says so; the caption names no host without /HOST:.
TEST_F(DrovelWindowTest, AFileThatIsNotThereIsSaidToOpenAsANewConfiguration) {
  Start(kFourItems, u"NEWCFG.BIN");
  const std::vector<std::u16string> texts = BoxTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(u"was not found. An empty configuration opens under that name; File > Save makes the file."),
            std::u16string::npos)
      << qx::NarrowUtf8(texts[0]);
  EXPECT_EQ(std::u16string(QxWindowText(frame_).GetString()), u"NEWCFG.BIN - Drovel");
  // The name from the command line is already the document's path, so Save writes there without
  // asking for one.
  Command(ID_FILE_SAVE);
  EXPECT_TRUE(std::filesystem::exists(CurrentFolder() + "/NEWCFG.BIN"));
}

TEST_F(DrovelWindowTest, AValueEditedInTheTreeLightsItsFoldersUntilItGoes) {
  Start(kFourItems);
  Select(u"Display\\Colours\\Alpha");
  // Registered before the key is sent, since the dialog opens and closes within that SendMessageW.
  qx::ui::OnDialog(ByTemplate(drovel::kStringTemplate), [](HWND dialog) {
    EXPECT_EQ(qx::ui::ControlText(dialog, 1056), u"Enter it:");
    qx::ui::SetControlText(dialog, 1067, u"42");
    ClickButton(dialog, IDOK);
  });
  // Return goes to the tree's own window, not to the frame: it is the tree that opens the value of
  // its selected item.
  SendMessageW(TreeWindow(), WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_EQ(ItemNamed(u"Alpha")->records.size(), 1u);
  // The typed digits are stored as one byte of value 42, not as two characters.
  EXPECT_EQ(ItemNamed(u"Alpha")->records[0]->data, drovel::Bytes{42});
  // A stored value raises the image of its item and of each folder above by one: 0 becomes 1 for
  // Display and Colours, 2 becomes 3 for Alpha, and the line itself changes from 4 to 5.
  EXPECT_EQ(Nodes()[0], "Display 1");
  EXPECT_EQ(Nodes()[1], "  Colours 1");
  EXPECT_EQ(Nodes()[2], "    Alpha 3");
  EXPECT_EQ(Nodes()[3], "      42 5");
  EXPECT_EQ(qx::ui::StatusPaneText(Frame()->m_wndStatusBar.m_hWnd, 0), u"Alpha");
  // A folder chosen next is named there, not the setting chosen before.
  Select(u"Display\\Colours");
  EXPECT_EQ(qx::ui::StatusPaneText(Frame()->m_wndStatusBar.m_hWnd, 0), u"Colours");
  Select(u"Display\\Colours\\Alpha\\42");
  EXPECT_EQ(qx::ui::StatusPaneText(Frame()->m_wndStatusBar.m_hWnd, 0), u"Alpha");
  // The value node is selected; deleting it brings the default line back.
  EXPECT_EQ(Doc()->m_pCurrentRecord, ItemNamed(u"Alpha")->records[0].get());
  Command(drovel::kCmdDeleteValue);
  EXPECT_TRUE(ItemNamed(u"Alpha")->records.empty());
  EXPECT_EQ(Nodes()[0], "Display 0");
  EXPECT_EQ(Nodes()[1], "  Colours 0");
  EXPECT_EQ(Nodes()[3], "      (default) 4");
}

TEST_F(DrovelWindowTest, AClickOnTheIndentBesideTheButtonOpensAndClosesTheNode) {
  Start(kFourItems);
  HTREEITEM colours = qx::ui::TreeItemByPath(TreeWindow(), u"Display\\Colours");
  ASSERT_TRUE(qx::ui::SelectTreePath(TreeWindow(), u"Display\\Colours"));
  CTreeCtrl& tree = Tree()->GetTreeCtrl();
  // Selecting the folder opens its parents but not the folder itself, so the first click has to
  // open it and the second to close it.
  EXPECT_FALSE(tree.GetItemState(colours, TVIS_EXPANDED) & TVIS_EXPANDED);
  ASSERT_TRUE(qx::ui::ClickTreePart(TreeWindow(), colours, qx::ui::TreePart::Indent));
  EXPECT_TRUE(tree.GetItemState(colours, TVIS_EXPANDED) & TVIS_EXPANDED);
  ASSERT_TRUE(qx::ui::ClickTreePart(TreeWindow(), colours, qx::ui::TreePart::Indent));
  EXPECT_FALSE(tree.GetItemState(colours, TVIS_EXPANDED) & TVIS_EXPANDED);
}

TEST_F(DrovelWindowTest, TheContextMenuOffersWhatTheItemAndTheModeAllow) {
  Start(kFourItems);
  struct Case {
    std::u16string path;
    bool maker;
    std::vector<std::u16string> items;
  };
  // The case in maker mode stands last, because that mode, once entered, holds for the rest of the
  // run. The empty text in its list is the separator.
  const std::vector<Case> cases = {
      {u"Display\\Colours\\Alpha", false, {u"&Edit Value"}},
      {u"Display\\Names", false, {u"&Add Value", u"&Edit Value"}},
      {u"Display\\Colours\\Alpha", true,
       {u"&Edit Value", u"", u"&Add Option", u"&Edit Option", u"&Delete Option", u"D&efault Value"}},
  };
  for (const Case& c : cases) {
    if (c.maker && !Doc()->m_records.makerMode) EnterMakerMode();
    qx::ui::SelectTreePath(TreeWindow(), c.path);
    // The node is looked up in each round: entering maker mode changes the tree, and a handle
    // taken earlier may no longer be good.
    HTREEITEM node = qx::ui::TreeItemByPath(TreeWindow(), c.path);
    ASSERT_NE(node, nullptr);
    // Choice 0 closes the menu without a command, so the menu is recorded but nothing runs.
    qx::ui::QueueMenuChoice(0);
    ASSERT_TRUE(qx::ui::ClickTreePart(TreeWindow(), node, qx::ui::TreePart::Label, false, true));
    const auto menus = qx::ui::TakeTrackedMenus();
    ASSERT_EQ(menus.size(), 1u) << qx::NarrowUtf8(c.path);
    EXPECT_EQ(menus[0].items, c.items) << qx::NarrowUtf8(c.path);
  }
  // A stored value adds its removal.
  ItemNamed(u"Alpha")->records.push_back(std::make_unique<CRawType>(CRawType{1, 2, {5}}));
  Doc()->UpdateAllViews(nullptr, drovel::kHintRebuild);
  qx::ui::SelectTreePath(TreeWindow(), u"Display\\Colours\\Alpha");
  qx::ui::QueueMenuChoice(drovel::kCmdDeleteValue);
  ASSERT_TRUE(qx::ui::ClickTreePart(TreeWindow(), qx::ui::TreeItemByPath(TreeWindow(), u"Display\\Colours\\Alpha"),
                                    qx::ui::TreePart::Label, false, true));
  // The chosen command is only posted when the menu closes. Until the queue is emptied the record
  // is still there.
  Pump();
  EXPECT_EQ(qx::ui::TakeTrackedMenus()[0].items[1], u"&Remove Values");
  EXPECT_TRUE(ItemNamed(u"Alpha")->records.empty());
}

TEST_F(DrovelWindowTest, ADoubleClickEditsTheValueOrInMakerModeTheItem) {
  Start(kFourItems);
  Select(u"Display\\Colours\\Alpha");
  HTREEITEM alpha = qx::ui::TreeItemByPath(TreeWindow(), u"Display\\Colours\\Alpha");
  // The flags prove that the dialogs opened at all: the checks inside a handler say nothing when
  // the handler never runs.
  bool valueShown = false, setupShown = false;
  qx::ui::OnDialog(ByTemplate(drovel::kStringTemplate), [&](HWND dialog) {
    valueShown = true;
    ClickButton(dialog, IDCANCEL);
  });
  ASSERT_TRUE(qx::ui::ClickTreePart(TreeWindow(), alpha, qx::ui::TreePart::Label, true));
  EXPECT_TRUE(valueShown);
  EnterMakerMode();
  Select(u"Display\\Colours\\Alpha");
  // The handle is taken again, because maker mode shows further items and changes the tree.
  alpha = qx::ui::TreeItemByPath(TreeWindow(), u"Display\\Colours\\Alpha");
  qx::ui::OnDialog(ByTemplate(drovel::kItemSetupTemplate), [&](HWND dialog) {
    setupShown = true;
    EXPECT_EQ(qx::ui::ControlText(dialog, 1011), u"Alpha");
    ClickButton(dialog, IDCANCEL);
  });
  // The same double click as before, now answered by the item's set-up in place of the value.
  ASSERT_TRUE(qx::ui::ClickTreePart(TreeWindow(), alpha, qx::ui::TreePart::Label, true));
  EXPECT_TRUE(setupShown);
}

TEST_F(DrovelWindowTest, TheHelpIsWrittenInTwipsFromTheBaseSize) {
  // The catalogue sets a base size of 10 points. A point is 20 twips, so the body is expected at
  // 200 and the title, at twice the base, at 400.
  Start(Catalogue(Item(1, 1, "Speed", "Line", 1, "",
                       "<help><title>Speed</title><body0>How fast.</body0><option0>1 = slow</option0>"
                       "<example0>9600</example0><default>1</default></help>") +
                      Item(1, 2, "Other", "Line", 1, "", "<help><title>Other</title></help>"),
                  "<HelpFontBaseSize>10</HelpFontBaseSize><HelpFont>Tahoma</HelpFont>"));
  Select(u"Line\\Speed");
  const auto runs = qx::ui::RichEditRuns(Help()->m_hWnd);
  // Stops the test here if runs are missing, as the lines below index up to 6.
  ASSERT_GE(runs.size(), 7u);
  EXPECT_EQ(runs[0].text, u"Speed\r");
  EXPECT_EQ(runs[0].twips, 400);
  EXPECT_TRUE(runs[0].bold);
  EXPECT_EQ(runs[0].spaceBefore, 120);
  EXPECT_EQ(runs[0].face, u"Tahoma");
  EXPECT_EQ(runs[1].text, u"How fast.\r");
  EXPECT_EQ(runs[1].twips, 200);
  EXPECT_FALSE(runs[1].bold);
  EXPECT_EQ(runs[2].text, u"Options\r");
  EXPECT_TRUE(runs[2].italic);
  EXPECT_EQ(runs[3].text, u"1 = slow\r");
  EXPECT_EQ(runs[3].startIndent, 600);
  EXPECT_EQ(runs[5].text, u"9600\r");
  EXPECT_EQ(runs[5].startIndent, 600);
  EXPECT_EQ(runs[6].text, u"Default: ");
  // The indent of the example must not carry over to the default line after it.
  EXPECT_EQ(runs[6].startIndent, 0);
  EXPECT_TRUE(runs[6].italic);
  // The shown item's help edited: the pane keeps the old text until
  // another item has been shown.
  ItemNamed(u"Speed")->help.title = u"Fast";
  Select(u"Line\\Speed");
  EXPECT_EQ(qx::ui::RichEditRuns(Help()->m_hWnd)[0].text, u"Speed\r");
  Select(u"Line\\Other");
  Select(u"Line\\Speed");
  EXPECT_EQ(qx::ui::RichEditRuns(Help()->m_hWnd)[0].text, u"Fast\r");
  // The pane gives the focus to the tree.
  SetFocus(Help()->m_hWnd);
  EXPECT_EQ(GetFocus(), TreeWindow());
}

TEST_F(DrovelWindowTest, PrintingIsRefused) {
  Start(kFourItems);
  // Sent to the tree's window and not to the frame, so that the view itself is asked to print.
  SendMessageW(TreeWindow(), WM_COMMAND, ID_FILE_PRINT, 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"Printing not available."});
}

// ---- the value dialogs

TEST_F(DrovelWindowTest, AByteFieldBeepsAtLettersAndRefusesPastedOnesOnOk) {
  Start(kFourItems);
  Select(u"Display\\Colours\\Alpha");
  // Drops beeps from before the dialog, so that the count inside is that of the typed letter
  // alone.
  qx::ui::TakeBeeps();
  bool refused = false;
  qx::ui::OnDialog(ByTemplate(drovel::kStringTemplate), [&](HWND dialog) {
    qx::ui::SetControlText(dialog, 1067, u"");
    // The 1 is taken and the a refused with one beep. With the 2 typed next, the field holds 12.
    qx::ui::TypeText(dialog, 1067, u"1a");
    // The letter is refused in words too (it vanished with a beep alone);
    // the next good character clears them.
    EXPECT_EQ(qx::ui::ControlText(dialog, 1090), u"Only the digits 0-9 can be typed here.");
    EXPECT_TRUE(qx::ui::ControlVisible(dialog, 1090));
    qx::ui::TypeText(dialog, 1067, u"2");
    EXPECT_EQ(qx::ui::ControlText(dialog, 1090), u"");
    EXPECT_EQ(qx::ui::ControlText(dialog, 1067), u"12");
    EXPECT_EQ(qx::ui::TakeBeeps().size(), 1u);
    // Backspace also arrives as a character. A filter that let through digits only would block it
    // and leave 12.
    qx::ui::TypeText(dialog, 1067, u"\b");
    EXPECT_EQ(qx::ui::ControlText(dialog, 1067), u"1");
    // Pasted text is not filtered; OK's validation refuses it.
    qx::ui::SetControlText(dialog, 1067, u"x9");
    ClickButton(dialog, IDOK);
    // Evaluated inside the handler, straight after OK, while it can still be told whether the
    // dialog stayed open. The second OK, with 9, then closes it.
    refused = IsWindow(dialog) && qx::ui::FindDialog(ByTemplate(drovel::kStringTemplate)) == dialog;
    qx::ui::SetControlText(dialog, 1067, u"9");
    ClickButton(dialog, IDOK);
  });
  Command(drovel::kCmdEditValue);
  EXPECT_TRUE(refused);
  // Exactly one box: the letter refused while typing is told within the dialog, and only the
  // refusal at OK gives a message.
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"The value is not a number of the allowed size."});
  ASSERT_EQ(ItemNamed(u"Alpha")->records.size(), 1u);
  EXPECT_EQ(ItemNamed(u"Alpha")->records[0]->data, drovel::Bytes{9});
}

TEST_F(DrovelWindowTest, OptionsAreOfferedAsAListAndListOrScanTakesATypedValue) {
  const std::string options = "<options><option value=\"1\">On</option><option value=\"0\">Off</option></options>";
  const std::string scan = "<options><option value=\"L001\">First</option></options>";
  // Both items have options, but their types differ: type 1 is offered as a plain list, and type
  // 10 as a list that also takes typed text.
  Start(Catalogue(Item(2, 1, "Switch", "S", 1, "", options) + Item(2, 2, "Scan", "S", 10, "", scan)));
  Select(u"S\\Switch");
  qx::ui::OnDialog(ByTemplate(drovel::kChoiceTemplate), [](HWND dialog) {
    // The two lists share one template and just one of them is shown, here 1061 and for Scan 1073.
    EXPECT_TRUE(qx::ui::ControlVisible(dialog, 1061));
    EXPECT_FALSE(qx::ui::ControlVisible(dialog, 1073));
    EXPECT_EQ(qx::ui::ItemCount(dialog, 1061), 2);
    qx::ui::ChooseItemByText(dialog, 1061, u"On");
    ClickButton(dialog, IDOK);
  });
  Command(drovel::kCmdEditValue);
  ASSERT_EQ(ItemNamed(u"Switch")->records.size(), 1u);
  // The choice is made by its name and stored by its value, so On becomes the byte 1.
  EXPECT_EQ(ItemNamed(u"Switch")->records[0]->data, drovel::Bytes{1});
  // Scan sorts before Switch, so the lines are S, Scan, the line below it, Switch, and then the
  // value at index 4, shown by its option's name.
  EXPECT_EQ(Nodes()[4], "    On 5");
  // A stored value that is none of the options is offered and kept.
  ItemNamed(u"Switch")->records[0]->data = {7};
  qx::ui::OnDialog(ByTemplate(drovel::kChoiceTemplate), [](HWND dialog) {
    // Two options and the stored 7 make three entries. OK without a new choice must write back 7
    // and not the first option.
    EXPECT_EQ(qx::ui::ItemCount(dialog, 1061), 3);
    EXPECT_EQ(qx::ui::ItemText(dialog, 1061, qx::ui::SelectedItem(dialog, 1061)), u"7");
    ClickButton(dialog, IDOK);
  });
  Command(drovel::kCmdEditValue);
  EXPECT_EQ(ItemNamed(u"Switch")->records[0]->data, drovel::Bytes{7});
  // With no value and no default nothing is chosen, and OK waits for a
  // choice instead of storing 0.
  ItemNamed(u"Switch")->records.clear();
  bool waited = false;
  qx::ui::OnDialog(ByTemplate(drovel::kChoiceTemplate), [&](HWND dialog) {
    EXPECT_EQ(qx::ui::SelectedItem(dialog, 1061), -1);
    ClickButton(dialog, IDOK);
    // OK leaves the dialog open and puts the focus on the list. It has to be read before Cancel
    // closes the dialog.
    waited = IsWindowVisible(dialog) && qx::ui::FocusedControl(dialog) == 1061;
    ClickButton(dialog, IDCANCEL);
  });
  Command(drovel::kCmdEditValue);
  EXPECT_TRUE(waited);
  EXPECT_TRUE(ItemNamed(u"Switch")->records.empty());

  Select(u"S\\Scan");
  qx::ui::OnDialog(ByTemplate(drovel::kChoiceTemplate), [](HWND dialog) {
    EXPECT_TRUE(qx::ui::ControlVisible(dialog, 1073));
    EXPECT_FALSE(qx::ui::ControlVisible(dialog, 1061));
    qx::ui::SetControlText(dialog, 1073, u"12AB");
    ClickButton(dialog, IDOK);
  });
  Command(drovel::kCmdEditValue);
  ASSERT_EQ(ItemNamed(u"Scan")->records.size(), 1u);
  // The typed 12AB is stored as three bytes: a leading 1, then the number 0x12AB with its low byte
  // AB first.
  EXPECT_EQ(ItemNamed(u"Scan")->records[0]->data, (drovel::Bytes{1, 0xAB, 0x12}));
}

TEST_F(DrovelWindowTest, FindNextWalksTheItemsFromTheFindDialog) {
  Start(kFourItems);
  Command(ID_EDIT_FIND);
  // The find dialog is not modal: the command returns with it still open, so it is looked up here
  // and driven from the test, with no handler.
  HWND find = qx::ui::FindDialog(ByTemplate(drovel::kFindTemplate));
  ASSERT_NE(find, nullptr);
  // ALP finds Alpha, so part of the name is enough and case does not count.
  qx::ui::SetControlText(find, drovel::kFindTextField, u"ALP");
  ClickButton(find, 1071);
  // A hit must move three things together: the document's current item, the tree's selection and
  // the name in the status bar.
  EXPECT_EQ(Doc()->m_pCurrentItem, ItemNamed(u"Alpha"));
  EXPECT_EQ(Tree()->GetTreeCtrl().GetItemText(Tree()->GetTreeCtrl().GetSelectedItem()), u"Alpha");
  EXPECT_EQ(qx::ui::StatusPaneText(Frame()->m_wndStatusBar.m_hWnd, 0), u"Alpha");
  qx::ui::SetControlText(find, drovel::kFindTextField, u"nothing");
  ClickButton(find, 1071);
  // The last word of the message is the text searched for, which happens to be "nothing".
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"Nothing matches nothing."});
  ClickButton(find, IDCANCEL);
  // Cancel hides the dialog and keeps it. The same handle is visible again after the next Find,
  // with the focus back in the text field.
  EXPECT_FALSE(IsWindowVisible(find));
  Command(ID_EDIT_FIND);
  EXPECT_TRUE(IsWindowVisible(find));
  EXPECT_EQ(qx::ui::FocusedControl(find), drovel::kFindTextField);
}

// ---- maker mode

TEST_F(DrovelWindowTest, TheHashIsBaseSeventeenAndTheEmptyPasswordIsRefused) {
  EXPECT_EQ(HashAccessPassword(u""), 0u);
  // Each character is added to 17 times the sum so far. A is 65 and B is 66, so AB gives 65 * 17 +
  // 66 = 1171.
  EXPECT_EQ(HashAccessPassword(u"AB"), 65u * 17u + 66u);
  EXPECT_EQ(HashAccessPassword(Maker_password()), kAccessConstant);
  EXPECT_EQ(HashAccessPassword(Maker_password(u'a')), kAccessConstant);
  Start(kFourItems);
  // OK with the field left as it is, that is, empty.
  qx::ui::OnDialog(ByTemplate(drovel::kSecurityTemplate), [](HWND dialog) { ClickButton(dialog, IDOK); });
  Command(drovel::kCmdEnableAccess);
  EXPECT_FALSE(Doc()->m_records.makerMode);
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"The password is not correct."});
}

TEST_F(DrovelWindowTest, AccessShowsHiddenItemsAndAddsTheMakersEntriesOnce) {
  Start(kFourItems);
  // Submenus count from zero, so 1 is the Edit menu after File.
  CMenu* edit = CWnd::FromHandlePermanent(frame_)->GetMenu()->GetSubMenu(1);
  const int before = edit->GetMenuItemCount();
  EnterMakerMode();
  // GetMenuItemCount counts separators as well, so the seven are entries and separators together.
  EXPECT_EQ(edit->GetMenuItemCount(), before + 7);
  // Secret was not in the tree before. It now stands last, with its default line below it.
  EXPECT_EQ(Nodes().back(), "    (default) 4");
  EXPECT_EQ(Nodes()[Nodes().size() - 2], "  Secret 2");
  EnterMakerMode();
  // A second grant must not append the entries again.
  EXPECT_EQ(edit->GetMenuItemCount(), before + 7);
  EXPECT_TRUE(qx::mfc::MenuItem(frame_, {u"&Edit", u"D&efault Value"}).enabled);
}

TEST_F(DrovelWindowTest, AnAddedItemGoesBeforeTheFirstOfAGreaterOrder) {
  // The new item keeps the dialog's order of 100. It has to pass Fifty and also Hundred, whose
  // order is equal and not greater, and stop before OneFifty.
  Start(Catalogue(Item(3, 1, "Fifty", "O", 1, "order=\"50\"") + Item(3, 2, "Hundred", "O", 1, "order=\"100\"") +
                  Item(3, 3, "OneFifty", "O", 1, "order=\"150\"")));
  EnterMakerMode();
  qx::ui::OnDialog(ByTemplate(drovel::kItemSetupTemplate), [](HWND dialog) {
    // These are the values a new item starts with, read before any of them is changed.
    EXPECT_EQ(qx::ui::ControlText(dialog, 1046), u"100");
    EXPECT_EQ(qx::ui::ControlText(dialog, 1034), u"Unknown");
    EXPECT_EQ(qx::ui::ControlText(dialog, 1012), u"Enter the value:");
    EXPECT_EQ(qx::ui::ItemCount(dialog, 1007), 14);
    qx::ui::SetControlText(dialog, 1011, u"New");
    // Field 1010 is the command and 1009 the subcommand.
    qx::ui::SetControlText(dialog, 1010, u"3");
    qx::ui::SetControlText(dialog, 1009, u"4");
    qx::ui::ChooseItemByText(dialog, 1007, u"Word");
    ClickButton(dialog, IDOK);
  });
  Command(drovel::kCmdAddItem);
  std::vector<std::u16string> names;
  for (const auto& item : Doc()->Items()) names.push_back(item->name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Fifty", u"Hundred", u"New", u"OneFifty"}));
  EXPECT_EQ(ItemNamed(u"New")->type, drovel::kWord);
  EXPECT_EQ(ItemNamed(u"New")->subcommand, 4);
  EXPECT_TRUE(Doc()->IsModified());
  // A command out of range keeps the dialog open.
  qx::ui::OnDialog(ByTemplate(drovel::kItemSetupTemplate), [](HWND dialog) {
    // A command takes one byte in the file, so 300 does not fit.
    qx::ui::SetControlText(dialog, 1010, u"300");
    ClickButton(dialog, IDOK);
    EXPECT_EQ(qx::ui::FindDialog(ByTemplate(drovel::kItemSetupTemplate)), dialog);
    // The dialog is still open after the refused OK, and Command cannot return until something
    // closes it.
    ClickButton(dialog, IDCANCEL);
  });
  Command(drovel::kCmdAddItem);
  // Neither the refused OK nor Cancel may have added an item.
  EXPECT_EQ(Doc()->Items().size(), 4u);
}

TEST_F(DrovelWindowTest, TheOptionListPastesCopiesAndMovesItsEntries) {
  Start(kFourItems);
  EnterMakerMode();
  Select(u"Display\\Colours\\Alpha");
  // The clipboard holds A, CR LF, CR LF, B.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  const std::u16string pasted = u"A\r\n\r\nB";
  // CF_UNICODETEXT has to end with a zero character and lie in movable memory. The text has 6
  // characters, so with the zero the block is 7 * 2 = 14 bytes.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (pasted.size() + 1) * 2);
  std::copy_n(pasted.c_str(), pasted.size() + 1, static_cast<char16_t*>(GlobalLock(block)));
  GlobalUnlock(block);
  // From here on the clipboard owns the block, so the test does not free it.
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
  qx::ui::OnDialog(ByTemplate(drovel::kItemSetupTemplate), [](HWND setup) {
    // Registered from within the set-up's handler, because this dialog opens from a button of the
    // set-up, clicked further down.
    qx::ui::OnDialog(ByTemplate(drovel::kStringListTemplate), [](HWND list) {
      ClickButton(list, 1069);
      // The empty line between A and B must not become an entry. The ASSERT leaves only this
      // handler.
      ASSERT_EQ(qx::ui::ItemCount(list, 1029), 2);
      EXPECT_EQ(qx::ui::ItemText(list, 1029, 0), u"A");
      EXPECT_EQ(qx::ui::ItemText(list, 1029, 1), u"B");
      qx::ui::ChooseItem(list, 1029, 0);
      HWND spin = GetDlgItem(list, 1047);
      qx::ui::Spin(spin, 1);  // up: the first stays first
      EXPECT_EQ(qx::ui::ItemText(list, 1029, 0), u"A");
      // Asked to go down five places in a list of two, A stops at the last one. The selection goes
      // with it, and the list reads B, A.
      qx::ui::Spin(spin, -5);  // down past the end: last
      EXPECT_EQ(qx::ui::ItemText(list, 1029, 1), u"A");
      EXPECT_EQ(qx::ui::SelectedItem(list, 1029), 1);
      // Field 1057 holds the text of an entry and button 1031 adds it at the end. Then 1068 copies
      // the whole list to the clipboard and 1060 closes the dialog, keeping the changes.
      qx::ui::SetControlText(list, 1057, u"C=3");
      ClickButton(list, 1031);
      ClickButton(list, 1068);
      ClickButton(list, 1060);
    });
    ClickButton(setup, 1052);
    qx::ui::OnDialog(ByTemplate(drovel::kHelpTemplate), [](HWND help) {
      qx::ui::SetControlText(help, 1074, u"Changed");
      qx::ui::SetControlText(help, 1075, u"one\r\n\r\ntwo\r\n");
      ClickButton(help, IDOK);
    });
    ClickButton(setup, 1051);
    // The set-up is cancelled on purpose: the lists of options and help have already been written
    // to the item by their own dialogs, and the checks below expect them to stay.
    ClickButton(setup, IDCANCEL);
  });
  Command(drovel::kCmdEditItem);
  CItemType* alpha = ItemNamed(u"Alpha");
  EXPECT_EQ(alpha->options, (std::vector<Text>{u"B", u"A", u"C=3"}));
  EXPECT_EQ(alpha->help.title, u"Changed");
  EXPECT_EQ(alpha->help.body, (std::vector<Text>{u"one", u"two"}));
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The handle remains the clipboard's. It is locked only to read it, and the text is compared
  // before CloseClipboard, after which the handle may not be used.
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  const char16_t* copied = data ? static_cast<const char16_t*>(GlobalLock(data)) : nullptr;
  // Each entry ends in CR LF, the last one too.
  EXPECT_EQ(std::u16string(copied ? copied : u""), u"B\r\nA\r\nC=3\r\n");
  if (copied) GlobalUnlock(data);
  CloseClipboard();
}

TEST_F(DrovelWindowTest, SplittingTextIntoLinesDropsEmptyOnes) {
  struct Case {
    Text text;
    std::vector<Text> lines;
  };
  // CR and LF each end a line by themselves and empty pieces are dropped, so a CR LF pair makes no
  // extra line. In the third text the four breaks at the front give nothing, and X and Y remain.
  // The last case is one line of 100000 characters, which must come back whole.
  const std::vector<Case> cases = {{u"", {}},
                                   {u"A\r\n\r\nB", {u"A", u"B"}},
                                   {u"\r\r\n\nX\rY\n", {u"X", u"Y"}},
                                   {Text(100000, u'z'), {Text(100000, u'z')}}};
  for (const Case& c : cases) EXPECT_EQ(Split_lines(c.text), c.lines);
}

TEST_F(DrovelWindowTest, TheDefaultValueIsClearedOrEditedByTheAnswer) {
  Start(kFourItems);
  EnterMakerMode();
  Select(u"Display\\Colours\\Beta");
  // One command, three answers: Cancel leaves the default as it is, No opens it for editing, and
  // Yes clears it. Each answer is queued before its command.
  qx::ui::QueueMessageBoxAnswer(IDCANCEL);
  Command(drovel::kCmdDefaultValue);
  EXPECT_EQ(ItemNamed(u"Beta")->defaultText, u"7");
  qx::ui::QueueMessageBoxAnswer(IDNO);
  qx::ui::OnDialog(ByTemplate(drovel::kStringTemplate), [](HWND dialog) {
    EXPECT_EQ(qx::ui::ControlText(dialog, 1067), u"7");
    // The text is taken as a number and written back in its plain form, so 008 becomes 8.
    qx::ui::SetControlText(dialog, 1067, u"008");
    ClickButton(dialog, IDOK);
  });
  Command(drovel::kCmdDefaultValue);
  EXPECT_EQ(ItemNamed(u"Beta")->defaultText, u"8");
  qx::ui::QueueMessageBoxAnswer(IDYES);
  Command(drovel::kCmdDefaultValue);
  EXPECT_EQ(ItemNamed(u"Beta")->defaultText, u"");
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().style & MB_TYPEMASK, UINT(MB_YESNOCANCEL));
  // The second of Yes, No and Cancel is No, so a hasty Enter opens the editor and does not clear
  // the default.
  EXPECT_EQ(boxes.back().style & MB_DEFMASK, UINT(MB_DEFBUTTON2));
  // Index 5 is the line below Beta. With its default cleared it reads as Alpha's does.
  EXPECT_EQ(Nodes()[5], "      (default) 4");
}

TEST_F(DrovelWindowTest, DeletingAnItemAsksFirst) {
  Start(kFourItems);
  const auto status = [&] { return qx::ui::StatusPaneText(Frame()->m_wndStatusBar.m_hWnd, 0); };
  const std::u16string idle = status();  // the frame's idle text, as at every start
  EnterMakerMode();
  Select(u"Keys\\Fixed");
  EXPECT_EQ(status(), u"Fixed");
  qx::ui::QueueMessageBoxAnswer(IDCANCEL);
  Command(drovel::kCmdDeleteItem);
  EXPECT_NE(ItemNamed(u"Fixed"), nullptr);
  // Drops the message from maker mode and the first question, so that the last check sees only the
  // second question.
  qx::ui::TakeMessageBoxes();
  qx::ui::QueueMessageBoxAnswer(IDOK);
  Command(drovel::kCmdDeleteItem);
  EXPECT_EQ(ItemNamed(u"Fixed"), nullptr);
  // The document must let go of the item it pointed to, which has been freed with its place in the
  // list.
  EXPECT_EQ(Doc()->m_pCurrentItem, nullptr);
  // The tree built anew chooses nothing: the bar shows its idle text, not
  // the name of the item gone.
  EXPECT_EQ(status(), idle);
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"Delete the item Fixed and its values?"});
}

TEST_F(DrovelWindowTest, AMakersSaveWritesTheCatalogueAndReportsWhenItCannot) {
  Start(kFourItems);
  EnterMakerMode();
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{
                            u"Access granted. The item commands are in the Edit menu, and every save writes the item "
                            u"catalogue too."});
  // Changed directly in the list, which is what the save writes out.
  ItemNamed(u"Alpha")->name = u"Renamed";
  ASSERT_TRUE(Doc()->OnSaveDocument(DevicePath(u"termcfg.bin").c_str())) << qx::NarrowUtf8(BoxTexts().front());
  EXPECT_NE(ReadHostFile(CurrentFolder() + "/ENUTermCfg.xml").find("<name>Renamed</name>"), std::string::npos);
  EXPECT_TRUE(BoxTexts().empty());
  // A catalogue that cannot be replaced (a folder in its place) is kept
  // and named; the configuration is saved all the same.
  Doc()->m_catalogueName = u"Missing\\ENUTermCfg.xml";
  // Removed first, so that finding the file at the end proves that the second save wrote it.
  std::filesystem::remove(CurrentFolder() + "/termcfg.bin");
  EXPECT_TRUE(Doc()->OnSaveDocument(DevicePath(u"termcfg.bin").c_str()));
  const auto texts = BoxTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(u"Missing/ENUTermCfg.xml"), std::u16string::npos) << "named as typed on this machine";
  EXPECT_TRUE(std::filesystem::exists(CurrentFolder() + "/termcfg.bin"));
}

}  // namespace

// What the maker edits through the dialogs is written at the save, passes
// xmllint, and loads back with the items, order, options, help and
// translations.
TEST_F(DrovelWindowTest, AMakersCatalogueIsWellFormedAndReloadsWithTheEdits) {
  // The orders 50 and 150 leave room for an item of 100 between them. The greeting is a text of
  // the catalogue that no item holds, and it has to survive the save as well.
  Start(Catalogue(Item(3, 1, "First", "O", 1, "order=\"50\"") + Item(3, 2, "Last", "O", 1, "order=\"150\""),
                  "<Greeting>Hello &amp; welcome</Greeting>"));
  EnterMakerMode();
  qx::ui::OnDialog(ByTemplate(drovel::kItemSetupTemplate), [](HWND setup) {
    // The name has characters that XML must escape, so a writer that put them out plainly would
    // fail in xmllint or come back with another name.
    qx::ui::SetControlText(setup, 1011, u"Middle <&> \"quoted\"");
    qx::ui::SetControlText(setup, 1046, u"100");
    qx::ui::SetControlText(setup, 1045, u"VT,HP");
    // Sets the required mark, checked after the reload.
    qx::ui::ClickButton(setup, 1065);
    qx::ui::OnDialog(ByTemplate(drovel::kStringListTemplate), [](HWND list) {
      for (const char16_t* entry : {u"On=1", u"Off=0"}) {
        qx::ui::SetControlText(list, 1057, entry);
        ClickButton(list, 1031);
      }
      ClickButton(list, 1060);
    });
    ClickButton(setup, 1052);
    qx::ui::OnDialog(ByTemplate(drovel::kHelpTemplate), [](HWND help) {
      qx::ui::SetControlText(help, 1074, u"Middle");
      qx::ui::SetControlText(help, 1077, u"On turns it on\r\nOff turns it off");
      qx::ui::SetControlText(help, 1081, u"(c) us");
      ClickButton(help, IDOK);
    });
    ClickButton(setup, 1051);
    ClickButton(setup, IDOK);
  });
  Command(drovel::kCmdAddItem);
  ASSERT_TRUE(Doc()->OnSaveDocument(DevicePath(u"termcfg.bin").c_str()));
  const std::string saved = CurrentFolder() + "/ENUTermCfg.xml";
  // Without the tool the next check would fail for a reason that has nothing to do with the
  // catalogue, so its absence stops the test with a message of its own.
  ASSERT_EQ(std::system("command -v xmllint >/dev/null 2>&1"), 0) << "xmllint (libxml2-utils) is missing (set-up installs it)";
  // xmllint parses the file and prints nothing; the exit status 0 means that it is well formed.
  // The quotation marks keep a path with blanks in one piece.
  EXPECT_EQ(std::system(("xmllint --noout '" + saved + "'").c_str()), 0);
  drovel::ItemList reloaded;
  // Read back by the program's own loader into a fresh list, so nothing left in the running
  // document can hide a loss.
  ASSERT_TRUE(drovel::LoadItemDescriptions(saved, &reloaded));
  ASSERT_EQ(reloaded.size(), 3u);
  const CItemType& middle = *reloaded[1];
  EXPECT_EQ(middle.name, u"Middle <&> \"quoted\"");
  EXPECT_EQ(middle.order, 100);
  EXPECT_EQ(middle.scope, u"VT,HP");
  EXPECT_TRUE(middle.required);
  EXPECT_EQ(middle.options, (std::vector<Text>{u"On=1", u"Off=0"}));
  EXPECT_EQ(middle.help.title, u"Middle");
  EXPECT_EQ(middle.help.options, (std::vector<Text>{u"On turns it on", u"Off turns it off"}));
  EXPECT_EQ(middle.help.copyright, u"(c) us");
  EXPECT_EQ(reloaded[2]->name, u"Last");
  EXPECT_NE(ReadHostFile(saved).find("<Greeting>Hello &amp; welcome</Greeting>"), std::string::npos);
}

// ---- the application and the document

class DrovelAppTest : public DrovelWindowTest {
 protected:
  // Ends the running application, as between two starts of the program.
  void Stop() {
    if (app_ && app_->m_pMainWnd) app_->m_pMainWnd->DestroyWindow();
    Pump();
    app_.reset();
  }
  // A copy, so the list stays good after Stop.
  std::vector<std::u16string> Scopes() const { return app_->m_cmdInfo.m_scopes; }
};

TEST_F(DrovelAppTest, TheScopeListComesFromTheCommandLineAndTheScopeFiles) {
  struct Case {
    std::u16string arguments;
    std::string ini;  // Drovel.ini beside the program; none when empty
    std::vector<std::u16string> scopes;
  };
  const std::vector<std::u16string> defaults = {u"GLOBAL", u"VT", u"HP", u"55", u"52", u"32"};
  // Builds the expected list: the scopes of the file, then the six defaults, then what is added at
  // the end.
  auto with = [&](std::vector<std::u16string> first, std::vector<std::u16string> last) {
    first.insert(first.end(), defaults.begin(), defaults.end());
    first.insert(first.end(), last.begin(), last.end());
    return first;
  };
  // Without a file and without /S: the list is empty. A file puts its scopes, in capitals, before
  // the defaults, and WEB follows unless NOWEB is named. An INCLUDE counts only in the SCOPE or
  // Groups section, so early and x are left out, while the unclosed [broken does not end its
  // section. With /S: the typed scopes replace the defaults, and the file's come after them. An
  // empty scope is kept in the middle and dropped at the end, and typed scopes keep their case.
  const std::vector<Case> cases = {
      {u"", "", {}},
      {u"", "[SCOPE]\nINCLUDE=zo60\n", with({u"ZO60"}, {u"WEB"})},
      {u"", "INCLUDE=early\n[ Groups ]\n  include = mr10 ; a comment\n[broken\nINCLUDE=NOWEB\n[OTHER]\nINCLUDE=x\n",
       with({u"MR10", u"NOWEB"}, {})},
      {u"/S:VT;HP", "[SCOPE]\nINCLUDE=zo60\n", {u"VT", u"HP", u"ZO60"}},
      {u"/S:a;;b", "", {u"a", u"", u"b"}},
      {u"/S:a;", "", {u"a"}},
      {u"-s:vt", "", {u"vt"}},
  };
  for (const Case& c : cases) {
    // A case without a file must not read the one left by the case before it.
    std::filesystem::remove(CurrentFolder() + "/Drovel.ini");
    if (!c.ini.empty()) WriteHostFile(CurrentFolder() + "/Drovel.ini", c.ini);
    Start(kFourItems, c.arguments);
    EXPECT_EQ(Scopes(), c.scopes) << qx::NarrowUtf8(c.arguments) << " " << c.ini;
    Stop();
  }
  // The defaults file needs a name after the colon.
  Start(kFourItems, u"/DEF: /S:VT;HP");
  EXPECT_TRUE(app_->m_cmdInfo.m_strDefaultsFile.IsEmpty());
  Command(drovel::kCmdShowScopes);
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"Scopes: VT, HP"});
}

TEST_F(DrovelAppTest, SecureTransportScopesFollowTheirRegistryKeys) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorvane\\SSH", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  // Only the handle is closed. The key stays, and its presence is enough, since no value is
  // written into it.
  RegCloseKey(key);
  struct Case {
    std::u16string arguments;
    std::vector<std::u16string> scopes;
  };
  // The key adds SSH to a list that has GLOBAL, unless NOSSH is there to decline it. A list with
  // VT alone stays as it was.
  const std::vector<Case> cases = {{u"/S:GLOBAL", {u"GLOBAL", u"SSH"}},
                                   {u"/S:GLOBAL;NOSSH", {u"GLOBAL", u"NOSSH"}},
                                   {u"/S:VT", {u"VT"}}};
  for (const Case& c : cases) {
    Start(kFourItems, c.arguments);
    EXPECT_EQ(Scopes(), c.scopes) << qx::NarrowUtf8(c.arguments);
    Stop();
  }
}

TEST_F(DrovelAppTest, AZeroByteFileOpensEmptyAndSavesItsRequiredDefaults) {
  const std::string catalogue = Catalogue(Item(1, 1, "Needed", "A", 1, "default=\"7\" required=\"1\"") +
                                          Item(1, 2, "Optional", "A", 1, "default=\"3\""));
  WriteHostFile(CurrentFolder() + "/hostcfg.bin", "");
  Start(catalogue, u"hostcfg.bin");
  EXPECT_TRUE(BoxTexts().empty()) << "an empty file is an empty configuration, not a damaged one";
  Command(ID_FILE_SAVE);
  // Needed is required and has no value, so its default 7 is written as one record: 42 bytes of
  // header and 4 of record make 46. Optional is left out, although it has a default too.
  EXPECT_EQ(ReadHostFile(CurrentFolder() + "/hostcfg.bin"),
            std::string("TERMINAL CONFIG FILE - VERSION 1.01 \x1A" "00004\x01\x01\x01\x07", 46));
  Stop();
  // With a defaults file, its values are the defaults shown, and required
  // items without a value are not written.
  WriteHostFile(CurrentFolder() + "/termcfg.bin",
                std::string("TERMINAL CONFIG FILE - VERSION 1.01 \x1A" "00004\x01\x01\x01\x09", 46));
  // The first part has saved a record into this file, so it is emptied again.
  WriteHostFile(CurrentFolder() + "/hostcfg.bin", "");
  Start(catalogue, u"/DEF:termcfg.bin hostcfg.bin");
  qx::ui::TakeMessageBoxes();
  EXPECT_EQ(Nodes(), (std::vector<std::string>{"A 0", "  Needed 2", "    9 4", "  Optional 2", "    3 4"}));
  Command(ID_FILE_SAVE);
  // The header alone, with a total of zero: the 9 that Needed shows belongs to the global file and
  // is not copied into the host's.
  EXPECT_EQ(ReadHostFile(CurrentFolder() + "/hostcfg.bin"),
            std::string("TERMINAL CONFIG FILE - VERSION 1.01 \x1A" "00000", 42));
}

TEST_F(DrovelAppTest, AFileNotReadWholeIsNamedAndReplacedOnlyOnYesKeepingABackup) {
  struct Case {
    std::string bytes;
    const char16_t* told;  // on opening; null: the framework's own message
  };
  // The first total claims 9 bytes, but only 7 follow: a whole record of 4, and then a command, a
  // subcommand and a length without the data byte. The whole record ends at 42 + 4 = 46, the
  // position that the message names.
  const Case cases[] = {
      // The header's total runs past the records: stopped at the third.
      {std::string("TERMINAL CONFIG FILE - VERSION 1.01 \x1A" "00009\x01\x01\x01\x07\x01\x02\x01", 49),
       u"Reading stopped at byte 46"},
      // A version this format never had.
      {std::string("TERMINAL CONFIG FILE - VERSION 9.99 \x1A" "00004\x01\x01\x01\x07", 46), nullptr},
  };
  const std::string path = CurrentFolder() + "/termcfg.bin";
  for (const Case& c : cases) {
    WriteHostFile(path, c.bytes);
    // Leftovers of a save that did not finish, one for the file opened and one for another file.
    // The start has to remove both.
    WriteHostFile(path + ".saving", "left by a killed save");
    WriteHostFile(CurrentFolder() + "/hostcfg.bin.saving", "left by another");
    Start(Catalogue(Item(1, 1, "Needed", "A", 1, "default=\"7\" required=\"1\"")), u"termcfg.bin");
    EXPECT_FALSE(std::filesystem::exists(path + ".saving")) << "cleaned up at the start";
    EXPECT_FALSE(std::filesystem::exists(CurrentFolder() + "/hostcfg.bin.saving"));
    const std::vector<std::u16string> opened = BoxTexts();
    ASSERT_FALSE(opened.empty());
    if (c.told) {
      EXPECT_NE(opened.back().find(u"termcfg.bin was not read whole"), std::u16string::npos) << qx::NarrowUtf8(opened.back());
      EXPECT_NE(opened.back().find(c.told), std::u16string::npos) << qx::NarrowUtf8(opened.back());
    }
    // On No the file must keep its exact bytes and no backup may appear.
    qx::ui::QueueMessageBoxAnswer(IDNO);
    Command(ID_FILE_SAVE);
    std::vector<std::u16string> asked = BoxTexts();
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked[0].find(u"which was not read whole"), std::u16string::npos) << qx::NarrowUtf8(asked[0]);
    EXPECT_EQ(ReadHostFile(path), c.bytes);
    EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
    qx::ui::QueueMessageBoxAnswer(IDYES);
    Command(ID_FILE_SAVE);
    BoxTexts();
    // On Yes the backup has the bytes as they were before the save, and the file itself has new
    // ones.
    EXPECT_EQ(ReadHostFile(path + ".bak"), c.bytes);
    EXPECT_NE(ReadHostFile(path), c.bytes);
    // The next case checks that no backup exists before it answers Yes, so this one has to go.
    std::filesystem::remove(path + ".bak");
    Stop();
  }
}

TEST_F(DrovelAppTest, ARecordNoItemDescribesShowsInMakerModeAndIsSavedUnchanged) {
  // The record is command 1, subcommand 2 and two bytes of data, AB CD. The catalogue describes
  // only command 3, subcommand 1, so no item claims it.
  WriteHostFile(CurrentFolder() + "/termcfg.bin",
                std::string("TERMINAL CONFIG FILE - VERSION 1.01 \x1A" "00005\x01\x02\x02\xAB\xCD", 47));
  Start(Catalogue(Item(3, 1, "Known", "A", 1)), u"termcfg.bin");
  EXPECT_EQ(qx::ui::TreeItemByPath(TreeWindow(), u"Unknown\\Unknown 0102"), nullptr);
  EnterMakerMode();
  // The name is made of the command and subcommand in hexadecimal, 01 and 02, and the value line
  // is the data in the same form.
  EXPECT_NE(qx::ui::TreeItemByPath(TreeWindow(), u"Unknown\\Unknown 0102\\ABCD"), nullptr);
  Command(ID_FILE_SAVE);
  // The save must return the record byte for byte, with the same total of 5.
  EXPECT_EQ(ReadHostFile(CurrentFolder() + "/termcfg.bin"),
            std::string("TERMINAL CONFIG FILE - VERSION 1.01 \x1A" "00005\x01\x02\x02\xAB\xCD", 47));
}
