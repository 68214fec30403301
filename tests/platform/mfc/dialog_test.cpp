/*
 * Checks modal and modeless dialogs, the exchange of values between members and controls, the
 * checks of input, the idle calls and the texts taken from string tables. Most tests run an
 * ExchangeDialog through Run, which opens it on a worker thread while the test's thread acts on
 * its controls as a user would. Members may be compared only after Run has returned, because the
 * worker writes them until it is joined. Message boxes are recorded in a list shared by all tests,
 * so it is emptied before each test and answers are queued before the click that needs them.
 */
#include "platform/mfc/dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/mfc/app.h"
#include "platform/mfc/message.h"
#include "platform/ui/automation.h"
#include "tests/platform/mfc/exchange_dialog.h"
#include "tests/support/device_test.h"
#include "tests/support/wait_scale.h"

namespace {

using namespace qx::test;

class MfcDialogTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    qx::ui::ResetMessageBoxes();
  }
  // Runs the dialog modal on a worker thread, hands it to `drive` once it
  // is open, and answers its result.
  static INT_PTR Run(ExchangeDialog& dialog, const std::function<void(HWND)>& drive) {
    // Must be in place before the worker opens the dialog, since the test's thread has to find it
    // open and act on it.
    qx::ui::HoldDialogs hold;
    INT_PTR result = 0;
    std::thread worker([&] { result = dialog.DoModal(); });
    HWND window = qx::ui::WaitForDialog(qx::ui::ByTemplate(200));
    EXPECT_NE(nullptr, window);
    if (window != nullptr) drive(window);
    // The join makes the worker's write to result visible here, so it needs no lock. DoModal
    // returns only once drive has closed the dialog, so each drive ends with a click on OK or
    // Cancel.
    worker.join();
    return result;
  }
};

TEST_F(MfcDialogTest, MembersFillTheControlsAndComeBackOnOk) {
  ExchangeDialog dialog;
  INT_PTR result = Run(dialog, [&](HWND window) {
    // The combo box is the dialog's control object now.
    EXPECT_EQ(&dialog.combo, CWnd::FromHandlePermanent(GetDlgItem(window, kCombo)));
    EXPECT_EQ(3, dialog.combo.GetCount());
    CString entry;
    dialog.combo.GetLBText(2, entry);
    EXPECT_EQ(u"German", entry.Str());
    // Index 7 lies past the three entries: the string must come back empty and not keep "German"
    // from the call before.
    dialog.combo.GetLBText(7, entry);
    EXPECT_TRUE(entry.IsEmpty());
    EXPECT_EQ(u"host", qx::ui::ControlText(window, kName));
    EXPECT_EQ(u"2", qx::ui::ControlText(window, kCount));
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), qx::ui::ButtonCheck(window, kSecure));
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), qx::ui::ButtonCheck(window, kFirstRadio + 1));
    EXPECT_EQ(1, qx::ui::SelectedItem(window, kCombo));
    EXPECT_EQ(2, qx::ui::SelectedItem(window, kList));
    qx::ui::SetControlText(window, kName, u"alpha");
    // The spaces around the number are accepted, and the member becomes 4.
    qx::ui::SetControlText(window, kCount, u" 4 ");
    // The box was checked, so one click clears it and secure comes back as 0.
    qx::ui::ClickButton(window, kSecure);
    qx::ui::ClickButton(window, kFirstRadio + 2);
    qx::ui::ChooseItem(window, kCombo, 2);
    qx::ui::ChooseItem(window, kList, 0);
    qx::ui::ClickButton(window, IDOK);
  });
  EXPECT_EQ(IDOK, result);
  EXPECT_EQ(u"alpha", dialog.name.Str());
  EXPECT_EQ(4, dialog.count);
  EXPECT_EQ(0, dialog.secure);
  EXPECT_EQ(2, dialog.emulation);
  EXPECT_EQ(u"German", dialog.language.Str());
  EXPECT_EQ(0, dialog.listIndex);
  // Closing the dialog also unbinds the combo box object, so neither wrapper is left with the
  // handle of a window that has gone.
  EXPECT_EQ(nullptr, dialog.m_hWnd);
  EXPECT_EQ(nullptr, dialog.combo.m_hWnd);
}

TEST_F(MfcDialogTest, AFailedCheckShowsTheLimitsAndKeepsTheDialogOpen) {
  struct Case {
    int control;
    const char16_t* text;  // put into the control after it was filled
    const char16_t* message;
  };
  // A number too large for an int, such as 99999999999, is reported like text that is no number. 5
  // and -1 do convert and fail only against the range from 1 to 4.
  const Case cases[] = {
      // The edit's limit keeps typing within 8 characters: a member that
      // was already longer is what the check catches.
      {kName, nullptr, u"Please enter no more than 8 characters."},
      {kCount, u"12x", u"Please enter a whole number."},
      {kCount, u"99999999999", u"Please enter a whole number."},
      {kCount, u"5", u"Please enter a whole number from 1 to 4."},
      {kCount, u"-1", u"Please enter a whole number from 1 to 4."},
  };
  for (const Case& k : cases) {
    ExchangeDialog dialog;
    if (k.text == nullptr) dialog.name = u"ninechars";
    qx::ui::ResetMessageBoxes();
    INT_PTR result = Run(dialog, [&](HWND window) {
      if (k.text != nullptr) qx::ui::SetControlText(window, k.control, k.text);
      // The click runs the check and its message box before it returns, so the answer has to be
      // waiting already.
      qx::ui::QueueMessageBoxAnswer(IDOK);
      qx::ui::ClickButton(window, IDOK);
      // Still open, the offending control focused with its text selected.
      EXPECT_EQ(window, qx::ui::FindDialog(qx::ui::ByTemplate(200)));
      EXPECT_EQ(k.control, qx::ui::FocusedControl(window));
      // EM_GETSEL packs the start into the low word and the end into the high word. A start of 0
      // and an end equal to the text's length mean that all of it is selected.
      DWORD selection = static_cast<DWORD>(SendDlgItemMessageW(window, k.control, EM_GETSEL, 0, 0));
      EXPECT_EQ(0u, LOWORD(selection));
      EXPECT_EQ(qx::ui::ControlText(window, k.control).size(), HIWORD(selection));
      // Cancel leaves without checking the fields again, which is why exactly one message box is
      // expected.
      qx::ui::ClickButton(window, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, result);
    auto boxes = qx::ui::TakeMessageBoxes();
    ASSERT_EQ(1u, boxes.size()) << CStringA(k.message).GetString();
    EXPECT_EQ(std::u16string(k.message), boxes[0].text);
  }
}

TEST_F(MfcDialogTest, MaxCharsAlsoLimitsTheEdit) {
  ExchangeDialog dialog;
  Run(dialog, [](HWND window) {
    EXPECT_EQ(8, static_cast<int>(SendDlgItemMessageW(window, kName, EM_GETLIMITTEXT, 0, 0)));
    qx::ui::ClickButton(window, IDCANCEL);
  });
}

TEST_F(MfcDialogTest, KickIdleComesOnlyWhileTheQueueIsEmpty) {
  ExchangeDialog dialog;
  Run(dialog, [&](HWND window) {
    // Polls (bounded) until the first idle time has had its two passes.
    auto until = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(10));
    while (dialog.kickCount.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    qx::ui::SetControlText(window, kName, u"x");
    qx::ui::ClickButton(window, IDCANCEL);
  });
  // The handler adds to kicks on the dialog's thread under this lock, so the test reads the list
  // under it too.
  std::lock_guard<std::mutex> hold(dialog.kickLock);
  ASSERT_GE(dialog.kicks.size(), 2u);
  // Each idle time counts 0, 1 and stops there because the handler says so.
  EXPECT_EQ(0, dialog.kicks[0]);
  // The number of idle times depends on timing, so only the pattern is checked: 0, 1, 0, 0, 1
  // passes, while a 1 straight after another 1, or any 2, fails.
  for (size_t i = 1; i < dialog.kicks.size(); ++i) {
    EXPECT_LE(dialog.kicks[i], 1);
    if (dialog.kicks[i] == 1) {
      EXPECT_EQ(0, dialog.kicks[i - 1]);
    }
  }
}

TEST_F(MfcDialogTest, EndDialogBeforeTheLoopRunsEndsAtOnceWithItsResult) {
  ExchangeDialog dialog;
  dialog.endAtOnce = true;
  qx::ui::HoldDialogs hold;
  // The dialog ends by itself, so DoModal can run on the test's own thread without a worker to
  // close it.
  EXPECT_EQ(77, dialog.DoModal());
  EXPECT_EQ(nullptr, dialog.m_hWnd);
  EXPECT_EQ(nullptr, qx::ui::FindDialog(qx::ui::ByTemplate(200)));
}

TEST_F(MfcDialogTest, AModelessDialogIsMadeFromItsTemplateAndHiddenByEndDialog) {
  ExchangeDialog dialog;
  ASSERT_TRUE(dialog.Create(200));
  ASSERT_NE(nullptr, dialog.m_hWnd);
  EXPECT_EQ(&dialog, CWnd::FromHandlePermanent(dialog.m_hWnd));
  EXPECT_EQ(u"host", qx::ui::ControlText(dialog.m_hWnd, kName));
  dialog.ShowWindow(SW_SHOW);
  // For a modeless dialog EndDialog only hides the window; the handle stays valid until
  // DestroyWindow is called.
  dialog.EndDialog(5);
  EXPECT_FALSE(dialog.IsWindowVisible());
  EXPECT_TRUE(dialog.DestroyWindow());
  EXPECT_EQ(nullptr, dialog.m_hWnd);
  CDialog missing;
  EXPECT_FALSE(missing.Create(999));
  EXPECT_EQ(nullptr, missing.m_hWnd);
}

TEST_F(MfcDialogTest, AMissingTemplateAnswersMinusOne) {
  CDialog dialog(999);
  // -1 differs from both IDOK and IDCANCEL, so a caller can tell a dialog that never opened from
  // one that was closed.
  EXPECT_EQ(-1, dialog.DoModal());
}

TEST_F(MfcDialogTest, FormatMessageFromTheStringTable) {
  CString text;
  // The unsigned number selects the string table's entry as the format; the inserts then take two
  // texts and an int.
  text.FormatMessage(300u, u"alpha", u"beta", 3);
  EXPECT_EQ(u"alpha and beta both start session 3.", text.Str());
}

TEST_F(MfcDialogTest, TheFrameworksTextsComeFromItsOwnStringTable) {
  // Every number has its text, whatever the program's own resources hold.
  for (UINT id = qx::mfc::kTextUnknownError; id <= qx::mfc::kTextLast; ++id) {
    EXPECT_FALSE(qx::mfc::FrameworkText(id).empty()) << id;
  }
  // The text still holds its placeholders here; the failed range check above shows the same text
  // with 1 and 4 filled in.
  EXPECT_EQ(u"Please enter a whole number from %1 to %2.", qx::mfc::FrameworkText(qx::mfc::kTextIntegerRange));
  // One number past the last answers an empty text and does not fail.
  EXPECT_EQ(u"", qx::mfc::FrameworkText(qx::mfc::kTextLast + 1));
  CString own;
  EXPECT_FALSE(own.LoadString(qx::mfc::kTextIntegerRange));  // not the program's
}

}  // namespace
