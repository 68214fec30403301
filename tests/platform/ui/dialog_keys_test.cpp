// The dialog manager's keyboard as a person uses it: keys go through the
// thread's input (keybd_event), so Alt, Shift and Ctrl are held as typed.
#include <string>
#include <vector>

#include "tests/platform/ui/ui_test.h"

namespace {

using qx::test::Template;

// The form's own ids start at 10, which leaves 1 and 2 to IDOK and IDCANCEL, used in the same
// template.
enum : int {
  kNameLabel = 10, kName = 11, kCityLabel = 12, kCity = 13, kKeep = 14,
  kRed = 15, kGreen = 16, kBlue = 17, kApply = 18, kCopy = 19,
};

// A form with labels before their edits, a check box, a group of radio
// buttons and push buttons; "&City:" and "&Copy" share their letter.
Template Form() {
  Template t(200, 120);
  // The order of these calls matters: it gives the tab order, and a label's mnemonic leads to the
  // control after it, so each label must stay directly before its edit. WS_GROUP on kRed opens the
  // radio group and WS_GROUP on kApply ends it. Without the latter, arrows would run on into the
  // push buttons.
  t.Control(kNameLabel, u"Static", u"&Name:", 0)
      .Control(kName, u"Edit", u"", WS_TABSTOP | WS_GROUP, 40, 4, 80)
      .Control(kCityLabel, u"Static", u"&City:", 0, 4, 20)
      .Control(kCity, u"Edit", u"Paris", WS_TABSTOP | ES_MULTILINE, 40, 20, 80)
      .Control(kKeep, u"Button", u"&Keep", BS_AUTOCHECKBOX | WS_TABSTOP, 4, 36)
      .Control(kRed, u"Button", u"&Red", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 4, 52)
      .Control(kGreen, u"Button", u"&Green", BS_AUTORADIOBUTTON, 50, 52)
      .Control(kBlue, u"Button", u"Blue", BS_AUTORADIOBUTTON, 100, 52)
      .Control(kApply, u"Button", u"&Apply", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 4, 100)
      .Control(kCopy, u"Button", u"&Copy", BS_PUSHBUTTON | WS_TABSTOP, 50, 100)
      .Control(IDOK, u"Button", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 100, 100)
      .Control(IDCANCEL, u"Button", u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 150, 100);
  return t;
}

// Points at the running fixture's commands_, because FormProc is a plain function and can't reach
// the fixture. Null outside a test, in which case FormProc records nothing.
std::vector<int>* g_commands = nullptr;

// TRUE for WM_INITDIALOG lets the dialog manager place the initial focus. Edits also send
// WM_COMMAND, with a nonzero code such as EN_CHANGE in the high word; the BN_CLICKED test drops
// those. BN_CLICKED is 0, so the command that Enter sends for a default id is recorded too, even
// if no button has that id.
INT_PTR FormProc(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && g_commands && HIWORD(wParam) == BN_CLICKED) g_commands->push_back(LOWORD(wParam));
  return message == WM_COMMAND;
}

// A key as a person types it, with modifiers held.
struct Key {
  BYTE key;
  // Empty by default, so {VK_TAB} in a case table is a plain Tab.
  std::vector<BYTE> held = {};
};
const Key kAlt(BYTE key) { return Key{key, {VK_MENU}}; }
const Key kShift(BYTE key) { return Key{key, {VK_SHIFT}}; }

class DialogKeysTest : public qx::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    g_commands = &commands_;
  }
  void TearDown() override {
    // The dialog goes while commands_ is still reachable through g_commands, so a command sent
    // during destruction has somewhere to land. Tests that destroy their dialog themselves set
    // dialog_ to null, or the handle would be destroyed twice.
    if (dialog_) DestroyWindow(dialog_);
    g_commands = nullptr;
    UiTest::TearDown();
  }

  // Creates a modeless dialog, so the test keeps control and Press has to feed it its messages.
  // The dialog is brought to the foreground and activated because injected keys go to the window
  // that has the keyboard, not to a given handle.
  HWND Open(const Template& t) {
    bytes_ = t.Bytes();
    dialog_ = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes_.data()), nullptr, FormProc, 0);
    EXPECT_NE(dialog_, nullptr);
    ShowWindow(dialog_, SW_SHOW);
    SetForegroundWindow(dialog_);
    SetActiveWindow(dialog_);
    return dialog_;
  }

  void Press(const std::vector<Key>& keys) {
    // IsDialogMessageW is what turns Tab, arrows, mnemonics and Enter into dialog actions for a
    // modeless dialog. The callback reports whether it used up the message.
    for (const Key& k : keys)
      qx::test::TypeKey(k.held, k.key, [&](MSG& msg) { return IsDialogMessageW(dialog_, &msg) != 0; });
  }

  // GetFocus sees only windows of the calling thread; 0 means that none of them has the focus.
  int Focused() { return GetFocus() ? GetDlgCtrlID(GetFocus()) : 0; }
  // The push buttons drawn as the default one.
  std::vector<int> Framed() {
    std::vector<int> ids;
    // The default button is told by its style: the type bits change between BS_PUSHBUTTON and
    // BS_DEFPUSHBUTTON as the default moves. The ids come back in the order of this list. int{} is
    // needed because the list's element type can't be deduced from a mix of the enum and the int
    // macros.
    for (int id : {int{kApply}, int{kCopy}, IDOK, IDCANCEL})
      if ((GetWindowLongW(GetDlgItem(dialog_, id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) ids.push_back(id);
    return ids;
  }

  HWND dialog_ = nullptr;
  std::vector<BYTE> bytes_;
  std::vector<int> commands_;
};

TEST_F(DialogKeysTest, TabAndShiftTabWalkTheTabStopsAndArrowsStayInTheGroup) {
  // Each case starts on kName. Three Tabs go kCity, kKeep, kRed; the fourth leaves for kApply,
  // since kGreen and kBlue have no WS_TABSTOP. From kRed, Down twice passes kGreen to kBlue, and
  // Up wraps round to kBlue without leaving the group.
  struct Case {
    const char* name;
    std::vector<Key> keys;
    int focus;
  } cases[] = {
      {"the first tab stop", {}, kName},
      {"Tab", {{VK_TAB}}, kCity},
      {"into the group at its tab stop", {{VK_TAB}, {VK_TAB}, {VK_TAB}}, kRed},
      {"out of the group", {{VK_TAB}, {VK_TAB}, {VK_TAB}, {VK_TAB}}, kApply},
      {"Shift+Tab goes round backwards", {kShift(VK_TAB)}, IDCANCEL},
      {"arrows inside the group", {{VK_TAB}, {VK_TAB}, {VK_TAB}, {VK_DOWN}, {VK_DOWN}}, kBlue},
      {"arrows round inside the group", {{VK_TAB}, {VK_TAB}, {VK_TAB}, {VK_UP}}, kBlue},
  };
  for (const Case& c : cases) {
    // A new dialog for each case, so focus and check marks don't carry over from the one before.
    Open(Form());
    Press(c.keys);
    EXPECT_EQ(Focused(), c.focus) << c.name;
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
}

// WM_INITDIALOG runs before the dialog is shown; the tab stops it finds and
// the focus it places are those the person will see.
int g_firstStopAtInit = 0;
INT_PTR FirstStopProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return FALSE;
  // With no starting control, the search yields the dialog's first tab stop.
  HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
  g_firstStopAtInit = first ? GetDlgCtrlID(first) : 0;
  SetFocus(GetDlgItem(dialog, kCity));
  // From kCity the next stop is kKeep, the id the test expects afterwards.
  SendMessageW(dialog, WM_NEXTDLGCTL, 0, 0);  // on to the next stop
  // FALSE for WM_INITDIALOG tells the dialog manager to leave the focus where this procedure put
  // it; TRUE would move it to the first tab stop.
  return FALSE;
}

TEST_F(DialogKeysTest, TheFocusIsPlacedBeforeTheDialogIsShown) {
  // Open is not used here because it shows the dialog, and the first checks need it still hidden.
  bytes_ = Form().Bytes();
  dialog_ = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes_.data()), nullptr,
                                       FirstStopProc, 0);
  ASSERT_NE(dialog_, nullptr);
  EXPECT_FALSE(IsWindowVisible(dialog_));
  EXPECT_EQ(g_firstStopAtInit, kName);
  EXPECT_EQ(Focused(), kKeep);
  ShowWindow(dialog_, SW_SHOW);
  SetActiveWindow(dialog_);
  // Showing and activating must not send the focus back to the first stop.
  EXPECT_EQ(Focused(), kKeep);
  DestroyWindow(dialog_);
  // An initialisation that hides the first stop and asks for the usual
  // focus gets the first stop still shown.
  dialog_ = CreateDialogIndirectParamW(
      nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes_.data()), nullptr,
      [](HWND dialog, UINT message, WPARAM, LPARAM) -> INT_PTR {
        // The default focus is chosen after this procedure returns TRUE, so the hidden kName is
        // skipped and kCity is next.
        if (message == WM_INITDIALOG) ShowWindow(GetDlgItem(dialog, kName), SW_HIDE);
        return message == WM_INITDIALOG;
      },
      0);
  ASSERT_NE(dialog_, nullptr);
  EXPECT_EQ(Focused(), kCity);
}

TEST_F(DialogKeysTest, AnEditEnteredByTabShowsItsTextSelected) {
  HWND dialog = Open(Form());
  // Puts a bare caret after "Pa", so that a full selection found later can only come from the Tab.
  SendDlgItemMessageW(dialog, kCity, EM_SETSEL, 2, 2);
  Press({{VK_TAB}});
  // 9 is neither expected value, so a message that writes nothing back fails the checks.
  DWORD from = 9, to = 9;
  SendDlgItemMessageW(dialog, kCity, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, 5u);
}

TEST_F(DialogKeysTest, MnemonicsPressButtonsAndLeadFromLabels) {
  // A unique mnemonic clicks its button: kKeep and kGreen take the focus as well, while kApply is
  // pressed with the focus left on kName. A letter shared by several controls only moves the focus
  // and sends no command, so Alt+C goes from kName to kCity, then kCopy, then kCity again. Without
  // Alt, a letter is text in an edit and a mnemonic elsewhere.
  struct Case {
    const char* name;
    std::vector<Key> keys;
    int focus;
    std::vector<int> commands;
    UINT keep;          // the check box afterwards
    std::u16string name_text;  // the first edit's text afterwards
  } cases[] = {
      {"Alt+K checks the box and focuses it", {kAlt('K')}, kKeep, {kKeep}, BST_CHECKED, u""},
      {"K alone in an edit is typed", {{'K'}}, kName, {}, BST_UNCHECKED, u"k"},
      {"K alone outside an edit is the mnemonic", {{VK_TAB}, {VK_TAB}, {'K'}}, kKeep, {kKeep}, BST_CHECKED, u""},
      {"Alt+G chooses the radio button", {kAlt('G')}, kGreen, {kGreen}, BST_UNCHECKED, u""},
      {"Alt+A presses the push button where the focus is", {kAlt('A')}, kName, {kApply}, BST_UNCHECKED, u""},
      {"a label leads to its edit", {{VK_TAB}, kAlt('N')}, kName, {}, BST_UNCHECKED, u""},
      {"a shared letter takes the focus in turn", {kAlt('C')}, kCity, {}, BST_UNCHECKED, u""},
      {"... to the next control with it", {kAlt('C'), kAlt('C')}, kCopy, {}, BST_UNCHECKED, u""},
      {"... and round", {kAlt('C'), kAlt('C'), kAlt('C')}, kCity, {}, BST_UNCHECKED, u""},
      {"a letter nobody marks does nothing", {kAlt('Z')}, kName, {}, BST_UNCHECKED, u""},
  };
  for (const Case& c : cases) {
    // commands_ belongs to the fixture and outlives each dialog, so it's emptied per case.
    commands_.clear();
    HWND dialog = Open(Form());
    Press(c.keys);
    EXPECT_EQ(Focused(), c.focus) << c.name;
    EXPECT_EQ(commands_, c.commands) << c.name;
    EXPECT_EQ(IsDlgButtonChecked(dialog, kKeep), c.keep) << c.name;
    EXPECT_EQ(qx::ui::ControlText(dialog, kName), c.name_text) << c.name;
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
}

TEST_F(DialogKeysTest, AMnemonicOfADisabledButtonIsPassedOver) {
  HWND dialog = Open(Form());
  EnableWindow(GetDlgItem(dialog, kCopy), FALSE);
  Press({kAlt('C'), kAlt('C')});  // only the label is left with the letter: no turn-taking
  // The second Alt+C starts from kCity, passes the disabled kCopy and comes round to the "&City:"
  // label, which leads to kCity again.
  EXPECT_EQ(Focused(), kCity);
  EXPECT_TRUE(commands_.empty());
}

TEST_F(DialogKeysTest, AFocusedPushButtonIsTheDefaultMeanwhile) {
  // Four Tabs from kName reach kApply and five reach kCopy. In the last case Shift+Tab wraps to
  // Cancel, which becomes the default for as long as it has the focus; the Tab back to kName
  // returns the frame to OK.
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::vector<int> framed;
    int enterCommand;
  } cases[] = {
      {"the template's default", {}, {IDOK}, IDOK},
      {"a focused push button", {{VK_TAB}, {VK_TAB}, {VK_TAB}, {VK_TAB}}, {kApply}, kApply},
      {"the next one", {{VK_TAB}, {VK_TAB}, {VK_TAB}, {VK_TAB}, {VK_TAB}}, {kCopy}, kCopy},
      {"back in an edit the default returns", {kShift(VK_TAB), {VK_TAB}}, {IDOK}, IDOK},
  };
  for (const Case& c : cases) {
    commands_.clear();
    Open(Form());
    Press(c.keys);
    EXPECT_EQ(Framed(), c.framed) << c.name;
    // Enter must agree with the frame: it sends the id of the button that is drawn as default.
    Press({{VK_RETURN}});
    EXPECT_EQ(commands_, std::vector<int>{c.enterCommand}) << c.name;
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
}

TEST_F(DialogKeysTest, SetDefIdMovesTheDefaultEvenToAnIdWithoutAControl) {
  HWND dialog = Open(Form());
  // The focus stays on the kName edit, so Enter goes by the dialog's default id and not by a
  // focused push button.
  SendMessageW(dialog, DM_SETDEFID, IDCANCEL, 0);
  // The id is in the low word; the high word carries the flag that a default id exists.
  EXPECT_EQ(LOWORD(SendMessageW(dialog, DM_GETDEFID, 0, 0)), IDCANCEL);
  EXPECT_EQ(Framed(), std::vector<int>{IDCANCEL});
  Press({{VK_RETURN}});
  EXPECT_EQ(commands_, std::vector<int>{IDCANCEL});
  // An id that names no control frames nothing; Enter still sends it, as
  // the program may act on a command without a button.
  commands_.clear();
  SendMessageW(dialog, DM_SETDEFID, 999, 0);
  EXPECT_EQ(LOWORD(SendMessageW(dialog, DM_GETDEFID, 0, 0)), 999);
  EXPECT_TRUE(Framed().empty());
  Press({{VK_RETURN}});
  EXPECT_EQ(commands_, std::vector<int>{999});
}

TEST_F(DialogKeysTest, InADialogWithEveryControlDisabledTheKeysDoNothing) {
  Template t(120, 60);
  t.Control(1, u"Edit", u"", WS_TABSTOP | WS_DISABLED).Control(2, u"Button", u"&Go", WS_TABSTOP | WS_DISABLED, 4, 20);
  HWND dialog = Open(t);
  // With no control able to take the focus, the searches for a next stop or a mnemonic must still
  // end, and without a click on the disabled "&Go".
  Press({{VK_TAB}, kShift(VK_TAB), {VK_DOWN}, kAlt('G'), {'G'}});
  // Either the dialog itself or no window may hold the focus; a disabled control may not.
  EXPECT_TRUE(GetFocus() == dialog || GetFocus() == nullptr);
  EXPECT_TRUE(commands_.empty());
}

TEST_F(DialogKeysTest, ADialogLargerThanTheScreenOrOffItIsKeptOnIt) {
  RECT work;
  // The work area is the screen without the task bar and docked bars.
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  struct Case {
    const char* name;
    Template t;
  } cases[] = {{"larger", Template(2000, 2000)}, {"off to the right", Template(60, 40)}};
  cases[1].t.Control(1, u"Static", u"", 0);
  for (Case& c : cases) {
    auto parsed = c.t.Parsed();
    // Only the second case is moved; the first tests size alone. Both pairs of edges are checked
    // below, so a dialog larger than the work area has to be shrunk, not just shifted.
    if (std::string(c.name) != "larger") parsed.x = 4000;
    std::vector<BYTE> bytes;
    std::string error;
    ASSERT_TRUE(qx::resource::EncodeDialogTemplate(parsed, bytes, error)) << error;
    HWND dialog = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr, FormProc, 0);
    ASSERT_NE(dialog, nullptr) << c.name;
    RECT rect;
    GetWindowRect(dialog, &rect);
    EXPECT_GE(rect.left, work.left) << c.name;
    EXPECT_GE(rect.top, work.top) << c.name;
    EXPECT_LE(rect.right, work.right) << c.name;
    EXPECT_LE(rect.bottom, work.bottom) << c.name;
    DestroyWindow(dialog);
  }
}

TEST_F(DialogKeysTest, DsCenterCentresOverTheOwner) {
  HWND owner = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 10, 20, 200, 100, nullptr, nullptr, nullptr, nullptr);
  Template t(40, 20, WS_POPUP | DS_CENTER);
  auto bytes = t.Bytes();
  HWND dialog = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), owner, FormProc, 0);
  ASSERT_NE(dialog, nullptr);
  RECT rect;
  GetWindowRect(dialog, &rect);
  // The owner spans 10 to 210 across and 20 to 120 down, so its centre is (10 + 210) / 2 = 110 and
  // (20 + 120) / 2 = 70.
  EXPECT_EQ((rect.left + rect.right) / 2, 110);
  EXPECT_EQ((rect.top + rect.bottom) / 2, 70);
  DestroyWindow(dialog);
  DestroyWindow(owner);
}

}  // namespace

namespace {

std::vector<WPARAM>* g_systemCommands = nullptr;

// TRUE for WM_SYSCOMMAND marks it as handled, which keeps the default dialog procedure from acting
// on it. wParam is stored whole, where FormProc keeps only the low word.
INT_PTR SystemProc(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_SYSCOMMAND && g_systemCommands) {
    g_systemCommands->push_back(wParam);
    return TRUE;
  }
  return message == WM_INITDIALOG;
}

TEST_F(DialogKeysTest, AltSpaceOpensTheSystemMenuWithTheProgramsOwnItems) {
  std::vector<WPARAM> commands;
  g_systemCommands = &commands;
  Template t(120, 60);
  t.Control(1, u"Edit", u"", WS_TABSTOP);
  bytes_ = t.Bytes();
  dialog_ = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes_.data()), nullptr, SystemProc, 0);
  ShowWindow(dialog_, SW_SHOW);
  SetForegroundWindow(dialog_);
  // With FALSE this returns the window's own copy of the system menu, which may be changed without
  // touching other windows.
  HMENU menu = GetSystemMenu(dialog_, FALSE);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetSystemMenu(dialog_, FALSE), menu) << "one copy a window";
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, 16, u"&About...");
  // The choice is queued before the key, as the test gets no turn between the menu's opening and
  // the return of Press.
  qx::ui::QueueMenuChoice(16);
  Press({kAlt(VK_SPACE)});
  EXPECT_EQ(commands, std::vector<WPARAM>{16});
  auto tracked = qx::ui::TakeTrackedMenus();
  ASSERT_EQ(tracked.size(), 1u);
  // Separators are listed as empty strings: the first belongs to the standard menu, the second is
  // the one appended above.
  EXPECT_EQ(tracked[0].items, (std::vector<std::u16string>{u"&Move", u"", u"&Close\tAlt+F4", u"", u"&About..."}));
  // TRUE throws away the window's changed copy and returns null; the next call with FALSE makes a
  // new one.
  EXPECT_EQ(GetSystemMenu(dialog_, TRUE), nullptr);
  EXPECT_NE(GetSystemMenu(dialog_, FALSE), menu) << "reverted: a fresh copy";
  g_systemCommands = nullptr;
}

}  // namespace
