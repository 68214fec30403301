/*
 * Exercises menus and the common file dialogs through the Win32 calls a program would make, with
 * no person present. Menus are built by hand or loaded from an encoded resource, then queried and
 * changed by command or position. Where a choice is needed, a test queues the answer before the
 * blocking call, and afterwards takes the recorded menus or dialogs to check what was shown. An
 * unanswered call counts as cancelled.
 */
#include "tests/platform/ui/ui_test.h"

#include "platform/loader/resource_writer.h"

namespace {

class MenuTest : public qx::test::UiTest {};

TEST_F(MenuTest, ItemsAreAddressedByCommandOrPosition) {
  HMENU bar = CreateMenu();
  HMENU options = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(options, MF_STRING, 40007, u"Co&nnect"));
  ASSERT_TRUE(AppendMenuW(options, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenuW(options, MF_STRING | MF_GRAYED, 40027, u"E&xit"));
  ASSERT_TRUE(AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(options), u"&Options"));
  // Position 0 puts this ahead of everything, and the next insert lands just before 40027. The
  // order becomes 40001, 40007, separator, 40008, 40027, which is why index 3 below is 40008.
  ASSERT_TRUE(InsertMenuW(options, 0, MF_BYPOSITION | MF_STRING, 40001, u"&About"));
  ASSERT_TRUE(InsertMenuW(options, 40027, MF_BYCOMMAND | MF_STRING, 40008, u"Disconnect"));
  EXPECT_EQ(GetMenuItemCount(options), 5);
  EXPECT_EQ(GetSubMenu(bar, 0), options);
  EXPECT_EQ(GetMenuItemID(options, 3), 40008u);
  EXPECT_EQ(GetMenuItemID(bar, 0), static_cast<UINT>(-1));  // a pop-up has no command
  // Commands are found inside pop-ups too.
  EXPECT_EQ(EnableMenuItem(bar, 40027, MF_BYCOMMAND | MF_ENABLED), static_cast<UINT>(MF_GRAYED));
  // The return value is the state before the call, so a first check reports unchecked; the next
  // line reads the new state.
  EXPECT_EQ(CheckMenuItem(bar, 40007, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(GetMenuState(options, 40007, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  // A command found nowhere in the menu tree gives -1, which no earlier state can be confused
  // with.
  EXPECT_EQ(EnableMenuItem(bar, 99999, MF_BYCOMMAND | MF_GRAYED), static_cast<UINT>(-1));
  WCHAR text[8];
  EXPECT_EQ(GetMenuStringW(options, 0, text, 8, MF_BYPOSITION), 6);
  EXPECT_EQ(std::u16string(text), u"&About");
  // The size counts the terminator, so 5 leaves room for the four characters "Disc".
  EXPECT_EQ(GetMenuStringW(options, 40008, text, 5, MF_BYCOMMAND), 4);  // cut, terminated
  EXPECT_TRUE(DeleteMenu(options, 40008, MF_BYCOMMAND));
  EXPECT_FALSE(DeleteMenu(options, 40008, MF_BYCOMMAND));
  EXPECT_TRUE(DeleteMenu(bar, 0, MF_BYPOSITION));  // takes the pop-up with it
  EXPECT_FALSE(IsMenu(options));
  EXPECT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(IsMenu(bar));
}

TEST_F(MenuTest, TrackedPopUpsTakeQueuedChoices) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"MenuOwner";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, u"MenuOwner", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // Recording has to be on before any menu is tracked, or the loop below would have no WM_COMMAND
  // to find.
  qx::window::RecordMessages(owner, true);
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 1, u"One");
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 2, u"Two");
  struct Case {
    UINT queued;  // 0: nothing queued
    UINT flags;
    // With TPM_RETURNCMD this is the chosen command, or 0 for none; without it, only whether the
    // call succeeded.
    BOOL answer;
    bool posted;
  } cases[] = {
      {0, 0, FALSE, false},
      {1, TPM_RETURNCMD, 1, false},
      {1, 0, TRUE, true},
      {2, TPM_RETURNCMD, 0, false},  // a grayed item cannot be chosen
  };
  for (const Case& c : cases) {
    if (c.queued) qx::ui::QueueMenuChoice(c.queued);
    EXPECT_EQ(TrackPopupMenu(menu, c.flags, 0, 0, 0, owner, nullptr), c.answer);
    // A posted WM_COMMAND reaches the owner only when its queue is pumped, so this must come
    // before the messages are taken. Taking them each round also keeps the third case's command
    // from counting in the fourth.
    qx::window::PumpUntilIdle();
    bool posted = false;
    for (auto& m : qx::window::TakeReceivedMessages(owner)) posted = posted || (m.message == WM_COMMAND && LOWORD(m.wParam) == 1);
    EXPECT_EQ(posted, c.posted) << c.queued << " " << c.flags;
  }
  auto tracked = qx::ui::TakeTrackedMenus();
  // Cancelled and refused choices are recorded as well, one entry per case.
  ASSERT_EQ(tracked.size(), 4u);
  EXPECT_EQ(tracked[0].items, (std::vector<std::u16string>{u"One", u"Two"}));
  DestroyMenu(menu);
}

TEST_F(MenuTest, LoadedMenusWorkWithEveryCall) {
  qx::resource::MenuTemplate t;
  qx::resource::MenuItem popup;
  popup.popup = true;
  popup.text = u"&Options";
  qx::resource::MenuItem item;
  item.id = 40068;
  item.text = u"&Emulation";
  popup.children.push_back(item);
  t.items.push_back(popup);
  std::vector<BYTE> bytes;
  std::string error;
  ASSERT_TRUE(qx::resource::EncodeMenuTemplate(t, bytes, error)) << error;
  qx::resource::ResourceItem resource;
  resource.type = qx::resource::ResourceName::Id(4);
  // Must match the id given to LoadMenuW below.
  resource.name = qx::resource::ResourceName::Id(500);
  resource.language = 0x0409;
  resource.data = bytes;
  HMODULE module = Module({}, {resource});
  HMENU menu = LoadMenuW(module, MAKEINTRESOURCEW(500));
  ASSERT_NE(menu, nullptr);
  HMENU options = GetSubMenu(menu, 0);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(GetMenuItemID(options, 0), 40068u);
  // MF_BYCOMMAND is zero, so leaving it out still addresses by command.
  EXPECT_EQ(EnableMenuItem(menu, 40068, MF_GRAYED), static_cast<UINT>(MF_ENABLED));
  EXPECT_EQ(GetMenuState(menu, 40068, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  EXPECT_TRUE(DestroyMenu(menu));
  EXPECT_FALSE(IsMenu(menu));
}

TEST_F(MenuTest, FileDialogsAnswerFromTheQueue) {
  WCHAR file[32] = u"old.qxs";
  OPENFILENAMEW info{};
  info.lStructSize = sizeof(info);
  info.lpstrFile = file;
  info.nMaxFile = 32;
  // Each filter is a description and a pattern, both ended by a null, with an extra null closing
  // the list. The record joins the pair with a bar.
  info.lpstrFilter = u"Scripts\0*.qxs\0\0";
  info.lpstrTitle = u"Export";
  EXPECT_FALSE(GetSaveFileNameW(&info));  // nobody answers: cancelled
  // Zero tells a cancelled dialog from one that failed.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  qx::ui::QueueFileDialogAnswer(u"\\Temp\\new.qxs");
  ASSERT_TRUE(GetSaveFileNameW(&info));
  EXPECT_EQ(std::u16string(file), u"\\Temp\\new.qxs");
  // Offsets count characters from the start of the path: "\Temp\" takes 0 to 5, so the name starts
  // at 6, and "qxs" follows the dot at 9.
  EXPECT_EQ(info.nFileOffset, 6);
  EXPECT_EQ(info.nFileExtension, 10);
  qx::ui::QueueFileDialogAnswer(u"\\A\\very\\long\\folder\\name\\that\\does\\not\\fit.txt");
  EXPECT_FALSE(GetOpenFileNameW(&info));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  EXPECT_EQ(file[0], 47);  // the size it needs, terminator included
  auto shown = qx::ui::TakeFileDialogs();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].filter, u"Scripts|*.qxs");
  EXPECT_EQ(shown[0].initialFile, u"old.qxs");
  EXPECT_TRUE(shown[1].save);
  EXPECT_FALSE(shown[2].save);
  // A structure size that is not accepted fails the call with its own error, before any answer is
  // needed.
  info.lStructSize = 4;
  EXPECT_FALSE(GetOpenFileNameW(&info));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

TEST_F(MenuTest, SeveralFilesComeAsAFolderAndTheirNames) {
  WCHAR file[40] = {};
  OPENFILENAMEW info{};
  info.lStructSize = sizeof(info);
  info.lpstrFile = file;
  info.nMaxFile = 40;
  info.Flags = OFN_ALLOWMULTISELECT;
  qx::ui::QueueFileDialogAnswers(u"\\Temp", {u"a.qxs", u"bb.qxs"});
  ASSERT_TRUE(GetOpenFileNameW(&info));
  // Compared by length because nulls separate the parts: 6 for the folder, 6 and 7 for the names,
  // each with its null, and 1 to close the list make 20.
  EXPECT_EQ(std::u16string(file, 20), std::u16string(u"\\Temp\0a.qxs\0bb.qxs\0\0", 20));
  EXPECT_EQ(info.nFileOffset, 6);
  // A dialog for one file takes the first; one too small says what it needs.
  info.Flags = 0;
  qx::ui::QueueFileDialogAnswers(u"\\Temp", {u"a.qxs", u"bb.qxs"});
  ASSERT_TRUE(GetOpenFileNameW(&info));
  EXPECT_EQ(std::u16string(file), u"\\Temp\\a.qxs");
  info.Flags = OFN_ALLOWMULTISELECT;
  // One short of the 20 characters counted above, so the call fails and the first element reports
  // the need.
  info.nMaxFile = 19;
  qx::ui::QueueFileDialogAnswers(u"\\Temp", {u"a.qxs", u"bb.qxs"});
  EXPECT_FALSE(GetOpenFileNameW(&info));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  EXPECT_EQ(file[0], 20);
  auto shown = qx::ui::TakeFileDialogs();
  ASSERT_EQ(shown.size(), 3u);
  // The record keeps the flags as they were at the first call, though the structure was changed
  // since.
  EXPECT_EQ(shown[0].flags, static_cast<DWORD>(OFN_ALLOWMULTISELECT));
}

}  // namespace
