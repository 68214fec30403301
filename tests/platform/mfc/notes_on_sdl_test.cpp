// The notes program in front of a person: the sdl display on a desktop in
// memory (Xvfb), the toolbar, the form, the Edit menu and the file dialogs
// used with the pointer and keys (XTest). The pictures are kept beside the
// display's scratch files (notes-*.png).
#include <thread>

#include "platform/gdi/gdi_draw.h"
#include "tests/platform/mfc/notes_app.h"
#include "tests/support/desktop_test.h"
#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/platform/display/sdl_person.h"
#endif

namespace qx::test {
namespace {

#ifdef QX_WITH_SDL_AND_XTEST

// A desktop program in a fresh current folder, where its files go.
class MfcNotesOnSdl : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (!TheSdlDesktop(800, 600).up) GTEST_FAIL() << "no sdl display: " << TheSdlDesktop().why;
    static const int registered = qx::gdi::RegisterMachineFonts();
    (void)registered;
  }
};

// The centre of a window's part on the screen, for the pointer.
POINT ScreenPoint(HWND window, RECT part) {
  POINT at{(part.left + part.right) / 2, (part.top + part.bottom) / 2};
  ClientToScreen(window, &at);
  return at;
}

TEST_F(MfcNotesOnSdl, APersonAddsLinesSavesOpensAndSeesGreyedAndCheckedItems) {
  qx::ui::HoldDialogs hold;
  notes::NoteApp app;
  std::thread worker([&] {
    if (app.InitInstance()) app.Run();
  });
  SdlPerson person{&TheSdlDesktop()};
  XClient& x = TheSdlDesktop().x;
  ASSERT_TRUE(WaitFor([&] { return app.Frame() != nullptr && IsWindowVisible(app.Frame()); }));
  HWND frame = app.Frame();
  HWND toolbar = app.MainFrame()->toolBar.GetSafeHwnd();
  HWND status = app.MainFrame()->statusBar.GetSafeHwnd();
  ASSERT_TRUE(WaitFor([&] { return x.Shown() != 0; }));
  const Window shown = x.Shown();
  auto click = [&](POINT at) { x.Click(shown, at.x, at.y); };
  auto lines = [&](const char16_t* text) {
    return WaitFor([&] { return qx::ui::StatusPaneText(status, 1) == text; }, 10);
  };
  person.Keep("notes.png");

  // A line from the toolbar, one typed into the form, then bold.
  RECT button{};
  SendMessageW(toolbar, TB_GETITEMRECT, SendMessageW(toolbar, TB_COMMANDTOINDEX, notes::kAddLine, 0),
               reinterpret_cast<LPARAM>(&button));
  click(ScreenPoint(toolbar, button));
  EXPECT_TRUE(lines(u"Lines: 1"));
  HWND form = app.MainFrame()->inner.GetPane(1, 0)->GetSafeHwnd();
  RECT field{};
  GetClientRect(GetDlgItem(form, notes::kFormEdit), &field);
  click(ScreenPoint(GetDlgItem(form, notes::kFormEdit), field));
  TypeLetters(x, "hi");
  EXPECT_TRUE(WaitFor([&] { return qx::ui::ControlText(form, notes::kFormEdit) == u"hi"; }, 10));
  GetClientRect(GetDlgItem(form, notes::kFormAdd), &field);
  click(ScreenPoint(GetDlgItem(form, notes::kFormAdd), field));
  EXPECT_TRUE(lines(u"Lines: 2"));
  SendMessageW(toolbar, TB_GETITEMRECT, SendMessageW(toolbar, TB_COMMANDTOINDEX, notes::kBold, 0),
               reinterpret_cast<LPARAM>(&button));
  click(ScreenPoint(toolbar, button));
  EXPECT_TRUE(WaitFor([&] { return (qx::ui::ToolbarButtonState(toolbar, notes::kBold) & TBSTATE_CHECKED) != 0; }, 10));

  // The Edit menu as the person opens it: its handlers have run.
  x.Key(XK_Alt_L, true);
  x.Tap(XK_e);
  x.Key(XK_Alt_L, false);
  HMENU edit = GetSubMenu(GetMenu(frame), 1);
  EXPECT_TRUE(WaitFor([&] { return (GetMenuState(edit, notes::kBold, MF_BYCOMMAND) & MF_CHECKED) != 0; }, 10));
  EXPECT_NE(0u, GetMenuState(edit, notes::kUnhandled, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_EQ(0u, GetMenuState(edit, notes::kRemoveLine, MF_BYCOMMAND) & MF_GRAYED);
  person.Keep("notes-edit-menu.png");
  x.Tap(XK_Escape);
  x.Tap(XK_Escape);

  // A key with Ctrl held, and a file dialog's name replaced by what the
  // person types; the dialog, null when it did not come.
  auto control = [&](KeySym key) {
    x.Key(XK_Control_L, true);
    x.Tap(key);
    x.Key(XK_Control_L, false);
  };
  auto answerFileDialog = [&](const char16_t* caption, const char* typed) -> HWND {
    HWND dialog = qx::ui::WaitForDialog(qx::ui::ByCaption(caption));
    HWND name = dialog != nullptr ? FileDialogNameField(dialog) : nullptr;
    if (name == nullptr) return nullptr;
    GetClientRect(name, &field);
    click(ScreenPoint(name, field));
    control(XK_a);
    TypeLetters(x, typed);
    WaitFor([&] { return QxWindowText(name) == qx::WidenUtf8(typed).c_str(); }, 10);
    person.Keep(std::string("notes-") + (caption[0] == u'S' ? "save" : "open") + ".png");
    x.Tap(XK_Return);
    return dialog;
  };

  // Saved under a name typed into the file dialog.
  control(XK_s);
  ASSERT_NE(nullptr, answerFileDialog(u"Save As", "person.qxn"));
  EXPECT_TRUE(WaitFor([&] { return std::u16string(QxWindowText(frame).GetString()) == u"person.qxn - Notes"; }, 10));

  // A new document, then the file opened again through the Open dialog.
  control(XK_n);
  EXPECT_TRUE(lines(u"Lines: 0"));
  control(XK_o);
  ASSERT_NE(nullptr, answerFileDialog(u"Open", "person.qxn"));
  EXPECT_TRUE(lines(u"Lines: 2"));
  person.Keep("notes-opened.png");

  // The close box ends the program: nothing is left to save.
  RECT whole{};
  GetWindowRect(frame, &whole);
  click(POINT{whole.right - 16, whole.top + 14});
  if (!WaitFor([&] { return !IsWindow(frame); }, 10)) PostMessageW(frame, WM_CLOSE, 0, 0);  // nobody reached it
  worker.join();
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_EQ(std::string("QXNT\x01\x00\x02\x00\x01", 9), ReadHostFile(CurrentFolder() + "/person.qxn").substr(0, 9));
}

#endif

}  // namespace
}  // namespace qx::test
