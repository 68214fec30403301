/*
 * Drives Shell_NotifyIcon with hand-filled records and checks what qx::ui::NotifyIcons() lists
 * afterwards. The tests build their records with Data, send them as add, modify or delete
 * requests, and compare return values as well as the list, whose order is expected to be the order
 * of adding.
 */
#include "platform/ui/notifyicon.h"

#include <gtest/gtest.h>

#include "platform/windows.h"
#include "tests/support/device_test.h"

namespace {

class NotifyIconTest : public qx::test::DeviceTest {
 protected:
  static NOTIFYICONDATAW Data(UINT id, UINT flags, const char16_t* tip = u"") {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = reinterpret_cast<HWND>(intptr_t(0x100));
    data.uID = id;
    data.uFlags = flags;
    data.uCallbackMessage = 0x8001;
    // The handle is a made-up number derived from the id: id 1 gives 0x201 and id 2 gives 0x202,
    // so icons can be told apart.
    data.hIcon = reinterpret_cast<HICON>(intptr_t(0x200 + id));
    for (size_t i = 0; tip[i] && i < 63; ++i) data.szTip[i] = tip[i];
    return data;
  }
};

TEST_F(NotifyIconTest, AddModifyDelete) {
  NOTIFYICONDATAW battery = Data(1, NIF_MESSAGE | NIF_ICON | NIF_TIP, u"Battery");
  NOTIFYICONDATAW signal = Data(2, NIF_ICON);
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &battery));
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &signal));
  auto icons = qx::ui::NotifyIcons();
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[0].tip, u"Battery");
  EXPECT_EQ(icons[0].callbackMessage, 0x8001u);
  EXPECT_EQ(icons[1].callbackMessage, 0u) << "only the fields the flags name";

  NOTIFYICONDATAW change = Data(1, NIF_TIP, u"Low");
  // Without NIF_ICON this null must be ignored, so the listed icon stays 0x201.
  change.hIcon = nullptr;
  ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &change));
  icons = qx::ui::NotifyIcons();
  EXPECT_EQ(icons[0].tip, u"Low");
  EXPECT_EQ(icons[0].icon, battery.hIcon) << "the icon was not named";

  ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &battery));
  icons = qx::ui::NotifyIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].id, 2u);
}

TEST_F(NotifyIconTest, RefusedRequests) {
  NOTIFYICONDATAW icon = Data(1, NIF_ICON);
  EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &icon)) << "not there yet";
  EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &icon));
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &icon));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &icon)) << "added twice";
  EXPECT_FALSE(Shell_NotifyIcon(7, &icon));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, nullptr));
  // The unused id 3 rules out a duplicate as the cause of the refusal, which leaves the 12-byte
  // cbSize.
  NOTIFYICONDATAW shortRecord = Data(3, NIF_ICON);
  shortRecord.cbSize = 12;
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &shortRecord));
  // Six requests were refused; the single accepted add is what remains.
  EXPECT_EQ(qx::ui::NotifyIcons().size(), 1u);
}

TEST_F(NotifyIconTest, ALongTipIsCutAt63Characters) {
  NOTIFYICONDATAW icon = Data(1, NIF_TIP);
  for (auto& c : icon.szTip) c = u'x';  // no terminator at all
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &icon));
  EXPECT_EQ(qx::ui::NotifyIcons()[0].tip.size(), 63u);
}

}  // namespace
