// Gridmorph's collection, import and comment dialogs in front of a person:
// the sdl display on a desktop in memory (Xvfb), keys typed and buttons
// clicked through XTest. The pictures are kept beside the display's
// scratch files (gridmorph-*.png).
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "desktop/reformatdesign/collection_dialogs.h"
#include "desktop/reformatdesign/details_view.h"
#include "desktop/reformatdesign/modified_view.h"
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/initial_view.h"
#include "desktop/reformatdesign/main_frame.h"
#include "desktop/reformatdesign/rule_dialogs.h"
#include "desktop/reformatdesign/screen_commands.h"
#include "desktop/reformatdesign/speech_dialogs.h"
#include "desktop/reformatdesign/tree_view.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/ui/automation.h"
#include "tests/desktop/reformatdesign/gridmorph_fixture.h"
#include "tests/support/device_test.h"
#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/platform/display/sdl_person.h"
#endif

namespace qx::test::gridmorph {
namespace {

#ifdef QX_WITH_SDL_AND_XTEST

class GridmorphOnSdl : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (!TheSdlDesktop(1024, 768).up) GTEST_FAIL() << "no sdl display: " << TheSdlDesktop().why;
    static const int registered = qx::gdi::RegisterMachineFonts();
    (void)registered;
    world_ = std::make_unique<DesktopWorld>();
    // The program's files (the capture, REFORMAT.ALL) go to a fresh folder:
    // a project left by an earlier run would change what the import says.
    char previous[PATH_MAX] = {};
    previous_ = getcwd(previous, sizeof previous) ? previous : "/";
    ASSERT_EQ(chdir(MakeScratchFolder("gridmorph-sdl").c_str()), 0);
  }
  void TearDown() override {
    End_program();
    app_.m_pMainWnd = nullptr;
    world_.reset();
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << previous_;
    DeviceTest::TearDown();
  }
  // Runs the dialog on a worker thread; `drive` gets it once it is shown,
  // then the picture is kept and `button` clicked. `prepare` and `finish`
  // run on the worker before and after it.
  INT_PTR Run(CDialog& dialog, int templateId, const std::string& picture, const std::function<void(HWND)>& drive,
              int button = IDOK, const std::function<void()>& prepare = nullptr,
              const std::function<void()>& finish = nullptr) {
    ui::HoldDialogs hold;
    INT_PTR result = 0;
    // Windows the dialog reads belong to its own thread.
    std::thread worker([&] {
      if (prepare) prepare();
      result = dialog.DoModal();
      if (finish) finish();
    });
    SdlPerson person{&TheSdlDesktop()};
    HWND window = ui::WaitForDialog(ui::ByTemplate(templateId));
    EXPECT_NE(window, nullptr);
    if (window) {
      EXPECT_TRUE(WaitFor([&] { return TheSdlDesktop().x.Shown() != 0 && IsWindowVisible(window); }));
      EXPECT_TRUE(Settled([&] {
        RECT placed{};
        GetWindowRect(window, &placed);
        return POINT{placed.left, placed.top};
      }));
      drive(window);
      person.Keep(picture);
      std::fprintf(stderr, "picture: %s/%s\n", TheSdlDesktop().folder.c_str(), picture.c_str());
      Click(window, button);
      if (!ui::WaitForDialogEnd(window)) ui::ClickButton(window, IDCANCEL);
    }
    worker.join();
    return result;
  }
  static void Click(HWND dialog, int id) {
    const POINT at = ui::CentreOf(dialog, id);
    TheSdlDesktop().x.Click(TheSdlDesktop().x.Shown(), at.x, at.y);
  }
  // A click into a field, and the wait until the field has the keys: what
  // is typed next goes there.
  static void ClickInto(HWND dialog, int id) {
    Click(dialog, id);
    EXPECT_TRUE(WaitFor([&] { return ui::FocusedControl(dialog) == id; }, 10)) << "field " << id;
  }
  static void Type(const std::string& text) {
    for (char c : text) TheSdlDesktop().x.Tap(static_cast<KeySym>(c));
  }
  // Alt held while `key` is tapped, each change of Alt seen by the program
  // before the next: a release and a press of the same key at once would
  // pass for the key's repeat, and the release be lost.
  static void TapWithAlt(KeySym key) {
    XClient& x = TheSdlDesktop().x;
    x.Key(XK_Alt_L, true);
    EXPECT_TRUE(WaitFor([] { return GetAsyncKeyState(VK_MENU) < 0; }, 10));
    x.Tap(key);
    x.Key(XK_Alt_L, false);
    EXPECT_TRUE(WaitFor([] { return GetAsyncKeyState(VK_MENU) >= 0; }, 10));
  }

  // The program's screen names in document order.
  static std::vector<std::string> Names(CMainFrame* frame) {
    std::vector<std::string> names;
    auto* doc = dynamic_cast<CGridmorphDoc*>(frame->GetActiveDocument());
    for (const CScreenGroup* screen = doc ? doc->m_pFirstScreen : nullptr; screen; screen = screen->m_pNext)
      names.push_back(screen->m_pCaptured ? screen->m_pCaptured->name : "");
    return names;
  }

  // The current folder, made the program's startup folder.
  static std::u16string Program_folder() {
    WCHAR folder[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    Set_gridmorph_startup_folder(folder);
    return folder;
  }
  // The program on a thread of its own, its dialogs held, until its main
  // frame shows on the display: the frame, or null.
  CMainFrame* Start_program() {
    hold_.emplace();
    program_ = std::thread([this] {
      programThread_ = GetCurrentThreadId();
      if (app_.InitInstance()) app_.Run();
      // Ended by WM_QUIT alone, the frame is still there: it goes with the
      // thread that made it.
      if (app_.m_pMainWnd && IsWindow(app_.m_pMainWnd->m_hWnd)) app_.m_pMainWnd->DestroyWindow();
      app_.m_pMainWnd = nullptr;
    });
    if (!WaitFor([&] { return app_.m_pMainWnd && IsWindowVisible(app_.m_pMainWnd->m_hWnd); })) return nullptr;
    auto* frame = dynamic_cast<CMainFrame*>(app_.m_pMainWnd);
    return frame && WaitFor([&] { return TheSdlDesktop().x.Shown() != 0; }) ? frame : nullptr;
  }
  // Waits for the program's loop to end, or ends it when `tell` (a failed
  // step leaves it running).
  void End_program(bool tell = true) {
    if (program_.joinable()) {
      if (tell && programThread_) PostThreadMessageW(programThread_, WM_QUIT, 1, 0);
      program_.join();
    }
    hold_.reset();
  }

  std::unique_ptr<DesktopWorld> world_;
  std::string previous_;
  CGridmorphApp app_;
  std::optional<ui::HoldDialogs> hold_;
  std::thread program_;
  std::atomic<DWORD> programThread_{0};
};

namespace ui = qx::ui;

TEST_F(GridmorphOnSdl, APersonNamesACollectionChoosesOneAndWritesAComment) {
  CAddCollection add;
  add.m_bOfferTopLevel = true;
  EXPECT_EQ(Run(add, IDD_ADD_COLLECTION, "gridmorph-add-collection.png",
                [](HWND dialog) {
                  ClickInto(dialog, IDC_COLLECTION_NAME);
                  Type("orders");
                  EXPECT_TRUE(WaitFor([&] { return ui::ControlText(dialog, IDC_COLLECTION_NAME) == u"orders"; }, 10));
                }),
            IDOK);
  EXPECT_EQ(add.m_name, CString(u"orders"));

  // The frame's tree of collections, copied into the selection dialog.
  CMainFrame frame;
  CTreeScreensView pane;
  app_.m_pMainWnd = &frame;
  HWND tree = nullptr;
  auto make_tree = [&] {
    tree = CreateWindowExW(0, WC_TREEVIEW, u"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    pane.Attach(tree);
    frame.m_pTreePane = &pane;
    TVINSERTSTRUCTW insert{};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<WCHAR*>(u"Main Screen Collection");
    insert.hParent = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    insert.item.pszText = const_cast<WCHAR*>(u"Orders");
    SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
  };
  CGridmorphDoc doc;
  doc.m_bAutoDelete = FALSE;
  CSelectScreenCollection select(true);
  select.m_pDocument = &doc;
  select.m_preselected = u"Main Screen Collection";
  EXPECT_EQ(Run(select, IDD_SELECT_COLLECTION, "gridmorph-select-collection.png",
                [](HWND dialog) {
                  TheSdlDesktop().x.Tap(XK_Down);  // from the preselected collection to Orders inside it
                  EXPECT_TRUE(WaitFor([&] {
                    HWND view = GetDlgItem(dialog, IDC_COLLECTION_TREE);
                    return reinterpret_cast<HTREEITEM>(SendMessageW(view, TVM_GETNEXTITEM, TVGN_CARET, 0)) ==
                           ui::TreeItemByPath(view, u"Main Screen Collection\\Orders");
                  }, 10));
                },
                IDOK, make_tree,
                [&] {  // the tree goes with the thread that made it
                  frame.m_pTreePane = nullptr;
                  pane.Detach();
                  DestroyWindow(tree);
                }),
            IDOK);
  EXPECT_EQ(select.m_chosen, CString(u"Main Screen Collection\\Orders"));
  app_.m_pMainWnd = nullptr;

  CImportConfirm confirm;
  EXPECT_EQ(Run(confirm, IDD_IMPORT_CONFIRM, "gridmorph-import.png", [](HWND) {}, IDC_IMPORT_MERGE), IDC_IMPORT_MERGE);

  CEditScreenComments comments;
  EXPECT_EQ(Run(comments, IDD_SCREEN_COMMENTS, "gridmorph-comments.png",
                [](HWND dialog) {
                  ClickInto(dialog, IDC_SCREEN_COMMENT);
                  Type("first");
                  TheSdlDesktop().x.Tap(XK_Return);
                  Type("second");
                  EXPECT_TRUE(WaitFor([&] { return ui::ControlText(dialog, IDC_SCREEN_COMMENT).size() >= 12; }, 10));
                }),
            IDOK);
  EXPECT_EQ(std::u16string(comments.m_comment.GetString()).find(u"first"), 0u);
  EXPECT_NE(std::u16string(comments.m_comment.GetString()).find(u"\nsecond"), std::u16string::npos);
}

TEST_F(GridmorphOnSdl, APersonRenamesAScreen) {
  CRenameScreen rename;
  rename.m_name = u"Entry";
  EXPECT_EQ(Run(rename, IDD_RENAME_SCREEN, "gridmorph-rename-screen.png",
                [](HWND dialog) {
                  ClickInto(dialog, IDC_RENAME_SCREEN_NAME);
                  TheSdlDesktop().x.Tap(XK_End);
                  Type("2");
                  EXPECT_TRUE(WaitFor([&] { return ui::ControlText(dialog, IDC_RENAME_SCREEN_NAME) == u"Entry2"; }, 10));
                }),
            IDOK);
  EXPECT_EQ(rename.m_name, CString(u"Entry2"));
}

// The rule dialogs in front of a person: typed into with the keyboard,
// boxes clicked with the pointer, each kept as a picture.
TEST_F(GridmorphOnSdl, APersonFillsTheRuleDialogs) {
  CScreenSize size(24, 80);
  size.m_nRows = 15;
  size.m_nColumns = 20;
  EXPECT_EQ(Run(size, IDD_SCREEN_SIZE, "gridmorph-screen-size.png",
                [](HWND dialog) {
                  ClickInto(dialog, IDC_COLUMNS);
                  TheSdlDesktop().x.Tap(XK_End);
                  TheSdlDesktop().x.Tap(XK_BackSpace);
                  TheSdlDesktop().x.Tap(XK_BackSpace);
                  Type("132");
                  EXPECT_TRUE(WaitFor([&] { return ui::ControlText(dialog, IDC_COLUMNS) == u"132"; }, 10));
                }),
            IDOK);
  EXPECT_EQ(size.m_nColumns, 132);

  CTextEdit text;
  EXPECT_EQ(Run(text, IDD_TEXT_EDIT, "gridmorph-text.png",
                [](HWND dialog) {
                  ClickInto(dialog, IDC_TEXT);
                  Type("welcome");
                  EXPECT_TRUE(WaitFor([&] { return ui::ControlText(dialog, IDC_TEXT) == u"welcome"; }, 10));
                  Click(dialog, IDC_UNDERLINED);
                  EXPECT_TRUE(WaitFor([&] { return ui::ButtonCheck(dialog, IDC_UNDERLINED) == BST_CHECKED; }, 10));
                  Click(dialog, IDC_DOUBLE_WIDTH);
                  EXPECT_TRUE(WaitFor([&] { return !ui::ControlEnabled(dialog, IDC_DOUBLE_HEIGHT); }, 10));
                }),
            IDOK);
  EXPECT_EQ(text.m_text, CString(u"welcome"));
  EXPECT_EQ(text.m_nSizeMode, 1);
  EXPECT_EQ(text.m_dwAttribute, kDefaultTextAttribute | kFlagUnderlined << 16);

  CCopyAttributes copy;
  copy.m_dwMode = 3;
  EXPECT_EQ(Run(copy, IDD_COPY_ATTRIBUTES, "gridmorph-copy-attributes.png", [](HWND) {}), IDOK);
  EXPECT_EQ(copy.m_dwMode, 3u);

  CBackgroundColor background;
  background.m_nBackground = 5;
  EXPECT_EQ(Run(background, IDD_BACKGROUND_COLOR, "gridmorph-background.png",
                [](HWND dialog) {
                  Click(dialog, IDC_APPLY_ALL);
                  EXPECT_TRUE(WaitFor([&] { return !ui::ControlEnabled(dialog, IDC_APPLY_COLLECTION_BACKGROUND); }, 10));
                }),
            IDOK);
  EXPECT_EQ(background.m_bApplyToAll, 1);

  CScriptingSupport closing(true);
  closing.m_dwWaitMilliseconds = 1234;
  EXPECT_EQ(Run(closing, IDD_CLOSING_SCRIPT, "gridmorph-closing-script.png",
                [](HWND dialog) {
                  EXPECT_EQ(ui::ControlText(dialog, IDC_WAIT_SECONDS), u"1.234");
                },
                IDCANCEL),
            IDCANCEL);

  CVerifyTextDifferent different;
  different.m_nRow = 3;
  different.m_nColumn = 7;
  different.m_text = u"ERROR";
  EXPECT_EQ(Run(different, IDD_VERIFY_TEXT_DIFFERENT, "gridmorph-text-different.png", [](HWND) {}), IDOK);
  EXPECT_EQ(different.m_nRow, 2);
  EXPECT_EQ(different.m_nColumn, 6);

  CFontSize font;
  EXPECT_EQ(Run(font, IDD_FONT_SIZE, "gridmorph-font-size.png", [](HWND) {}), IDOK);
  EXPECT_EQ(font.m_nFontSize, 0);
  CPersistentVariable variable;
  EXPECT_EQ(Run(variable, IDD_PERSISTENT_VARIABLE, "gridmorph-variable.png", [](HWND) {}, IDCANCEL), IDCANCEL);
  CTextToSpeech speech;
  speech.m_bClosing = true;
  EXPECT_EQ(Run(speech, IDD_TEXT_TO_SPEECH, "gridmorph-speech.png", [](HWND) {}, IDCANCEL), IDCANCEL);
}

// The speech-to-text sheet: grammars chosen in the lists of a grammar.gcf
// the registry names, Verify turned on and off, a result action added.
TEST_F(GridmorphOnSdl, APersonChoosesGrammarsTurnsVerifyOnAndOffAndAddsAResultAction) {
  char here[PATH_MAX] = {};
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  const std::string folder = here;
  std::filesystem::create_directories(folder + "/speech");
  std::ofstream(folder + "/speech/grammar.gcf", std::ios::binary)
      << Read_hex_file(std::string(QX_SOURCE_DIR) + "/tests/fixtures/grammar/data_collection.hex");
  std::u16string library;
  for (char c : folder + "/speech/SpeechToText.dll") library += c == '/' ? u'\\' : static_cast<char16_t>(c);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorvane\\SpeechToText", 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, u"ExtensionDllPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(library.c_str()),
                 static_cast<DWORD>((library.size() + 1) * 2));
  RegCloseKey(key);

  ui::HoldDialogs hold;
  CSpeechToText sheet;
  sheet.m_grammar = u"YesNoPolite";
  sheet.m_wEmulation = 1;
  INT_PTR result = 0;
  std::thread worker([&] { result = sheet.DoModal(); });
  SdlPerson person{&TheSdlDesktop()};
  HWND window = ui::WaitForDialog(ui::ByCaption(u"Speech-to-Text"));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(WaitFor([&] { return TheSdlDesktop().x.Shown() != 0; }));
  HWND general = ui::CurrentPage(window);
  // Two grammars: the box for several, then a click on the second name.
  Click(general, IDC_STT_SEVERAL);
  EXPECT_TRUE(WaitFor([&] { return ui::ControlVisible(general, IDC_STT_GRAMMAR_TEXT); }, 10));
  HWND list = GetDlgItem(general, IDC_STT_ENGINE_LIST);
  RECT item{};
  SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
  POINT at{item.left + 10, (item.top + item.bottom) / 2};
  ClientToScreen(list, &at);
  TheSdlDesktop().x.Click(TheSdlDesktop().x.Shown(), at.x, at.y);
  EXPECT_TRUE(WaitFor([&] { return ui::ControlText(general, IDC_STT_GRAMMAR_TEXT) == u"YesNoPolite+Digits"; }, 10))
      << qx::NarrowUtf8(ui::ControlText(general, IDC_STT_GRAMMAR_TEXT));
  Click(general, IDC_STT_VERIFY);
  EXPECT_TRUE(WaitFor([&] { return ui::PageTitles(window).size() == 4; }, 10));
  person.Keep("gridmorph-speech-general.png");
  Click(general, IDC_STT_VERIFY);
  EXPECT_TRUE(WaitFor([&] { return ui::PageTitles(window).size() == 3; }, 10));
  Click(general, IDC_STT_VERIFY);
  EXPECT_TRUE(WaitFor([&] { return ui::PageTitles(window).size() == 4; }, 10));
  ASSERT_TRUE(ui::SelectPage(window, 1));
  person.Keep("gridmorph-speech-verify.png");
  ASSERT_TRUE(ui::SelectPage(window, 2));
  HWND local = ui::CurrentPage(window);
  Click(local, IDC_STT_ADD);
  HWND editor = ui::WaitForDialog(ui::ByTemplate(IDD_STT_RESULT));
  ASSERT_NE(editor, nullptr);
  ClickInto(editor, IDC_STT_RESULT);
  Type("cancel");
  EXPECT_TRUE(WaitFor([&] { return ui::ControlText(editor, IDC_STT_RESULT) == u"cancel"; }, 10));
  Click(editor, IDC_STT_CANCEL_RADIO);
  EXPECT_TRUE(WaitFor([&] { return ui::ControlText(editor, IDC_STT_FINAL) == u"action:cancel"; }, 10));
  person.Keep("gridmorph-speech-result.png");
  Click(editor, IDOK);
  EXPECT_TRUE(ui::WaitForDialogEnd(editor));
  EXPECT_TRUE(WaitFor([&] { return ui::ItemCount(local, IDC_STT_ACTION_LIST) == 1; }, 10));
  person.Keep("gridmorph-speech-actions.png");
  std::fprintf(stderr, "pictures: %s/gridmorph-speech-*.png\n", TheSdlDesktop().folder.c_str());
  Click(window, IDOK);
  if (!ui::WaitForDialogEnd(window)) ui::ClickButton(window, IDCANCEL);
  worker.join();
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(std::u16string(sheet.m_grammar.GetString()), u"YesNoPolite+Digits");
  EXPECT_EQ(sheet.m_bVerify, 1);
  ASSERT_NE(sheet.m_pLocal, nullptr);
  EXPECT_EQ(std::u16string(sheet.m_pLocal->m_pHead->GetAction()), u"action:cancel");
  EXPECT_EQ(std::u16string(sheet.m_pLocal->m_pHead->GetResult()), u"cancel");
}

// The program as a person uses it: a capture imported through the File
// menu's command and its file dialog, the screens arranged in the tree with
// the pointer and keys, a collection added, the project saved and the
// program left; REFORMAT.ALL then reads back with the arrangement.
TEST_F(GridmorphOnSdl, APersonImportsACaptureArrangesTheTreeSavesAndExits) {
  const std::u16string folder = Program_folder();
  const std::u16string capture = folder + u"\\flow.qxtsc";
  {
    ReformatStringSink out;
    ASSERT_TRUE(Write_capture_export(out, {Screen_of({u"SIGN ON"}, "Sign On"), Screen_of({u"MAIN MENU"}, "Menu"),
                                          Screen_of({u"ORDERS"}, "Orders")}));
    ASSERT_NO_FATAL_FAILURE(Write_file(capture, out.bytes));
  }
  CMainFrame* frame = Start_program();
  ASSERT_NE(frame, nullptr);
  SdlPerson person{&TheSdlDesktop()};
  XClient& x = TheSdlDesktop().x;
  const Window shown = x.Shown();

  // Without screens the program offers the import; Yes opens it: the name
  // typed, the count confirmed.
  HWND question = ui::WaitForDialog(ui::AnyMessageBox());
  ASSERT_NE(question, nullptr);
  person.Keep("gridmorph-program-question.png");
  x.Tap(XK_Return);
  HWND open = ui::WaitForDialog(ui::ByCaption(u"Import Screen Capture"));
  ASSERT_NE(open, nullptr);
  for (HWND child = GetWindow(open, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR name[32] = {};
    GetClassNameW(child, name, 32);
    if (std::u16string(name) == u"Edit") SetWindowTextW(child, capture.c_str());
  }
  person.Keep("gridmorph-program-import.png");
  x.Tap(XK_Return);
  HWND box = ui::WaitForDialog(ui::AnyMessageBox());
  ASSERT_NE(box, nullptr);
  person.Keep("gridmorph-program-imported.png");
  x.Tap(XK_Return);
  CTreeScreensView* tree = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    tree = frame->TreePane();
    return tree && tree->GetTreeCtrl().GetCount() == 4;
  }));
  HWND treeWindow = tree->m_hWnd;
  auto itemPoint = [&](const char16_t* label) {
    treeWindow = frame->TreePaneWindow();  // the pane is rebuilt after some changes
    HTREEITEM item = ui::TreeItemByPath(treeWindow, label);
    RECT rect{};
    std::memcpy(&rect, &item, sizeof item);  // the item goes in, its rectangle comes out
    SendMessageW(treeWindow, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect));
    POINT at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(treeWindow, &at);
    return at;
  };

  // Alt+A in the tree: a top-level collection "done".
  const POINT main = itemPoint(u"Main Screen Collection");
  x.Click(shown, main.x, main.y);
  ASSERT_TRUE(WaitFor([&] {
    return TreeView_GetSelection(frame->TreePaneWindow()) == ui::TreeItemByPath(frame->TreePaneWindow(), u"Main Screen Collection");
  }));
  x.Key(XK_Alt_L, true);
  x.Tap(XK_a);
  x.Key(XK_Alt_L, false);
  HWND add = ui::WaitForDialog(ui::ByTemplate(IDD_ADD_COLLECTION));
  ASSERT_NE(add, nullptr);
  ClickInto(add, IDC_COLLECTION_NAME);
  Type("done");
  ASSERT_TRUE(WaitFor([&] { return ui::ControlText(add, IDC_COLLECTION_NAME) == u"done"; }, 10));
  EXPECT_EQ(ui::ButtonCheck(add, IDC_TOP_LEVEL), static_cast<UINT>(BST_CHECKED));  // the tree's own dialog
  person.Keep("gridmorph-program-add-collection.png");
  Click(add, IDOK);
  ASSERT_TRUE(WaitFor([&] { return ui::TreeItemByPath(treeWindow, u"done") != nullptr; }));

  // Orders dragged onto Sign On goes right after it; Menu dragged onto
  // the new collection moves into it.
  const POINT orders = itemPoint(u"Main Screen Collection\\Orders");
  x.Drag(shown, orders, itemPoint(u"Main Screen Collection\\Sign On"));
  ASSERT_TRUE(WaitFor([&] { return Names(frame) == std::vector<std::string>{"Main Screen Collection\\Sign On",
                                                                            "Main Screen Collection\\Orders",
                                                                            "Main Screen Collection\\Menu"}; }));
  // Menu now lies where Orders was pressed: the person pauses, so that
  // the next press is no double click.
  const DWORD pressed = GetTickCount();
  WaitFor([&] { return GetTickCount() - pressed > GetDoubleClickTime(); });
  // This drag is held over its target while the picture is taken: the
  // composed drag image goes with the pointer and the target is lit.
  const POINT menu = itemPoint(u"Main Screen Collection\\Menu");
  const POINT done = itemPoint(u"done");
  const POINT origin = x.Origin(shown);
  x.MoveTo(origin.x + menu.x, origin.y + menu.y);
  x.Button(1, true);
  for (int step = 1; step <= 4; ++step)
    x.MoveTo(origin.x + menu.x + (done.x - menu.x) * step / 4, origin.y + menu.y + (done.y - menu.y) * step / 4);
  const bool held = WaitFor([&] {
    CTreeScreensView* pane = frame->TreePane();
    return pane && pane->m_bDragging && pane->m_dragImage.GetSafeHandle() &&
           pane->m_hDropTarget == ui::TreeItemByPath(frame->TreePaneWindow(), u"done");
  });
  person.Keep("gridmorph-program-dragging.png");
  x.Button(1, false);
  ASSERT_TRUE(held);
  ASSERT_TRUE(WaitFor([&] { return Names(frame).size() == 3 && Names(frame)[2] == "done\\Menu"; }));
  person.Keep("gridmorph-program-arranged.png");

  // Ctrl+S saves and says that no screen can be recognised yet (none has a
  // verification item); Return takes the word away, Alt+F4 leaves.
  x.Key(XK_Control_L, true);
  x.Tap(XK_s);
  x.Key(XK_Control_L, false);
  HWND saved = ui::WaitForDialog(ui::AnyMessageBox());
  ASSERT_NE(saved, nullptr);
  x.Tap(XK_Return);
  ASSERT_TRUE(ui::WaitForDialogEnd(saved));
  const std::u16string project = folder + u"\\REFORMAT.ALL";
  ASSERT_TRUE(WaitFor([&] {
    CGridmorphDoc* doc = dynamic_cast<CGridmorphDoc*>(frame->GetActiveDocument());
    return doc && !doc->IsModified();
  }));
  x.Key(XK_Alt_L, true);
  x.Tap(XK_F4);
  x.Key(XK_Alt_L, false);
  End_program(false);

  CGridmorphDoc reread;
  reread.m_bAutoDelete = FALSE;
  ASSERT_TRUE(reread.ReadProjectFile(project.c_str(), false));
  std::vector<std::string> names;
  for (const CScreenGroup* screen = reread.m_pFirstScreen; screen; screen = screen->m_pNext)
    names.push_back(screen->m_pCaptured->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Main Screen Collection\\Sign On", "Main Screen Collection\\Orders",
                                             "done\\Menu"}));
}

// Alt+D and Alt+R (Delete and Rename Collection) with no collection to act
// on do nothing: the File menu used to open as Alt was let go. Alt+A then
// opens Add Collection, which a menu left open would have taken.
TEST_F(GridmorphOnSdl, TheCollectionKeysWithNoCollectionOpenNoMenu) {
  Program_folder();
  Reset_import_question();  // asked once a run, as at the program's start
  CMainFrame* frame = Start_program();
  ASSERT_NE(frame, nullptr);
  HWND question = ui::WaitForDialog(ui::AnyMessageBox());
  ASSERT_NE(question, nullptr);
  Click(question, IDNO);
  ASSERT_TRUE(ui::WaitForDialogEnd(question));
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == frame->m_hWnd; }));
  for (const KeySym key : {XK_d, XK_r, XK_a}) TapWithAlt(key);
  HWND add = ui::WaitForDialog(ui::ByTemplate(IDD_ADD_COLLECTION));
  EXPECT_NE(add, nullptr) << "a menu took the keys";
  EXPECT_EQ(FindWindowW(u"QxMenuPopup", nullptr), nullptr);
  if (add) {
    Click(add, IDCANCEL);
    EXPECT_TRUE(ui::WaitForDialogEnd(add));
  }
  End_program();
}

// Alt+R on a collection starts editing its name, and the keys typed next
// go there, not to a menu opened as Alt was let go.
TEST_F(GridmorphOnSdl, AltRRenamesTheCollectionInPlace) {
  const std::u16string folder = Program_folder();
  {
    CGridmorphDoc project;
    project.m_bAutoDelete = FALSE;
    auto* screen = new CScreenGroup;
    screen->m_pCaptured = std::make_unique<CapturedScreen>(Screen_of({u"SIGN ON"}, "Main Screen Collection\\Sign On"));
    project.AppendScreen(screen);
    ReformatStringSink out;
    ASSERT_TRUE(project.WriteProject(out));
    ASSERT_NO_FATAL_FAILURE(Write_file(folder + u"\\REFORMAT.ALL", out.bytes));
  }
  CMainFrame* frame = Start_program();
  ASSERT_NE(frame, nullptr);
  XClient& x = TheSdlDesktop().x;
  HWND tree = nullptr;
  HTREEITEM collection = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    tree = frame->TreePaneWindow();
    collection = tree ? ui::TreeItemByPath(tree, u"Main Screen Collection") : nullptr;
    return collection != nullptr;
  }));
  RECT rect{};
  std::memcpy(&rect, &collection, sizeof collection);  // the item goes in, its rectangle comes out
  SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect));
  POINT at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  ClientToScreen(tree, &at);
  x.Click(x.Shown(), at.x, at.y);
  ASSERT_TRUE(WaitFor([&] { return TreeView_GetSelection(frame->TreePaneWindow()) == collection; }));
  TapWithAlt(XK_r);
  HWND edit = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (edit = TreeView_GetEditControl(frame->TreePaneWindow())) != nullptr; }));
  x.Key(XK_Control_L, true);
  x.Tap(XK_a);
  x.Key(XK_Control_L, false);
  Type("bay");  // letters of no File item: a menu open by mistake keeps them
  const bool typed = WaitFor([&] {
    WCHAR text[64] = {};
    GetWindowTextW(edit, text, 64);
    return std::u16string(text) == u"bay";
  });
  EXPECT_TRUE(typed) << "a menu took the keys";
  EXPECT_EQ(FindWindowW(u"QxMenuPopup", nullptr), nullptr);
  if (typed) {
    x.Tap(XK_Return);
    EXPECT_TRUE(WaitFor([&] { return ui::TreeItemByPath(frame->TreePaneWindow(), u"bay") != nullptr; }));
  }
  End_program();
}

TEST_F(GridmorphOnSdl, APersonPicksItemsInTheDetailsPaneDragsATextAndResizesTheModifiedScreen) {
  const std::u16string folder = Program_folder();
  {
    // A project of one screen with two tests and a text in its layout.
    CGridmorphDoc made;
    made.m_bAutoDelete = FALSE;
    auto* screen = new CScreenGroup;
    screen->m_pCaptured = std::make_unique<CapturedScreen>(Screen_of({u"SIGN ON", u"User  ____"}, "Sign On"));
    made.AppendScreen(screen);
    Append_text_matches(screen->Tests(), 0, 0, 7, *screen->m_pCaptured);
    Append_cursor_test(screen->Tests(), 1, 6, 1, 6);
    Add_text_item(screen->Layout(10, 40, 0), 2, 3, false, "Welcome", 7, 0);
    ReformatStringSink out;
    ASSERT_TRUE(made.WriteProject(out));
    ASSERT_NO_FATAL_FAILURE(Write_file(folder + u"\\REFORMAT.ALL", out.bytes));
  }
  CMainFrame* frame = Start_program();
  ASSERT_NE(frame, nullptr);
  SdlPerson person{&TheSdlDesktop()};
  XClient& x = TheSdlDesktop().x;
  const Window shown = x.Shown();
  auto* doc = dynamic_cast<CGridmorphDoc*>(frame->GetActiveDocument());
  ASSERT_NE(doc, nullptr);
  CGridmorphView* details = nullptr;
  for (POSITION at = doc->GetFirstViewPosition(); at;)
    if (auto* view = dynamic_cast<CGridmorphView*>(doc->GetNextView(at))) details = view;
  ASSERT_NE(details, nullptr);
  // Drawn once: the items' rectangles are known.
  ASSERT_TRUE(WaitFor([&] { return doc->m_pCurrentScreen && details->ItemRect(::gridmorph::kListTests, 1).bottom > 0; }));
  auto middle = [&](int list, int index) {
    const RECT r = details->ItemRect(list, index);
    const POINT scroll = details->GetScrollPosition();
    POINT at{(r.left + r.right) / 2 - scroll.x, (r.top + r.bottom) / 2 - scroll.y};
    ClientToScreen(details->m_hWnd, &at);
    return at;
  };
  const CVerifyScreenTestBase* cursor = doc->m_pCurrentScreen->m_pTests->m_pHead->m_pNext;
  const POINT on = middle(::gridmorph::kListTests, 1);
  x.Click(shown, on.x, on.y);
  ASSERT_TRUE(WaitFor([&] { return doc->m_pSelectedTest == cursor; }));
  person.Keep("gridmorph-details-picked.png");
  std::fprintf(stderr, "picture: %s/gridmorph-details-picked.png\n", TheSdlDesktop().folder.c_str());
  // The text of the layout, picked in the details pane, is selected alone.
  const POINT text = middle(::gridmorph::kListLayout, 0);
  x.Click(shown, text.x, text.y);
  ASSERT_TRUE(WaitFor([&] { return doc->m_pSelectedLayoutItem != nullptr && doc->m_pSelectedTest == nullptr; }));
  person.Keep("gridmorph-details-text.png");

  // In the modified pane the text is dragged two cells right and one down,
  // then the corner is pulled in by three columns and two rows.
  CModifiedScreenView* modified = nullptr;
  for (POSITION at = doc->GetFirstViewPosition(); at;)
    if (auto* view = dynamic_cast<CModifiedScreenView*>(doc->GetNextView(at))) modified = view;
  ASSERT_NE(modified, nullptr);
  ASSERT_TRUE(WaitFor([&] { return modified->ModifiedRenderer() != nullptr; }));
  const ::gridmorph::PaneGrid grid = modified->Grid();
  auto onScreen = [&](int x, int y) {
    POINT at{x, y};
    ClientToScreen(modified->m_hWnd, &at);
    return at;
  };
  const auto* welcome = static_cast<const CReformatActionText*>(doc->m_pCurrentScreen->m_pModifications->m_items.m_pHead);
  x.Drag(shown, onScreen(grid.XOfColumn(4) + 2, grid.YOfRow(2) + 2),
         onScreen(grid.XOfColumn(6) + 2, grid.YOfRow(3) + 2));
  ASSERT_TRUE(WaitFor([&] { return welcome->m_nColumn == 5 && welcome->m_nRow == 3; }));
  person.Keep("gridmorph-modified-dragged.png");
  x.Drag(shown, onScreen(grid.XOfColumn(40) - 1, grid.YOfRow(10) - 1),
         onScreen(grid.XOfColumn(37) - 1, grid.YOfRow(8) - 1));
  ASSERT_TRUE(WaitFor([&] {
    const CScreenModifications* layout = doc->m_pCurrentScreen->m_pModifications;
    return layout->m_wRows == 8 && layout->m_wColumns == 37;
  }));
  person.Keep("gridmorph-modified-resized.png");
  std::fprintf(stderr, "picture: %s/gridmorph-modified-resized.png\n", TheSdlDesktop().folder.c_str());
  PostMessageW(frame->m_hWnd, WM_COMMAND, ID_EDIT_UNDO, 0);
  PostMessageW(frame->m_hWnd, WM_COMMAND, ID_EDIT_UNDO, 0);
  ASSERT_TRUE(WaitFor([&] { return !doc->IsModified(); }));
  PostMessageW(frame->m_hWnd, WM_CLOSE, 0, 0);
  End_program(false);
}

// In the captured-screen pane a person drags a band over cells, picks
// Verify Text Matches from the menu that opens, drags again for a copy
// region and confirms its attributes.
TEST_F(GridmorphOnSdl, APersonMarksCellsAndMakesTestsAndACopyRegionFromThem) {
  const std::u16string folder = Program_folder();
  {
    CGridmorphDoc project;
    project.m_bAutoDelete = FALSE;
    auto* screen = new CScreenGroup;
    screen->m_pCaptured = std::make_unique<CapturedScreen>(
        Screen_of({u"                Sign On", u"", u"   User  . . . . . . .  ________",
                   u"   Password  . . . . .  ________"},
                  "Main Screen Collection\\Sign On"));
    for (DisplayAttribute& attribute : screen->m_pCaptured->attributes) attribute = 0x0002;
    project.AppendScreen(screen);
    ReformatStringSink out;
    ASSERT_TRUE(project.WriteProject(out));
    ASSERT_NO_FATAL_FAILURE(Write_file(folder + u"\\REFORMAT.ALL", out.bytes));
  }
  CMainFrame* frame = Start_program();
  ASSERT_NE(frame, nullptr);
  SdlPerson person{&TheSdlDesktop()};
  XClient& x = TheSdlDesktop().x;
  const Window shown = x.Shown();
  auto* pane = dynamic_cast<CInitialScreenView*>(frame->m_wndMiddle.GetPane(1, 0));
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(WaitFor([&] { return pane->Renderer() && pane->Renderer()->GetRows() == 4; }));
  auto* doc = dynamic_cast<CGridmorphDoc*>(frame->GetActiveDocument());
  ASSERT_NE(doc, nullptr);
  // A point of a cell on the screen, a quarter (or three quarters) in: a
  // band takes the cells it covers at least half of.
  auto cell = [&](int column, int row, int quarters) {
    qx::screenview::CScreenView* view = pane->Renderer();
    POINT at{view->XOfColumn(column) + view->GetCellWidth() * quarters / 4,
             view->YOfRow(row) + view->GetCellHeight() * quarters / 4};
    ClientToScreen(pane->m_hWnd, &at);
    return at;
  };
  // The first paint makes the tree's thumbnails and widens the tree to
  // them, which narrows the pane and fits its font again: a person marks
  // cells once the window has settled.
  ASSERT_TRUE(WaitFor([&] { return frame->m_bThumbnailsBuilt; }));
  ASSERT_TRUE(Settled([&] { return cell(16, 0, 1); }));
  ASSERT_TRUE(Settled([&] { return cell(22, 0, 3); }));
  person.Keep("gridmorph-initial-pane.png");

  // "Sign On" marked: Verify Text Matches, the second item.
  x.Drag(shown, cell(16, 0, 1), cell(22, 0, 3));
  // The menu opens on its first item.
  ASSERT_TRUE(person.AnswerPopupMenu("gridmorph-initial-band-menu.png", {XK_Down, XK_Return}));
  ASSERT_TRUE(WaitFor([&] { return doc->m_pCurrentScreen && doc->m_pCurrentScreen->HasTests(); }));
  EXPECT_EQ(doc->m_pCurrentScreen->m_pTests->m_pHead->GetType(), kTestTextMatches);
  const ReformatRect test = doc->m_pCurrentScreen->m_pTests->m_pHead->GetRegion(0);
  EXPECT_EQ(test.left, 16);
  EXPECT_EQ(test.right, 22);
  person.Keep("gridmorph-initial-test.png");

  // A band's menu left open: a right click elsewhere closes it and opens
  // the menu of where it fell.
  {
    const DWORD before = GetTickCount();
    WaitFor([&] { return GetTickCount() - before > GetDoubleClickTime(); });
  }
  x.Drag(shown, cell(16, 0, 1), cell(22, 0, 3));
  HWND bandMenu = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (bandMenu = FindWindowW(u"QxMenuPopup", nullptr)) != nullptr; }));
  const POINT user = cell(5, 2, 2);
  x.Click(shown, user.x, user.y, 3);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(bandMenu) || !IsWindowVisible(bandMenu); }));
  EXPECT_TRUE(person.AnswerPopupMenu("gridmorph-initial-right-click.png", {XK_Escape}));
  ASSERT_TRUE(WaitFor([] { return FindWindowW(u"QxMenuPopup", nullptr) == nullptr; }));

  // The two input rows copied: Copy Region, attributes as they are.
  const DWORD pressed = GetTickCount();
  WaitFor([&] { return GetTickCount() - pressed > GetDoubleClickTime(); });
  x.Drag(shown, cell(3, 2, 1), cell(31, 3, 3));
  ASSERT_TRUE(person.AnswerPopupMenu("gridmorph-initial-copy-menu.png", {XK_c}));
  ASSERT_NE(person.Answer(ui::ByTemplate(IDD_COPY_ATTRIBUTES), "gridmorph-initial-copy-attributes.png", {XK_Return}),
            nullptr);
  ASSERT_TRUE(WaitFor([&] { return doc->m_pCurrentScreen->HasLayoutItems(); }));
  const CReformatActionBase* copy = doc->m_pCurrentScreen->m_pModifications->m_items.m_pHead;
  EXPECT_EQ(copy->GetSourceRegion().top, 2);
  EXPECT_EQ(copy->GetSourceRegion().bottom, 3);
  EXPECT_EQ(copy->GetSourceRegion().left, 3);
  WaitFor([&] { return false; }, 1);
  person.Keep("gridmorph-initial-copied.png");
}

#endif

}  // namespace
}  // namespace qx::test::gridmorph
