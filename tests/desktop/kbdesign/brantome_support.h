// Brantome started in a test's own desktop folder: the application, its
// main window, the form and the keyboard view, commands, message boxes
// and the pointer on the view.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "desktop/kbdesign/kb_app.h"
#include "desktop/kbdesign/kb_document.h"
#include "desktop/kbdesign/kb_frame.h"
#include "desktop/kbdesign/kb_ids.h"
#include "desktop/kbdesign/kb_keyview.h"
#include "desktop/kbdesign/kb_view.h"
#include "platform/display/display.h"
#include "platform/ui/automation.h"
#include "platform/ui/messagebox.h"
#include "tests/support/desktop_test.h"

namespace kbtest {

class BrantomeTest : public qx::test::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // A desktop's screen, on which the whole window and keyboard show.
    qx::display::Use(qx::display::MakeHeadless(1024, 768));
    qx::window::ResetDisplaySettingsForTest();
    qx::mfc::ResetPrintingForTest();
    qx::mfc::InstallRecordingPrinter(true);  // the keyboard prints on it
    qx::ui::ResetMessageBoxes();
    Kb_graphics_slider_index() = 64;
  }
  void TearDown() override {
    if (app_ && app_->m_pMainWnd) app_->m_pMainWnd->DestroyWindow();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
      if (message.message != WM_QUIT) DispatchMessageW(&message);
    app_.reset();
    CMainFrame::administrator = false;
    qx::platform::SetCommandLine(u"Brantome");
    qx::window::ResetDisplaySettingsForTest();
    qx::display::Use(qx::display::MakeHeadless());
    DesktopTest::TearDown();
  }
  // Starts the program with these arguments; InitInstance's answer.
  bool Start(const std::u16string& arguments = u"") {
    qx::platform::SetCommandLine(u"Brantome" + (arguments.empty() ? u"" : u" " + arguments));
    app_ = std::make_unique<CBrantomeApp>();
    const bool started = app_->InitInstance() != FALSE;
    if (started) qx::window::PumpUntilIdle();
    return started;
  }
  CMainFrame* Frame() const { return app_ ? dynamic_cast<CMainFrame*>(app_->m_pMainWnd) : nullptr; }
  HWND FrameWindow() const { return Frame() ? Frame()->GetSafeHwnd() : nullptr; }
  CBrantomeDoc* Doc() const { return dynamic_cast<CBrantomeDoc*>(Frame()->GetActiveDocument()); }
  CKeyView* Form() const { return Frame()->Form(); }
  CBrantomeView* View() const { return Frame()->Keyboard(); }
  HWND FormWindow() const { return Form()->GetSafeHwnd(); }
  HWND ViewWindow() const { return View()->GetSafeHwnd(); }
  void Command(UINT id) const {
    SendMessageW(FrameWindow(), WM_COMMAND, id, 0);
    qx::window::PumpUntilIdle();
  }
  std::vector<std::u16string> BoxTexts() const {
    std::vector<std::u16string> texts;
    for (const auto& box : qx::ui::TakeMessageBoxes()) texts.push_back(box.text);
    return texts;
  }
  // A control of the form told it was used, as a click or a choice does.
  void Notify(int id, int code) const {
    SendMessageW(FormWindow(), WM_COMMAND, MAKEWPARAM(id, code),
                 reinterpret_cast<LPARAM>(GetDlgItem(FormWindow(), id)));
    qx::window::PumpUntilIdle();
  }
  void Choose(int id, int index) const {
    SendDlgItemMessageW(FormWindow(), id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    Notify(id, CBN_SELCHANGE);
  }
  // The item of a form list whose text is `text`; -1 when none is.
  int ItemOf(int id, const std::u16string& text) const {
    return static_cast<int>(SendDlgItemMessageW(FormWindow(), id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                reinterpret_cast<LPARAM>(text.c_str())));
  }
  std::u16string ItemText(int id, int index) const {
    WCHAR buffer[128] = {};
    SendDlgItemMessageW(FormWindow(), id, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }
  std::u16string Text(int id) const {
    WCHAR buffer[128] = {};
    GetDlgItemTextW(FormWindow(), id, buffer, 128);
    return buffer;
  }
  void Type(int id, const std::u16string& text) const {
    SetDlgItemTextW(FormWindow(), id, text.c_str());
    qx::window::PumpUntilIdle();
  }
  bool Checked(int id) const { return IsDlgButtonChecked(FormWindow(), id) == BST_CHECKED; }
  bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(FormWindow(), id)) != FALSE; }
  void Click(int id) const {
    if (GetWindowLongW(GetDlgItem(FormWindow(), id), GWL_STYLE) & BS_AUTORADIOBUTTON) {
      for (int radio : {IDC_KB_KEY_RADIO, IDC_KB_NORMAL, IDC_KB_KEYBOARD_RADIO, IDC_KB_HIDE_RADIO})
        if (radio != id) CheckDlgButton(FormWindow(), radio, BST_UNCHECKED);
      CheckDlgButton(FormWindow(), id, BST_CHECKED);
    }
    Notify(id, BN_CLICKED);
  }
  // A key typed with modifiers, taken as the program's own loop takes it
  // (its accelerators first).
  void TypeKey(const std::vector<BYTE>& held, BYTE key) const {
    qx::ui::TypeKeyWith(held, key);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (app_->PreTranslateMessage(&message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    qx::window::PumpUntilIdle();
  }
  // A point of the view's client area on the screen.
  POINT OnScreen(POINT client) const {
    ClientToScreen(ViewWindow(), &client);
    return client;
  }
  // A client point of the view from a point of its keyboard coordinates.
  POINT ViewPoint(int x, int y) const {
    const POINT scroll = View()->GetScrollPosition();
    return POINT{x - scroll.x, y - scroll.y};
  }
  void ClickView(POINT client) const {
    qx::ui::ClickAt(OnScreen(client));
    qx::window::PumpUntilIdle();
  }
  void DragView(POINT from, POINT to) const {
    qx::window::InjectPointer(WM_MOUSEMOVE, OnScreen(from));
    qx::window::PumpUntilIdle();
    qx::ui::DragFrom(OnScreen(from), OnScreen(to));
    qx::window::PumpUntilIdle();
  }
  // Makes keyboard `index` current with no key.
  void UseKeyboard(int index) const {
    Doc()->currentKeyboard = index;
    Doc()->currentKey = -1;
    Doc()->UpdateAllViews(nullptr);
    qx::window::PumpUntilIdle();
  }
  void UseKey(int index) const {
    Doc()->currentKey = index;
    Doc()->UpdateAllViews(nullptr);
    qx::window::PumpUntilIdle();
  }

  std::unique_ptr<CBrantomeApp> app_;
};

}  // namespace kbtest
