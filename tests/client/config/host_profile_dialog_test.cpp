/*
 * Drives the dialogs that choose, add, edit and delete host profiles, and compares their results,
 * their message boxes and the files they leave behind. A test writes its profiles and block files,
 * registers a driver for each dialog it expects, and then calls Run_host_profile_dialog, which
 * returns when the dialogs have ended. A driver must therefore be set before the call or click
 * that opens its dialog, and the answer to a question must be queued before the click that raises
 * it. HostCfgs.bin and HostDffs.bin hold one length-prefixed block per host in profile order, and
 * g_anSessionHostIndex holds positions in that same order, so adding and deleting have to keep all
 * of them in step. The checks of addresses and ports and the icon drawing are called directly,
 * without a dialog.
 */
#include "client/config/host_profile_dialog.h"

#include <gtest/gtest.h>

#include "platform/ui/automation.h"
#include "tests/client/config/host_dialogs_fixture.h"

namespace {

using qx::ui::ByTemplate;
using qx::ui::OnDialog;

// Adds two helpers to the shared fixture. Tests that also look at a caption or style take the
// message boxes themselves instead of calling Messages.
class HostProfileDialogTest : public qx::test::HostDialogsTest {
 protected:
  std::vector<std::u16string> Messages() {
    std::vector<std::u16string> texts;
    for (const auto& box : qx::ui::TakeMessageBoxes()) texts.push_back(box.text);
    return texts;
  }
  // Fills the telnet edit dialog as a person types.
  static void Fill(HWND edit, const std::u16string& alias, const std::u16string& address, const std::u16string& port) {
    qx::ui::SetControlText(edit, IDC_HOST_ALIAS, alias);
    qx::ui::SetControlText(edit, IDC_HOST_ADDRESS, address);
    qx::ui::SetControlText(edit, IDC_HOST_PORT, port);
  }
};

// Calls the address check directly with texts of both forms. Each refused address must raise
// exactly one box with the message that fits its reason, and an accepted one must raise none.
TEST(HostAddress, TheCasesOfTheDottedAndNamedForms) {
  struct Case {
    const char16_t* address;
    int result;
    const char16_t* message;
  };
  // An address that starts with a digit must be four numbers, though "/24" or "|x" may follow
  // them. A first number of 230 or 255 is refused, as is 256 in a later place, and the
  // twenty-digit number must be refused too and not wrap round to a small one. A percent sign
  // passes in %DHCPServer% and %MinusOne7, but %DHCPServer without its closing sign fails on that
  // very character.
  const Case cases[] = {
      {u"10.1.2.3", 1, nullptr},
      {u"10.1.2.3/24", 1, nullptr},
      {u"10.1.2.3|x", 1, nullptr},
      {u"host_name-1", 1, nullptr},
      {u"%DHCPServer%", 1, nullptr},
      {u"%MinusOne7", 1, nullptr},
      {u"10.1.2", 0, u"The host address must use the X.X.X.X format or start with a character."},
      {u"10.1.2.3.4", 0, u"The host address must use the X.X.X.X format or start with a character."},
      {u"10.1.x.3", 0, u"The host address must use the X.X.X.X format or start with a character."},
      {u"230.1.1.1", 0, u"The host address is not a valid IP Address."},
      {u"255.1.1.1", 0, u"The host address is not a valid IP Address."},
      {u"10.256.1.1", 0, u"The host address is not a valid IP Address."},
      {u"10.1.1.99999999999999999999", 0, u"The host address is not a valid IP Address."},
      {u"", 0, u"Please enter a host address."},
      {u"my host", 0, u"The character ' ' (0x20) cannot be included in a host address."},
      {u"%DHCPServer", 0, u"The character '%' (0x25) cannot be included in a host address."},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that the count of one below belongs to this address alone.
    qx::ui::ResetMessageBoxes();
    // The failure text is made by narrowing each UTF-16 unit to a char, which is enough for the
    // ASCII addresses of the table.
    EXPECT_EQ(Validate_host_address(c.address, nullptr), c.result) << std::string(c.address, c.address + std::char_traits<char16_t>::length(c.address));
    const auto boxes = qx::ui::TakeMessageBoxes();
    if (c.message) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, c.message);
      EXPECT_EQ(boxes[0].caption, u"Address Error");
      // The mask keeps the icon bits of the style, so the buttons do not affect the comparison.
      EXPECT_EQ(boxes[0].style & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
  // A text is never read past its end: a lone digit is too short, not more.
  const WCHAR lone[2] = {u'1', 0};
  EXPECT_EQ(Validate_host_address(lone, nullptr), 0);
  EXPECT_EQ(Validate_host_address(nullptr, nullptr), 0);
  // This is a plain TEST without a fixture, so the boxes raised by the last two calls are cleared
  // here and not left for the next test.
  qx::ui::ResetMessageBoxes();
}

// Tries both ends of the range and the values just outside them, 0 and 65536.
TEST(HostPort, OneTo65535) {
  for (DWORD port : {1u, 23u, 65535u}) EXPECT_EQ(Validate_host_port(port, nullptr), 1) << port;
  for (DWORD port : {0u, 65536u, 99999u}) EXPECT_EQ(Validate_host_port(port, nullptr), 0) << port;
  const auto boxes = qx::ui::TakeMessageBoxes();
  // One box for each refused port, and none for the three accepted ones.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, u"Please enter a host port between 1 and 65535.");
  EXPECT_EQ(boxes[0].caption, u"Port Error");
  qx::ui::ResetMessageBoxes();
}

// With a single profile there is nothing to choose: its index is returned and becomes the
// session's host at once, without a dialog.
TEST_F(HostProfileDialogTest, ChoosingAmongOneProfileNeedsNoDialog) {
  WriteProfiles({{"Only", "VT100", "10.0.0.1"}});
  // The third argument is the host to edit, or -1 where none is named. The last asks for the list
  // (0) or the icons (1).
  EXPECT_EQ(Run_host_profile_dialog(nullptr, kHostDialogChoose, -1, 0), 0);
  EXPECT_EQ(g_anSessionHostIndex[0], 0);
  EXPECT_TRUE(qx::ui::TakeEndedDialogs().empty());
}

// Without profiles the user is asked whether to add one. No gives -1; Yes opens the edit dialog,
// and the saved profile becomes the choice, so the result is its index 0.
TEST_F(HostProfileDialogTest, WithoutProfilesTheUserMayAddTheFirst) {
  qx::ui::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(Run_host_profile_dialog(nullptr, kHostDialogChoose, -1, 0), -1);
  EXPECT_EQ(Messages(), (std::vector<std::u16string>{
                            u"  No Host Profiles have been configured.  Would you like to add a Host Profile?"}));

  qx::ui::QueueMessageBoxAnswer(IDYES);
  OnDialog(ByTemplate(IDD_HOST_EDIT), [](HWND edit) {
    Fill(edit, u"First", u"10.0.0.9", u"2323");
    qx::ui::ClickButton(edit, IDC_HOST_SAVE);
  });
  EXPECT_EQ(Run_host_profile_dialog(nullptr, kHostDialogChoose, -1, 0), 0);
  const auto saved = ReadBack();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_STREQ(saved[0].server_alias_name, "First");
  EXPECT_STREQ(saved[0].server_ip_address, "10.0.0.9");
  EXPECT_EQ(saved[0].port_number, 2323);
  // The driver never touched the Type box, so the profile is saved with the entry that was
  // preselected.
  EXPECT_STREQ(saved[0].telnet_terminal_type, "IBM-3477-FC") << "the first type of the table";
}

// On a work area of 240 by 180 the question is replaced by a plain notice with an OK button, and
// the result is -1 as for No.
TEST_F(HostProfileDialogTest, OnALowWorkAreaThereIsNoOfferToAdd) {
  RECT low{0, 0, 240, 180};
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETWORKAREA, 0, &low, 0));
  EXPECT_EQ(Run_host_profile_dialog(nullptr, kHostDialogChoose, -1, 0), -1);
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"No Host Profiles have been configured.");
  EXPECT_EQ(boxes[0].caption, u"No Host Profile");
  // The low four bits of the style hold the set of buttons. MB_OK is 0 there, so a Yes/No question
  // would fail the check.
  EXPECT_EQ(boxes[0].style & 0xF, UINT(MB_OK));
}

// Up and Left go back one line, Down and Right go forward, and both directions wrap at the ends.
// Return then takes the line that is selected.
TEST_F(HostProfileDialogTest, TheChoiceListsKeysGoRoundAndTakeTheSelection) {
  WriteProfiles({{"One", "VT100", "10.0.0.1"}, {"Two", "VT100", "10.0.0.2"}, {"Three", "VT100", "10.0.0.3"}});
  g_anSessionHostIndex[0] = 0;
  std::vector<int> seen;
  OnDialog(ByTemplate(IDD_HOST_SELECT_LIST), [&](HWND list) {
    seen.push_back(qx::ui::SelectedItem(list, IDC_HOST_LIST));
    for (int key : {VK_UP, VK_LEFT, VK_DOWN, VK_RIGHT, VK_DOWN}) {
      qx::ui::PressKey(list, key);
      seen.push_back(qx::ui::SelectedItem(list, IDC_HOST_LIST));
    }
    qx::ui::PressKey(list, VK_RETURN);
  });
  EXPECT_EQ(Run_host_profile_dialog(nullptr, kHostDialogChoose, -1, 0), 1);
  EXPECT_EQ(seen, (std::vector<int>{0, 2, 1, 2, 0, 1}));
}

// The list that asks whose settings to edit says so in its title and
// button, and leaves the session's own host as it was, chosen or cancelled.
TEST_F(HostProfileDialogTest, TheChoiceOfAHostForItsSettingsSaysSoAndKeepsTheSessionsHost) {
  WriteProfiles({{"One", "VT100", "10.0.0.1"}, {"Two", "VT100", "10.0.0.2"}});
  for (const int button : {IDC_HOST_SELECT, IDCANCEL}) {
    SCOPED_TRACE(button);
    g_anSessionHostIndex[0] = 0;
    std::u16string title, pressed;
    OnDialog(ByTemplate(IDD_HOST_SELECT_LIST), [&](HWND list) {
      WCHAR caption[64] = {};
      GetWindowTextW(list, caption, 64);
      title = caption;
      pressed = qx::ui::ControlText(list, IDC_HOST_SELECT);
      // The other host's line is selected in both rounds, so an index written to the session on
      // selection would show after Cancel as well as after Edit.
      qx::ui::ChooseItem(list, IDC_HOST_LIST, 1);
      qx::ui::ClickButton(list, button);
    });
    // The chosen host comes back as the result, 1 or -1 after Cancel, and is not written to the
    // session.
    EXPECT_EQ(Choose_host_for_settings(nullptr, 0), button == IDCANCEL ? -1 : 1);
    EXPECT_EQ(title, u"Host Settings");
    EXPECT_EQ(pressed, u"&Edit");
    EXPECT_EQ(g_anSessionHostIndex[0], 0) << "the session's host changed";
  }
  // The choice for connecting is as it was.
  std::u16string title;
  OnDialog(ByTemplate(IDD_HOST_SELECT_LIST), [&](HWND list) {
    WCHAR caption[64] = {};
    GetWindowTextW(list, caption, 64);
    title = caption;
    qx::ui::ClickButton(list, IDCANCEL);
  });
  Run_host_profile_dialog(nullptr, kHostDialogChoose, -1, 0);
  EXPECT_EQ(title, u"Select Host");
}

// A session without a host: the first line, which the list shows focused,
// is selected, so that Return takes it; Cancel leaves the session without.
TEST_F(HostProfileDialogTest, WithoutAHostTheFirstLineIsSelectedAndCancelLeavesNoHost) {
  WriteProfiles({{"One", "VT100", "10.0.0.1"}, {"Two", "VT100", "10.0.0.2"}});
  OnDialog(ByTemplate(IDD_HOST_SELECT_LIST), [&](HWND list) {
    EXPECT_EQ(qx::ui::SelectedItem(list, IDC_HOST_LIST), 0);
    EXPECT_TRUE(qx::ui::ControlEnabled(list, IDC_HOST_SELECT));
    qx::ui::ClickButton(list, IDCANCEL);
  });
  EXPECT_EQ(Run_host_profile_dialog(nullptr, kHostDialogChoose, -1, 0), -1);
  // No box may appear on either way out. In particular Return must not be met with a demand to
  // select a host first.
  EXPECT_TRUE(Messages().empty());
  OnDialog(ByTemplate(IDD_HOST_SELECT_LIST), [&](HWND list) { qx::ui::PressKey(list, VK_RETURN); });
  EXPECT_EQ(Run_host_profile_dialog(nullptr, kHostDialogChoose, -1, 0), 0);
  EXPECT_TRUE(Messages().empty());
}

// Opens the icon view in place of the list, as the last argument is 1. The result 2 is the index
// of the icon that was double-clicked.
TEST_F(HostProfileDialogTest, TheIconListFillsTheWorkAreaAndADoubleClickChooses) {
  WriteProfiles({{"Alpha", "VT100", "10.0.0.1"}, {"Beta", "WEB", "http://b/"}, {"Gamma", "VT220", "10.0.0.3"}});
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // The rule that the dialog fills the work area is checked for widths up to 600, so a wider test
  // screen stops here and does not fail on the sizes below.
  ASSERT_LE(work.right - work.left, 600);
  OnDialog(ByTemplate(IDD_HOST_SELECT_ICONS), [&](HWND dialog) {
    RECT rect;
    GetWindowRect(dialog, &rect);
    EXPECT_EQ(rect.right - rect.left, work.right - work.left) << "the whole of a work area up to 600 wide";
    EXPECT_EQ(rect.bottom - rect.top, work.bottom - work.top);
    EXPECT_EQ(qx::ui::ItemCount(dialog, IDC_HOST_ICONS), 3);
    EXPECT_EQ(qx::ui::ItemText(dialog, IDC_HOST_ICONS, 1), u"Beta");
    HWND view = GetDlgItem(dialog, IDC_HOST_ICONS);
    // The icons are drawn per host, so the view's image list must hold one picture for each of the
    // three profiles.
    auto icons = reinterpret_cast<HIMAGELIST>(SendMessageW(view, LVM_GETIMAGELIST, LVSIL_NORMAL, 0));
    EXPECT_EQ(ImageList_GetImageCount(icons), 3);
    qx::ui::DoubleClickItem(dialog, IDC_HOST_ICONS, 2);
  });
  EXPECT_EQ(Run_host_profile_dialog(nullptr, kHostDialogChoose, -1, 1), 2);
}

// The colour depends on the host's position alone and repeats after ten. The letter is black or
// white, depending on a weighted brightness of that colour.
TEST(HostIcons, ColoursByIndexAndALetterThatStandsOut) {
  const COLORREF expected[10] = {RGB(102, 102, 102), RGB(181, 0, 0),   RGB(0, 92, 148), RGB(255, 102, 0),
                                 RGB(0, 145, 0),     RGB(186, 0, 255), RGB(128, 77, 0), RGB(45, 45, 45),
                                 RGB(0, 132, 200),   RGB(92, 53, 102)};
  for (int index = 0; index < 10; ++index) {
    EXPECT_EQ(Host_icon_color(index), expected[index]);
    EXPECT_EQ(Host_icon_color(index + 10), expected[index]) << "the colours repeat every ten hosts";
  }
  // Black on light colours: (blue / 4) + (green / 2) + (red / 4) above 128.
  EXPECT_EQ(Host_icon_text_color(RGB(255, 102, 0)), RGB(255, 255, 255));  // 0 + 51 + 63 = 114
  EXPECT_EQ(Host_icon_text_color(RGB(255, 255, 255)), RGB(0, 0, 0));
  // 200 / 4 + 132 / 2 + 0 = 50 + 66 = 116, which is not above 128, so the letter is white.
  EXPECT_EQ(Host_icon_text_color(RGB(0, 132, 200)), RGB(255, 255, 255));
  EXPECT_EQ(Host_icon_text_color(RGB(100, 200, 60)), RGB(0, 0, 0));    // 15 + 100 + 25 = 140
  EXPECT_EQ(Host_icon_text_color(RGB(0, 255, 4)), RGB(255, 255, 255)); // 1 + 127 + 0 = 128, not above
}

// Host index 4 has the green RGB(0, 145, 0), whose brightness of 72 calls for a white letter.
TEST(HostIcons, TheIconIsTheHostsColourWithItsLetter) {
  HBITMAP picture = Make_host_icon_bitmap(4, u"Warehouse", 32);
  ASSERT_NE(picture, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  // The pixels can be read only through a device context that has the bitmap selected. The two
  // opposite corners lie outside the letter and must show the plain colour.
  SelectObject(dc, picture);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 145, 0));
  EXPECT_EQ(GetPixel(dc, 31, 31), RGB(0, 145, 0));
  // Counts the pure white pixels. The limit of 10 leaves room for different fonts and for smoothed
  // edges, which are not pure white.
  int letter = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) letter += GetPixel(dc, x, y) == RGB(255, 255, 255);
  EXPECT_GT(letter, 10) << "the W is drawn in white on the green";
  // The context is deleted first, because a bitmap cannot be deleted while it is selected into
  // one.
  DeleteDC(dc);
  DeleteObject(picture);
}

// One visit to the management list adds a host, renames one and deletes one. Afterwards the
// profiles, both block files and another session's index must agree on the new order.
TEST_F(HostProfileDialogTest, ProfilesAreAddedEditedAndDeletedWithTheirBlocks) {
  WriteProfiles({{"One", "VT100", "10.0.0.1"}, {"Two", "IBM-3179-2", "10.0.0.2"}, {"Three", "VT220", "10.0.0.3"}});
  // Each host has a block of length 1 with its own letter, so a block that moved to the wrong host
  // can be told by its letter. The literals are split because a hexadecimal escape takes in every
  // hex digit after it: "\x00A" would be one character. The count is needed because of the zeros
  // inside.
  WriteConfigFile("HostCfgs.bin", std::string("\x01\x00" "A" "\x01\x00" "B" "\x01\x00" "C", 9));
  WriteConfigFile("HostDffs.bin", std::string("\x01\x00" "a" "\x01\x00" "b" "\x01\x00" "c", 9));
  OnDialog(ByTemplate(IDD_HOST_MANAGE), [&](HWND manage) {
    // Add a fourth.
    OnDialog(ByTemplate(IDD_HOST_EDIT), [](HWND edit) {
      Fill(edit, u"Four", u"shipping.example", u"2323");
      qx::ui::ChooseItemByText(edit, IDC_HOST_TYPE, u"VT100");
      qx::ui::ClickButton(edit, IDC_HOST_SAVE);
    });
    qx::ui::ClickButton(manage, IDC_HOST_ADD);
    EXPECT_EQ(qx::ui::ItemCount(manage, IDC_HOST_LIST), 4);
    // Edit the second.
    qx::ui::ChooseItem(manage, IDC_HOST_LIST, 1);
    OnDialog(ByTemplate(IDD_HOST_EDIT), [](HWND edit) {
      EXPECT_EQ(qx::ui::ControlText(edit, IDC_HOST_ALIAS), u"Two");
      qx::ui::SetControlText(edit, IDC_HOST_ALIAS, u"Two renamed");
      qx::ui::ClickButton(edit, IDC_HOST_SAVE);
    });
    qx::ui::ClickButton(manage, IDC_HOST_EDIT);
    EXPECT_EQ(qx::ui::ItemText(manage, IDC_HOST_LIST, 1), u"Two renamed");
    // Delete the first.
    qx::ui::ChooseItem(manage, IDC_HOST_LIST, 0);
    // The answer is queued before Delete is clicked, since the click does not return until the
    // question has been answered.
    qx::ui::QueueMessageBoxAnswer(IDYES);
    qx::ui::ClickButton(manage, IDC_HOST_DELETE);
    EXPECT_EQ(qx::ui::ItemCount(manage, IDC_HOST_LIST), 3);
    qx::ui::ClickButton(manage, IDC_HOST_CLOSE);
  });
  // Host 2 moves down to index 1 when host 0 is deleted. An index left at 2 would point to the
  // newly added host.
  g_anSessionHostIndex[2] = 2;  // another session on the third host
  Run_host_profile_dialog(nullptr, kHostDialogManage, -1, 0);
  EXPECT_EQ(g_anSessionHostIndex[2], 1) << "the session keeps its host after the first one is deleted";
  const auto boxes = qx::ui::TakeMessageBoxes();
  // Adding and renaming ask nothing, so the one box is the question before the delete, with the
  // address and alias of the host concerned.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Do you want to delete this Host Profile?\n\n  Address: 10.0.0.1\n  Alias: One\n");
  EXPECT_EQ(boxes[0].caption, u"Confirm Delete");

  const auto saved = ReadBack();
  ASSERT_EQ(saved.size(), 3u);
  // The saved order is that of the list after the delete, with the added host last. The rename
  // changed the alias alone: the type is still IBM-3179-2.
  EXPECT_STREQ(saved[0].server_alias_name, "Two renamed");
  EXPECT_STREQ(saved[0].telnet_terminal_type, "IBM-3179-2");
  EXPECT_STREQ(saved[1].server_alias_name, "Three");
  EXPECT_STREQ(saved[2].server_alias_name, "Four");
  EXPECT_STREQ(saved[2].server_ip_address, "shipping.example");
  EXPECT_STREQ(saved[2].telnet_terminal_type, "VT100");
  EXPECT_EQ(saved[2].port_number, 2323);
  // One block per host still, in host order: the new host's empty block
  // at the end, the deleted host's gone.
  EXPECT_EQ(ReadConfigFile("HostCfgs.bin"), std::string("\x01\x00" "B" "\x01\x00" "C" "\x00\x00", 8));
  EXPECT_EQ(ReadConfigFile("HostDffs.bin"), std::string("\x01\x00" "b" "\x01\x00" "c" "\x00\x00", 8));
}

// The management list opens ready for the keys: a line selected (the
// session's host, or the first) and the focus on the list, so that Return
// edits that host at once (no line was selected, and Return only said
// "Select a host, then press edit." until an arrow had picked one).
TEST_F(HostProfileDialogTest, TheManagementListOpensWithAHostSelectedForTheKeys) {
  WriteProfiles({{"One", "VT100", "10.0.0.1"}, {"Two", "VT100", "10.0.0.2"}});
  struct Case {
    int sessionHost;
    int line;
    const char16_t* edited;
  };
  const Case cases[] = {{-1, 0, u"One"}, {1, 1, u"Two"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sessionHost);
    g_anSessionHostIndex[0] = c.sessionHost;
    // These start values match neither case, so a driver that did not run fails the checks.
    int selected = -2, focus = 0;
    bool buttons = false;
    std::u16string edited;
    OnDialog(ByTemplate(IDD_HOST_MANAGE), [&](HWND manage) {
      selected = qx::ui::SelectedItem(manage, IDC_HOST_LIST);
      focus = qx::ui::FocusedControl(manage);
      buttons = qx::ui::ControlEnabled(manage, IDC_HOST_EDIT) && qx::ui::ControlEnabled(manage, IDC_HOST_DELETE);
      // Set before Return is pressed, as that key opens the edit dialog. The alias it shows tells
      // which host was really taken.
      OnDialog(ByTemplate(IDD_HOST_EDIT), [&](HWND edit) {
        edited = qx::ui::ControlText(edit, IDC_HOST_ALIAS);
        qx::ui::ClickButton(edit, IDCANCEL);
      });
      qx::ui::PressKey(manage, VK_RETURN);
      qx::ui::ClickButton(manage, IDC_HOST_CLOSE);
    });
    Run_host_profile_dialog(nullptr, kHostDialogManage, -1, 0);
    EXPECT_EQ(selected, c.line);
    EXPECT_EQ(focus, IDC_HOST_LIST);
    EXPECT_TRUE(buttons);
    EXPECT_EQ(edited, c.edited);
    EXPECT_TRUE(Messages().empty());
  }
}

// Deleting with the keys: the line that took the deleted one's place is
// selected next, and the last delete leaves the focus on Add, not on the
// Delete button it greyed; an empty list opens on Add.
TEST_F(HostProfileDialogTest, DeletingWithTheKeysGoesOnToTheNextLineAndEndsOnAdd) {
  WriteProfiles({{"One", "VT100", "10.0.0.1"}, {"Two", "VT100", "10.0.0.2"}, {"Three", "VT100", "10.0.0.3"}});
  std::vector<std::u16string> selected;
  int focusAfter = 0, focusEmpty = 0;
  OnDialog(ByTemplate(IDD_HOST_MANAGE), [&](HWND manage) {
    // Moves from the first line to Two, so that the first delete has a line below it to go on to.
    qx::ui::PressKey(manage, VK_DOWN);
    ::SetFocus(::GetDlgItem(manage, IDC_HOST_DELETE));
    for (int n = 0; n < 3; ++n) {
      qx::ui::QueueMessageBoxAnswer(IDYES);
      // Space presses the button that has the focus. The focus has to stay on Delete between the
      // rounds, or the second and third press would go elsewhere.
      qx::ui::PressKey(manage, VK_SPACE);
      const int line = qx::ui::SelectedItem(manage, IDC_HOST_LIST);
      // After the last delete no line is selected, and an empty text is noted in place of an
      // alias.
      selected.push_back(line < 0 ? u"" : qx::ui::ItemText(manage, IDC_HOST_LIST, line));
    }
    focusAfter = qx::ui::FocusedControl(manage);
    qx::ui::ClickButton(manage, IDC_HOST_CLOSE);
  });
  Run_host_profile_dialog(nullptr, kHostDialogManage, -1, 0);
  // Deleting Two selects Three, which moved into its place. Three was the last line, so deleting
  // it falls back to One, and deleting One leaves nothing to select.
  EXPECT_EQ(selected, (std::vector<std::u16string>{u"Three", u"One", u""}));
  EXPECT_EQ(focusAfter, IDC_HOST_ADD);
  EXPECT_EQ(ReadBack().size(), 0u);
  OnDialog(ByTemplate(IDD_HOST_MANAGE), [&](HWND manage) {
    focusEmpty = qx::ui::FocusedControl(manage);
    qx::ui::ClickButton(manage, IDC_HOST_CLOSE);
  });
  Run_host_profile_dialog(nullptr, kHostDialogManage, -1, 0);
  EXPECT_EQ(focusEmpty, IDC_HOST_ADD);
}

// The icons choose with Return at once when the session has no host: the
// first is selected.
TEST_F(HostProfileDialogTest, TheIconsStartOnTheFirstHostWhenTheSessionHasNone) {
  WriteProfiles({{"Alpha", "VT100", "10.0.0.1"}, {"Beta", "VT100", "10.0.0.2"}});
  OnDialog(ByTemplate(IDD_HOST_SELECT_ICONS), [](HWND dialog) { qx::ui::PressKey(dialog, VK_RETURN); });
  EXPECT_EQ(Run_host_profile_dialog(nullptr, kHostDialogChoose, -1, 1), 0);
  EXPECT_TRUE(Messages().empty());
}

// The host's blocks have to be removed before its profile goes. If that fails, the profile must
// stay, because the blocks would otherwise no longer line up with the hosts.
TEST_F(HostProfileDialogTest, AProfileWhoseBlocksCannotGoIsNotDeleted) {
  WriteProfiles({{"One", "VT100", "10.0.0.1"}, {"Two", "VT100", "10.0.0.2"}});
  // The count of 5 ends the string right after the second length. That block claims 9 bytes and
  // has none, so the file cannot be divided into blocks.
  const std::string broken("\x01\x00" "A" "\x09\x00" "B", 5);  // the second block ends early
  WriteConfigFile("HostCfgs.bin", broken);
  OnDialog(ByTemplate(IDD_HOST_MANAGE), [](HWND manage) {
    qx::ui::ChooseItem(manage, IDC_HOST_LIST, 0);
    qx::ui::QueueMessageBoxAnswer(IDYES);
    qx::ui::ClickButton(manage, IDC_HOST_DELETE);
    EXPECT_EQ(qx::ui::ItemCount(manage, IDC_HOST_LIST), 2);
    qx::ui::ClickButton(manage, IDC_HOST_CLOSE);
  });
  Run_host_profile_dialog(nullptr, kHostDialogManage, -1, 0);
  // The last message is looked at, since the question before the delete came first.
  EXPECT_EQ(Messages().back(), u"The settings of this host could not be removed, so the profile was not deleted.");
  EXPECT_EQ(ReadBack().size(), 2u);
  EXPECT_EQ(ReadConfigFile("HostCfgs.bin"), broken);
}

// Adding gives the new host a block in both files, as the test of the management list shows. A
// cancelled add must leave none behind, or there would be more blocks than profiles.
TEST_F(HostProfileDialogTest, AnAddThatIsCancelledLeavesTheFilesAsTheyWere) {
  WriteProfiles({{"One", "VT100", "10.0.0.1"}});
  const std::string cfgs("\x01\x00" "A", 3), dffs("\x01\x00" "a", 3);
  WriteConfigFile("HostCfgs.bin", cfgs);
  WriteConfigFile("HostDffs.bin", dffs);
  g_anSessionHostIndex[0] = 0;
  OnDialog(ByTemplate(IDD_HOST_EDIT), [](HWND edit) {
    qx::ui::SetControlText(edit, IDC_HOST_ALIAS, u"Half");
    // The typed alias counts as a change, so Cancel asks whether to discard it; Yes lets the
    // dialog close.
    qx::ui::QueueMessageBoxAnswer(IDYES);
    qx::ui::ClickButton(edit, IDCANCEL);
  });
  EXPECT_EQ(Run_host_profile_dialog(nullptr, kHostDialogAdd, -1, 0), 0) << "the session's host comes back";
  EXPECT_EQ(Messages(), (std::vector<std::u16string>{u"Do you want to discard all changes?"}));
  EXPECT_EQ(ReadConfigFile("HostCfgs.bin"), cfgs);
  EXPECT_EQ(ReadConfigFile("HostDffs.bin"), dffs);
  EXPECT_EQ(ReadBack().size(), 1u);
}

// One hundred profiles is the limit: Add is disabled, and a click on it is not taken.
TEST_F(HostProfileDialogTest, AHundredProfilesLeaveNoRoomToAdd) {
  std::vector<Host> hosts;
  std::vector<std::string> names;
  for (int n = 0; n < 100; ++n) names.push_back("h" + std::to_string(n));
  // The names are complete before the first c_str is taken. If both vectors grew in one loop,
  // moving the strings could leave earlier pointers without their text.
  for (const std::string& name : names) hosts.push_back({name.c_str(), "VT100", "10.0.0.1"});
  WriteProfiles(hosts);
  OnDialog(ByTemplate(IDD_HOST_MANAGE), [](HWND manage) {
    EXPECT_EQ(qx::ui::ItemCount(manage, IDC_HOST_LIST), 100);
    EXPECT_FALSE(qx::ui::ControlEnabled(manage, IDC_HOST_ADD));
    EXPECT_FALSE(qx::ui::ClickButton(manage, IDC_HOST_ADD));
    qx::ui::ClickButton(manage, IDC_HOST_CLOSE);
  });
  Run_host_profile_dialog(nullptr, kHostDialogManage, -1, 0);
}

// Choosing WEB in the terminal dialog closes it and opens the web dialog for the same profile. The
// SSH and proxy fields lie in a range that must be emptied on the way, while fields outside it and
// the alias just typed are carried over.
TEST_F(HostProfileDialogTest, AVtProfileTurnedWebLosesItsSshAndProxyFieldsAndComesBackAsWeb) {
  WriteProfiles({{"Term", "VT100", "10.0.0.1"}});
  Load_host_profiles();
  HostProfile* stored = Get_host_profile(0);
  // The fields are set in the loaded profile and not in the file, and the dialog is opened on that
  // profile without another load.
  stored->bSshEnable = 1;
  stored->bSshTunnel = 1;
  std::strcpy(stored->szSshTunnelAddress, "tunnel");
  stored->nProxyType = 3;
  std::strcpy(stored->szProxyHost, "proxy");
  std::strcpy(stored->szHttpsProxyPassword, "x");  // the last byte of the shared range
  std::strcpy(stored->szAutologinProgram, "kept");
  g_anSessionHostIndex[0] = 0;
  std::vector<BYTE> image(kHostProfileImageSize);
  // This driver presses no button. Choosing the type is enough to go on to the web dialog, whose
  // driver must therefore be registered before the run as well.
  OnDialog(ByTemplate(IDD_HOST_EDIT), [](HWND edit) {
    qx::ui::SetControlText(edit, IDC_HOST_ALIAS, u"Browser");
    qx::ui::ChooseItemByText(edit, IDC_HOST_TYPE, u"WEB");
  });
  OnDialog(ByTemplate(IDD_HOST_EDIT_WEB), [&](HWND web) {
    EXPECT_EQ(qx::ui::ControlText(web, IDC_HOST_ALIAS), u"Browser");
    EXPECT_EQ(qx::ui::ControlText(web, IDC_HOST_ADDRESS), u"http://");
    // The image is taken while the web dialog is open and before Save, so it shows that the change
    // of type itself emptied the range.
    Host_profile_to_image(Host_profile_edit_buffer(), image.data());
    qx::ui::SetControlText(web, IDC_HOST_ADDRESS, u"http://orders.example/");
    qx::ui::ClickButton(web, IDC_HOST_SAVE);
  });
  Run_host_profile_dialog(nullptr, kHostDialogEdit, 0, 0);
  // Bytes 534 to 1911 are the 1378 bytes of the shared range. ASSERT stops at the first one that
  // is not zero, so a failure gives one message.
  for (size_t at = 534; at <= 1911; ++at) ASSERT_EQ(image[at], 0) << "byte " << at;
  const auto saved = ReadBack();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_STREQ(saved[0].telnet_terminal_type, "WEB");
  EXPECT_STREQ(saved[0].szWebAddress, "http://orders.example/");
  EXPECT_STREQ(saved[0].server_alias_name, "Browser");
  EXPECT_EQ(saved[0].bSshEnable, 0);
  // This field lies outside the emptied range and must survive the change of type.
  EXPECT_STREQ(saved[0].szAutologinProgram, "kept");
}

// A terminal type the file holds that the client does not know shows in
// the Type box as it stands, marked, and is kept when the profile is saved
// without choosing another.
TEST_F(HostProfileDialogTest, AnUnknownTerminalTypeShowsAsTheFileHoldsIt) {
  WriteProfiles({{"Model4", "IBM-3278-4", "10.0.0.1"}});
  Load_host_profiles();
  OnDialog(ByTemplate(IDD_HOST_EDIT), [](HWND edit) {
    EXPECT_EQ(qx::ui::ControlText(edit, IDC_HOST_TYPE), u"IBM-3278-4 (not a known type)");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(edit, IDC_HOST_TYPE)));
    qx::ui::SetControlText(edit, IDC_HOST_ALIAS, u"Renamed");
    qx::ui::ClickButton(edit, IDC_HOST_SAVE);
  });
  Run_host_profile_dialog(nullptr, kHostDialogEdit, 0, 0);
  const auto saved = ReadBack();
  ASSERT_EQ(saved.size(), 1u);
  // The words in brackets belong to the display. Saving must write the bare type and not the text
  // of the box.
  EXPECT_STREQ(saved[0].telnet_terminal_type, "IBM-3278-4");
  EXPECT_STREQ(saved[0].server_alias_name, "Renamed");
}

// The profile a start with /url adds closes without a question when
// nothing in it was changed.
TEST_F(HostProfileDialogTest, TheCommandLineUrlProfileClosesUnchangedWithoutAQuestion) {
  WriteProfiles({{"One", "VT100", "10.0.0.1"}});
  // Adds a second profile to the file, and the load that follows brings it into memory as index 1.
  ASSERT_EQ(Set_web_host_profile(u"Command-Line URL", u"http://127.0.0.1:1/"), 1);
  Load_host_profiles();
  ASSERT_EQ(g_nHostProfileCount, 2);
  g_anSessionHostIndex[0] = 1;
  OnDialog(ByTemplate(IDD_HOST_EDIT_WEB), [&](HWND web) {
    EXPECT_EQ(qx::ui::ControlText(web, IDC_HOST_ALIAS), u"Command-Line URL");
    // Posted and not sent, so the driver does not wait for the cancel to be handled. No answer is
    // queued, because no question is expected.
    PostMessageW(web, WM_COMMAND, IDCANCEL, 0);
  });
  Run_host_profile_dialog(nullptr, kHostDialogEdit, 1, 0);
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty()) << "a question was asked";
}

// A save that fails is told in a single box, and the profile in memory keeps the new alias, so the
// user's change is not lost with it.
TEST_F(HostProfileDialogTest, AFailedSaveIsToldAndTheListKeepsTheChange) {
  WriteProfiles({{"One", "VT100", "10.0.0.1"}});
  Load_host_profiles();
  char path[kFolderPathSize];
  Config_folder_path("profiles.dat", path, sizeof path);
  // The file is deleted first, because a directory cannot be created under a name in use. The
  // profiles were loaded before that, so the dialog still has them.
  DeleteFileW(qx::Widen(path).c_str());
  CreateDirectoryW(qx::Widen(path).c_str(), nullptr);  // profiles.dat can no longer be written
  OnDialog(ByTemplate(IDD_HOST_EDIT), [](HWND edit) {
    qx::ui::SetControlText(edit, IDC_HOST_ALIAS, u"Renamed");
    qx::ui::ClickButton(edit, IDC_HOST_SAVE);
  });
  Run_host_profile_dialog(nullptr, kHostDialogEdit, 0, 0);
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"The host profiles could not be saved.");
  EXPECT_STREQ(Get_host_profile(0)->server_alias_name, "Renamed");
}

// Each refused save leaves the dialog open with its text, so one driver can correct the fields
// step by step until the last save goes through.
TEST_F(HostProfileDialogTest, ChecksOnSaveKeepTheDialogOpen) {
  WriteProfiles({{"One", "VT100", "10.0.0.1"}});
  Load_host_profiles();
  // Server 1 gets the host's address and port 4430. The clash needs both to match: port 23 at the
  // same address is accepted at the end.
  Get_host_profile(0)->servers[0].Ferrogate_nType = 2;
  std::strcpy(Get_host_profile(0)->servers[0].Ferrogate_szAddr, "10.0.0.1");
  Get_host_profile(0)->servers[0].Ferrogate_nPort = 4430;
  OnDialog(ByTemplate(IDD_HOST_EDIT), [](HWND edit) {
    qx::ui::SetControlText(edit, IDC_HOST_ADDRESS, u"");
    qx::ui::ClickButton(edit, IDC_HOST_SAVE);
    qx::ui::SetControlText(edit, IDC_HOST_ADDRESS, u"10.0.0.1");
    qx::ui::SetControlText(edit, IDC_HOST_PORT, u"4430");
    qx::ui::ClickButton(edit, IDC_HOST_SAVE);
    qx::ui::SetControlText(edit, IDC_HOST_PORT, u"70000");
    qx::ui::ClickButton(edit, IDC_HOST_SAVE);
    qx::ui::SetControlText(edit, IDC_HOST_PORT, u"23");
    qx::ui::ClickButton(edit, IDC_HOST_SAVE);
  });
  Run_host_profile_dialog(nullptr, kHostDialogEdit, 0, 0);
  // One message for each refused save, in the order of the attempts: empty address, port 4430
  // shared with the server, port 70000. The fourth save raises none.
  EXPECT_EQ(Messages(), (std::vector<std::u16string>{u"The Host Address field must contain a value.",
                                                     u"Ferrogate Server 1 cannot have the same port and address as the Host",
                                                     u"Please enter a host port between 1 and 65535."}));
  EXPECT_EQ(ReadBack()[0].port_number, 23);
}

// Alias and address hold 50 characters and the port holds 5. Longer text is cut at the limit,
// whether it is typed or put in at one go.
TEST_F(HostProfileDialogTest, EditLimitsHoldForTypedAndPastedText) {
  WriteProfiles({{"One", "VT100", "10.0.0.1"}});
  OnDialog(ByTemplate(IDD_HOST_EDIT), [](HWND edit) {
    qx::ui::TypeText(edit, IDC_HOST_ALIAS, std::u16string(60, u'a'));
    EXPECT_EQ(qx::ui::ControlText(edit, IDC_HOST_ALIAS).size(), 50u);
    const std::u16string pasted(80, u'b');
    // Everything is selected first, so that the long text replaces the old address and is not
    // inserted beside it.
    SendDlgItemMessageW(edit, IDC_HOST_ADDRESS, EM_SETSEL, 0, -1);
    SendDlgItemMessageW(edit, IDC_HOST_ADDRESS, EM_REPLACESEL, TRUE, LPARAM(pasted.c_str()));
    EXPECT_EQ(qx::ui::ControlText(edit, IDC_HOST_ADDRESS).size(), 50u);
    qx::ui::TypeText(edit, IDC_HOST_PORT, u"1234567");
    EXPECT_EQ(qx::ui::ControlText(edit, IDC_HOST_PORT).size(), 5u);
    qx::ui::QueueMessageBoxAnswer(IDYES);
    qx::ui::ClickButton(edit, IDCANCEL);
  });
  Run_host_profile_dialog(nullptr, kHostDialogEdit, 0, 0);
}

TEST_F(HostProfileDialogTest, SslAndSshMovePortsAndExcludeEachOther) {
  WriteProfiles({{"One", "VT100", "10.0.0.1"}});
  OnDialog(ByTemplate(IDD_HOST_EDIT), [](HWND edit) {
    // Without the SSH extension a VT profile may still ask for SSH (through
    // Ferrogate): the package message, then the port follows.
    qx::ui::ClickButton(edit, IDC_HOST_SSH);
    EXPECT_EQ(qx::ui::ButtonCheck(edit, IDC_HOST_SSH), UINT(BST_CHECKED));
    EXPECT_FALSE(qx::ui::ControlEnabled(edit, IDC_HOST_SSH_TUNNEL));
    EXPECT_EQ(qx::ui::ControlText(edit, IDC_HOST_PORT), u"22");
    qx::ui::ClickButton(edit, IDC_HOST_SSH);
    EXPECT_EQ(qx::ui::ControlText(edit, IDC_HOST_PORT), u"23");
    // An IBM type cannot ask for SSH without the extension.
    qx::ui::ChooseItemByText(edit, IDC_HOST_TYPE, u"IBM-3179-2");
    EXPECT_FALSE(qx::ui::ControlEnabled(edit, IDC_HOST_SSH));
    qx::ui::QueueMessageBoxAnswer(IDYES);
    qx::ui::ClickButton(edit, IDCANCEL);
  });
  Run_host_profile_dialog(nullptr, kHostDialogEdit, 0, 0);
  const auto texts = Messages();
  // The package message and the two port notices are checked below. The fourth box is the question
  // Cancel asks about the changes.
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], u"The SSH package must be installed to use SSH support that does not connect through Ferrogate.");
  EXPECT_EQ(texts[1], u"The port was changed to 22 (the SSH default).");
  EXPECT_EQ(texts[2], u"The port was changed to 23 (the Telnet default).");
}

// WEBDATA.BIN finds a host's inserts by its alias, so a rename has to be carried over there, but
// only once the profile is saved.
TEST_F(HostProfileDialogTest, AWebAliasChangeCarriesItsPageInsertsOnlyWhenSaved) {
  WriteProfiles({{"Orders", "WEB", "http://orders/"}});
  // Writes a number as four bytes, low byte first: 7 becomes 07 00 00 00. Texts in the file are
  // such a length followed by their bytes.
  auto u32 = [](DWORD v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto item = [&](const std::string& text) { return u32(DWORD(text.size())) + text; };
  auto file = [&](const std::string& name) {
    // The name is counted with its closing zero: "Orders" has length 7 and "Picking" length 8. A
    // rename must thus change the length as well as the text, which the comparison of whole files
    // checks.
    return u32(2) + u32(1) + item(name + '\0') + item("") + item("<b>") + u32(1) + item("") + item("") + u32(0);
  };
  WriteConfigFile("WEBDATA.BIN", file("Orders"));
  OnDialog(ByTemplate(IDD_HOST_EDIT_WEB), [](HWND web) {
    qx::ui::SetControlText(web, IDC_HOST_ALIAS, u"Picking");
    qx::ui::QueueMessageBoxAnswer(IDYES);
    qx::ui::ClickButton(web, IDCANCEL);
  });
  Run_host_profile_dialog(nullptr, kHostDialogEdit, 0, 0);
  EXPECT_EQ(ReadConfigFile("WEBDATA.BIN"), file("Orders")) << "a cancelled rename moves nothing";

  OnDialog(ByTemplate(IDD_HOST_EDIT_WEB), [](HWND web) {
    qx::ui::SetControlText(web, IDC_HOST_ALIAS, u"");
    qx::ui::ClickButton(web, IDC_HOST_SAVE);  // no alias: refused
    qx::ui::SetControlText(web, IDC_HOST_ALIAS, u"Picking");
    qx::ui::ClickButton(web, IDC_HOST_SAVE);
  });
  Run_host_profile_dialog(nullptr, kHostDialogEdit, 0, 0);
  EXPECT_EQ(ReadConfigFile("WEBDATA.BIN"), file("Picking"));
  // The refusal of the empty alias is the last message, so the save that followed it raised none.
  EXPECT_EQ(Messages().back(), u"The Alias field must contain a value.");
}

// Reset is asked for twice, first answered No and then Yes, so both ways out of the question are
// covered.
TEST_F(HostProfileDialogTest, ResetEmptiesThisHostsRecordedSettingsOnly) {
  WriteProfiles({{"One", "VT100", "10.0.0.1"}, {"Two", "VT100", "10.0.0.2"}});
  WriteConfigFile("HostDffs.bin", std::string("\x01\x00" "a" "\x01\x00" "b", 6));
  OnDialog(ByTemplate(IDD_HOST_EDIT), [](HWND edit) {
    qx::ui::QueueMessageBoxAnswer(IDNO);
    qx::ui::ClickButton(edit, IDC_HOST_RESET);
    qx::ui::QueueMessageBoxAnswer(IDYES);
    qx::ui::ClickButton(edit, IDC_HOST_RESET);
    // No answer is queued for this Cancel. Resetting does not count as a change to the profile, so
    // the two reset questions remain the only messages.
    qx::ui::ClickButton(edit, IDCANCEL);
  });
  Run_host_profile_dialog(nullptr, kHostDialogEdit, 1, 0);
  EXPECT_EQ(Messages(), (std::vector<std::u16string>{u"Do you want to reset the settings for this host?",
                                                     u"Do you want to reset the settings for this host?"}));
  // The second host's block shrinks to a length of 0 but stays in place, because the blocks are
  // matched to the hosts by position. The first host's block is untouched.
  EXPECT_EQ(ReadConfigFile("HostDffs.bin"), std::string("\x01\x00" "a" "\x00\x00", 5));
  EXPECT_STREQ(ReadBack()[1].server_alias_name, "Two");
}

// The first profile is added with the input panel shown at the screen's
// foot, or above the client's menu bar, where the dialog is taller than
// the room above the panel: the dialog ends above the panel, with every
// control inside it and none over another, so that a tap on Cancel's
// pixels reaches the button and closes the dialog. Should it stay open,
// Cancel is pressed a while later, so that the test ends.
TEST_F(HostProfileDialogTest, TheAddedFirstProfilesButtonsLieAboveTheInputPanel) {
  for (const int menuBar : {0, 26}) {
    SCOPED_TRACE(menuBar);
    UseDevicePanel(menuBar);
    // The places are noted while the dialog is open and compared after the run, when the windows
    // no longer exist.
    RECT panelRect{}, dialogRect{}, saveRect{};
    std::vector<RECT> controls;
    bool reached = false;
    // Yes to the offer to add the first profile, which opens the edit dialog.
    qx::ui::QueueMessageBoxAnswer(IDYES);
    OnDialog(ByTemplate(IDD_HOST_EDIT), [&](HWND edit) {
      GetWindowRect(qx::ui::SipWindow(), &panelRect);
      GetWindowRect(edit, &dialogRect);
      GetWindowRect(GetDlgItem(edit, IDC_HOST_SAVE), &saveRect);
      for (HWND control = GetWindow(edit, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT)) {
        RECT place;
        GetWindowRect(control, &place);
        controls.push_back(place);
      }
      reached = TapOrCancelLater(edit, IDCANCEL);
    });
    // The added profile was cancelled and there is no other, so the session ends without a host.
    EXPECT_EQ(Run_host_profile_dialog(nullptr, kHostDialogChoose, -1, 0), -1);
    EXPECT_GT(panelRect.bottom, panelRect.top) << "the panel was shown";
    EXPECT_GE(dialogRect.top, 0);
    EXPECT_LE(dialogRect.bottom, panelRect.top);
    EXPECT_LE(saveRect.bottom, panelRect.top);
    for (size_t i = 0; i < controls.size(); ++i) {
      RECT inside;
      // A control lies wholly inside the dialog when its intersection with the dialog is the
      // control itself.
      EXPECT_TRUE(IntersectRect(&inside, &controls[i], &dialogRect) && EqualRect(&inside, &controls[i])) << i;
      // Starting at i + 1 takes each pair once and never compares a control with itself.
      // Rectangles that merely touch at an edge do not count as overlapping for IntersectRect.
      for (size_t j = i + 1; j < controls.size(); ++j)
        EXPECT_FALSE(IntersectRect(&inside, &controls[i], &controls[j])) << i << " " << j;
    }
    EXPECT_TRUE(reached) << "the panel took the tap";
    EXPECT_FALSE(FellBack()) << "the dialog stayed open";
  }
  // The panel set up for the test is taken away again, so that later tests run without it.
  DropDevicePanel();
}

}  // namespace
