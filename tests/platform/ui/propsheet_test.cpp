/*
 * Opens property sheets over small dialog pages and checks how the pages are made, switched,
 * applied, laid out, added and removed. The fixture prepares a template module, page records and a
 * header, which tests adjust before opening the sheet. PageProc writes what a page is told into a
 * journal reached through g_journal, so the order of events can be compared as text. A modal sheet
 * blocks its caller, so it is driven from a second thread or through an OnDialog handler, while a
 * modeless one hands its window back to the test at once.
 */
#include <algorithm>
#include <thread>

#include "platform/display/display.h"
#include "tests/platform/display/outside_programs.h"
#include "tests/platform/ui/ui_test.h"
#include "tests/support/sheet_clicks.h"

namespace {

using qx::test::Template;

// The pages share this control id, so the field has to be looked up in a particular page and not
// in the sheet.
constexpr int kField = 20;
constexpr int kTabStrip = 0x3020;
const char16_t* const kTitles[] = {u"Host", u"Login", u"Keys"};

// What each page was told, in order, as "page:event".
struct Journal {
  // The number before the colon is the page's lParam, not its position: a page added fourth with
  // lParam 7 writes "7:init".
  std::vector<std::string> events;
  bool refuseEmptyField = false;  // page 0 keeps the sheet on it while its field is empty
  // Compared with the page's lParam, so -1 matches none of them and each apply is accepted.
  int invalidApplyPage = -1;
};

// Window procedures and sheet callbacks receive no test object, so they find the journal here.
// SetUp sets the pointer before a sheet can open and TearDown clears it, so a sheet must be closed
// by then.
Journal* g_journal = nullptr;

// Notes each handled message in the journal and answers as the journal's settings ask.
// WM_INITDIALOG brings the page record in lParam; the record's own lParam is stored in DWL_USER so
// that later messages can tell which page they belong to. Other notification codes return FALSE
// and leave no entry.
INT_PTR PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* sheetPage = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
    SetWindowLongPtrW(page, DWL_USER, sheetPage->lParam);
    g_journal->events.push_back(std::to_string(sheetPage->lParam) + ":init");
    return TRUE;
  }
  LPARAM index = GetWindowLongPtrW(page, DWL_USER);
  if (message == WM_COMMAND && LOWORD(wParam) == kField && HIWORD(wParam) == EN_CHANGE) {
    // The page's parent is the sheet, and this report of a change is what enables its Apply
    // button.
    PropSheet_Changed(GetParent(page), page);
    return TRUE;
  }
  if (message != WM_NOTIFY) return FALSE;
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  std::string name = std::to_string(index) + ":";
  // Zero accepts in each case below: the page may be shown, may be left, and has applied without
  // error.
  LRESULT answer = 0;
  switch (header->code) {
    case PSN_SETACTIVE: name += "setactive"; break;
    case PSN_KILLACTIVE:
      name += "killactive";
      // TRUE refuses to give up the page. The entry is still written, so a refused change leaves
      // "0:killactive" with no "setactive" after it.
      if (g_journal->refuseEmptyField && index == 0 && GetWindowTextLengthW(GetDlgItem(page, kField)) == 0) answer = TRUE;
      break;
    case PSN_APPLY:
      name += "apply";
      if (index == g_journal->invalidApplyPage) answer = PSNRET_INVALID;
      break;
    case PSN_RESET: name += "reset"; break;
    default: return FALSE;
  }
  g_journal->events.push_back(name);
  // A dialog procedure's return value only says that the message was handled. The sheet reads the
  // real answer from DWL_MSGRESULT, so both must be set.
  SetWindowLongPtrW(page, DWL_MSGRESULT, answer);
  return TRUE;
}

class PropertySheetTest : public qx::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    g_journal = &journal_;
    Template page(100, 60, WS_CHILD);
    page.Control(kField, u"Edit", u"", WS_TABSTOP);
    module_ = Module({{201, page}, {202, page}, {203, page}});
    for (int i = 0; i < 3; ++i) {
      PROPSHEETPAGEW p{};
      p.dwSize = sizeof(p);
      p.dwFlags = PSP_USETITLE;
      p.hInstance = module_;
      // Page i loads template 201 + i and carries i as its journal number: the page titled Keys
      // has index 2, template 203 and entries starting with "2:".
      p.pszTemplate = MAKEINTRESOURCEW(201 + i);
      p.pszTitle = kTitles[i];
      p.pfnDlgProc = PageProc;
      p.lParam = i;
      pages_.push_back(p);
    }
    header_.dwSize = sizeof(header_);
    // PSH_PROPSHEETPAGE makes the sheet read ppsp as an array of page records and not of handles.
    // PSH_NOAPPLYNOW leaves out the Apply button, and without PSH_USECALLBACK the callback below
    // would be ignored.
    header_.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_USECALLBACK;
    header_.pszCaption = u"Host Settings";
    header_.nPages = 3;
    // This points into the vector's own storage, so a test that makes pages_ grow must set ppsp
    // again.
    header_.ppsp = pages_.data();
    header_.pfnCallback = [](HWND, UINT message, LPARAM) {
      if (message == PSCB_INITIALIZED) g_journal->events.push_back("sheet:initialized");
      return 0;
    };
  }
  void TearDown() override {
    g_journal = nullptr;
    UiTest::TearDown();
  }

  // Runs the sheet on a worker thread and hands it to `drive`.
  template <class F>
  INT_PTR Run(F&& drive) {
    qx::ui::HoldDialogs hold;
    // No sheet result the tests look for is -5 (they use 1, 0 and -1), so a value that was not
    // written cannot pass for one.
    INT_PTR result = -5;
    std::thread worker([&] { result = PropertySheetW(&header_); });
    HWND sheet = qx::ui::WaitForDialog(qx::ui::ByCaption(u"Host Settings"));
    EXPECT_NE(sheet, nullptr);
    // The callable has to close the sheet before it returns, because join below waits for
    // PropertySheetW to end. The join also makes the worker's write to result visible here.
    if (sheet) drive(sheet);
    worker.join();
    return result;
  }

  Journal journal_;
  std::vector<PROPSHEETPAGEW> pages_;
  PROPSHEETHEADERW header_{};
};

// Page 2 is not selected, so no entry starts with "2:". Going from 0 to 1 and back gives
// "0:setactive" twice but "0:init" once. OK first asks the current page whether it may be left,
// then sends apply to the pages that have windows, in page order.
TEST_F(PropertySheetTest, APageIsMadeWhenFirstShownAndOnlyPagesMadeApply) {
  INT_PTR result = Run([](HWND sheet) {
    EXPECT_NE(qx::ui::CurrentPage(sheet), nullptr);
    EXPECT_TRUE(qx::ui::SelectPage(sheet, 1));
    EXPECT_TRUE(qx::ui::SelectPage(sheet, 0));  // made once, shown again
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(journal_.events,
            (std::vector<std::string>{"sheet:initialized", "0:init", "0:setactive", "0:killactive", "1:init",
                                      "1:setactive", "1:killactive", "0:setactive", "0:killactive", "0:apply",
                                      "1:apply"}));
}

TEST_F(PropertySheetTest, AnOpenedSheetTakesTypingInItsFirstPagesFirstField) {
  // Opening on index 1 shows that the focus follows the start page and not page 0.
  header_.nStartPage = 1;
  bool focusedField = false;
  std::u16string typed;
  qx::ui::OnDialog(qx::ui::ByCaption(u"Host Settings"), [&](HWND sheet) {
    HWND page = qx::ui::CurrentPage(sheet);
    focusedField = GetFocus() == GetDlgItem(page, kField);
    // These are virtual key codes, pressed without Shift, so the field receives lower-case "ada".
    for (BYTE key : {'A', 'D', 'A'})
      qx::test::TypeKey({}, key, [&](MSG& msg) { return IsDialogMessageW(sheet, &msg) != 0; });
    typed = qx::ui::ControlText(page, kField);
    // Posted, not sent, so that this handler can return before the sheet acts on Cancel and
    // PropertySheetW ends.
    PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
  });
  // GetFocus reports the focus of the calling thread, which is why the sheet runs on the test's
  // own thread here and not through Run.
  PropertySheetW(&header_);
  EXPECT_TRUE(focusedField);
  EXPECT_EQ(typed, u"ada");
}

TEST_F(PropertySheetTest, PrematurePagesAreMadeWithTheSheetAndAllApply) {
  // The flag has page 2 made before the sheet reports itself initialized, so "2:init" comes first.
  // It applies without having been active, while page 1, neither flagged nor shown, has no
  // entries.
  pages_[2].dwFlags |= PSP_PREMATURE;
  INT_PTR result = Run([](HWND sheet) { EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK)); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(journal_.events, (std::vector<std::string>{"2:init", "sheet:initialized", "0:init", "0:setactive",
                                                       "0:killactive", "0:apply", "2:apply"}));
}

TEST_F(PropertySheetTest, TheSheetTakesTheSizeOfItsLargestPageBeforeAnyOtherIsMade) {
  qx::test::Template small(100, 60, WS_CHILD), large(180, 110, WS_CHILD);
  small.Control(kField, u"Edit", u"", WS_TABSTOP);
  // The fixture's module is replaced by one with other templates. The page records still hold the
  // old handle, so each hInstance has to be moved to the new module before the sheet opens.
  FreeLibrary(module_);
  module_ = Module({{201, small}, {202, large}, {203, small}});
  for (auto& page : pages_) page.hInstance = module_;
  qx::display::Use(qx::display::MakeHeadless(1024, 768));  // room for the whole sheet
  Run([&](HWND sheet) {
    RECT page;
    GetWindowRect(qx::ui::CurrentPage(sheet), &page);
    // These are dialog units. MapDialogRect turns them into pixels in place, using the page's
    // font, so that they can be compared with window rectangles.
    RECT largest{0, 0, 180, 110};
    MapDialogRect(qx::ui::CurrentPage(sheet), &largest);  // the pages share their font
    EXPECT_GE(page.right - page.left, largest.right);
    EXPECT_GE(page.bottom - page.top, largest.bottom);
    EXPECT_EQ(std::count(journal_.events.begin(), journal_.events.end(), "1:init"), 0) << "the large page is not made";
    // Made later, it takes the same place, above the buttons.
    EXPECT_TRUE(qx::ui::SelectPage(sheet, 1));
    RECT made, ok;
    GetWindowRect(qx::ui::CurrentPage(sheet), &made);
    GetWindowRect(GetDlgItem(sheet, IDOK), &ok);
    EXPECT_EQ(made.bottom, page.bottom);
    EXPECT_LE(made.bottom, ok.top);
    EXPECT_TRUE(qx::ui::ControlVisible(sheet, IDOK));
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDCANCEL));
  });
}

TEST_F(PropertySheetTest, ASheetWiderThanTheScreenKeepsEveryButtonOnItAndApart) {
  qx::test::Template wide(300, 60, WS_CHILD);
  wide.Control(kField, u"Edit", u"", WS_TABSTOP);
  FreeLibrary(module_);
  module_ = Module({{201, wide}, {202, wide}, {203, wide}});
  for (auto& page : pages_) page.hInstance = module_;
  // Clearing the flag brings in the Apply button, the third in the row that has to fit.
  header_.dwFlags &= ~PSH_NOAPPLYNOW;
  // Narrower than the three buttons' row in the built-in face, as the
  // device's 240 pixels are in the machine's larger one.
  qx::display::Use(qx::display::MakeHeadless(150, 320));
  Run([&](HWND sheet) {
    RECT client;
    GetClientRect(sheet, &client);
    LONG rightOfPrevious = 0;
    for (int id : {IDOK, IDCANCEL, ID_APPLY_NOW}) {
      RECT button;
      GetWindowRect(GetDlgItem(sheet, id), &button);
      // Treats the rectangle as its two corner points and moves them from screen to sheet
      // coordinates, the ones client is measured in.
      MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&button), 2);
      SCOPED_TRACE(id);
      // Because rightOfPrevious starts at 0 and then takes each button's right edge, this one
      // check catches a first button off the left edge as well as two that overlap.
      EXPECT_GE(button.left, rightOfPrevious) << "on the sheet, right of the button before it";
      EXPECT_LE(button.right, client.right);
      EXPECT_GT(button.right, button.left);
      rightOfPrevious = button.right;
    }
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
  });
  // Puts the default headless display back, so that the narrow one does not outlast this test.
  qx::display::Use(qx::display::MakeHeadless());
}

TEST_F(PropertySheetTest, APageRefusesToBeLeftUntilItsInputIsValid) {
  journal_.refuseEmptyField = true;
  INT_PTR result = Run([](HWND sheet) {
    HWND first = qx::ui::CurrentPage(sheet);
    EXPECT_FALSE(qx::ui::SelectPage(sheet, 2));
    EXPECT_EQ(qx::ui::CurrentPage(sheet), first);
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));  // OK asks the page too, and stays
    EXPECT_NE(qx::ui::FindDialog(qx::ui::ByCaption(u"Host Settings")), nullptr);
    // With text in the field, page 0 answers killactive with zero, so the same page change that
    // failed above now succeeds.
    EXPECT_TRUE(qx::ui::SetControlText(first, kField, u"x"));
    EXPECT_TRUE(qx::ui::SelectPage(sheet, 2));
    EXPECT_NE(qx::ui::CurrentPage(sheet), first);
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDCANCEL));
  });
  EXPECT_EQ(result, 0);
  // Page 1 was never shown: it has no window to reset.
  std::vector<std::string> tail(journal_.events.end() - 2, journal_.events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"0:reset", "2:reset"}));
  EXPECT_EQ(std::count(journal_.events.begin(), journal_.events.end(), "1:init"), 0);
  // The OK pressed earlier was stopped at killactive, before any page was asked to apply.
  EXPECT_EQ(std::count(journal_.events.begin(), journal_.events.end(), "0:apply"), 0);
}

TEST_F(PropertySheetTest, AnInvalidApplyKeepsTheSheetOnThatPage) {
  journal_.invalidApplyPage = 2;
  for (auto& page : pages_) page.dwFlags |= PSP_PREMATURE;  // page 2 applies without being shown
  header_.dwFlags &= ~PSH_NOAPPLYNOW;
  INT_PTR result = Run([&](HWND sheet) {
    EXPECT_FALSE(qx::ui::ControlEnabled(sheet, ID_APPLY_NOW));
    qx::ui::TypeText(qx::ui::CurrentPage(sheet), kField, u"a");  // PSM_CHANGED
    EXPECT_TRUE(qx::ui::ControlEnabled(sheet, ID_APPLY_NOW));
    // Page 0 is asked to leave and the pages apply in order until page 2 answers PSNRET_INVALID.
    // The sheet then turns to page 2, without asking page 0 again, so "2:apply" is directly
    // followed by "2:setactive".
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
    // The page that found its values invalid is shown.
    EXPECT_EQ(journal_.events.back(), "2:setactive");
    EXPECT_EQ(journal_.events[journal_.events.size() - 2], "2:apply");
    EXPECT_NE(qx::ui::FindDialog(qx::ui::ByCaption(u"Host Settings")), nullptr);
    // No page refuses now, so the second OK closes the sheet with result 1.
    journal_.invalidApplyPage = -1;
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
  });
  EXPECT_EQ(result, 1);
}

// The tab strip of a sheet, its titles and its selection.
std::u16string Tabs(HWND sheet) {
  HWND strip = GetDlgItem(sheet, kTabStrip);
  std::u16string out;
  // Testing strip in the condition gives an empty string for a sheet that has no strip.
  for (int i = 0; strip && i < TabCtrl_GetItemCount(strip); ++i) {
    WCHAR text[32] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 32;
    TabCtrl_GetItem(strip, i, &item);
    out += (i == TabCtrl_GetCurSel(strip) ? u"[" : u"") + std::u16string(text) +
           (i == TabCtrl_GetCurSel(strip) ? u"]" : u"") + u" ";
  }
  return out;
}

// A tap on tab `index` of the sheet's strip, as a person makes it.
void TapTab(HWND sheet, int index) {
  HWND strip = GetDlgItem(sheet, kTabStrip);
  RECT rect{};
  // A failed ASSERT_TRUE leaves this helper only; the calling test goes on.
  ASSERT_TRUE(TabCtrl_GetItemRect(strip, index, &rect));
  // The point is in the strip's client coordinates, as a mouse message needs: a tab from 10 to 50
  // is tapped at x 30. Both messages are sent, not posted, so the strip has handled the tap when
  // the helper returns.
  const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  SendMessageW(strip, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(strip, WM_LBUTTONUP, 0, at);
}

TEST_F(PropertySheetTest, TheTabStripNamesEveryPageAndFollowsTheCurrentOne) {
  Run([&](HWND sheet) {
    EXPECT_EQ(Tabs(sheet), u"[Host] Login Keys ");
    HWND strip = GetDlgItem(sheet, kTabStrip);
    RECT stripRect, pageRect;
    GetWindowRect(strip, &stripRect);
    GetWindowRect(qx::ui::CurrentPage(sheet), &pageRect);
    EXPECT_LE(stripRect.bottom, pageRect.top) << "the pages hang below the strip";
    EXPECT_TRUE(qx::ui::SelectPage(sheet, 2));
    EXPECT_EQ(Tabs(sheet), u"Host Login [Keys] ");
    TapTab(sheet, 1);
    EXPECT_EQ(Tabs(sheet), u"Host [Login] Keys ");
    EXPECT_EQ(journal_.events.back(), "1:setactive");
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDCANCEL));
  });
}

TEST_F(PropertySheetTest, PagesAreAddedAndRemovedWhileTheSheetIsOpen) {
  INT_PTR result = Run([&](HWND sheet) {
    // The copy shares template 202 and PageProc with page 1; the new lParam 7 keeps its journal
    // entries apart from that page's.
    PROPSHEETPAGEW extra = pages_[1];
    extra.pszTitle = u"Extra";
    extra.lParam = 7;
    HPROPSHEETPAGE handle = CreatePropertySheetPageW(&extra);
    EXPECT_TRUE(SendMessageW(sheet, PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(handle)));
    EXPECT_NE(journal_.events.back(), "7:init") << "an added page is made when first shown";
    EXPECT_EQ(Tabs(sheet), u"[Host] Login Keys Extra ");
    TapTab(sheet, 3);
    // The whole journal is searched because "7:init" is not the last entry once the page has also
    // been activated.
    EXPECT_NE(std::find(journal_.events.begin(), journal_.events.end(), "7:init"), journal_.events.end());
    EXPECT_EQ(Tabs(sheet), u"Host Login Keys [Extra] ");
    RECT first, added;
    HWND page = qx::ui::CurrentPage(sheet);
    GetWindowRect(page, &added);
    // The current page gives way to the one before it.
    EXPECT_TRUE(PropSheet_RemovePage(sheet, 0, handle));
    EXPECT_FALSE(IsWindow(page));
    EXPECT_EQ(Tabs(sheet), u"Host Login [Keys] ");
    GetWindowRect(qx::ui::CurrentPage(sheet), &first);
    EXPECT_EQ(first.top, added.top);
    EXPECT_EQ(first.bottom, added.bottom);
    // With a null handle the index counts. Removing Host moves Keys from position 2 to 1, yet Keys
    // stays selected, and the next call removes it by that new index.
    EXPECT_TRUE(PropSheet_RemovePage(sheet, 0, nullptr));
    EXPECT_EQ(Tabs(sheet), u"Login [Keys] ");
    EXPECT_TRUE(PropSheet_RemovePage(sheet, 1, nullptr));
    EXPECT_EQ(Tabs(sheet), u"[Login] ");
    EXPECT_FALSE(PropSheet_RemovePage(sheet, 0, nullptr)) << "the last page stays";
    EXPECT_FALSE(PropSheet_RemovePage(sheet, 5, nullptr));
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
  });
  EXPECT_EQ(result, 1);
  // Login got its window when Keys gave way to it, so it is the page left to apply.
  EXPECT_EQ(journal_.events.back(), "1:apply") << "removed pages take no part in OK";
}

TEST_F(PropertySheetTest, APageThatRefusesToGoKeepsItsTab) {
  journal_.refuseEmptyField = true;
  Run([&](HWND sheet) {
    TapTab(sheet, 2);
    // The strip must agree with the page after a refusal; otherwise Keys would be marked while
    // Host is still shown.
    EXPECT_EQ(Tabs(sheet), u"[Host] Login Keys ");
    EXPECT_EQ(journal_.events.back(), "0:killactive");
    qx::ui::SetControlText(qx::ui::CurrentPage(sheet), kField, u"x");
    TapTab(sheet, 2);
    EXPECT_EQ(Tabs(sheet), u"Host Login [Keys] ");
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDCANCEL));
  });
}

TEST_F(PropertySheetTest, CtrlTabTurnsThePagesRoundAndShiftTurnsThemBack) {
  std::vector<std::u16string> seen;
  qx::ui::OnDialog(qx::ui::ByCaption(u"Host Settings"), [&](HWND sheet) {
    // The keys as a person presses them, taken by the sheet's own loop.
    auto press = [&](std::vector<BYTE> held, BYTE key) {
      qx::test::TypeKey(held, key, [&](MSG& msg) { return IsDialogMessageW(sheet, &msg) != 0; });
      seen.push_back(Tabs(sheet));
    };
    // Three presses go from Host to Login, to Keys and round to Host. With Shift the next one
    // wraps back to Keys, and Ctrl+Page Down (VK_NEXT) then wraps forward to Host.
    press({VK_CONTROL}, VK_TAB);
    press({VK_CONTROL}, VK_TAB);
    press({VK_CONTROL}, VK_TAB);
    press({VK_CONTROL, VK_SHIFT}, VK_TAB);
    press({VK_CONTROL}, VK_NEXT);
    press({}, VK_TAB);  // Tab alone walks the controls, not the pages
    PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
  });
  PropertySheetW(&header_);
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"Host [Login] Keys ", u"Host Login [Keys] ", u"[Host] Login Keys ",
                                               u"Host Login [Keys] ", u"[Host] Login Keys ", u"[Host] Login Keys "}));
}

// A sheet with more tabs than its row holds, its strip grown over the pages
// as a sheet that follows its frame's size grows it; a person taps the
// strip's arrows, then a tab that came into view.
// A program may give the tab control any size (a resizable sheet grows it
// with the sheet, as where the control holds its pages): each page's
// controls still take their own clicks, the top of the page too.
TEST_F(PropertySheetTest, PagesTakeTheirOwnClicksWhateverSizeTheTabControlIsGiven) {
  constexpr int kCheck = 30, kList = 31;
  qx::test::Template page(160, 90, WS_CHILD);
  // The box starts two dialog units below the page's top, so it would be among the first to lose
  // its clicks to a strip that reaches over the page.
  page.Control(kCheck, u"Button", u"Run from menu", BS_AUTOCHECKBOX | WS_TABSTOP, 4, 2, 80, 10)
      .Control(kField, u"Edit", u"", WS_TABSTOP | WS_BORDER, 4, 16, 80, 12)
      .Control(kList, u"ListBox", u"", WS_TABSTOP | WS_BORDER | LBS_NOTIFY, 4, 32, 120, 50);
  FreeLibrary(module_);
  module_ = Module({{201, page}, {202, page}, {203, page}});
  for (auto& p : pages_) p.hInstance = module_;
  header_.dwFlags |= PSH_MODELESS;
  qx::display::Use(qx::display::MakeHeadless(1024, 768));
  // With PSH_MODELESS the call returns the sheet's window instead of a result, and there is no
  // inner message loop: the test must pump messages and destroy the sheet itself.
  HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&header_));
  ASSERT_NE(sheet, nullptr);
  auto pump = [&] {
    MSG msg;
    // Empties the queue and returns without waiting. IsDialogMessageW goes first so that the sheet
    // gets its keyboard handling; what it does not take is translated and dispatched as usual.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessageW(sheet, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
  };
  HWND strip = GetDlgItem(sheet, kTabStrip);
  RECT client{};
  GetClientRect(sheet, &client);
  // The strip is tried at the sheet's full client size, covering the pages, and at half of it. The
  // width printed on failure tells which one it was.
  for (RECT size : {RECT{0, 0, client.right, client.bottom}, RECT{0, 0, client.right / 2, client.bottom / 2}}) {
    MoveWindow(strip, 0, 0, size.right, size.bottom, TRUE);
    pump();
    EXPECT_EQ(qx::test::Controls_missing_their_click(sheet), std::vector<std::string>{}) << size.right;
  }
  // A person's click at the top of the page ticks the box; one on a tab
  // still changes the page.
  ASSERT_TRUE(qx::ui::SelectPage(sheet, 0));
  HWND first = qx::ui::CurrentPage(sheet);
  qx::ui::ClickAt(qx::ui::CentreOf(first, kCheck));
  pump();
  EXPECT_EQ(SendDlgItemMessageW(first, kCheck, BM_GETCHECK, 0, 0), BST_CHECKED);
  RECT tab{};
  TabCtrl_GetItemRect(strip, 2, &tab);
  POINT onTab{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2};
  // TabCtrl_GetItemRect answers in the strip's client coordinates while ClickAt takes a screen
  // point, so the centre has to be converted.
  ClientToScreen(strip, &onTab);
  qx::ui::ClickAt(onTab);
  pump();
  EXPECT_EQ(TabCtrl_GetCurSel(strip), 2);
  DestroyWindow(sheet);
}

TEST_F(PropertySheetTest, ScrollingTheTabsLeavesTheCurrentPageDrawnAndATabTappedThenSelects) {
  constexpr int kPages = 12;
  std::vector<std::u16string> titles;
  // The strings are complete before the loop below takes their c_str() pointers. Growing this
  // vector afterwards could move them and leave pszTitle pointing at freed text.
  for (int i = 0; i < kPages; ++i) titles.push_back(u"Settings " + std::u16string(1, char16_t(u'A' + i)));
  // Has to be a copy: clear() on the next line ends the life of the element it comes from.
  const PROPSHEETPAGEW model = pages_[0];
  pages_.clear();
  for (int i = 0; i < kPages; ++i) {
    pages_.push_back(model);
    pages_.back().pszTitle = titles[static_cast<size_t>(i)].c_str();
    pages_.back().lParam = i;
  }
  header_.nPages = kPages;
  // Twelve records may have moved the vector's storage, so the header needs the new address.
  header_.ppsp = pages_.data();
  header_.dwFlags |= PSH_MODELESS;
  qx::display::Use(qx::display::MakeHeadless(1024, 768));
  HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&header_));
  ASSERT_NE(sheet, nullptr);
  auto pump = [&] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessageW(sheet, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
  };
  HWND strip = GetDlgItem(sheet, kTabStrip);
  HWND first = qx::ui::CurrentPage(sheet);
  RECT pages{};
  GetWindowRect(first, &pages);
  MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&pages), 2);
  RECT client{};
  GetClientRect(strip, &client);
  // Stretches the strip down to the bottom of the page area, so it lies behind the current page
  // and its repainting could wipe that page out. The bottom edge was converted to sheet
  // coordinates for this call.
  MoveWindow(strip, 0, 0, client.right, pages.bottom, TRUE);
  // RDW_UPDATENOW paints before the call returns, so the pixels sampled below are those of the new
  // layout.
  RedrawWindow(sheet, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  pump();

  // A tab scrolled out of view is taken to have an empty rectangle, so a positive width means it
  // is in view.
  auto shown = [&](int index) {
    RECT rect{};
    TabCtrl_GetItemRect(strip, index, &rect);
    return rect.right > rect.left;
  };
  auto centre = [](HWND window, RECT rect) {
    POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(window, &point);
    return point;
  };
  // The page's edit box and the page around it as they are drawn.
  auto fieldAt = [&](HWND page) {
    RECT field{};
    GetClientRect(GetDlgItem(page, kField), &field);
    return centre(GetDlgItem(page, kField), field);
  };
  const POINT field = fieldAt(first);
  // Forty pixels below the middle of the edit box, to sample the page's own surface.
  const POINT face{field.x, field.y + 40};
  const uint32_t fieldDrawn = qx::test::ScreenPixel(field.x, field.y), faceDrawn = qx::test::ScreenPixel(face.x, face.y);
  // If both samples had the same colour, the later comparisons could not tell a drawn edit box
  // from a missing one.
  ASSERT_NE(fieldDrawn, faceDrawn) << "the edit box is drawn over the page";
  ASSERT_FALSE(shown(kPages - 1)) << "the row is too narrow for every tab";

  RECT row{};
  GetClientRect(strip, &client);
  TabCtrl_GetItemRect(strip, 0, &row);
  // Four pixels in from the strip's right edge, at the height of the tab row, where the arrow that
  // scrolls towards the last tab is.
  POINT rightArrow{client.right - 4, (row.top + row.bottom) / 2};
  ClientToScreen(strip, &rightArrow);
  // Stops after twelve clicks at most, so an arrow that does nothing leads to a failed check and
  // not to an endless loop.
  for (int i = 0; i < kPages && !shown(kPages - 1); ++i) {
    qx::ui::ClickAt(rightArrow);
    pump();
  }
  EXPECT_TRUE(shown(kPages - 1));
  EXPECT_FALSE(shown(0));
  EXPECT_EQ(qx::ui::CurrentPage(sheet), first) << "scrolling selects nothing";
  EXPECT_EQ(TabCtrl_GetCurSel(strip), 0);
  EXPECT_TRUE(qx::ui::ControlVisible(first, kField));
  EXPECT_EQ(qx::test::ScreenPixel(field.x, field.y), fieldDrawn) << "the current page is still drawn";
  EXPECT_EQ(qx::test::ScreenPixel(face.x, face.y), faceDrawn);
  qx::ui::ClickAt(field);
  pump();
  EXPECT_EQ(GetFocus(), GetDlgItem(first, kField)) << "the page's controls take the pointer";

  RECT last{};
  // Read after the scrolling, because the tab's rectangle has moved with the row.
  TabCtrl_GetItemRect(strip, kPages - 1, &last);
  qx::ui::ClickAt(centre(strip, last));
  pump();
  HWND chosen = qx::ui::CurrentPage(sheet);
  EXPECT_NE(chosen, first);
  EXPECT_EQ(TabCtrl_GetCurSel(strip), kPages - 1);
  EXPECT_EQ(journal_.events.back(), std::to_string(kPages - 1) + ":setactive");
  EXPECT_FALSE(IsWindowVisible(first));
  ASSERT_TRUE(qx::ui::ControlVisible(chosen, kField));
  const POINT chosenField = fieldAt(chosen);
  EXPECT_EQ(qx::test::ScreenPixel(chosenField.x, chosenField.y), fieldDrawn) << "the chosen page is drawn";
  // Another page going changes the tabs alone too.
  EXPECT_TRUE(PropSheet_RemovePage(sheet, 1, nullptr));
  pump();
  EXPECT_EQ(qx::ui::CurrentPage(sheet), chosen);
  EXPECT_EQ(qx::test::ScreenPixel(chosenField.x, chosenField.y), fieldDrawn);
  DestroyWindow(sheet);
  qx::display::Use(qx::display::MakeHeadless());
}

TEST_F(PropertySheetTest, UnattendedSheetIsCancelled) {
  // Nothing drives this sheet, and it ends with 0, the same result as Cancel, after resetting page
  // 0. A header without pages fails with -1 instead.
  EXPECT_EQ(PropertySheetW(&header_), 0);
  EXPECT_EQ(journal_.events.back(), "0:reset");
  header_.nPages = 0;
  EXPECT_EQ(PropertySheetW(&header_), -1);
}

}  // namespace

namespace {

// HostProc is a plain function, so the test passes it the header here and reads the created sheet
// from g_childSheet.
PROPSHEETHEADERW* g_childHeader = nullptr;
HWND g_childSheet = nullptr;

// A dialog that holds a sheet of its own between its edit and its button.
INT_PTR HostProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return FALSE;
  // The parent must be in the header before PropertySheetW runs, since the sheet is created as a
  // child of this dialog.
  g_childHeader->hwndParent = dialog;
  g_childSheet = reinterpret_cast<HWND>(PropertySheetW(g_childHeader));
  // Tab order follows Z order, so placing the sheet after control 100 makes Tab go from the edit
  // to the sheet and then to OK. SWP_NOSIZE keeps the sheet's own size and only the position (0,
  // 40) is applied.
  SetWindowPos(g_childSheet, GetDlgItem(dialog, 100), 0, 40, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  return TRUE;
}

}  // namespace

TEST_F(PropertySheetTest, AModelessSheetCanBeAChildThatTabWalksInto) {
  header_.dwFlags |= PSH_MODELESS;
  header_.pfnCallback = [](HWND, UINT message, LPARAM lParam) {
    // At this point lParam is the sheet's dialog template and the window does not exist yet, so
    // the styles can still make it a child. WS_EX_CONTROLPARENT lets Tab enter the sheet instead
    // of passing over it.
    if (message == PSCB_PRECREATE) {
      auto* styles = reinterpret_cast<DLGTEMPLATE*>(lParam);
      styles->style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
      styles->dwExtendedStyle |= WS_EX_CONTROLPARENT;
    }
    return 0;
  };
  g_childHeader = &header_;
  qx::test::Template host(200, 150);
  host.Control(100, u"Edit", u"", WS_TABSTOP).Control(IDOK, u"Button", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 150, 130);
  auto bytes = host.Bytes();
  HWND dialog = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr, HostProc, 0);
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(g_childSheet, nullptr);
  HWND sheet = g_childSheet;
  EXPECT_EQ(GetParent(sheet), dialog);
  EXPECT_NE(GetWindowLongW(sheet, GWL_STYLE) & WS_CHILD, 0);
  EXPECT_EQ(GetDlgItem(sheet, IDOK), nullptr) << "the dialog has the buttons";
  ShowWindow(dialog, SW_SHOW);
  SetForegroundWindow(dialog);
  SetActiveWindow(dialog);
  // Starts on the control just before the sheet, so the first Tab must land on the strip, the
  // second in the page and the third on the dialog's own OK.
  SetFocus(GetDlgItem(dialog, 100));

  auto press = [&](std::vector<BYTE> held, BYTE key) {
    qx::test::TypeKey(held, key, [&](MSG& msg) { return IsDialogMessageW(dialog, &msg) != 0; });
    return GetFocus();
  };
  HWND page = qx::ui::CurrentPage(sheet);
  EXPECT_EQ(press({}, VK_TAB), GetDlgItem(sheet, kTabStrip));
  EXPECT_EQ(press({}, VK_TAB), GetDlgItem(page, kField)) << "into the page";
  EXPECT_EQ(press({}, VK_TAB), GetDlgItem(dialog, IDOK)) << "and out again";
  SetFocus(GetDlgItem(page, kField));
  EXPECT_EQ(std::count(journal_.events.begin(), journal_.events.end(), "1:init"), 0);
  press({VK_CONTROL}, VK_TAB);
  EXPECT_EQ(Tabs(sheet), u"Host [Login] Keys ") << "Ctrl+Tab turns the child sheet's pages";
  EXPECT_EQ(std::count(journal_.events.begin(), journal_.events.end(), "1:init"), 1);
  // Destroying the parent takes the child sheet with it, so the sheet needs no call of its own.
  DestroyWindow(dialog);
  EXPECT_FALSE(IsWindow(sheet));
  g_childHeader = nullptr;
}

TEST_F(PropertySheetTest, PagesComeAndGoWhileTheSheetIsOpen) {
  PROPSHEETPAGEW extra = pages_[1];
  extra.pszTitle = u"Extra";
  extra.lParam = 3;
  HPROPSHEETPAGE handle = CreatePropertySheetPageW(&extra);
  Run([&](HWND sheet) {
    EXPECT_TRUE(SendMessageW(sheet, PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(handle)));
    EXPECT_EQ(Tabs(sheet), u"[Host] Login Keys Extra ");
    EXPECT_EQ(std::count(journal_.events.begin(), journal_.events.end(), "3:init"), 0) << "made when shown";
    EXPECT_TRUE(qx::ui::SelectPage(sheet, 3));
    EXPECT_EQ(journal_.events.back(), "3:setactive");
    // Removes Login, a page that was not made. Extra moves from position 3 to 2 and stays
    // selected.
    EXPECT_TRUE(SendMessageW(sheet, PSM_REMOVEPAGE, 1, 0));
    EXPECT_EQ(Tabs(sheet), u"Host Keys [Extra] ");
    // Index 99 lies outside the sheet, so success here shows that the handle alone picks the page.
    EXPECT_TRUE(SendMessageW(sheet, PSM_REMOVEPAGE, 99, reinterpret_cast<LPARAM>(handle))) << "by its handle";
    EXPECT_EQ(Tabs(sheet), u"Host [Keys] ") << "its neighbour is shown";
    EXPECT_EQ(journal_.events.back(), "2:setactive");
    // Two pages are left, so index 5 names none; the next call offers no page handle and is
    // refused too.
    EXPECT_FALSE(SendMessageW(sheet, PSM_REMOVEPAGE, 5, 0));
    EXPECT_FALSE(SendMessageW(sheet, PSM_ADDPAGE, 0, 0));
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
  });
  EXPECT_EQ(std::count(journal_.events.begin(), journal_.events.end(), "1:apply"), 0) << "the removed page";
  // The handle went with its page: the sheet owned it (the sanitized build
  // reports a second free or a leak).
}

// A page that disables its first field once it has filled itself, after
// the sheet put the focus there (a settings page that greys what does not
// apply to a host), leaves the sheet with the keys: the focus goes to the
// first field still usable, and the person's Escape and Return close the
// sheet as Cancel and OK.
namespace {

constexpr int kGreyed = 40;

// Greys the first field from a posted message, so that WM_INITDIALOG has returned and the focus is
// already on that field. Disabling it during WM_INITDIALOG would let the sheet pick a usable field
// from the start, and the focus would not have to move.
INT_PTR GreyingPageProc(HWND page, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    PostMessageW(page, WM_APP, 0, 0);
    return TRUE;
  }
  if (message == WM_APP) {
    EnableWindow(GetDlgItem(page, kGreyed), FALSE);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

TEST_F(PropertySheetTest, APageThatGreysItsFocusedFieldLeavesTheKeysWithTheSheet) {
  qx::test::Template page(100, 60, WS_CHILD);
  page.Control(kGreyed, u"Button", u"Monochrome view", BS_AUTOCHECKBOX | WS_TABSTOP, 4, 4, 80, 10)
      .Control(kField, u"Edit", u"", WS_TABSTOP | WS_BORDER, 4, 20, 80, 12);
  FreeLibrary(module_);
  module_ = Module({{201, page}});
  // Shrinking a vector does not move its storage, so header_.ppsp stays valid here without being
  // set again.
  pages_.resize(1);
  pages_[0].hInstance = module_;
  pages_[0].pfnDlgProc = GreyingPageProc;
  header_.nPages = 1;
  header_.pfnCallback = nullptr;
  header_.dwFlags &= ~static_cast<DWORD>(PSH_USECALLBACK);
  const struct {
    const char* name;
    BYTE key;
    INT_PTR result;
  } cases[] = {{"Escape", VK_ESCAPE, 0}, {"Return", VK_RETURN, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qx::ui::HoldDialogs hold;
    INT_PTR result = -5;
    std::thread worker([&] { result = PropertySheetW(&header_); });
    HWND sheet = qx::ui::WaitForDialog(qx::ui::ByCaption(u"Host Settings"));
    ASSERT_NE(sheet, nullptr);
    // The greying happens on the worker thread some time after the sheet appears, so the focus is
    // polled. The key must wait for this, or it could arrive while the greyed field still has the
    // focus.
    EXPECT_TRUE(qx::test::WaitFor([&] { return qx::ui::FocusedControl(sheet) == kField; }))
        << "the focus: " << qx::ui::FocusedControl(sheet);
    qx::ui::TypeKeyWith({}, c.key);
    const bool ended = qx::ui::WaitForDialogEnd(sheet);
    // If the key did not close the sheet, this Cancel does, so that join returns and the failure
    // is reported instead of the test hanging.
    if (!ended) PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
    worker.join();
    EXPECT_TRUE(ended) << "the key did nothing";
    EXPECT_EQ(result, c.result);
  }
}
