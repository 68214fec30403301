// The desktop's script sheet: dragged larger it keeps OK and Cancel at the
// bottom right and its list pages grow; the text editor's smaller sheets
// keep their size.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/automation.h"
#include "platform/windows.h"
#include "shared/script/action_table.h"
#include "shared/script/script_editor.h"
#include "tests/shared/script/script_builder.h"
#include "tests/support/desktop_test.h"
#include "tests/support/pump_until.h"

namespace qx::test {
namespace {

RECT Rect_in(HWND parent, HWND control) { return Rect_in_parent(parent, control); }

SIZE Size_of(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

class ScriptSheetTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    ScriptEditorServices services;
    services.resources = GetModuleHandleW(nullptr);
    services.resizableSheet = true;
    Set_script_editor_services(services);
  }
  void TearDown() override {
    Set_script_editor_services({});
    DesktopTest::TearDown();
  }
};

TEST_F(ScriptSheetTest, ADraggedSheetKeepsItsButtonsAndGrowsItsLists) {
  ScriptBuilder script("Grow");
  script.String("Name");
  script.Action(ACTION_RETURN);
  struct Seen {
    DWORD style = 0;
    POINT okFromCorner{}, okFromCornerAfter{};
    SIZE actions{}, actionsAfter{}, strings{}, stringsAfter{};
  } seen;
  ui::OnDialog(ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
    seen.style = static_cast<DWORD>(GetWindowLongW(sheet, GWL_STYLE));
    const auto ok_from_corner = [&] {
      RECT client{};
      GetClientRect(sheet, &client);
      const RECT ok = Rect_in(sheet, GetDlgItem(sheet, IDOK));
      return POINT{client.right - ok.left, client.bottom - ok.top};
    };
    seen.okFromCorner = ok_from_corner();
    ASSERT_TRUE(ui::SelectPage(sheet, 3));  // Actions
    HWND actions = ui::CurrentPage(sheet);
    // The page follows the size the sheet opened at.
    Pump_until([&] { return GetPropW(actions, u"DlgMarginX") != nullptr; });
    seen.actions = Size_of(GetDlgItem(actions, 1184));
    RECT frame{};
    GetWindowRect(sheet, &frame);
    SetWindowPos(sheet, nullptr, 0, 0, frame.right - frame.left + 100, frame.bottom - frame.top + 80,
                 SWP_NOMOVE | SWP_NOZORDER);
    Pump_until([&] { return Size_of(GetDlgItem(actions, 1184)).cx != seen.actions.cx; });
    seen.actionsAfter = Size_of(GetDlgItem(actions, 1184));
    seen.okFromCornerAfter = ok_from_corner();
    ASSERT_TRUE(ui::SelectPage(sheet, 6));  // String Variables, made at the new size
    HWND strings = ui::CurrentPage(sheet);
    Pump_until([&] { return Size_of(GetDlgItem(strings, 1206)).cx > 0 && GetPropW(strings, u"DlgMarginX"); });
    seen.stringsAfter = Size_of(GetDlgItem(strings, 1206));
    ui::ClickButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(Edit_script_dialog(script.get(), nullptr), 0);
  EXPECT_TRUE(seen.style & WS_THICKFRAME);
  EXPECT_TRUE(seen.style & WS_MAXIMIZEBOX);
  EXPECT_EQ(seen.okFromCornerAfter.x, seen.okFromCorner.x);
  EXPECT_EQ(seen.okFromCornerAfter.y, seen.okFromCorner.y);
  EXPECT_EQ(seen.actionsAfter.cx, seen.actions.cx + 100);
  EXPECT_EQ(seen.actionsAfter.cy, seen.actions.cy + 80);
  EXPECT_GT(seen.stringsAfter.cx, seen.actions.cx);
}

// The Action Editor opens as large as the sheet it comes from, and an
// action's description takes the room: a long one reads whole (four of its
// ten lines showed, with nothing to say that more followed), and Tab
// reaches it, so that keys read on where one is longer than the room.
TEST_F(ScriptSheetTest, TheActionEditorShowsALongDescriptionWhole) {
  ScriptBuilder script("Described");
  script.Action(ACTION_RETURN);
  struct Seen {
    bool chosen = false, tabStop = false;
    LRESULT lines = 0;
    int shown = 0;
  } seen;
  ui::OnDialog(ui::ByCaption(u"Action Editor"), [&](HWND editor) {
    HWND page = ui::CurrentPage(editor);
    seen.chosen = ui::ChooseItemByText(page, 1185, u"Button_Create_View");
    HWND description = GetDlgItem(page, 1205);
    Pump_until([&] { return GetPropW(page, u"DlgMarginX") != nullptr; });
    seen.tabStop = (GetWindowLongW(description, GWL_STYLE) & WS_TABSTOP) != 0;
    seen.lines = SendMessageW(description, EM_GETLINECOUNT, 0, 0);
    HDC dc = GetDC(description);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(description, WM_GETFONT, 0, 0)));
    TEXTMETRICW metric{};
    GetTextMetricsW(dc, &metric);
    SelectObject(dc, previous);
    ReleaseDC(description, dc);
    RECT inside{};
    GetClientRect(description, &inside);
    seen.shown = metric.tmHeight > 0 ? static_cast<int>(inside.bottom / metric.tmHeight) : 0;
    ui::ClickButton(editor, IDCANCEL);
  });
  ui::OnDialog(ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
    ASSERT_TRUE(ui::SelectPage(sheet, 3));  // Actions
    HWND actions = ui::CurrentPage(sheet);
    ui::ChooseItem(actions, 1184, 0);
    SendMessageW(actions, WM_COMMAND, 1183, 0);  // Insert: the Action Editor, answered above
    ui::ClickButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(Edit_script_dialog(script.get(), nullptr), 0);
  EXPECT_TRUE(seen.chosen);
  EXPECT_TRUE(seen.tabStop);
  EXPECT_GT(seen.lines, 4);  // more than the template held
  EXPECT_GE(seen.shown, seen.lines);
}

TEST_F(ScriptSheetTest, TheTextEditorsSmallerSheetsKeepTheirSize) {
  ScriptBuilder script("Fixed");
  script.Action(ACTION_RETURN);
  DWORD style = 0;
  ui::OnDialog(ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
    style = static_cast<DWORD>(GetWindowLongW(sheet, GWL_STYLE));
    EXPECT_EQ(ui::PageTitles(sheet), (std::vector<std::u16string>{u"Boolean Variables", u"Number Variables",
                                                                   u"String Variables"}));
    ui::ClickButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(Edit_script_pages(script.get(), nullptr, ScriptPageSet::Variables), 0);
  EXPECT_FALSE(style & WS_THICKFRAME);
}

// The buttons read OK, Cancel, Apply from the left, and Tab reaches them in
// that order (it went to Cancel before OK).
TEST_F(ScriptSheetTest, TabReachesOkBeforeCancel) {
  ScriptBuilder script("Order");
  script.Action(ACTION_RETURN);
  struct Seen {
    int afterOk = 0;
    LONG okLeft = 0, cancelLeft = 0;
  } seen;
  ui::OnDialog(ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
    seen.okLeft = Rect_in(sheet, GetDlgItem(sheet, IDOK)).left;
    seen.cancelLeft = Rect_in(sheet, GetDlgItem(sheet, IDCANCEL)).left;
    SetFocus(GetDlgItem(sheet, IDOK));
    ui::PressKey(sheet, VK_TAB);
    seen.afterOk = ui::FocusedControl(sheet);
    ui::ClickButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(Edit_script_dialog(script.get(), nullptr), 0);
  EXPECT_LT(seen.okLeft, seen.cancelLeft);
  EXPECT_EQ(seen.afterOk, IDCANCEL);
}

// Cancel asks before the sheet goes when something changed, a box ticked
// or a name typed but not yet stored as much as a changed script: No
// keeps the sheet as it is, on the page the person was on (the sheet was
// hidden first, and No brought it back on the General page; a typed name
// was dropped without a question); Yes drops the changes. Unchanged, or
// changed and changed back, it closes without asking.
TEST_F(ScriptSheetTest, CancelAsksOnTheSheetAndNoKeepsThePageThePersonWasOn) {
  constexpr int kActivation = 1, kGeneral = 0;
  constexpr int kRunFromMenu = 1215, kScriptName = 1208;
  struct Case {
    const char* what;
    int page;
    std::function<void(HWND page)> change;
    bool asks;
  };
  const Case cases[] = {
      {"a box ticked", kActivation, [](HWND page) { ui::ClickButton(page, kRunFromMenu); }, true},
      {"a name typed", kGeneral, [](HWND page) { ui::SetControlText(page, kScriptName, u"Renamed"); }, true},
      {"a box ticked and cleared", kActivation,
       [](HWND page) {
         ui::ClickButton(page, kRunFromMenu);
         ui::ClickButton(page, kRunFromMenu);
       },
       false},
      {"nothing", kActivation, [](HWND) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptBuilder script("Logon");
    script.Action(ACTION_RETURN);
    QX_Macro* before = New_script_record();
    Copy_script_record(before, script.get());
    struct Seen {
      bool keptOnNo = false;
      bool samePage = false;
      std::vector<std::u16string> asked;
    } seen;
    ui::TakeMessageBoxes();
    ui::OnDialog(ui::ByCaption(u"Script Editor"), [&](HWND sheet) {
      ASSERT_TRUE(ui::SelectPage(sheet, c.page));
      HWND page = ui::CurrentPage(sheet);
      c.change(page);
      if (c.asks) {
        ui::QueueMessageBoxAnswer(IDNO);
        ui::ClickButton(sheet, IDCANCEL);
        seen.keptOnNo = IsWindow(sheet) && IsWindowVisible(sheet);
        seen.samePage = ui::CurrentPage(sheet) == page;
        for (const auto& box : ui::TakeMessageBoxes()) seen.asked.push_back(box.text);
        ui::QueueMessageBoxAnswer(IDYES);
      }
      ui::ClickButton(sheet, IDCANCEL);
    });
    EXPECT_EQ(Edit_script_dialog(script.get(), nullptr), 0);
    if (c.asks) {
      EXPECT_TRUE(seen.keptOnNo);
      EXPECT_TRUE(seen.samePage);
      EXPECT_EQ(seen.asked, std::vector<std::u16string>{u"Do you really want to discard your changes?"});
      EXPECT_EQ(ui::TakeMessageBoxes().size(), 1u) << "Yes, asked once more";
    } else {
      EXPECT_TRUE(ui::TakeMessageBoxes().empty());
    }
    EXPECT_TRUE(Scripts_equal(script.get(), before));
    Clear_script_record(before, true);
  }
}

}  // namespace
}  // namespace qx::test
