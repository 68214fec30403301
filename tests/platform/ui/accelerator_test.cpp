// Accelerators and the menu messages that come before a command.
#include <string>
#include <vector>

#include "tests/platform/ui/ui_test.h"
#include "tests/support/desktop_test.h"

namespace {

// What the test window received, in order of arrival, with a switch for its behaviour. The fixture
// owns it and OwnerProc reaches it through g_seen.
struct Seen {
  std::vector<std::pair<UINT, WPARAM>> messages;  // WM_COMMAND, WM_SYSCOMMAND, WM_INITMENU, WM_INITMENUPOPUP
  UINT greyed = 0;                                 // the command the update handler greys
};
// A window procedure has no access to the fixture, hence the global. While it is null, OwnerProc
// records nothing and passes everything to DefWindowProcW.
Seen* g_seen = nullptr;

// Recorded messages end here with 0 and do not reach DefWindowProcW, so a system command in a test
// is noted without its default action taking place.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_seen && (message == WM_COMMAND || message == WM_SYSCOMMAND || message == WM_INITMENU ||
                 message == WM_INITMENUPOPUP || message == WM_MENUSELECT)) {
    g_seen->messages.push_back({message, wParam});
    // Plays the update handler. With a menu bar the command is looked up from the bar down through
    // its pop-ups; without one, wParam is the menu being opened and is used instead.
    if ((message == WM_INITMENU || message == WM_INITMENUPOPUP) && g_seen->greyed)
      EnableMenuItem(GetMenu(window) ? GetMenu(window) : reinterpret_cast<HMENU>(wParam), g_seen->greyed,
                     MF_BYCOMMAND | MF_GRAYED);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Builds accelerator resource data: 8 bytes an entry, as four words of flags, key, command and
// zero, low byte first. Ctrl+N for 201, not marked as last, gives 09 00 4E 00 C9 00 00 00.
std::vector<BYTE> TableBytes(const std::vector<ACCEL>& entries, bool markLast) {
  std::vector<BYTE> out;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Bit 0x80 marks the last entry. Without markLast a reader has just the size of the data to
    // tell it where to stop.
    const WORD flags = static_cast<WORD>(entries[i].fVirt | (markLast && i + 1 == entries.size() ? 0x80 : 0));
    for (WORD w : {flags, entries[i].key, entries[i].cmd, WORD{0}}) {
      out.push_back(static_cast<BYTE>(w & 0xFF));
      out.push_back(static_cast<BYTE>(w >> 8));
    }
  }
  return out;
}

class AcceleratorTest : public qx::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    g_seen = &seen_;
    WNDCLASSW wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = u"AccelOwner";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, u"AccelOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(window_);
    // Typed keys go to the window with the focus, so it must be this one before Press is used.
    SetFocus(window_);
  }
  void TearDown() override {
    // Cleared before the window is destroyed, so that messages sent during destruction are not
    // recorded.
    g_seen = nullptr;
    DestroyWindow(window_);
    UiTest::TearDown();
  }
  // Keys as typed, each message offered to TranslateAccelerator first.
  void Press(HACCEL table, std::vector<BYTE> held, BYTE key) {
    qx::test::TypeKey(held, key, [&](MSG& msg) { return TranslateAcceleratorW(window_, table, &msg) != 0; });
  }
  // One row for ExpectCommands. The commands are whole wParam values, and an empty list means the
  // key must send none.
  struct KeyCase {
    const char* name;
    std::vector<BYTE> held;
    BYTE key;
    std::vector<WPARAM> commands;
  };
  // Each key typed alone, and the commands it sent.
  void ExpectCommands(HACCEL table, const std::vector<KeyCase>& cases) {
    for (const KeyCase& c : cases) {
      seen_.messages.clear();
      Press(table, c.held, c.key);
      EXPECT_EQ(Commands(), c.commands) << c.name;
    }
  }
  // Picks the command messages out of what was seen and drops the menu ones. It does not tell
  // WM_COMMAND from WM_SYSCOMMAND; the wParam has to show that.
  std::vector<WPARAM> Commands() {
    std::vector<WPARAM> out;
    for (auto& [message, wParam] : seen_.messages)
      if (message == WM_COMMAND || message == WM_SYSCOMMAND) out.push_back(wParam);
    return out;
  }
  Seen seen_;
  HWND window_ = nullptr;
};

TEST_F(AcceleratorTest, KeysWithExactlyTheirModifiersBecomeCommands) {
  // The '?' entry has no FVIRTKEY, so it is matched against the typed character. Shift is needed
  // to type it and does not count as a modifier too many.
  std::vector<ACCEL> entries{{FVIRTKEY | FCONTROL, 'O', 101},
                             {FVIRTKEY | FCONTROL | FSHIFT, 'S', 102},
                             {FVIRTKEY | FALT, VK_RETURN, 103},
                             {FVIRTKEY, VK_F5, 104},
                             {0, '?', 105},
                             {FVIRTKEY | FALT, VK_SPACE, 0xF100}};
  HACCEL table = CreateAcceleratorTableW(entries.data(), static_cast<int>(entries.size()));
  ASSERT_NE(table, nullptr);
  // The high word 1 marks a command that came from an accelerator: 101 arrives as 0x10065. The
  // system command is expected as plain 0xF100, without that mark.
  ExpectCommands(table, {
      {"Ctrl+O", {VK_CONTROL}, 'O', {MAKEWPARAM(101, 1)}},
      {"Ctrl+Shift+O has a modifier too many", {VK_CONTROL, VK_SHIFT}, 'O', {}},
      {"Ctrl+Shift+S", {VK_CONTROL, VK_SHIFT}, 'S', {MAKEWPARAM(102, 1)}},
      {"Ctrl+S lacks Shift", {VK_CONTROL}, 'S', {}},
      {"Alt+Enter", {VK_MENU}, VK_RETURN, {MAKEWPARAM(103, 1)}},
      {"F5", {}, VK_F5, {MAKEWPARAM(104, 1)}},
      {"Shift+F5", {VK_SHIFT}, VK_F5, {}},
      {"a character entry takes the character typed", {VK_SHIFT}, VK_OEM_2, {MAKEWPARAM(105, 1)}},
      {"a system command goes as one", {VK_MENU}, VK_SPACE, {0xF100}},
  });
  ACCEL copy[8] = {};
  // A null buffer asks for the number of entries; with a buffer, the count given limits how many
  // are copied.
  EXPECT_EQ(CopyAcceleratorTableW(table, nullptr, 0), 6);
  EXPECT_EQ(CopyAcceleratorTableW(table, copy, 2), 2);
  EXPECT_EQ(copy[1].cmd, 102);
  EXPECT_TRUE(DestroyAcceleratorTable(table));
  EXPECT_FALSE(DestroyAcceleratorTable(table));
  MSG msg{window_, WM_KEYDOWN, 'O', 0, 0, {0, 0}};
  EXPECT_EQ(TranslateAcceleratorW(window_, table, &msg), 0) << "a destroyed table translates nothing";
  EXPECT_EQ(CreateAcceleratorTableW(entries.data(), 0), nullptr);
}

// On the desktop F10 comes as a system key without Alt (it opens the menu
// bar where no table takes it): a table's plain F10 is still that key, and
// not its Alt+F10.
TEST_F(AcceleratorTest, OnTheDesktopAPlainF10IsNotAltF10) {
  qx::test::DesktopWorld desktop;
  // F9 stands in the table with and without Alt, so Alt alone must choose between 107 and 108. F10
  // has no Alt entry, so Alt+F10 must send nothing.
  std::vector<ACCEL> entries{{FVIRTKEY, VK_F10, 106}, {FVIRTKEY | FALT, VK_F9, 107}, {FVIRTKEY, VK_F9, 108}};
  HACCEL table = CreateAcceleratorTableW(entries.data(), static_cast<int>(entries.size()));
  ASSERT_NE(table, nullptr);
  ExpectCommands(table, {
      {"F10", {}, VK_F10, {MAKEWPARAM(106, 1)}},
      {"Alt+F10 has a modifier too many", {VK_MENU}, VK_F10, {}},
      {"Alt+F9", {VK_MENU}, VK_F9, {MAKEWPARAM(107, 1)}},
      {"F9", {}, VK_F9, {MAKEWPARAM(108, 1)}},
  });
  DestroyAcceleratorTable(table);
}

TEST_F(AcceleratorTest, TablesLoadFromResourcesEntryByEntry) {
  std::vector<ACCEL> entries{{FVIRTKEY | FCONTROL, 'N', 201}, {FVIRTKEY, VK_DELETE, 202}};
  auto item = [](WORD id, std::vector<BYTE> data) {
    qx::resource::ResourceItem r;
    r.type = qx::resource::ResourceName::Id(9);
    r.name = qx::resource::ResourceName::Id(id);
    r.language = 0x0409;
    r.data = std::move(data);
    return r;
  };
  std::vector<BYTE> unmarked = TableBytes(entries, false);
  // Two entries take 16 bytes, so the data is now 21 long: two whole entries are read and the 5
  // bytes left over are dropped.
  unmarked.resize(unmarked.size() + 5, 0);  // a part of an entry at the end
  HMODULE module = Module({}, {item(1, TableBytes(entries, true)), item(2, unmarked), item(3, {1, 2, 3})});
  // Item 3 is shorter than one entry and id 4 is not in the module. A failed load counts as 0
  // entries.
  struct Case {
    WORD id;
    int count;
  } cases[] = {{1, 2}, {2, 2}, {3, 0}, {4, 0}};
  for (const Case& c : cases) {
    HACCEL table = LoadAcceleratorsW(module, MAKEINTRESOURCEW(c.id));
    EXPECT_EQ(table ? CopyAcceleratorTableW(table, nullptr, 0) : 0, c.count) << c.id;
  }
  // The counts above say nothing about content, so a loaded table is also used to translate a key.
  HACCEL table = LoadAcceleratorsW(module, MAKEINTRESOURCEW(1));
  seen_.messages.clear();
  Press(table, {VK_CONTROL}, 'N');
  EXPECT_EQ(Commands(), std::vector<WPARAM>{MAKEWPARAM(201, 1)});
}

TEST_F(AcceleratorTest, AMenuCommandIsUpdatedFirstAndAGreyedOneIsNotSent) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 101, u"&Open...\tCtrl+O");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
  ASSERT_TRUE(SetMenu(window_, bar));
  // The entry has the same command id as the menu item, which ties the key to that item and its
  // greyed state.
  ACCEL entry{FVIRTKEY | FCONTROL, 'O', 101};
  HACCEL table = CreateAcceleratorTableW(&entry, 1);
  Press(table, {VK_CONTROL}, 'O');
  // The menu bar is announced first, then the pop-up that holds the item, and the command comes
  // last, when the handler has had its chance to grey it.
  ASSERT_EQ(seen_.messages.size(), 3u);
  EXPECT_EQ(seen_.messages[0].first, static_cast<UINT>(WM_INITMENU));
  EXPECT_EQ(seen_.messages[1], (std::pair<UINT, WPARAM>{WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file)}));
  EXPECT_EQ(seen_.messages[2], (std::pair<UINT, WPARAM>{WM_COMMAND, MAKEWPARAM(101, 1)}));

  seen_.messages.clear();
  seen_.greyed = 101;  // the update handler finds nothing to open
  Press(table, {VK_CONTROL}, 'O');
  EXPECT_TRUE(Commands().empty());
  seen_.greyed = 0;
  // Setting greyed to 0 stops further greying but leaves the item as it was, so it is enabled by
  // hand. Otherwise the next check could pass because of the grey item and not the disabled
  // window.
  EnableMenuItem(bar, 101, MF_BYCOMMAND | MF_ENABLED);
  EnableWindow(window_, FALSE);
  seen_.messages.clear();
  MSG msg{window_, WM_KEYDOWN, 'O', 0, 0, {0, 0}};
  keybd_event(VK_CONTROL, 0, 0, 0);
  // The thread's key state changes when the key message is taken from the queue, not when
  // keybd_event is called. The call overwrites msg, which is why it is filled again below.
  PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);  // Ctrl is down for this thread
  msg = MSG{window_, WM_KEYDOWN, 'O', 0, 0, {0, 0}};
  EXPECT_EQ(TranslateAcceleratorW(window_, table, &msg), 1) << "taken, but a disabled window gets nothing";
  EXPECT_TRUE(seen_.messages.empty());
  keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
  EnableWindow(window_, TRUE);
  DestroyAcceleratorTable(table);
}

TEST_F(AcceleratorTest, AQueuedPopUpChoiceIsUpdatedByItsOwnerFirst) {
  HMENU menu = CreatePopupMenu();
  HMENU more = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 1, u"One");
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(more), u"More");
  AppendMenuW(more, MF_STRING, 2, u"Two");
  // Queued first, since TrackPopupMenu returns only after a choice or a cancel and nobody else is
  // there to make one.
  qx::ui::QueueMenuChoice(2);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, window_, nullptr), 2);
  // TPM_RETURNCMD hands the id back as the result, so no WM_COMMAND is among the messages. Item 2
  // lies in the inner menu, so both menus are announced, the outer one first.
  ASSERT_EQ(seen_.messages.size(), 2u);
  EXPECT_EQ(seen_.messages[0], (std::pair<UINT, WPARAM>{WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu)}));
  EXPECT_EQ(seen_.messages[1], (std::pair<UINT, WPARAM>{WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(more)}));
  // This window has no menu bar, so OwnerProc greys the item in the pop-up it is told about.
  seen_.greyed = 2;
  qx::ui::QueueMenuChoice(2);
  EXPECT_EQ(TrackPopupMenu(more, TPM_RETURNCMD, 0, 0, 0, window_, nullptr), 0) << "greyed by its update handler";
  // Destroys the inner menu with it. These menus are not attached to a window, so nothing else
  // would free them.
  DestroyMenu(menu);
}

}  // namespace

namespace {

TEST_F(AcceleratorTest, AMenuChoiceByPathOpensTheMenusAsAPersonDoes) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  HMENU recent = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 101, u"&Open...\tCtrl+O");
  AppendMenuW(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), u"&Recent");
  AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(file, MF_STRING | MF_GRAYED, 102, u"&Save");
  AppendMenuW(recent, MF_STRING, 103, u"&1 notes.txt");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
  // From here the window owns the bar and its pop-ups, and they are destroyed with it in TearDown.
  ASSERT_TRUE(SetMenu(window_, bar));
  struct Case {
    std::vector<std::u16string> path;
    bool chosen;
    UINT command;
  } cases[] = {
      {{u"&File", u"&Open..."}, true, 101},
      {{u"&File", u"&Recent", u"&1 notes.txt"}, true, 103},
      {{u"&File", u"&Save"}, false, 0},     // greyed
      {{u"&File", u"&Recent"}, false, 0},   // a pop-up is not a command
      {{u"&Edit", u"&Copy"}, false, 0},     // no such menu
      {{}, false, 0},
  };
  for (const Case& c : cases) {
    seen_.messages.clear();
    EXPECT_EQ(qx::ui::ChooseMenu(window_, c.path), c.chosen) << c.path.size();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // A menu choice has 0 in the high word where an accelerator has 1, so 101 stays 101 here. The
    // command is posted, hence the loop above before it is looked for.
    EXPECT_EQ(Commands(), c.chosen ? std::vector<WPARAM>{MAKEWPARAM(c.command, 0)} : std::vector<WPARAM>{});
    if (!c.path.empty()) {
      ASSERT_FALSE(seen_.messages.empty());
      // Holds for refused and unknown paths too: the menu is opened and updated before the path is
      // followed.
      EXPECT_EQ(seen_.messages.front().first, static_cast<UINT>(WM_INITMENU));
    }
  }
  // The update handler runs before the choice and may refuse it.
  seen_.greyed = 101;
  // The same path was accepted in the first row, so the refusal comes from the greying alone.
  EXPECT_FALSE(qx::ui::ChooseMenu(window_, {u"&File", u"&Open..."}));
  seen_.greyed = 0;
}

}  // namespace
