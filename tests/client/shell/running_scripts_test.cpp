// The running-scripts dialog driven through the automation interface while
// scripts loop in their slots: the report of each slot (each row with its
// own wait state), cancelling the selected rows after the question, and
// the refresh that stops while rows are selected.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client/script/script_activation.h"
#include "client/runtime/resource_ids.h"
#include "client/shell/running_scripts.h"
#include "platform/ui/automation.h"
#include "platform/ui/messagebox.h"
#include "tests/client/script/script_run_fixture.h"

namespace qx::test {
namespace {

// Drives the dialog from the test thread while Show_running_scripts runs on a second one. A test
// activates looping scripts, waits for the dialog and its rows, selects a row, queues the answer
// to the question and clicks cancel. It then checks the script slots as well as the list, since
// the two are updated separately. Each test closes the dialog before it joins the second thread.
class RunningScriptsTest : public ScriptRunTest {
 protected:
  void SetUp() override {
    ScriptRunTest::SetUp();
    Load_resource_module();
    qx::ui::ResetMessageBoxes();
    // Both sessions are made ready here because the first test activates a script in each.
    for (int session = 0; session < 2; ++session) Start_connect_scripts(session);
  }
  void TearDown() override {
    qx::ui::ResetMessageBoxes();
    ScriptRunTest::TearDown();
  }
  // The list's rows, each as its cells joined by '|'.
  static std::vector<std::string> Rows(HWND dialog) {
    std::vector<std::string> rows;
    const int count = qx::ui::ItemCount(dialog, IDC_RUNNING_SCRIPTS_LIST);
    for (int item = 0; item < count; ++item) {
      std::string row;
      for (int column = 0; column < 7; ++column) {
        // The bar goes before every cell but the first, so seven cells give six bars and an empty
        // cell still keeps its place.
        if (column) row += "|";
        row += NarrowUtf8(qx::ui::ItemText(dialog, IDC_RUNNING_SCRIPTS_LIST, item, column));
      }
      rows.push_back(row);
    }
    return rows;
  }
  // The refresh thread fills the list in its own time.
  static bool WaitForRows(HWND dialog, size_t count) {
    // Polls up to 2000 times with 5 ms between, so it gives up after ten seconds or a little more.
    // Only the number of rows is compared; callers check the texts themselves.
    for (int i = 0; i < 2000; ++i) {
      if (Rows(dialog).size() == count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  static void Select(HWND dialog, int item, bool selected) {
    LVITEMW state{};
    // Only the bits in the mask are changed, so a zero state under this mask deselects the row and
    // leaves its other state bits alone.
    state.stateMask = LVIS_SELECTED;
    state.state = selected ? LVIS_SELECTED : 0;
    SendMessageW(GetDlgItem(dialog, IDC_RUNNING_SCRIPTS_LIST), LVM_SETITEMSTATE, static_cast<WPARAM>(item),
                 reinterpret_cast<LPARAM>(&state));
  }
};

TEST_F(RunningScriptsTest, TheRowsShowEachSlotAndCancelTheSelectedOnes) {
  ScriptBuilder first = Looping_script("First");
  ScriptBuilder second = Looping_script("Second");
  QX_Macro* one = Load(first);
  QX_Macro* two = Load(second);
  ASSERT_EQ(Activate_script(one, nullptr, 0, 0), 1);
  ASSERT_EQ(Activate_script(two, nullptr, 1, 0), 1);
  // The second session's script waits: its own row says so.
  g_abScriptSlotWaiting[Script_slot_index(1, 0)] = 1;

  qx::ui::HoldDialogs hold;
  // The dialog gets a thread of its own so that this one stays free to click and to read the list.
  std::thread shown([] { Show_running_scripts(nullptr, 0); });
  HWND dialog = qx::ui::WaitForDialog(qx::ui::ByTemplate(IDD_RUNNING_SCRIPTS));
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(WaitForRows(dialog, 2));
  // The fifth cell is True only for the slot whose waiting flag was set above. The sixth goes with
  // the session counted from one: 1 for session 0, 2 for session 1.
  EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"First|N/A|No|N/A|False|1|0", "Second|N/A|No|N/A|True|2|0"}));
  EXPECT_FALSE(qx::ui::ControlEnabled(dialog, IDC_RUNNING_SCRIPTS_CANCEL));

  Select(dialog, 1, true);
  EXPECT_TRUE(qx::ui::ControlEnabled(dialog, IDC_RUNNING_SCRIPTS_CANCEL)) << "a selected row can be cancelled";
  // The answer must be queued before the click, because the click is what raises the question.
  qx::ui::QueueMessageBoxAnswer(IDYES);
  ASSERT_TRUE(qx::ui::ClickButton(dialog, IDC_RUNNING_SCRIPTS_CANCEL));
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Confirm Cancel");
  EXPECT_EQ(boxes[0].text, u"Confirm Cancel Script(s)");
  SessionScriptsSnapshot slots{};
  Snapshot_session_scripts(1, &slots);
  // The script ends in its own time: the slot may already be free or may still be in use with its
  // cancelled mark set, and either will do.
  EXPECT_TRUE(!slots.slots[0].used || slots.slots[0].cancelled) << "the second session's script is cancelled";
  Snapshot_session_scripts(0, &slots);
  EXPECT_TRUE(slots.slots[0].used && !slots.slots[0].cancelled);
  // The refresh starts again and shows what is left.
  ASSERT_TRUE(WaitForRows(dialog, 1));
  // The old list had two rows, so the wait for one row cannot have been met by it.
  EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"First|N/A|No|N/A|False|1|0"}));
  // The selection went with the cancelled row, which turns the button off again.
  EXPECT_FALSE(qx::ui::ControlEnabled(dialog, IDC_RUNNING_SCRIPTS_CANCEL));

  ASSERT_TRUE(qx::ui::ClickButton(dialog, IDOK));
  shown.join();
}

TEST_F(RunningScriptsTest, NoAnswerKeepsTheScripts) {
  ScriptBuilder first = Looping_script("First");
  ASSERT_EQ(Activate_script(Load(first), nullptr, 0, 0), 1);
  qx::ui::HoldDialogs hold;
  std::thread shown([] { Show_running_scripts(nullptr, 0); });
  HWND dialog = qx::ui::WaitForDialog(qx::ui::ByTemplate(IDD_RUNNING_SCRIPTS));
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(WaitForRows(dialog, 1));
  Select(dialog, 0, true);
  qx::ui::QueueMessageBoxAnswer(IDNO);
  ASSERT_TRUE(qx::ui::ClickButton(dialog, IDC_RUNNING_SCRIPTS_CANCEL));
  // The slot is still occupied, so the script was left running.
  EXPECT_NE(Slot(0, 0), nullptr);
  // The selection goes even though nothing was cancelled; otherwise the refresh would stay
  // stopped.
  EXPECT_EQ(SendMessageW(GetDlgItem(dialog, IDC_RUNNING_SCRIPTS_LIST), LVM_GETSELECTEDCOUNT, 0, 0), 0)
      << "the selection is cleared";
  EXPECT_FALSE(qx::ui::ControlEnabled(dialog, IDC_RUNNING_SCRIPTS_CANCEL));
  qx::ui::PressKey(dialog, VK_ESCAPE);
  // Joining first makes sure the dialog has ended before the list of ended dialogs is read.
  shown.join();
  const auto ended = qx::ui::TakeEndedDialogs();
  ASSERT_FALSE(ended.empty());
  EXPECT_EQ(ended.back().templateId, IDD_RUNNING_SCRIPTS);
}

}  // namespace
}  // namespace qx::test
