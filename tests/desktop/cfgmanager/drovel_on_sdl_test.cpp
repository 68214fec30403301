// Drovel in front of a person: the sdl display on a desktop in memory
// (Xvfb, 1024 by 768), the application running on a thread of its own as
// it would in its process, keys typed on the desktop (XTest), buttons
// clicked with its pointer, the rest through the automation interface.
// The pictures are kept beside the display's scratch files (drovel-*.png).
// The option list's Copy and Paste meet the desktop's clipboard through
// xclip (Debian xclip).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "desktop/cfgmanager/drovel_app.h"
#include "desktop/cfgmanager/drovel_doc.h"
#include "desktop/cfgmanager/drovel_ids.h"
#include "desktop/cfgmanager/main_frame.h"
#include "platform/com/global.h"
#include "platform/core/cmdline.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/mfc/automation.h"
#include "platform/ui/automation.h"
#include "platform/ui/messagebox.h"
#include "shared/text/text.h"
#include "tests/desktop/cfgmanager/catalogue_fixture.h"
#include "tests/desktop/cfgmanager/maker_password.h"
#include "tests/support/desktop_test.h"
#include "tests/support/device_test.h"
#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/platform/display/sdl_person.h"
#endif

namespace {

#ifdef QX_WITH_SDL_AND_XTEST

using qx::test::WaitFor;
using qx::ui::ByTemplate;
using drovel::CItemType;

// What xclip reads from the desktop's clipboard.
std::string Desktop_clipboard() {
  const char* display = std::getenv("DISPLAY");
  FILE* pipe = popen(("xclip -o -selection clipboard -display '" + std::string(display ? display : "") +
                      "' 2>/dev/null")
                         .c_str(),
                     "r");
  std::string text;
  char buffer[256];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) text += buffer;
  if (pipe) pclose(pipe);
  return text;
}

class DrovelOnSdl : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (!qx::test::TheSdlDesktop(1024, 768).up) GTEST_FAIL() << "no sdl display: " << qx::test::TheSdlDesktop().why;
    static const int registered = qx::gdi::RegisterMachineFonts();
    (void)registered;
    world_ = std::make_unique<qx::test::DesktopWorld>();
    folder_ = qx::test::MakeScratchFolder("drovel-sdl");
    std::ofstream(folder_ + "/ENUTermCfg.xml", std::ios::binary) << (
        Catalogue(Item(1, 1, "Beta", "Display\\Colours", 1, "default=\"7\"",
                       "<help><title>Beta</title><body0>The second colour of the display.</body0>"
                       "<option0>0 = none</option0><example0>7</example0><default>7</default></help>") +
                      Item(1, 2, "Alpha", "Display\\Colours", 1, "",
                           "<help><title>Alpha</title><body0>The first colour, from 0 to 255.</body0></help>") +
                      Item(1, 5, "Secret", "Keys", 1, "hidden=\"1\""),
                  "<HelpFontBaseSize>10</HelpFontBaseSize><HelpFont>Tahoma</HelpFont>"));
    SetCurrentDirectoryW(qx::WidenUtf8(folder_).c_str());
    WCHAR current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    Program_folder_for_tests() = std::u16string(current) + u"\\";
    drovel::Translations().Clear();
    g_askForLanguage = false;
  }
  void TearDown() override {
    if (program_.joinable()) program_.detach();
    Program_folder_for_tests().clear();
    world_.reset();
    DeviceTest::TearDown();
  }
  // A button of a dialog clicked with the desktop's pointer.
  static void Click(HWND dialog, int id) {
    const POINT at = qx::ui::CentreOf(dialog, id);
    qx::test::TheSdlDesktop().x.Click(qx::test::TheSdlDesktop().x.Shown(), at.x, at.y);
  }
  static void Type(const std::string& keys) {
    for (char c : keys) qx::test::TheSdlDesktop().x.Tap(static_cast<KeySym>(c));
  }
  // Drovel started on termcfg.bin, on a thread of its own as in its
  // process. A failed step leaves it running (TearDown lets it go): the
  // test reports the failure instead of ending the process.
  void Start() {
    qx::platform::SetCommandLine(u"Drovel.exe termcfg.bin");
    program_ = std::thread([this] {
      CDrovelApp drovel;
      app_ = &drovel;
      started_ = drovel.InitInstance() != FALSE;
      if (started_) drovel.Run();
      ended_ = true;
      app_ = nullptr;
    });
  }
  // The help pane's text.
  std::u16string HelpText() const {
    auto* main = dynamic_cast<CMainFrame*>(app_->m_pMainWnd);
    std::u16string text;
    for (const auto& run : qx::ui::RichEditRuns(main->m_wndSplitter.GetPane(0, 1)->m_hWnd)) text += run.text;
    return text;
  }

  std::unique_ptr<qx::test::DesktopWorld> world_;
  std::string folder_;
  std::thread program_;
  CDrovelApp* app_ = nullptr;
  bool started_ = false, ended_ = false;
};

TEST_F(DrovelOnSdl, APersonBrowsesEditsFindsAndMakesItems) {
  qx::test::SdlPerson person{&qx::test::TheSdlDesktop()};
  qx::test::XClient& x = qx::test::TheSdlDesktop().x;
  qx::ui::HoldDialogs hold;
  Start();
  CDrovelApp*& app = app_;

  // termcfg.bin is not there yet: the framework says so and the document
  // opens empty under that name.
  ASSERT_NE(person.Answer(qx::ui::AnyMessageBox(), "drovel-missing.png", {XK_Return}), nullptr);
  ASSERT_TRUE(WaitFor([&] { return app && app->m_pMainWnd && IsWindowVisible(app->m_pMainWnd->m_hWnd); }));
  HWND frame = app->m_pMainWnd->m_hWnd;
  auto* main = dynamic_cast<CMainFrame*>(app->m_pMainWnd);
  HWND tree = main->m_wndSplitter.GetPane(0, 0)->m_hWnd;
  auto* doc = dynamic_cast<CDrovelDoc*>(qx::mfc::ActiveDocument(frame));
  ASSERT_NE(doc, nullptr);
  person.Keep("drovel-start.png");

  // The tree opened to an item; its help is shown.
  ASSERT_TRUE(qx::ui::SelectTreePath(tree, u"Display\\Colours\\Alpha"));
  ASSERT_TRUE(WaitFor([&] { return qx::ui::StatusPaneText(main->m_wndStatusBar.m_hWnd, 0) == u"Alpha"; }));
  person.Keep("drovel-help.png");

  // Enter edits the value: a letter is refused by the field, 42 taken.
  x.Tap(XK_Return);
  ASSERT_NE(person.Answer(ByTemplate(drovel::kStringTemplate), "drovel-value.png", {XK_q, XK_4, XK_2},
                          [](HWND dialog, size_t i) {
                            return i == 0 || !qx::ui::ControlText(dialog, 1067).empty();
                          }),
            nullptr);
  HWND value = qx::ui::FindDialog(ByTemplate(drovel::kStringTemplate));
  EXPECT_TRUE(WaitFor([&] { return qx::ui::ControlText(value, 1067) == u"42"; }, 10));
  x.Tap(XK_Return);
  CItemType* alpha = nullptr;
  for (const auto& item : doc->Items()) alpha = item->name == u"Alpha" ? item.get() : alpha;
  ASSERT_NE(alpha, nullptr);
  ASSERT_TRUE(WaitFor([&] { return alpha->records.size() == 1; }));
  person.Keep("drovel-edited.png");

  // The value deleted from the Edit menu.
  ASSERT_TRUE(qx::ui::ChooseMenu(frame, {u"&Edit", u"&Remove Values"}));
  ASSERT_TRUE(WaitFor([&] { return alpha->records.empty(); }));

  // Find: the dialog takes the typed text and Enter finds Beta.
  ASSERT_TRUE(qx::ui::ChooseMenu(frame, {u"&Edit", u"&Find..."}));
  HWND find = qx::ui::WaitForDialog(ByTemplate(drovel::kFindTemplate));
  ASSERT_NE(find, nullptr);
  ASSERT_TRUE(WaitFor([&] { return qx::ui::FocusedControl(find) == drovel::kFindTextField; }));
  Type("second");
  ASSERT_TRUE(WaitFor([&] { return qx::ui::ControlText(find, drovel::kFindTextField) == u"second"; }));
  Click(find, 1072);  // the help too
  ASSERT_TRUE(WaitFor([&] { return qx::ui::ButtonCheck(find, 1072) == BST_CHECKED; }));
  Click(find, 1071);
  ASSERT_TRUE(WaitFor([&] { return doc->m_pCurrentItem && doc->m_pCurrentItem->name == u"Beta"; }));
  person.Keep("drovel-find.png");
  Click(find, IDCANCEL);
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(find); }));

  // Maker mode from the Help menu: the password typed, access granted.
  ASSERT_TRUE(qx::ui::ChooseMenu(frame, {u"&Help", u"&Enable Access..."}));
  HWND password = qx::ui::WaitForDialog(ByTemplate(drovel::kSecurityTemplate));
  ASSERT_NE(password, nullptr);
  Type(qx::NarrowUtf8(Maker_password(u'a')));
  ASSERT_TRUE(WaitFor([&] { return qx::ui::ControlText(password, 1050).size() == 8; }));
  person.Keep("drovel-password.png");
  x.Tap(XK_Return);
  ASSERT_NE(person.Answer(qx::ui::AnyMessageBox(), "drovel-granted.png", {XK_Return}), nullptr);
  ASSERT_TRUE(WaitFor([&] { return doc->m_records.makerMode; }));
  ASSERT_TRUE(WaitFor([&] { return qx::ui::TreeItemByPath(tree, u"Keys\\Secret") != nullptr; }));
  ASSERT_TRUE(qx::ui::SelectTreePath(tree, u"Keys\\Secret"));
  person.Keep("drovel-maker.png");

  // The item's option list: pasted from the desktop's clipboard, copied
  // back to it.
  const bool xclip = qx::test::HaveProgram("xclip");
  if (xclip) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_EQ(std::system(("printf 'On=1\\r\\n\\r\\nOff=0' | xclip -selection clipboard -loops 4 -display '" +
                           std::string(display ? display : "") + "'")
                              .c_str()),
              0);
  }
  ASSERT_TRUE(qx::ui::ChooseMenu(frame, {u"&Edit", u"&Edit Option"}));
  HWND setup = qx::ui::WaitForDialog(ByTemplate(drovel::kItemSetupTemplate));
  ASSERT_NE(setup, nullptr);
  person.Keep("drovel-setup.png");
  Click(setup, 1052);
  HWND list = qx::ui::WaitForDialog(ByTemplate(drovel::kStringListTemplate));
  ASSERT_NE(list, nullptr);
  if (xclip) {
    // The desktop's text has reached the program's clipboard.
    ASSERT_TRUE(WaitFor([&] {
      if (!OpenClipboard(nullptr)) return false;
      HANDLE data = GetClipboardData(CF_UNICODETEXT);
      const bool there = data && std::u16string(static_cast<const char16_t*>(GlobalLock(data))) == u"On=1\r\n\r\nOff=0";
      if (data) GlobalUnlock(data);
      CloseClipboard();
      return there;
    }));
    Click(list, 1069);
    ASSERT_TRUE(WaitFor([&] { return qx::ui::ItemCount(list, 1029) == 2; }));
    EXPECT_EQ(qx::ui::ItemText(list, 1029, 0), u"On=1");
    EXPECT_EQ(qx::ui::ItemText(list, 1029, 1), u"Off=0");
  } else {
    std::fprintf(stderr, "xclip (Debian xclip) is missing; the desktop's clipboard is not tried\n");
    qx::ui::SetControlText(list, 1057, u"On=1");
    Click(list, 1031);
    ASSERT_TRUE(WaitFor([&] { return qx::ui::ItemCount(list, 1029) == 1; }));
  }
  person.Keep("drovel-list.png");
  Click(list, 1068);
  if (xclip) {
    EXPECT_TRUE(WaitFor([&] { return Desktop_clipboard() == "On=1\r\nOff=0\r\n"; })) << Desktop_clipboard();
  }
  Click(list, 1060);
  ASSERT_TRUE(qx::ui::WaitForDialogEnd(list));
  // Ended is not yet gone: a click meanwhile lands on the list over OK.
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(list); }));
  Click(setup, IDOK);
  ASSERT_TRUE(qx::ui::WaitForDialogEnd(setup));
  CItemType* secret = doc->m_pCurrentItem;
  ASSERT_NE(secret, nullptr);
  EXPECT_EQ(secret->options.size(), xclip ? 2u : 1u);

  // The item deleted; then the program closed without saving.
  ASSERT_TRUE(qx::ui::ChooseMenu(frame, {u"&Edit", u"&Delete Option"}));
  ASSERT_NE(person.Answer(qx::ui::AnyMessageBox(), "drovel-delete.png", {XK_Return}), nullptr);
  ASSERT_TRUE(WaitFor([&] { return qx::ui::TreeItemByPath(tree, u"Keys\\Secret") == nullptr; }));
  person.Keep("drovel-deleted.png");
  PostMessageW(frame, WM_CLOSE, 0, 0);
  HWND save = qx::ui::WaitForDialog(qx::ui::AnyMessageBox());
  ASSERT_NE(save, nullptr);
  qx::ui::ClickButton(save, IDNO);
  program_.join();
  EXPECT_TRUE(started_);
  EXPECT_TRUE(ended_);
}

// The shipped catalogue in front of a person: a folder's help says what it
// holds, a choice is picked from its drop-down list by its name, and a
// number out of its range is refused with the range.
TEST_F(DrovelOnSdl, AChoiceIsPickedByNameAndARefusedNumberNamesItsRange) {
  std::filesystem::copy_file(QX_CATALOGUE, folder_ + "/ENUTermCfg.xml",
                             std::filesystem::copy_options::overwrite_existing);
  qx::test::SdlPerson person{&qx::test::TheSdlDesktop()};
  qx::test::XClient& x = qx::test::TheSdlDesktop().x;
  qx::ui::HoldDialogs hold;
  Start();
  ASSERT_NE(person.Answer(qx::ui::AnyMessageBox(), "drovel-kinds-missing.png", {XK_Return}), nullptr);
  ASSERT_TRUE(WaitFor([&] { return app_ && app_->m_pMainWnd && IsWindowVisible(app_->m_pMainWnd->m_hWnd); }));
  HWND frame = app_->m_pMainWnd->m_hWnd;
  auto* main = dynamic_cast<CMainFrame*>(app_->m_pMainWnd);
  HWND tree = main->m_wndSplitter.GetPane(0, 0)->m_hWnd;
  auto* doc = dynamic_cast<CDrovelDoc*>(qx::mfc::ActiveDocument(frame));
  ASSERT_NE(doc, nullptr);

  // A folder shows what it holds, not the help of some item.
  ASSERT_TRUE(qx::ui::SelectTreePath(tree, u"Screen"));
  ASSERT_TRUE(WaitFor([&] {
    const std::u16string help = HelpText();
    return help.find(u"Folder: Font") != std::u16string::npos && help.find(u"Monochrome view") != std::u16string::npos;
  })) << qx::NarrowUtf8(HelpText());
  EXPECT_EQ(HelpText().find(u"Swaps the Enter"), std::u16string::npos);
  person.Keep("drovel-kinds-folder.png");

  // Caps lock mode: its help names the choices; Enter offers them in a
  // drop-down list; Off is picked with the pointer's list and the keys.
  ASSERT_TRUE(qx::ui::SelectTreePath(tree, u"Keys\\Caps lock mode"));
  ASSERT_TRUE(WaitFor([&] { return HelpText().find(u"Left as it is (3)") != std::u16string::npos; }));
  person.Keep("drovel-kinds-caps.png");
  x.Tap(XK_Return);
  HWND choice = person.Answer(ByTemplate(drovel::kChoiceTemplate), "drovel-kinds-choice.png", {});
  ASSERT_NE(choice, nullptr);
  HWND list = GetDlgItem(choice, 1061);
  ASSERT_TRUE(WaitFor([&] { return qx::ui::ItemCount(choice, 1061) == 4; }));
  EXPECT_EQ(qx::ui::ItemText(choice, 1061, 3), u"Left as it is");
  EXPECT_FALSE(qx::ui::ControlVisible(choice, 1073));
  Click(choice, 1061);
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0) != 0; }));
  person.Keep("drovel-kinds-dropped.png");
  x.Tap(XK_Down);
  x.Tap(XK_Down);
  x.Tap(XK_Return);
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0) == 0; }));
  ASSERT_TRUE(WaitFor([&] { return qx::ui::SelectedItem(choice, 1061) == 2; }));
  EXPECT_EQ(qx::ui::ItemText(choice, 1061, 2), u"Off");
  x.Tap(XK_Return);
  ASSERT_TRUE(qx::ui::WaitForDialogEnd(choice));
  CItemType* caps = doc->m_pCurrentItem;
  ASSERT_NE(caps, nullptr);
  ASSERT_TRUE(WaitFor([&] { return caps->records.size() == 1; }));
  EXPECT_EQ(caps->records[0]->data, drovel::Bytes{2});
  EXPECT_EQ(caps->GetDisplayText(*caps->records[0]), u"Off");
  person.Keep("drovel-kinds-chosen.png");

  // Pan margin left: 300 is refused with the range, and the field keeps
  // what was typed for the person to mend.
  ASSERT_TRUE(qx::ui::SelectTreePath(tree, u"Screen\\Pan margin left"));
  ASSERT_TRUE(WaitFor([&] { return HelpText().find(u"Range 0 to 255") != std::u16string::npos; }))
      << qx::NarrowUtf8(HelpText());
  x.Tap(XK_Return);
  HWND value = person.Answer(ByTemplate(drovel::kStringTemplate), "drovel-kinds-number.png", {XK_3, XK_0, XK_0},
                             [](HWND dialog, size_t i) { return qx::ui::ControlText(dialog, 1067).size() == i + 1; });
  ASSERT_NE(value, nullptr);
  ASSERT_TRUE(WaitFor([&] { return qx::ui::ControlText(value, 1067) == u"300"; }));
  EXPECT_EQ(qx::ui::ControlText(value, 1056), u"Enter a number from 0 to 255:");
  qx::ui::TakeMessageBoxes();
  x.Tap(XK_Return);
  ASSERT_NE(person.Answer(qx::ui::AnyMessageBox(), "drovel-kinds-range.png", {XK_Return}), nullptr);
  ASSERT_TRUE(WaitFor([&] { return qx::ui::FocusedControl(value) == 1067; }));
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Enter a value from 0 to 255.");
  EXPECT_EQ(qx::ui::ControlText(value, 1067), u"300");
  Click(value, IDCANCEL);
  ASSERT_TRUE(qx::ui::WaitForDialogEnd(value));

  PostMessageW(frame, WM_CLOSE, 0, 0);
  HWND save = qx::ui::WaitForDialog(qx::ui::AnyMessageBox());
  ASSERT_NE(save, nullptr);
  qx::ui::ClickButton(save, IDNO);
  program_.join();
  EXPECT_TRUE(ended_);
}

#endif

}  // namespace
