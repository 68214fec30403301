// The host-list dialog driven as a person drives it, through automation:
// its child sheet's pages follow the selection, a failed check keeps the
// selection, the bitmap button and the system menu item work.
#include "tests/platform/mfc/hosts_dialog.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/automation.h"
#include "tests/platform/display/outside_programs.h"
#include "tests/support/device_test.h"

namespace qx::test {
namespace {

class MfcHostsDialogTest : public DeviceTest {};

TEST_F(MfcHostsDialogTest, PagesFollowTheSelectedHostAndAFailedCheckKeepsIt) {
  HostsDialog hosts;
  qx::ui::HoldDialogs hold;
  INT_PTR result = 0;
  std::thread worker([&] { result = hosts.DoModal(); });
  HWND dialog = qx::ui::WaitForDialog(qx::ui::ByTemplate(220));
  ASSERT_NE(nullptr, dialog);
  HWND sheet = hosts.sheet.m_hWnd;  // made before the dialog was shown
  ASSERT_EQ(dialog, ::GetParent(sheet));
  EXPECT_EQ(0, qx::ui::SelectedItem(dialog, kHostList));
  // Tab walks from the list into the sheet's tabs and its page.
  // A person's click on a host rebuilds the pages and leaves the focus in
  // the list; Tab then walks into the sheet's tabs and its page.
  RECT list;
  ::GetWindowRect(::GetDlgItem(dialog, kHostList), &list);
  qx::ui::ClickAt(POINT{list.left + 10, list.top + 20});
  ASSERT_TRUE(WaitFor([&] { return qx::ui::SelectedItem(dialog, kHostList) == 1; }));
  EXPECT_EQ(kHostList, qx::ui::FocusedControl(dialog));
  const std::vector<int> walk = {0x3020, kHostField, kMoveUp, IDOK};
  for (int expected : walk) {
    qx::ui::PressKey(dialog, VK_TAB);
    EXPECT_EQ(expected, qx::ui::FocusedControl(dialog));
  }
  ASSERT_TRUE(qx::ui::ChooseItem(dialog, kHostList, 0));
  EXPECT_EQ(u"3", qx::ui::ControlText(qx::ui::CurrentPage(sheet), kHostField));

  // A web host shows the web page second.
  ASSERT_TRUE(qx::ui::ChooseItem(dialog, kHostList, 1));
  ASSERT_TRUE(qx::ui::SelectPage(sheet, 1));
  HWND web = qx::ui::CurrentPage(sheet);
  ASSERT_NE(nullptr, ::GetDlgItem(web, kWebField));

  // A value out of range keeps the host and its page, with the message.
  qx::ui::SetControlText(web, kWebField, u"99");
  qx::ui::QueueMessageBoxAnswer(IDOK);
  qx::ui::ChooseItem(dialog, kHostList, 2);
  EXPECT_EQ(1, qx::ui::SelectedItem(dialog, kHostList));
  EXPECT_EQ(web, qx::ui::CurrentPage(sheet));
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"Please enter a whole number from 1 to 10.", boxes[0].text);

  qx::ui::SetControlText(web, kWebField, u"5");
  ASSERT_TRUE(qx::ui::ChooseItem(dialog, kHostList, 2));
  EXPECT_FALSE(::IsWindow(web));  // the web page went with its host
  ASSERT_TRUE(qx::ui::SelectPage(sheet, 1));
  EXPECT_NE(nullptr, ::GetDlgItem(qx::ui::CurrentPage(sheet), kTerminalField));

  // The bitmap button moves the host up; the system menu's item answers.
  EXPECT_TRUE(qx::ui::ClickButton(dialog, kMoveUp));
  EXPECT_EQ(u"gamma", qx::ui::ItemText(dialog, kHostList, 1));
  EXPECT_EQ(1, qx::ui::SelectedItem(dialog, kHostList));
  qx::ui::QueueMessageBoxAnswer(IDOK);
  ::SendMessageW(dialog, WM_SYSCOMMAND, kAboutCommand, 0);
  boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"Hosts, the framework's test dialog.", boxes[0].text);

  EXPECT_TRUE(qx::ui::ClickButton(dialog, IDOK));
  worker.join();
  EXPECT_EQ(IDOK, result);
  EXPECT_EQ(5, hosts.webPage.value);
  EXPECT_EQ(1, hosts.aboutShown);
  EXPECT_EQ(nullptr, hosts.sheet.m_hWnd);
}

}  // namespace
}  // namespace qx::test
