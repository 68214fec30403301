// The shell's questions and its running-scripts dialog in front of a
// person: the sdl display on a desktop in memory (Xvfb), answered with the
// desktop's keys and mouse (XTest). What the display showed with each one
// open is kept beside the test's scratch files (warm-boot.png,
// reboot-error.png, suspend.png, running-scripts.png).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "client/script/script_activation.h"
#include "client/shell/device_power.h"
#include "client/runtime/resource_ids.h"
#include "client/shell/running_scripts.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/ui/automation.h"
#include "platform/ui/messagebox.h"
#include "tests/client/script/script_run_fixture.h"
#include "tests/platform/display/sdl_desktop.h"

namespace qx::test {
namespace {

// The machine's faces before any font is made, as the client program
// registers them at its start.
const int kMachineFaces = qx::gdi::RegisterMachineFonts();

class ShellDialogsOnSdl : public ScriptRunTest {
 protected:
  void SetUp() override {
    ScriptRunTest::SetUp();
    desktop_ = &TheSdlDesktop();
    if (!desktop_->up) GTEST_FAIL() << "no sdl display: " << desktop_->why;
    // The display and the person work in real time.
    qx::time::UseRealClock();
    qx::devices::ResetSystemPowerForTest();
    qx::ui::ResetMessageBoxes();
    qx::ui::TakeEndedDialogs();
  }
  void TearDown() override {
    qx::devices::ResetSystemPowerForTest();
    ScriptRunTest::TearDown();
  }

  // Keeps what the display shows now as `picture`.
  void Keep(const std::string& picture) {
    display::WaitUntilShown(10000);
    std::error_code ignored;
    std::filesystem::copy_file(desktop_->snapshot, desktop_->folder + "/" + picture,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
  // As a person: for each box in turn, waits for it on the desktop, keeps
  // what the display shows and presses its keys.
  struct Answer {
    std::u16string caption;
    std::string picture;
    std::vector<KeySym> keys;
    int focusAfterTab = 0;  // the button Tab moves to, waited for
  };
  std::thread Person(std::vector<Answer> answers) {
    return std::thread([this, answers] {
      for (const Answer& answer : answers) {
        HWND box = qx::ui::WaitForDialog(qx::ui::ByCaption(answer.caption));
        if (!box) return;
        WaitFor([&] { return desktop_->x.Shown() != 0; });
        Keep(answer.picture);
        for (KeySym key : answer.keys) {
          desktop_->x.Tap(key);
          if (key == XK_Tab) WaitFor([&] { return qx::ui::FocusedControl(box) == answer.focusAfterTab; }, 10);
        }
        qx::ui::WaitForDialogEnd(box);
      }
    });
  }
  // A click at a point of the device's screen.
  void Click(POINT screen) {
    const POINT origin = desktop_->x.Origin(desktop_->x.Shown());
    desktop_->x.Click(origin.x + screen.x, origin.y + screen.y);
  }
  static POINT Middle(RECT area) { return POINT{(area.left + area.right) / 2, (area.top + area.bottom) / 2}; }

  SdlDesktop* desktop_ = nullptr;
};

TEST_F(ShellDialogsOnSdl, TheWarmBootQuestionIsAnsweredWithReturn) {
  qx::ui::HoldDialogs hold;
  std::thread person = Person({{u"Confirm Warm Boot", "warm-boot.png", {XK_Return}},
                               {u"Reboot Error", "reboot-error.png", {XK_Return}}});
  Warm_boot_device(1);
  person.join();
  const auto ended = qx::ui::TakeEndedDialogs();
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended[0].text, u"Are you sure you want to warm boot the device?");
  EXPECT_EQ(ended[0].result, IDYES);
  EXPECT_FALSE(ended[0].dismissed);
  EXPECT_EQ(ended[1].text, u"Unable to warm boot the device!");
  EXPECT_EQ(ended[1].result, IDOK);
  EXPECT_FALSE(ended[1].dismissed);
  EXPECT_EQ(qx::devices::TakeSystemPowerRequests().size(), 1u);
}

TEST_F(ShellDialogsOnSdl, TheSuspendQuestionIsDeclinedWithTheKeys) {
  qx::ui::HoldDialogs hold;
  std::thread person = Person({{u"Confirm Suspend", "suspend.png", {XK_Tab, XK_Return}, IDNO}});
  EXPECT_EQ(Suspend_device(1, 0, 0), 1);
  person.join();
  const auto ended = qx::ui::TakeEndedDialogs();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].result, IDNO);
  EXPECT_TRUE(qx::devices::TakeSystemPowerRequests().empty());
}

TEST_F(ShellDialogsOnSdl, TheRunningScriptsAreCancelledWithTheMouse) {
  Load_resource_module();
  for (int session = 0; session < 2; ++session) Start_connect_scripts(session);
  ScriptBuilder first = Looping_script("First");
  ScriptBuilder second = Looping_script("Second");
  ASSERT_EQ(Activate_script(Load(first), nullptr, 0, 0), 1);
  ASSERT_EQ(Activate_script(Load(second), nullptr, 1, 0), 1);
  qx::ui::HoldDialogs hold;
  int rowsShown = 0;
  int rowsLeft = 0;
  std::thread person([&] {
    HWND dialog = qx::ui::WaitForDialog(qx::ui::ByTemplate(IDD_RUNNING_SCRIPTS));
    if (!dialog) return;
    HWND list = GetDlgItem(dialog, IDC_RUNNING_SCRIPTS_LIST);
    WaitFor([&] { return qx::ui::ItemCount(dialog, IDC_RUNNING_SCRIPTS_LIST) == 2; }, 10);
    rowsShown = qx::ui::ItemCount(dialog, IDC_RUNNING_SCRIPTS_LIST);
    WaitFor([&] { return desktop_->x.Shown() != 0; });
    Keep("running-scripts.png");
    // The second row, then the button that cancels it.
    RECT row{};
    row.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
    MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&row), 2);
    // On its first column: the row reaches past the list's visible width.
    Click(POINT{row.left + 10, (row.top + row.bottom) / 2});
    WaitFor([&] { return qx::ui::ControlEnabled(dialog, IDC_RUNNING_SCRIPTS_CANCEL); }, 10);
    Keep("running-scripts-selected.png");
    RECT button{};
    GetWindowRect(GetDlgItem(dialog, IDC_RUNNING_SCRIPTS_CANCEL), &button);
    Click(Middle(button));
    HWND question = qx::ui::WaitForDialog(qx::ui::ByCaption(u"Confirm Cancel"));
    if (!question) return;
    Keep("running-scripts-question.png");
    desktop_->x.Tap(XK_Return);
    qx::ui::WaitForDialogEnd(question);
    WaitFor([&] { return qx::ui::ItemCount(dialog, IDC_RUNNING_SCRIPTS_LIST) == 1; }, 10);
    rowsLeft = qx::ui::ItemCount(dialog, IDC_RUNNING_SCRIPTS_LIST);
    Keep("running-scripts-after.png");
    RECT ok{};
    GetWindowRect(GetDlgItem(dialog, IDOK), &ok);
    Click(Middle(ok));
  });
  Show_running_scripts(nullptr, 0);
  person.join();
  EXPECT_EQ(rowsShown, 2);
  EXPECT_EQ(rowsLeft, 1);
  SessionScriptsSnapshot slots{};
  Snapshot_session_scripts(1, &slots);
  EXPECT_TRUE(!slots.slots[0].used || slots.slots[0].cancelled);
  const auto ended = qx::ui::TakeEndedDialogs();
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended[0].caption, u"Confirm Cancel");
  EXPECT_EQ(ended[0].result, IDYES);
  EXPECT_EQ(ended[1].templateId, IDD_RUNNING_SCRIPTS);
  EXPECT_EQ(ended[1].result, IDOK);
  EXPECT_FALSE(ended[1].dismissed);
}

}  // namespace
}  // namespace qx::test
