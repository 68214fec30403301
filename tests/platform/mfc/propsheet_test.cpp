/*
 * Drives property sheets through their windows and compares the order of page calls with a log.
 * The pages pass their number through the framework's exchange, so leaving a page stores and
 * checks its field, and coming back fills the field again. A modal sheet blocks in DoModal and
 * therefore runs on a worker thread while the test acts as the user. The child sheets live in a
 * modeless dialog on the test's own thread, where pages are also added and removed while the sheet
 * is open.
 */
#include "platform/mfc/propsheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/automation.h"
#include "platform/ui/tabctrl.h"
#include "tests/support/device_test.h"

namespace {

// Written on the sheet's thread, read after it has ended.
struct Log {
  std::mutex lock;
  std::vector<std::string> events;
  void Add(std::string event) {
    std::lock_guard<std::mutex> hold(lock);
    events.push_back(std::move(event));
  }
};

// A page with one number from 1 to 10 that logs being shown, left and applied. It holds the log by
// reference, so the log must be declared before the pages and outlive them.
class NumberPage : public CPropertyPage {
 public:
  NumberPage(UINT templateId, int control, Log& log, std::string name)
      : CPropertyPage(templateId), control_(control), log_(log), name_(std::move(name)) {}
  void DoDataExchange(CDataExchange* dx) override {
    // Runs in both directions: it fills the control from value, or reads the control into value.
    // The range check must come straight after the exchange of its own control, because a failure
    // puts the focus back on the control exchanged last.
    DDX_Text(dx, control_, value);
    DDV_MinMaxInt(dx, value, 1, 10);
  }
  BOOL OnSetActive() override {
    log_.Add("set " + name_);
    return CPropertyPage::OnSetActive();
  }
  BOOL OnKillActive() override {
    // The base call comes first because it does the exchange and the check, and its result decides
    // which word is logged. With 99 in the field it returns FALSE and the log gets "stay".
    BOOL left = CPropertyPage::OnKillActive();
    log_.Add(std::string(left ? "leave " : "stay ") + name_);
    return left;
  }
  BOOL OnApply() override {
    log_.Add("apply " + name_);
    return CPropertyPage::OnApply();
  }
  int value = 3;

 private:
  int control_;
  Log& log_;
  std::string name_;
};

class MfcPropertySheetTest : public qx::test::DeviceTest {};

TEST_F(MfcPropertySheetTest, PagesExchangeWhenLeftAndRefreshWhenComeBackTo) {
  Log log;
  NumberPage host(210, 1101, log, "host");
  NumberPage terminal(211, 1102, log, "terminal");
  CPropertySheet sheet(u"Options");
  sheet.AddPage(&host);
  sheet.AddPage(&terminal);
  // Set before DoModal, since the flags are used when the sheet's window is made.
  sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
  EXPECT_EQ(2, sheet.GetPageCount());
  EXPECT_EQ(0, sheet.GetActiveIndex());

  qx::ui::HoldDialogs hold;
  INT_PTR result = 0;
  // DoModal does not return until the sheet closes, so it needs its own thread. The result, the
  // values and the log are read after join, when nothing writes to them any more.
  std::thread worker([&] { result = sheet.DoModal(); });
  HWND window = qx::ui::WaitForDialog(qx::ui::ByCaption(u"Options"));
  ASSERT_NE(nullptr, window);
  EXPECT_FALSE(qx::ui::ControlVisible(window, 0x3021));  // no Apply button
  HWND hostPage = qx::ui::CurrentPage(window);
  ASSERT_NE(nullptr, hostPage);
  EXPECT_EQ(u"3", qx::ui::ControlText(hostPage, 1101));

  // A value out of range keeps the page, with the framework's message.
  qx::ui::SetControlText(hostPage, 1101, u"99");
  // The answer is queued first because the message box comes up inside SelectPage, which could not
  // return without it.
  qx::ui::QueueMessageBoxAnswer(IDOK);
  EXPECT_FALSE(qx::ui::SelectPage(window, 1));
  EXPECT_EQ(hostPage, qx::ui::CurrentPage(window));
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"Please enter a whole number from 1 to 10.", boxes[0].text);

  qx::ui::SetControlText(hostPage, 1101, u"7");
  EXPECT_TRUE(qx::ui::SelectPage(window, 1));
  HWND terminalPage = qx::ui::CurrentPage(window);
  qx::ui::SetControlText(terminalPage, 1102, u"9");
  EXPECT_TRUE(qx::ui::SelectPage(window, 0));
  // The 7 was stored in value when the page was left and written to the field again when it came
  // back.
  EXPECT_EQ(u"7", qx::ui::ControlText(hostPage, 1101));
  qx::ui::ClickButton(window, IDOK);
  worker.join();

  EXPECT_EQ(IDOK, result);
  EXPECT_EQ(7, host.value);
  EXPECT_EQ(9, terminal.value);
  // The refused 99 gives "stay host" with no "set" after it, as the page never changed. OK first
  // leaves the current page, which checks it, and then applies both pages in order.
  const std::vector<std::string> expected = {"set host",      "stay host",  "leave host", "set terminal",
                                             "leave terminal", "set host",  "leave host", "apply host",
                                             "apply terminal"};
  EXPECT_EQ(expected, log.events);
  EXPECT_EQ(nullptr, sheet.m_hWnd);
}

TEST_F(MfcPropertySheetTest, PagesAreKeptInOrderBeforeTheSheetOpens) {
  Log log;
  NumberPage a(210, 1101, log, "a");
  NumberPage b(211, 1102, log, "b");
  NumberPage c(211, 1102, log, "c");
  // The last argument is the index of the page to start on. It already counts as the active index
  // before a window exists.
  CPropertySheet sheet(u"Options", nullptr, 1);
  sheet.AddPage(&a);
  sheet.AddPage(&b);
  sheet.AddPage(&b);  // once only
  sheet.AddPage(&c);
  EXPECT_EQ(3, sheet.GetPageCount());
  EXPECT_EQ(1, sheet.GetActiveIndex());
  sheet.RemovePage(7);  // out of range: nothing
  sheet.RemovePage(&a);
  EXPECT_EQ(2, sheet.GetPageCount());
  EXPECT_EQ(&b, sheet.GetPage(0));
  EXPECT_EQ(&c, sheet.GetPage(1));
  EXPECT_EQ(nullptr, sheet.GetPage(2));
  EXPECT_FALSE(sheet.SetActivePage(5));
  EXPECT_TRUE(sheet.SetActivePage(&c));
  EXPECT_EQ(1, sheet.GetActiveIndex());
  CPropertySheet empty(u"Empty");
  // With no pages there is nothing to show, so DoModal returns at once and needs no worker thread.
  EXPECT_EQ(-1, empty.DoModal());
}

// A modeless dialog holding a child sheet, as the host editor's main window
// does; everything runs on the test's thread.
class MfcChildSheetTest : public MfcPropertySheetTest {
 protected:
  void SetUp() override {
    MfcPropertySheetTest::SetUp();
    ASSERT_TRUE(dialog.Create(220));
  }
  void TearDown() override {
    // A test may have destroyed the dialog already, which leaves m_hWnd null. Otherwise it goes
    // here, while the sheet and the pages it shows still exist as objects.
    if (dialog.m_hWnd != nullptr) dialog.DestroyWindow();
    MfcPropertySheetTest::TearDown();
  }
  int Tabs() const {
    // Asks the tab control itself, so the number of tabs is checked apart from the sheet's own
    // page list.
    return static_cast<int>(::SendMessageW(::GetDlgItem(sheet.m_hWnd, 0x3020), TCM_GETITEMCOUNT, 0, 0));
  }
  bool Open() { return sheet.Create(&dialog, WS_CHILD | WS_VISIBLE, WS_EX_CONTROLPARENT) != FALSE; }

  // The order matters: members are destroyed from the last to the first, so the sheet goes before
  // the pages it points to, and the log goes last.
  Log log;
  CDialog dialog;
  NumberPage a{210, 1101, log, "a"};
  NumberPage b{211, 1102, log, "b"};
  NumberPage c{211, 1102, log, "c"};
  CPropertySheet sheet{u"Properties"};
};

TEST_F(MfcChildSheetTest, SitsInItsDialogAndMakesAPageWindowOnlyWhenShown) {
  sheet.AddPage(&a);
  sheet.AddPage(&b);
  ASSERT_TRUE(Open());
  EXPECT_EQ(dialog.m_hWnd, ::GetParent(sheet.m_hWnd));
  EXPECT_TRUE(::GetWindowLongW(sheet.m_hWnd, GWL_STYLE) & WS_CHILD);
  EXPECT_TRUE(::GetWindowLongW(sheet.m_hWnd, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  EXPECT_EQ(nullptr, ::GetDlgItem(sheet.m_hWnd, IDOK));  // the dialog has the buttons
  EXPECT_EQ(&sheet, CWnd::FromHandlePermanent(sheet.m_hWnd));
  EXPECT_EQ(2, Tabs());
  EXPECT_NE(nullptr, a.m_hWnd);
  EXPECT_EQ(nullptr, b.m_hWnd);
  EXPECT_FALSE(sheet.Create(&dialog, WS_CHILD));  // once only

  EXPECT_TRUE(sheet.SetActivePage(1));
  EXPECT_NE(nullptr, b.m_hWnd);
  EXPECT_EQ(b.m_hWnd, qx::ui::CurrentPage(sheet.m_hWnd));
  EXPECT_EQ(1, sheet.GetActiveIndex());
  EXPECT_EQ(&b, sheet.GetActivePage());

  // The sheet goes with its dialog; the pages' objects stay the caller's.
  dialog.DestroyWindow();
  EXPECT_EQ(nullptr, sheet.m_hWnd);
  EXPECT_EQ(nullptr, a.m_hWnd);
  EXPECT_EQ(nullptr, b.m_hWnd);
  // There is no "leave b": destroying the dialog does not ask the current page whether it may be
  // left.
  const std::vector<std::string> expected = {"set a", "leave a", "set b"};
  EXPECT_EQ(expected, log.events);
}

TEST_F(MfcChildSheetTest, PagesAreAddedAndRemovedWhileOpen) {
  sheet.AddPage(&a);
  ASSERT_TRUE(Open());
  sheet.AddPage(&b);
  sheet.AddPage(&c);
  EXPECT_EQ(3, sheet.GetPageCount());
  EXPECT_EQ(3, Tabs());
  EXPECT_EQ(nullptr, c.m_hWnd);  // not shown yet
  EXPECT_EQ(0, sheet.GetActiveIndex());

  // The current page is left for the next one, which shows.
  HWND aWindow = a.m_hWnd;
  // The window handle was copied beforehand because the page object loses its own when the window
  // is destroyed.
  sheet.RemovePage(&a);
  EXPECT_FALSE(::IsWindow(aWindow));
  EXPECT_EQ(2, sheet.GetPageCount());
  EXPECT_EQ(2, Tabs());
  EXPECT_EQ(&b, sheet.GetActivePage());

  // A page that refuses to go is not removed.
  qx::ui::SetControlText(b.m_hWnd, 1102, u"99");
  qx::ui::QueueMessageBoxAnswer(IDOK);
  // The 99 fails the range check when b is asked to leave, so b stays in the list and remains
  // current.
  sheet.RemovePage(0);
  EXPECT_EQ(2, sheet.GetPageCount());
  EXPECT_EQ(&b, sheet.GetActivePage());
  EXPECT_EQ(1u, qx::ui::TakeMessageBoxes().size());
  qx::ui::SetControlText(b.m_hWnd, 1102, u"4");

  // Another page goes without a word to the current one.
  sheet.RemovePage(&c);
  EXPECT_EQ(1, sheet.GetPageCount());
  EXPECT_EQ(&b, sheet.GetActivePage());

  // Removing c adds nothing, since c was never shown and b did not have to be left.
  const std::vector<std::string> expected = {"set a", "leave a", "set b", "stay b"};
  EXPECT_EQ(expected, log.events);
}

TEST_F(MfcChildSheetTest, RemovingTheOnlyPageRebuildsTheSheetWithTheNextOneAdded) {
  sheet.AddPage(&a);
  ASSERT_TRUE(Open());
  HWND first = a.m_hWnd;

  // Out of the page list at once; on screen until a page takes its place.
  sheet.RemovePage(0);
  EXPECT_EQ(0, sheet.GetPageCount());
  EXPECT_EQ(-1, sheet.GetActiveIndex());
  EXPECT_EQ(nullptr, sheet.GetActivePage());
  EXPECT_TRUE(::IsWindow(first));
  EXPECT_FALSE(sheet.SetActivePage(0));
  sheet.RemovePage(0);  // nothing left to remove

  sheet.AddPage(&b);
  sheet.AddPage(&c);
  EXPECT_FALSE(::IsWindow(first));
  EXPECT_EQ(nullptr, a.m_hWnd);
  EXPECT_EQ(2, Tabs());
  EXPECT_EQ(&b, sheet.GetActivePage());
  EXPECT_EQ(b.m_hWnd, qx::ui::CurrentPage(sheet.m_hWnd));

  // The same page removed and added again gets a new window with its
  // values, and refreshes as on a first showing.
  sheet.RemovePage(&c);
  sheet.RemovePage(&b);
  // Set after the removal and before AddPage, because the new window fills its field from value
  // when the page is first shown.
  b.value = 8;
  sheet.AddPage(&b);
  EXPECT_EQ(1, sheet.GetPageCount());
  ASSERT_NE(nullptr, b.m_hWnd);
  EXPECT_EQ(u"8", qx::ui::ControlText(b.m_hWnd, 1102));
}

TEST_F(MfcChildSheetTest, AModelessDialogIsFoundByItsTemplate) {
  EXPECT_EQ(dialog.m_hWnd, qx::ui::FindDialog(qx::ui::ByTemplate(220)));
  // Kept apart because DestroyWindow clears the dialog's m_hWnd.
  HWND window = dialog.m_hWnd;
  dialog.DestroyWindow();
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(nullptr, qx::ui::FindDialog(qx::ui::ByTemplate(220)));
}

}  // namespace
