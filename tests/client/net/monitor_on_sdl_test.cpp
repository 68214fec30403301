// The session monitor in front of a person: the application object's
// windows on the sdl display of a desktop in memory (Xvfb), keys pressed on
// that desktop (XTest). While the console holds remote control the
// device's own keys are swallowed and "-- Session Locked --" is shown; the
// console's message box and input box come up on the device and the person
// answers them with the desktop's keys. What the display showed is kept
// beside the display's scratch files (monitor-locked.png, monitor-box.png,
// monitor-input.png).
#include <gtest/gtest.h>

#include <string>

#include "client/net/monitor_server.h"
#include "client/net/monitor_server_state.h"
#include "client/shell/message_line_state.h"
#include "platform/ui/automation.h"
#include "tests/client/resource_module.h"
#include "tests/client/shell/key_app_on_sdl.h"

namespace {

const int kMachineFaces = qx::gdi::RegisterMachineFonts();

std::string U32(DWORD value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = char(value >> (8 * i));
  return out;
}

class MonitorOnSdl : public qx::test::KeyAppOnSdl {
 protected:
  void SetUp() override {
    KeyAppOnSdl::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(qx::test::Load_client_resources("resources/dialogs.rsc"));
  }
  void BeforeAppTeardown() override {
    Set_monitor_control_mode(0);
    // The console's prompts that were answered but never sent.
    while (MonitorPendingBox* box = g_Monitor.pendingBoxes) {
      g_Monitor.pendingBoxes = box->next;
      delete box;
    }
    while (MonitorPendingInput* input = g_Monitor.pendingInputs) {
      g_Monitor.pendingInputs = input->next;
      free(input->result.value);
      delete input;
    }
  }
  void Keep(const std::string& picture) {
    Pump();
    RedrawWindow(app_->MainWindow(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    qx::test::Keep_shown(*desktop_, picture);
  }
};

TEST_F(MonitorOnSdl, UnderRemoteControlTheDevicesKeysAreSwallowedAndTheLockLineShows) {
  Set_monitor_control_mode(1);
  desktop_->x.Tap(XK_a);
  desktop_->x.Tap(XK_b);
  ASSERT_TRUE(Until([] { return g_MessageLines.shown != 0; })) << "the lock line came up with the first key";
  EXPECT_STREQ(g_MessageLines.lines[0], "-- Session Locked --");
  Keep("monitor-locked.png");
  EXPECT_TRUE(Taken().empty()) << "the keys reached the session";
  Set_monitor_control_mode(0);
  desktop_->x.Tap(XK_c);
  EXPECT_TRUE(Until([&] { return Key_queue_not_empty(); })) << "a key after the console let go";
}

TEST_F(MonitorOnSdl, APersonAnswersTheConsolesBoxAndInputOnTheDevice) {
  qx::ui::HoldDialogs hold;
  const std::string box = U32(25) + U32(8) + U32(MB_YESNO) + U32(41) + std::string("Restart the session now?\0", 25) +
                          std::string("Console\0", 8);
  Monitor_show_console_message_box(reinterpret_cast<const BYTE*>(box.data()), DWORD(box.size()));
  // Waited for with the session's messages handled, as the client's loop
  // does: the box's thread may need an answer from this one to come up.
  HWND shown = nullptr;
  ASSERT_TRUE(Until([&] { return (shown = qx::ui::FindDialog(qx::ui::ByCaption(u"Console"))) != nullptr; }));
  qx::test::WaitFor([&] { return desktop_->x.Shown() != 0; });
  Keep("monitor-box.png");
  desktop_->x.Tap(XK_Return);  // Yes is the default button
  ASSERT_NE(g_Monitor.pendingBoxes, nullptr);
  ASSERT_TRUE(Until([] { return g_Monitor.pendingBoxes->result.done.load() != 0; }));
  EXPECT_EQ(g_Monitor.pendingBoxes->result.result.load(), IDYES);

  const std::string texts = std::string("Badge number\0", 13) + std::string("Console\0", 8) + std::string("\0", 1);
  const std::string input = U32(13) + U32(8) + U32(1) + U32(0) + U32(6) + U32(0) + U32(0) + U32(0) + U32(52) + texts;
  Monitor_show_console_input_box(reinterpret_cast<const BYTE*>(input.data()), DWORD(input.size()));
  HWND dialog = nullptr;
  ASSERT_TRUE(Until([&] { return (dialog = qx::ui::FindDialog(qx::ui::ByTemplate(3005))) != nullptr; }));
  EXPECT_EQ(qx::ui::ControlText(dialog, 1160), u"Badge number");
  for (KeySym key : {XK_4, XK_2, XK_7}) desktop_->x.Tap(key);
  EXPECT_TRUE(qx::test::WaitFor([&] { return qx::ui::ControlText(dialog, 1161) == u"427"; }, 10));
  qx::test::WaitFor([&] { return desktop_->x.Shown() != 0; });
  Keep("monitor-input.png");
  desktop_->x.Tap(XK_Return);
  ASSERT_NE(g_Monitor.pendingInputs, nullptr);
  MonitorPendingInput* pending = g_Monitor.pendingInputs;
  ASSERT_TRUE(Until([&] { return pending->result.done.load() != 0; }));
  ASSERT_NE(pending->result.value, nullptr);
  EXPECT_EQ(std::u16string(pending->result.value), u"427");
}

}  // namespace
