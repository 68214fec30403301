#include <thread>

#include "tests/platform/ui/ui_test.h"

namespace {

using qx::test::Template;

constexpr int kField = 20;

// What each page was told, in order, as "page:event".
struct Journal {
  std::vector<std::string> events;
  bool refuseEmptyField = false;  // page 0 keeps the sheet on it while its field is empty
  int invalidApplyPage = -1;
};

Journal* g_journal = nullptr;

INT_PTR PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* sheetPage = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
    SetWindowLongPtrW(page, DWL_USER, sheetPage->lParam);
    g_journal->events.push_back(std::to_string(sheetPage->lParam) + ":init");
    return TRUE;
  }
  LPARAM index = GetWindowLongPtrW(page, DWL_USER);
  if (message == WM_COMMAND && LOWORD(wParam) == kField && HIWORD(wParam) == EN_CHANGE) {
    PropSheet_Changed(GetParent(page), page);
    return TRUE;
  }
  if (message != WM_NOTIFY) return FALSE;
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  std::string name = std::to_string(index) + ":";
  LRESULT answer = 0;
  switch (header->code) {
    case PSN_SETACTIVE: name += "setactive"; break;
    case PSN_KILLACTIVE:
      name += "killactive";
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
      p.pszTemplate = MAKEINTRESOURCEW(201 + i);
      p.pszTitle = u"Page";
      p.pfnDlgProc = PageProc;
      p.lParam = i;
      pages_.push_back(p);
    }
    header_.dwSize = sizeof(header_);
    header_.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_USECALLBACK;
    header_.pszCaption = u"Host Settings";
    header_.nPages = 3;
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
    INT_PTR result = -5;
    std::thread worker([&] { result = PropertySheetW(&header_); });
    HWND sheet = qx::ui::WaitForDialog(qx::ui::ByCaption(u"Host Settings"));
    EXPECT_NE(sheet, nullptr);
    if (sheet) drive(sheet);
    worker.join();
    return result;
  }

  Journal journal_;
  std::vector<PROPSHEETPAGEW> pages_;
  PROPSHEETHEADERW header_{};
};

TEST_F(PropertySheetTest, AllPagesAreMadeAtOnceAndAllApply) {
  INT_PTR result = Run([](HWND sheet) {
    EXPECT_NE(qx::ui::CurrentPage(sheet), nullptr);
    EXPECT_TRUE(qx::ui::SelectPage(sheet, 1));
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(journal_.events,
            (std::vector<std::string>{"0:init", "1:init", "2:init", "sheet:initialized", "0:setactive", "0:killactive",
                                      "1:setactive", "1:killactive", "0:apply", "1:apply", "2:apply"}));
}

TEST_F(PropertySheetTest, APageRefusesToBeLeftUntilItsInputIsValid) {
  journal_.refuseEmptyField = true;
  INT_PTR result = Run([](HWND sheet) {
    HWND first = qx::ui::CurrentPage(sheet);
    EXPECT_FALSE(qx::ui::SelectPage(sheet, 2));
    EXPECT_EQ(qx::ui::CurrentPage(sheet), first);
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));  // OK asks the page too, and stays
    EXPECT_NE(qx::ui::FindDialog(qx::ui::ByCaption(u"Host Settings")), nullptr);
    EXPECT_TRUE(qx::ui::SetControlText(first, kField, u"x"));
    EXPECT_TRUE(qx::ui::SelectPage(sheet, 2));
    EXPECT_NE(qx::ui::CurrentPage(sheet), first);
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDCANCEL));
  });
  EXPECT_EQ(result, 0);
  std::vector<std::string> tail(journal_.events.end() - 3, journal_.events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"0:reset", "1:reset", "2:reset"}));
  EXPECT_EQ(std::count(journal_.events.begin(), journal_.events.end(), "0:apply"), 0);
}

TEST_F(PropertySheetTest, AnInvalidApplyKeepsTheSheetOnThatPage) {
  journal_.invalidApplyPage = 2;
  header_.dwFlags &= ~PSH_NOAPPLYNOW;
  INT_PTR result = Run([&](HWND sheet) {
    EXPECT_FALSE(qx::ui::ControlEnabled(sheet, ID_APPLY_NOW));
    qx::ui::TypeText(qx::ui::CurrentPage(sheet), kField, u"a");  // PSM_CHANGED
    EXPECT_TRUE(qx::ui::ControlEnabled(sheet, ID_APPLY_NOW));
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
    // The page that found its values invalid is shown.
    EXPECT_EQ(journal_.events.back(), "2:setactive");
    EXPECT_EQ(journal_.events[journal_.events.size() - 2], "2:apply");
    EXPECT_NE(qx::ui::FindDialog(qx::ui::ByCaption(u"Host Settings")), nullptr);
    journal_.invalidApplyPage = -1;
    EXPECT_TRUE(qx::ui::ClickButton(sheet, IDOK));
  });
  EXPECT_EQ(result, 1);
}

TEST_F(PropertySheetTest, UnattendedSheetIsCancelled) {
  EXPECT_EQ(PropertySheetW(&header_), 0);
  EXPECT_EQ(journal_.events.back(), "2:reset");
  header_.nPages = 0;
  EXPECT_EQ(PropertySheetW(&header_), -1);
}

}  // namespace
