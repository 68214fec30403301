// Gridmorph's main frame and screen tree on a document: filling the tree
// from the screens' names, drops, collections, keys, the display flags and
// their profile values, menu completion and the help fallback.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/main_frame.h"
#include "desktop/reformatdesign/panes.h"
#include "desktop/reformatdesign/screen_names.h"
#include "desktop/reformatdesign/tree_view.h"
#include "platform/core/world.h"
#include "platform/mfc/help.h"
#include "platform/ui/automation.h"
#include "tests/desktop/reformatdesign/gridmorph_fixture.h"
#include "tests/support/registry_value.h"

namespace qx::test::gridmorph {
namespace {

class FrameTest : public GridmorphTest {
 protected:
  void TearDown() override {
    if (frame_) frame_->DestroyWindow();
    frame_ = nullptr;
    app_.m_pMainWnd = nullptr;
    qx::mfc::FailHelpForTest(false);
    qx::mfc::UseHelpFolderForTest(u"");
    qx::mfc::TakeHelpRequests();
    GridmorphTest::TearDown();
  }
  // Help whose pages are the main topic and the index.
  void WriteHelp() {
    for (const char16_t* page : {u"20080.html", u"1e142.html"}) Write(Path(page), "<title>Topic</title>");
    qx::mfc::UseHelpFolderForTest(Path(u""));
    app_.EnableHtmlHelp();
  }
  // The frame of the program over the fixture's document.
  void Open() {
    frame_ = Open_main_frame(app_, doc_);
    ASSERT_NE(frame_, nullptr);
    ASSERT_NE(Tree(), nullptr);
  }
  CTreeScreensView* Tree() const { return frame_->TreePane(); }
  CScreenGroup* Screen(const std::string& name) {
    CapturedScreen captured = Screen_of({u"text"}, name);
    return Add(captured);
  }
  // The tree's labels in pre-order, indented two spaces a level.
  std::vector<std::string> Labels() const {
    std::vector<std::string> out;
    CTreeCtrl& tree = Tree()->GetTreeCtrl();
    for (HTREEITEM item = tree.GetRootItem(); item; item = Tree()->NextItem(item)) {
      int depth = 0;
      for (HTREEITEM at = tree.GetParentItem(item); at; at = tree.GetParentItem(at)) ++depth;
      out.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') +
                    ::gridmorph::Utf8_of(tree.GetItemText(item).GetString()));
    }
    return out;
  }
  HTREEITEM Item(const std::string& label) const {
    CTreeCtrl& tree = Tree()->GetTreeCtrl();
    for (HTREEITEM item = tree.GetRootItem(); item; item = Tree()->NextItem(item))
      if (::gridmorph::Utf8_of(tree.GetItemText(item).GetString()) == label) return item;
    ADD_FAILURE() << "no item " << label;
    return nullptr;
  }
  void MarkOnly(const std::vector<std::string>& labels) {
    Tree()->UnmarkAll();
    for (const std::string& label : labels) Tree()->Mark(Item(label), true);
  }
  MSG Key(UINT message, WPARAM key) const {
    MSG msg{};
    msg.hwnd = Tree()->m_hWnd;
    msg.message = message;
    msg.wParam = key;
    return msg;
  }
  UINT Setting(const WCHAR* entry, int fallback = -1) { return app_.GetProfileInt(u"Settings", entry, fallback); }
  int TreeColumn() {
    int current = 0, minimum = 0;
    frame_->OuterSplitter().GetColumnInfo(0, current, minimum);
    return current;
  }

  // An image list as the initial pane builds it: image 0 for collections
  // and one thumbnail a screen, each filled with its own colour.
  static HIMAGELIST Thumbnails(int width, int height, int count) {
    HIMAGELIST list = ImageList_Create(width, height, ILC_COLOR24 | ILC_MASK, count, 1);
    HDC screen = GetDC(nullptr);
    for (int i = 0; i < count; ++i) {
      HDC dc = CreateCompatibleDC(screen);
      HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
      HGDIOBJ old = SelectObject(dc, bitmap);
      RECT all{0, 0, width, height};
      HBRUSH brush = CreateSolidBrush(RGB(40 * i, 0, 200));
      FillRect(dc, &all, brush);
      DeleteObject(brush);
      SelectObject(dc, old);
      DeleteDC(dc);
      ImageList_Add(list, bitmap, nullptr);
      DeleteObject(bitmap);
    }
    ReleaseDC(nullptr, screen);
    return list;
  }
  // The label's width in the tree's font.
  int TextWidth(const CString& text) const {
    HDC dc = GetDC(Tree()->m_hWnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(Tree()->SendMessage(WM_GETFONT)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.GetString(), text.GetLength(), &size);
    SelectObject(dc, old);
    ReleaseDC(Tree()->m_hWnd, dc);
    return size.cx;
  }
  // The image the tree shows for an item, as the tree asks for it.
  int ShownImage(HTREEITEM item) const {
    NMTVDISPINFOW info{};
    info.hdr.hwndFrom = Tree()->m_hWnd;
    info.hdr.code = TVN_GETDISPINFOW;
    info.item.hItem = item;
    info.item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    info.item.lParam = static_cast<LPARAM>(Tree()->GetTreeCtrl().GetItemData(item));
    LRESULT result = 0;
    Tree()->OnGetDispInfo(&info.hdr, &result);
    EXPECT_EQ(info.item.iImage, info.item.iSelectedImage);
    return info.item.iImage;
  }
  // The colours of an image list's image 0 as drawn over `backdrop`.
  static std::set<COLORREF> Colours(HIMAGELIST list, COLORREF backdrop, SIZE* size) {
    std::set<COLORREF> colours;
    *size = SIZE{};
    if (!ImageList_GetIconSize(list, reinterpret_cast<int*>(&size->cx), reinterpret_cast<int*>(&size->cy)))
      return colours;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size->cx, size->cy);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, size->cx, size->cy};
    HBRUSH brush = CreateSolidBrush(backdrop);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ImageList_Draw(list, 0, dc, 0, 0, ILD_TRANSPARENT);
    for (int y = 0; y < size->cy; ++y)
      for (int x = 0; x < size->cx; ++x) colours.insert(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return colours;
  }

  CGridmorphApp app_;
  CMainFrame* frame_ = nullptr;
};

TEST_F(FrameTest, ScreensWithoutCollectionGoIntoMainScreenCollectionUnderTheirOwnName) {
  Screen("Sign On");
  CScreenGroup* menu = Screen("Menu");
  menu->Layout(24, 80, 0);
  ASSERT_NE(Add_text_item(menu->m_pModifications, 1, 1, false, "x", 7, 0), nullptr);
  Screen("Orders\\Entry");
  Open();
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Main Screen Collection", "  Sign On", "  * Menu", "Orders",
                                                "  Entry"}));
  // The layout mark is shown, never stored.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Main Screen Collection\\Sign On", "Main Screen Collection\\Menu",
                                               "Orders\\Entry"}));
  EXPECT_EQ(Tree()->ListCollectionPaths(), (std::vector<std::string>{"Main Screen Collection", "Orders"}));
}

TEST_F(FrameTest, DropsSwapPutAfterAndFillCollections) {
  Screen("A\\one");
  Screen("A\\two");
  Screen("A\\three");
  Screen("B\\four");
  Open();
  // The dragged screen directly follows the target: the two swap.
  MarkOnly({"two"});
  Tree()->DropOn(Item("one"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"A\\two", "A\\one", "A\\three", "B\\four"}));
  EXPECT_EQ(doc_.m_pCurrentScreen, doc_.ScreenAt(0));
  // Onto any other screen: right after it, in its collection.
  MarkOnly({"four"});
  Tree()->DropOn(Item("two"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"A\\two", "A\\four", "A\\one", "A\\three"}));
  // Three marked screens onto a collection: its first three children.
  MarkOnly({"two", "one", "three"});
  Tree()->DropOn(Item("B"));
  EXPECT_EQ(Labels(), (std::vector<std::string>{"A", "  four", "B", "  two", "  one", "  three"}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"A\\four", "B\\two", "B\\one", "B\\three"}));
  EXPECT_TRUE(Tree()->MarkedItems().empty());
  EXPECT_TRUE(doc_.IsModified());
}

TEST_F(FrameTest, ACollectionDropsOnlyOnAnotherCollectionOutsideItself) {
  Screen("A\\one");
  Screen("A\\Inner\\two");
  Screen("B\\three");
  Open();
  MarkOnly({"A"});
  struct Case {
    const char* target;
    bool accepted;
  } cases[] = {{"one", false}, {"Inner", false}, {"two", false}, {"B", true}, {"three", false}, {"A", true}};
  for (const Case& c : cases) EXPECT_EQ(Tree()->AcceptsDropTarget(Item(c.target)), c.accepted) << c.target;
  Tree()->DropOn(Item("B"));
  EXPECT_EQ(Labels(), (std::vector<std::string>{"B", "  A", "    one", "    Inner", "      two", "  three"}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"B\\A\\one", "B\\A\\Inner\\two", "B\\three"}));
}

TEST_F(FrameTest, DeletingCollectionsMovesTheirContent) {
  Screen("Top\\one");
  Screen("Top\\Nested\\two");
  Open();
  // The only top-level collection cannot go.
  Tree()->SetCurrentItem(Item("Top"));
  EXPECT_FALSE(Tree()->HasOtherCollection(CString()));
  std::vector<UINT> greyed = Tree()->GreyedContextCommands();
  EXPECT_NE(std::find(greyed.begin(), greyed.end(), static_cast<UINT>(ID_DELETE_COLLECTION)), greyed.end());
  Tree()->DeleteCurrentCollection();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Top\\one", "Top\\Nested\\two"}));
  // A nested one gives its content to its parent.
  Tree()->SetCurrentItem(Item("Nested"));
  EXPECT_TRUE(Tree()->HasOtherCollection(CString()));
  qx::ui::QueueMessageBoxAnswer(IDYES);
  Tree()->DeleteCollection();
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Top", "  one", "  two"}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Top\\one", "Top\\two"}));
  const std::vector<std::u16string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            u"Do you want to delete the screen collection \"Nested\"?\n\nEverything in this collection will be moved "
            u"to another collection.");
}

TEST_F(FrameTest, RenamingACollectionRewritesThePathsBelowItAndRefusesAnEmptyName) {
  Screen("Old\\Inner\\one");
  Screen("Old\\two");
  Open();
  EXPECT_FALSE(Tree()->RenameItem(Item("Old"), CString()));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Old\\Inner\\one", "Old\\two"}));
  EXPECT_TRUE(Tree()->RenameItem(Item("Old"), CString(u"New")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"New\\Inner\\one", "New\\two"}));
}

TEST_F(FrameTest, AddCollectionGoesWhereTheCurrentItemSays) {
  Screen("A\\one");
  Open();
  struct Case {
    const char* current;
    bool topLevel;
    const char* name;
    std::vector<std::string> paths;
  } cases[] = {
      {"one", false, "ByScreen", {"A", "A\\ByScreen"}},
      {"A", false, "Inside", {"A", "A\\ByScreen", "A\\Inside"}},
      {"A", true, "Top", {"A", "A\\ByScreen", "A\\Inside", "Top"}},
      {"A", false, "Inside", {"A", "A\\ByScreen", "A\\Inside", "Top"}},  // the name exists: nothing
  };
  for (const Case& c : cases) {
    Tree()->SetCurrentItem(Item(c.current));
    Tree()->InsertCollection(CString(::gridmorph::Wide_of(c.name).c_str()), c.topLevel);
    EXPECT_EQ(Tree()->ListCollectionPaths(), c.paths) << c.name;
  }
  // An empty collection survives a rebuild of the tree.
  frame_->RefreshTreePane();
  EXPECT_EQ(Tree()->ListCollectionPaths(), (std::vector<std::string>{"A", "A\\ByScreen", "A\\Inside", "Top"}));
}

// Screens that came into the tree (an import) get their pictures at once:
// the captured-screen pane is asked to paint, instead of the person's
// first click in the tree switching the tree to pictures.
TEST_F(FrameTest, ARefreshedTreeGetsItsPicturesWithoutAClick) {
  Screen("A\\one");
  Screen("A\\two");
  Open();
  auto pump = [] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  };
  pump();
  HWND initial = frame_->m_wndMiddle.GetPane(1, 0)->m_hWnd;
  ASSERT_FALSE(GetUpdateRect(initial, nullptr, FALSE));
  frame_->RefreshTreePane();
  EXPECT_FALSE(frame_->m_bThumbnailsBuilt);
  EXPECT_TRUE(GetUpdateRect(initial, nullptr, FALSE));
  pump();
  EXPECT_TRUE(frame_->m_bThumbnailsBuilt);
  EXPECT_GT(Tree()->m_cxThumbnail, 0);
}

TEST_F(FrameTest, ADeletedScreensEntryIsSkippedWhenTheOrderIsRebuilt) {
  Screen("A\\one");
  CScreenGroup* two = Screen("A\\two");
  Screen("A\\three");
  Open();
  frame_->DetachScreenFromTree(two);
  doc_.DeleteScreen(two);
  Tree()->RebuildScreenOrder();
  EXPECT_EQ(Names(), (std::vector<std::string>{"A\\one", "A\\three"}));
  EXPECT_EQ(doc_.m_pLastScreen, doc_.ScreenAt(1));
}

TEST_F(FrameTest, UpDownAndDeleteInTheTreePostTheScreenCommands) {
  Screen("A\\one");
  Open();
  struct Case {
    WPARAM key;
    UINT command;
  } cases[] = {{VK_UP, ID_PREVIOUS_SCREEN}, {VK_DOWN, ID_NEXT_SCREEN}, {VK_DELETE, ID_DELETE_SCREENS}};
  for (const Case& c : cases) {
    MSG down = Key(WM_KEYDOWN, c.key);
    MSG up = Key(WM_KEYUP, c.key);
    EXPECT_TRUE(Tree()->PreTranslateMessage(&down));
    EXPECT_TRUE(Tree()->PreTranslateMessage(&up));
    MSG posted{};
    ASSERT_TRUE(PeekMessageW(&posted, frame_->m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(LOWORD(posted.wParam), c.command);
    EXPECT_FALSE(PeekMessageW(&posted, frame_->m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  }
  MSG other = Key(WM_KEYDOWN, VK_RIGHT);
  EXPECT_FALSE(Tree()->PreTranslateMessage(&other));
}

TEST_F(FrameTest, ShowTreeOffAtStartGivesAnEmptyColumnUntilTheTreeIsShownAgain) {
  app_.WriteProfileInt(u"Settings", u"ShowTree", 0);
  Screen("A\\one");
  Open();
  EXPECT_EQ(TreeColumn(), 0);
  frame_->OnViewTree();
  EXPECT_EQ(Setting(u"ShowTree"), 1u);
  EXPECT_GT(TreeColumn(), 0);
  EXPECT_EQ(Tree()->ListCollectionPaths(), std::vector<std::string>{"A"});
  frame_->OnViewTree();
  EXPECT_EQ(Setting(u"ShowTree"), 0u);
  EXPECT_EQ(TreeColumn(), 0);
}

TEST_F(FrameTest, TheDisplayTogglesWriteTheirProfileValues) {
  Open();
  EXPECT_EQ(frame_->GetThumbnailFontSize(), 3);
  frame_->OnViewTreeThumbnails();  // off: the buttons come on
  EXPECT_EQ(Setting(u"ShowThumbnails"), 0u);
  EXPECT_EQ(Setting(u"ShowTreeButtons"), 1u);
  EXPECT_TRUE(Tree()->GetStyle() & TVS_HASBUTTONS);
  frame_->OnViewTreeThumbnails();
  EXPECT_EQ(Setting(u"ShowThumbnails"), 1u);
  EXPECT_EQ(Setting(u"ShowTreeButtons"), 0u);
  EXPECT_FALSE(Tree()->GetStyle() & TVS_HASBUTTONS);
  frame_->OnViewTreeButtons();
  EXPECT_EQ(Setting(u"ShowTreeButtons"), 1u);
  frame_->OnViewLargeThumbnails();
  EXPECT_EQ(Setting(u"ShowTreeThumbnails"), 0u);
  EXPECT_EQ(frame_->GetThumbnailFontSize(), 5);
  frame_->OnViewSmallThumbnails();
  EXPECT_EQ(Setting(u"ShowTreeThumbnails"), 1u);
  EXPECT_EQ(frame_->GetThumbnailFontSize(), 3);
}

TEST_F(FrameTest, TheViewMenuRegainsItsPrunedItemsBeforeItOpens) {
  Open();
  HMENU view = GetSubMenu(GetMenu(frame_->m_hWnd), 2);
  ASSERT_NE(view, nullptr);
  DeleteMenu(view, ID_VIEW_TREE, MF_BYCOMMAND);
  DeleteMenu(view, ID_VIEW_TREE_BUTTONS, MF_BYCOMMAND);
  ASSERT_EQ(GetMenuState(view, ID_VIEW_TREE, MF_BYCOMMAND), static_cast<UINT>(-1));
  SendMessageW(frame_->m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(view), 2);
  // The tree items are back; the document's screen commands, which have
  // no handler yet, are greyed and so pruned.
  std::vector<UINT> ids;
  for (int at = 0; at < GetMenuItemCount(view); ++at) ids.push_back(GetMenuItemID(view, at));
  EXPECT_EQ(std::vector<UINT>(ids.end() - 5, ids.end()),
            (std::vector<UINT>{ID_VIEW_TREE, ID_VIEW_TREE_THUMBNAILS, ID_VIEW_TREE_BUTTONS, ID_VIEW_SMALL_THUMBNAILS,
                               ID_VIEW_LARGE_THUMBNAILS}));
  EXPECT_EQ(std::count(ids.begin(), ids.end(), static_cast<UINT>(ID_PREVIOUS_SCREEN)), 0);
  WCHAR text[64] = {};
  GetMenuStringW(view, ID_VIEW_TREE, text, 63, MF_BYCOMMAND);
  EXPECT_EQ(std::u16string(text), u"T&ree");
  EXPECT_EQ(GetMenuState(view, ID_VIEW_TREE, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(GetMenuState(view, ID_VIEW_TREE_BUTTONS, MF_BYCOMMAND) & MF_GRAYED, 0u);
}

TEST_F(FrameTest, TheAcceleratorTableHasItsThirtyNineEntries) {
  HACCEL table = LoadAcceleratorsW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(CopyAcceleratorTableW(table, nullptr, 0), 39);
}

TEST_F(FrameTest, AMissingHelpTopicFallsBackToTheMainTopicThenReportsOnce) {
  Open();
  WriteHelp();
  qx::mfc::TakeHelpRequests();
  qx::mfc::FailHelpForTest(true, 0x20099);
  frame_->HtmlHelp(0x20099, HH_HELP_CONTEXT);
  std::vector<qx::mfc::HelpRequest> requests = qx::mfc::TakeHelpRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].failed);
  EXPECT_EQ(requests[1].data, static_cast<ULONG_PTR>(HELP_MAIN_TOPIC));
  EXPECT_FALSE(requests[1].failed);
  EXPECT_TRUE(Boxes().empty());

  qx::mfc::FailHelpForTest(true);
  frame_->HtmlHelp(0x20099, HH_HELP_CONTEXT);
  EXPECT_EQ(qx::mfc::TakeHelpRequests().size(), 2u);
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"Failed to launch help."});

  // The finder's context is shown as the index's.
  qx::mfc::FailHelpForTest(false);
  frame_->HtmlHelp(0x1E143, HH_HELP_CONTEXT);
  requests = qx::mfc::TakeHelpRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].data, 0x1E142u);
}

// File > Exit and the window's close ask about unsaved changes, as the
// other tools do: Cancel keeps the program and its work.
TEST_F(FrameTest, ExitAsksAboutUnsavedChangesAndCancelKeepsTheWindow) {
  Screen("Main Screen Collection\\Sign On");
  Open();
  doc_.ChangeStep(false);
  for (const auto& [what, message, wParam] : {std::tuple{"File > Exit", UINT{WM_COMMAND}, WPARAM{ID_APP_EXIT}},
                                              std::tuple{"the close box", UINT{WM_CLOSE}, WPARAM{0}}}) {
    SCOPED_TRACE(what);
    qx::ui::QueueMessageBoxAnswer(IDCANCEL);
    frame_->SendMessage(message, wParam, 0);
    std::vector<std::u16string> texts;
    for (const auto& box : qx::ui::TakeMessageBoxes()) texts.push_back(box.text);
    EXPECT_EQ(texts, std::vector<std::u16string>{u"Save screen reformatting changes?"});
    EXPECT_TRUE(IsWindow(frame_->m_hWnd));
    EXPECT_TRUE(doc_.IsModified());
  }
}

// The help that ships beside the programs: F1 opens the designer's main
// topic, a dialog without a page of its own falls back to it, and every
// link of every page leads to a page that is there.
TEST_F(FrameTest, TheShippedHelpOpensAtTheMainTopicAndItsLinksLeadToItsPages) {
  Open();
  app_.EnableHtmlHelp();
  qx::mfc::UseHelpFolderForTest(qx::WidenUtf8(QX_BUILT_BIN_DIR "/Gridmorph.help"));
  frame_->OnHelp();
  EXPECT_TRUE(Boxes().empty());
  const std::u16string shown = qx::mfc::ShownHelpPage();
  EXPECT_EQ(shown.substr(shown.size() - 10), u"20080.html");
  frame_->HtmlHelp(0x200EC, HH_HELP_CONTEXT);  // a dialog's topic
  EXPECT_TRUE(Boxes().empty());
  // The contents, the main window, the index (Help Topics' own context)
  // and Brantome's key form (131).
  const std::pair<const char*, std::vector<const char*>> tools[] = {
      {"Gridmorph", {"index.html", "20080.html", "1e142.html"}},
      {"Brantome", {"index.html", "20080.html", "1e142.html", "20083.html"}}};
  for (const auto& [tool, pages] : tools) {
    const std::filesystem::path folder = std::filesystem::path(QX_BUILT_BIN_DIR) / (std::string(tool) + ".help");
    for (const char* page : pages) EXPECT_TRUE(std::filesystem::exists(folder / page)) << tool << " " << page;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::ifstream in(entry.path());
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (size_t at = text.find("href=\""); at != std::string::npos; at = text.find("href=\"", at + 1)) {
        const std::string target = text.substr(at + 6, text.find('"', at + 6) - at - 6);
        EXPECT_TRUE(std::filesystem::exists(folder / target)) << entry.path() << " links to " << target;
      }
    }
  }
}

// The title names the screen and the project file it belongs to (once it
// named only the screen, and the person could not tell which project was
// open).
TEST_F(FrameTest, TheTitleNamesTheScreenAndTheProjectFile) {
  Open();
  auto* doc = dynamic_cast<CGridmorphDoc*>(frame_->GetActiveDocument());
  ASSERT_NE(doc, nullptr);
  doc->m_projectPath = u"\\tmp\\work\\REFORMAT.ALL";
  frame_->SetScreenTitle(CString(u"Sign On"));
  WCHAR title[512] = {};
  GetWindowTextW(frame_->m_hWnd, title, 511);
  EXPECT_EQ(std::u16string(title), u"Screen - Sign On - " + qx::platform::PathsAsTyped(doc->m_projectPath));
  EXPECT_NE(std::u16string(title).find(u"REFORMAT.ALL"), std::u16string::npos);
}

// The thumbnails the initial pane built: image 0 for every collection,
// each screen its own; the tree as wide as its deepest image and label
// need, the column never wider than three quarters of the window.
TEST_F(FrameTest, ThumbnailsGiveEachScreenItsImageAndTheTreeItsWidth) {
  CScreenGroup* one = Screen("A\\one");
  CScreenGroup* two = Screen("A\\two");
  one->m_nThumbnail = 1;
  two->m_nThumbnail = 2;
  Open();
  ASSERT_FALSE(Tree()->GetStyle() & TVS_HASBUTTONS);
  ASSERT_GT(TextWidth(u"one"), TextWidth(u"A"));
  struct Case {
    int width, height;
    bool cut;  // wider than three quarters of the window
  } cases[] = {{48, 36, false}, {400, 300, true}};
  for (const Case& c : cases) {
    // As the program starts on the whole screen: the modified screen a
    // third of the window wide.
    RECT whole{};
    GetClientRect(frame_->m_hWnd, &whole);
    frame_->m_wndInner.SetColumnInfo(0, whole.right / 3, 0);
    frame_->m_wndInner.RecalcLayout();
    HIMAGELIST list = Thumbnails(c.width, c.height, 3);
    frame_->FitTreeToThumbnails(list);
    EXPECT_EQ(Tree()->m_cxThumbnail, c.width);
    EXPECT_EQ(Tree()->m_cyThumbnail, c.height);
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(Tree()->GetTreeCtrl().SendMessage(TVM_GETIMAGELIST, TVSIL_NORMAL)), list);
    const int needed = std::max({c.width + TextWidth(u"A") + 4, 2 * c.width + TextWidth(u"one") + 4,
                                 2 * c.width + TextWidth(u"two") + 4});
    EXPECT_EQ(Tree()->WidthWithThumbnails(), needed);
    RECT client{};
    GetClientRect(frame_->m_hWnd, &client);
    EXPECT_EQ(TreeColumn(), c.cut ? client.right * 3 / 4 : needed) << c.width;
    EXPECT_EQ(needed > client.right * 3 / 4, c.cut) << c.width;
    // The details pane keeps about half of what the tree leaves (it was a
    // scroll bar beside a modified screen a third of the window wide).
    RECT modified{}, details{};
    GetWindowRect(frame_->m_wndInner.GetPane(0, 0)->m_hWnd, &modified);
    GetWindowRect(frame_->m_wndInner.GetPane(0, 1)->m_hWnd, &details);
    EXPECT_GE(details.right - details.left, (modified.right - modified.left) * 3 / 4) << c.width;
    EXPECT_GT(details.right - details.left, 40) << c.width;
  }
  EXPECT_EQ(Tree()->WidthWithoutThumbnails(),
            std::max({TextWidth(u"A") + 2, TextWidth(u"one") + 4, TextWidth(u"two") + 4}));
  // With expansion buttons one more image width.
  const int without = Tree()->WidthWithThumbnails();
  Tree()->ShowButtons(true);
  EXPECT_EQ(Tree()->WidthWithThumbnails(), without + 400);

  struct Shown {
    const char* label;
    int image;
  } shown[] = {{"A", 0}, {"one", 1}, {"two", 2}};
  for (const Shown& c : shown) EXPECT_EQ(ShownImage(Item(c.label)), c.image) << c.label;
  Tree()->SetShowThumbnails(false);
  for (const Shown& c : shown) EXPECT_EQ(ShownImage(Item(c.label)), -1) << c.label;
}

// The drag image: the tree's own image of every marked item, one below the
// other on the highlight colour, each screen's label written again in the
// grey-text colour; green is its transparent colour.
TEST_F(FrameTest, TheDragImageStacksTheMarkedItemsOnTheHighlight) {
  Screen("A\\one");
  Screen("A\\two");
  Screen("A\\three");
  Open();
  frame_->FitTreeToThumbnails(Thumbnails(16, 12, 4));
  CTreeCtrl& tree = Tree()->GetTreeCtrl();
  struct Case {
    std::vector<std::string> marked;
    bool labels;
  } cases[] = {{{"one", "three"}, true}, {{"A"}, false}};
  for (const Case& c : cases) {
    MarkOnly(c.marked);
    int width = 0, height = 0;
    for (const std::string& label : c.marked) {
      HIMAGELIST own = tree.CreateDragImage(Item(label));
      int w = 0, h = 0;
      ASSERT_TRUE(ImageList_GetIconSize(own, &w, &h));
      ImageList_Destroy(own);
      if (!width) width = w;
      height += h;
    }
    RECT at{};
    HTREEITEM first = Item(c.marked[0]);
    std::memcpy(&at, &first, sizeof first);
    ASSERT_TRUE(tree.SendMessage(TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&at)));
    Tree()->BeginDrag(POINT{at.left + 2, at.top + 2});
    ASSERT_TRUE(Tree()->m_bDragging) << c.marked[0];
    SIZE size{};
    const std::set<COLORREF> colours = Colours(Tree()->m_dragImage.GetSafeHandle(), RGB(0, 0, 255), &size);
    EXPECT_EQ(size.cx, width);
    EXPECT_EQ(size.cy, height);
    EXPECT_TRUE(colours.count(GetSysColor(COLOR_HIGHLIGHT))) << c.marked[0];
    EXPECT_EQ(colours.count(GetSysColor(COLOR_GRAYTEXT)) != 0, c.labels) << c.marked[0];
    EXPECT_FALSE(colours.count(RGB(0, 255, 0)));
    Tree()->Drop();
    EXPECT_FALSE(Tree()->m_bDragging);
    EXPECT_EQ(Tree()->m_dragImage.GetSafeHandle(), nullptr);
  }
  // Nothing was dropped anywhere: the order stays.
  EXPECT_EQ(Names(), (std::vector<std::string>{"A\\one", "A\\two", "A\\three"}));
}

// The program's start: the project opened, the frame shown, and the
// capture files registered for the shell with this program's open command.
TEST_F(FrameTest, TheStartRegistersCaptureFilesForTheShell) {
  ASSERT_TRUE(app_.InitInstance());
  frame_ = dynamic_cast<CMainFrame*>(app_.m_pMainWnd);
  ASSERT_NE(frame_, nullptr);
  EXPECT_TRUE(IsWindowVisible(frame_->m_hWnd));
  EXPECT_NE(Read(Path(u"REFORMAT.ALL")), "<missing>");  // the project of the start-up folder
  WCHAR module[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  struct Case {
    const char16_t* key;
    std::u16string value;
  } cases[] = {{u".qxtsc", u"Gridmorph.Document"},
               {u"Gridmorph.Document", u"Gridmorph Screen Capture"},
               {u"Gridmorph.Document\\shell\\open\\command", u"\"" + std::u16string(module) + u"\" \"%1\""}};
  for (const Case& c : cases)
    EXPECT_EQ(Registry_string(HKEY_CLASSES_ROOT, c.key), c.value) << qx::NarrowUtf8(c.key);
  EXPECT_EQ(app_.ExitInstance(), 0);
}

}  // namespace
}  // namespace qx::test::gridmorph
