/*
 * Checks the window calls of the platform layer: creating and destroying windows, classes, slots,
 * properties, hierarchy, Z order, text, geometry, activation, focus and painting. Tests make
 * windows through the fixture's helpers, many of them of the class "Plain" that SetUp registers,
 * and then compare return values, the last error or the messages a window was given. Those
 * messages come either from procedures defined here, which note what they see, or from the record
 * read by ReceivedOf and dropped by TakeReceivedMessages. Where a test counts paints or focus
 * messages, it first drains what earlier steps caused, so the order of pumping, dropping and
 * acting matters. g_ends and g_previous are shared between a test and its window procedure, and
 * the test has to set them up itself.
 */
#include <atomic>
#include <utility>

#include "tests/platform/kernel/waiter.h"
#include "tests/platform/window/window_test.h"

namespace qx::test {
namespace {

// The WM_DESTROY and WM_NCDESTROY seen, in order, by windows of "Tracked".
std::vector<std::pair<HWND, UINT>> g_ends;
// Notes the message before passing it on, so g_ends holds the order in which the messages arrive,
// not the order in which their handling ends. The list outlives a test, so a test clears it first.
LRESULT CALLBACK Tracked(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY || message == WM_NCDESTROY) g_ends.emplace_back(window, message);
  return DefWindowProcW(window, message, wParam, lParam);
}

// Refuses to be created at the step its class name says.
LRESULT CALLBACK Refusing(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WCHAR cls[32];
  GetClassNameW(window, cls, 32);
  // The first letter alone picks the step: "NcRefuses" answers FALSE to WM_NCCREATE, while
  // "CreateRefuses" passes that one and answers -1 to WM_CREATE. A new class for this procedure
  // has to keep to that naming.
  bool early = cls[0] == u'N';
  if (early && message == WM_NCCREATE) return FALSE;
  if (!early && message == WM_CREATE) return -1;
  return DefWindowProcW(window, message, wParam, lParam);
}

class WindowsTest : public WindowTest {
 protected:
  // The base fixture is set up first, as Register is used right after it. The 16 extra bytes are
  // relied on by the class test, which reads them back, and by the slot test, whose limits are
  // worked out from them.
  void SetUp() override {
    WindowTest::SetUp();
    Register(u"Plain", &DefWindowProcW, 0, 16);
  }
};

TEST_F(WindowsTest, CreationSendsItsMessagesWithTheCreateRecord) {
  int marker = 0;
  HWND window = CreateWindowExW(0, u"Plain", u"Title", WS_OVERLAPPED, 5, 6, 70, 80, nullptr, nullptr,
                                nullptr, &marker);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindow(window));
  WCHAR title[16];
  // The count leaves out the terminator: five letters for "Title" in a buffer of 16.
  EXPECT_EQ(GetWindowTextW(window, title, 16), 5);
  EXPECT_EQ(std::u16string(title), u"Title");

  // What a subclassed procedure sees from the start.
  static std::vector<UINT> seen;
  // Static, because a member function of a local struct cannot reach the automatic variables of
  // the function around it. For the same reason the list is cleared by hand, or a repeated run
  // would add to the old one.
  static void* params = nullptr;
  seen.clear();
  struct Proc {
    static LRESULT CALLBACK Watching(HWND w, UINT m, WPARAM wp, LPARAM lp) {
      seen.push_back(m);
      // For WM_CREATE, lParam points to the create record, whose lpCreateParams is the last
      // argument of CreateWindowExW, here the address of marker.
      if (m == WM_CREATE) params = reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams;
      return DefWindowProcW(w, m, wp, lp);
    }
  };
  Register(u"Watched", &Proc::Watching);
  HWND watched = CreateWindowExW(0, u"Watched", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, &marker);
  ASSERT_NE(watched, nullptr);
  // The whole list is compared, so an extra message at creation fails the test as much as a
  // missing one. The size is told before the place here; a later MoveWindow tells them the other
  // way round.
  EXPECT_EQ(seen, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
  EXPECT_EQ(params, &marker);

  for (const char16_t* refusing : {u"NcRefuses", u"CreateRefuses"}) {
    Register(refusing, &Refusing);
    EXPECT_EQ(CreateWindowExW(0, refusing, u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    // A class that still has windows cannot be unregistered, so success shows that the refused
    // creation left no half-made window behind.
    EXPECT_TRUE(UnregisterClassW(refusing, nullptr)) << "no window of it is left";
  }
}

// Covers refused registrations first, then looking a class up by a name in other case and by its
// atom. Each refusal is built by changing the same record, so one wrong field at a time is tested.
TEST_F(WindowsTest, ClassesAreFoundByNameWithoutCaseOrByAtom) {
  WNDCLASSW cls{};
  cls.lpfnWndProc = &DefWindowProcW;
  cls.lpszClassName = u"PLAIN";
  // "PLAIN" differs from the "Plain" of SetUp only in case, so it counts as taken.
  EXPECT_EQ(RegisterClassW(&cls), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  cls.lpszClassName = u"NoProc";
  cls.lpfnWndProc = nullptr;
  EXPECT_EQ(RegisterClassW(&cls), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The procedure is put back so that the negative byte count is the only reason left to refuse
  // the class.
  cls.lpfnWndProc = &DefWindowProcW;
  cls.cbWndExtra = -4;
  EXPECT_EQ(RegisterClassW(&cls), 0);

  EXPECT_EQ(CreateWindowExW(0, u"Missing", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));

  WNDCLASSW info{};
  ASSERT_TRUE(GetClassInfoW(nullptr, u"plain", &info));
  EXPECT_EQ(info.cbWndExtra, 16);
  HWND window = Make(u"plain", 0);
  // Room for two letters and the terminator, so "Plain" comes back as "Pl" with a count of 2.
  WCHAR name[3];
  EXPECT_EQ(GetClassNameW(window, name, 3), 2);  // cut to the buffer
  EXPECT_EQ(std::u16string(name), u"Pl");
  ATOM atom = static_cast<ATOM>(GetClassLongW(window, GCW_ATOM));
  // Atoms made from strings start at 0xC000; smaller values are integer atoms, which no name
  // stands behind.
  EXPECT_GE(atom, 0xC000);
  // MAKEINTATOM puts the atom where the name pointer would be, so the class is found without a
  // string.
  EXPECT_NE(Make(MAKEINTATOM(atom), 0), nullptr);
  // Both windows made above are still alive, and this holds the class in place.
  EXPECT_FALSE(UnregisterClassW(u"Plain", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
}

// Builds a tree with a grandchild below the first of two children, plus a popup owned by the
// parent, and checks the full order of the end messages after one DestroyWindow.
TEST_F(WindowsTest, DestroyEndsOwnedFirstThenParentBeforeChildrenAndChildrenBeforeParentsEnd) {
  Register(u"Tracked", &Tracked);
  g_ends.clear();
  HWND parent = Make(u"Tracked", 0);
  HWND first = Make(u"Tracked", WS_CHILD, parent, 1);
  HWND second = Make(u"Tracked", WS_CHILD, parent, 2);
  HWND grandchild = Make(u"Tracked", WS_CHILD, first, 3);
  // For a WS_POPUP window the parent argument names its owner. It is therefore no child of it, and
  // ends on its own before the tree does.
  HWND owned = Make(u"Tracked", WS_POPUP, parent);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), parent);

  ASSERT_TRUE(DestroyWindow(parent));
  using E = std::pair<HWND, UINT>;
  // The owned window ends completely before the parent hears anything. WM_DESTROY then runs from
  // the top down, each child followed by its own children: parent, first, grandchild, second.
  // WM_NCDESTROY runs from the bottom up: grandchild, first, second, parent. A parent can thus
  // still reach its children in WM_DESTROY, and is the last to go.
  EXPECT_EQ(g_ends, (std::vector<E>{{owned, WM_DESTROY}, {owned, WM_NCDESTROY}, {parent, WM_DESTROY},
                                    {first, WM_DESTROY}, {grandchild, WM_DESTROY}, {second, WM_DESTROY},
                                    {grandchild, WM_NCDESTROY}, {first, WM_NCDESTROY},
                                    {second, WM_NCDESTROY}, {parent, WM_NCDESTROY}}));
  for (HWND gone : {parent, first, second, grandchild, owned}) EXPECT_FALSE(IsWindow(gone));
}

TEST_F(WindowsTest, StaleAndForgedHandlesAreRefused) {
  HWND window = Make(u"Plain", 0);
  // The timer and the posted message give the window something pending, so that the empty queue
  // checked at the end means something.
  SetTimer(window, 1, 10, nullptr);
  PostMessageW(window, WM_USER, 0, 0);
  ASSERT_TRUE(DestroyWindow(window));
  // One handle that was valid until just now, one never given out and one that is negative as a
  // number.
  for (HWND bad : {window, reinterpret_cast<HWND>(0x12345), reinterpret_cast<HWND>(-7)}) {
    // GetWindowLongPtrW may also answer 0 for a good window, so the last error tells the two
    // apart. It is cleared here to keep an error of the former round from passing for this one.
    SetLastError(0);
    EXPECT_FALSE(IsWindow(bad));
    EXPECT_EQ(GetWindowLongPtrW(bad, GWL_USERDATA), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(SendMessageW(bad, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageW(bad, WM_USER, 0, 0));
    EXPECT_FALSE(DestroyWindow(bad));
    EXPECT_FALSE(ShowWindow(bad, SW_SHOW));
    EXPECT_FALSE(SetWindowTextW(bad, u"x"));
    RECT rect;
    EXPECT_FALSE(GetWindowRect(bad, &rect));
    EXPECT_EQ(GetParent(bad), nullptr);
    EXPECT_EQ(SetFocus(bad), nullptr);
  }
  // Nothing the window had waits any more.
  MSG message;
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowsTest, OnlyTheOwnerThreadDestroysAWindow) {
  HWND window = Make(u"Plain", 0);
  // Starts as TRUE, the wrong answer, so the test fails if the thread never stores its result.
  std::atomic<BOOL> destroyed{TRUE};
  std::atomic<DWORD> error{0};
  WindowThread([&] {
    destroyed = DestroyWindow(window);
    // The last error belongs to the calling thread, so it has to be read here and carried over;
    // the main thread would see its own.
    error = GetLastError();
  }).Join();
  EXPECT_FALSE(destroyed.load());
  EXPECT_EQ(error.load(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(IsWindow(window));
}

TEST_F(WindowsTest, SlotsHoldPointersNumbersAndExtraBytes) {
  HWND window = Make(u"Plain", 0);
  int object = 0;
  // Setting a slot answers its former value, which is 0 in a new window.
  EXPECT_EQ(SetWindowLongPtrW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&object)), 0);
  EXPECT_EQ(GetWindowLongPtrW(window, GWL_USERDATA), reinterpret_cast<LONG_PTR>(&object));
  EXPECT_EQ(SetWindowLongW(window, GWL_ID, 42), 0);
  EXPECT_EQ(GetWindowLongW(window, GWL_ID), 42);

  // index is a byte offset into the extra bytes, wide picks the pointer-sized calls (8 bytes) over
  // the 4-byte ones, and fits says whether the access is expected to work.
  struct Slot {
    int index;
    bool wide;
    bool fits;
  };
  // With 16 extra bytes an access fits if index plus width is at most 16: 8 + 8 and 12 + 4 just
  // fit, while 9 + 8 and 13 + 4 end at 17 and are refused. Index 16 starts past the end, and -100
  // is no slot at all.
  for (const Slot& slot : {Slot{0, true, true}, Slot{8, true, true}, Slot{9, true, false}, Slot{12, false, true},
                           Slot{13, false, false}, Slot{16, false, false}, Slot{-100, false, false}}) {
    SCOPED_TRACE(slot.index);
    SetLastError(0);
    if (slot.wide) SetWindowLongPtrW(window, slot.index, -5);
    else SetWindowLongW(window, slot.index, -5);
    // Each slot is read back before the next is written, so it does no harm that offset 12 lies
    // inside the wide slot at 8. The 4-byte answer is sign-extended, so -5 compares equal in both
    // widths.
    LONG_PTR back = slot.wide ? GetWindowLongPtrW(window, slot.index) : GetWindowLongW(window, slot.index);
    EXPECT_EQ(back, slot.fits ? -5 : 0);
    EXPECT_EQ(GetLastError(), slot.fits ? 0u : static_cast<DWORD>(ERROR_INVALID_INDEX));
  }

  // Dialog slots are pointer-sized.
  Register(u"DialogLike", &DefWindowProcW, 0, DLGWINDOWEXTRA);
  HWND dialog = Make(u"DialogLike", 0);
  SetWindowLongPtrW(dialog, DWL_USER, reinterpret_cast<LONG_PTR>(&object));
  // Written after DWL_USER, so that slots lying too close together would damage the pointer
  // checked next.
  SetWindowLongPtrW(dialog, DWL_MSGRESULT, 1);
  EXPECT_EQ(GetWindowLongPtrW(dialog, DWL_USER), reinterpret_cast<LONG_PTR>(&object));
}

// Subclassing: a procedure put in front of the class's one, which it calls.
WNDPROC g_previous = nullptr;
// Calls through g_previous for every message, so the test must store the old procedure there
// before another message reaches the window.
LRESULT CALLBACK Doubling(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) return 2 * CallWindowProcW(g_previous, window, message, wParam, lParam);
  return CallWindowProcW(g_previous, window, message, wParam, lParam);
}
// Answers WM_USER with its wParam, which makes it visible in the result whether Doubling was in
// front of it.
LRESULT CALLBACK Base(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) return static_cast<LRESULT>(wParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(WindowsTest, SubclassingChainsProcedures) {
  Register(u"Base", &Base);
  HWND window = Make(u"Base", 0);
  g_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&Doubling)));
  EXPECT_EQ(g_previous, &Base);
  // Base answers 21 and Doubling makes it 42. Sent again after the refused change below, it shows
  // that Doubling is still in place.
  EXPECT_EQ(SendMessageW(window, WM_USER, 21, 0), 42);
  EXPECT_EQ(SetWindowLongPtrW(window, GWL_WNDPROC, 0), 0);  // no procedure at all is refused
  EXPECT_EQ(SendMessageW(window, WM_USER, 21, 0), 42);
  // Putting the old procedure back takes Doubling out of the chain, so 21 comes back as it was
  // sent.
  SetWindowLongPtrW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
  EXPECT_EQ(SendMessageW(window, WM_USER, 21, 0), 21);
}

TEST_F(WindowsTest, PropertiesByNameWithoutCaseAndByAtom) {
  HWND window = Make(u"Plain", 0);
  int a = 0, b = 0;
  EXPECT_TRUE(SetPropW(window, u"InputDlgData", &a));
  // An integer atom is a key of its own beside the names, so both properties live on the window
  // together.
  EXPECT_TRUE(SetPropW(window, MAKEINTATOM(7), &b));
  EXPECT_EQ(GetPropW(window, u"INPUTDLGDATA"), &a);
  EXPECT_EQ(GetPropW(window, MAKEINTATOM(7)), &b);
  EXPECT_EQ(GetPropW(window, u"Other"), nullptr);
  // Removing answers the stored pointer, which lets the caller release what it points to. Removing
  // a name that is not there answers null.
  EXPECT_EQ(RemovePropW(window, u"inputdlgdata"), &a);
  EXPECT_EQ(GetPropW(window, u"InputDlgData"), nullptr);
  EXPECT_EQ(RemovePropW(window, u"InputDlgData"), nullptr);
}

// Uses the tree top with a and b, inner below a, and a popup, to check parent, owner and sibling
// answers, and then moves inner to another parent.
TEST_F(WindowsTest, HierarchyAnswers) {
  HWND top = Make(u"Plain", 0);
  HWND a = Make(u"Plain", WS_CHILD, top, 10);
  HWND b = Make(u"Plain", WS_CHILD, top, 20);
  HWND inner = Make(u"Plain", WS_CHILD, a, 30);
  HWND popup = Make(u"Plain", WS_POPUP, inner);  // owned by the top-level window

  EXPECT_EQ(GetParent(a), top);
  EXPECT_EQ(GetParent(top), nullptr);
  // For a popup GetParent answers the owner. IsChild below still says no, as owning is not being a
  // parent.
  EXPECT_EQ(GetParent(popup), top);
  EXPECT_EQ(GetAncestor(inner, GA_ROOT), top);
  // GetParent answers null for a top-level window, while GA_PARENT gives the desktop window.
  EXPECT_EQ(GetAncestor(top, GA_PARENT), GetDesktopWindow());
  EXPECT_EQ(GetAncestor(popup, GA_ROOTOWNER), top);
  EXPECT_TRUE(IsChild(top, inner));
  EXPECT_FALSE(IsChild(top, popup));
  // Children are listed in the order they were created, so a comes before b.
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetWindow(b, GW_HWNDFIRST), a);
  EXPECT_EQ(GetDlgItem(top, 20), b);
  EXPECT_EQ(GetDlgItem(top, 30), nullptr);  // not a direct child
  EXPECT_EQ(GetDlgCtrlID(inner), 30);

  std::vector<HWND> all;
  // The callback captures nothing, so that it can be passed as a plain function pointer; the list
  // travels through the LPARAM. Returning TRUE keeps the enumeration going.
  EnumChildWindows(top, [](HWND w, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&all));
  // Each child is followed by its own children before its next sibling, which puts inner between a
  // and b.
  EXPECT_EQ(all, (std::vector<HWND>{a, inner, b}));

  EXPECT_EQ(SetParent(inner, b), a);
  EXPECT_EQ(GetParent(inner), b);
  // b is now the parent of inner, so the change would close a loop. It is refused with null.
  EXPECT_EQ(SetParent(b, inner), nullptr);  // not below itself
}

// Top-level windows in the Z order: a window that is not top-most keeps
// its place when asked to be not top-most, and windows it owns stay above
// it when it comes to the top.
TEST_F(WindowsTest, OwnedWindowsStayAboveTheirOwner) {
  // Lists the top-level windows from the top of the Z order down, so front() is the uppermost.
  auto order = [] {
    std::vector<HWND> all;
    EnumWindows([](HWND w, LPARAM list) {
      reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
      return TRUE;
    }, reinterpret_cast<LPARAM>(&all));
    return all;
  };
  HWND main = Make(u"Plain", WS_POPUP | WS_VISIBLE);
  HWND owned = Make(u"Plain", WS_POPUP | WS_VISIBLE, main);
  HWND ownedByOwned = Make(u"Plain", WS_POPUP | WS_VISIBLE, owned);
  HWND other = Make(u"Plain", WS_POPUP | WS_VISIBLE);
  // Each new window goes on top, so the order is that of creation turned round.
  EXPECT_EQ(order(), (std::vector<HWND>{other, ownedByOwned, owned, main}));
  ASSERT_TRUE(SetWindowPos(main, HWND_NOTOPMOST, 0, 0, 100, 50, SWP_NOACTIVATE));
  EXPECT_EQ(order(), (std::vector<HWND>{other, ownedByOwned, owned, main}));
  ASSERT_TRUE(SetWindowPos(main, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  // Raising main takes both windows above it along, including the one it owns only through owned,
  // and other falls to the end.
  EXPECT_EQ(order(), (std::vector<HWND>{ownedByOwned, owned, main, other}));
  ASSERT_TRUE(SetWindowPos(main, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  // Lowering main takes its owned windows down with it too; otherwise they would be left above
  // other.
  EXPECT_EQ(order(), (std::vector<HWND>{other, ownedByOwned, owned, main}));
  // A top-most window that is made not top-most is put below the top-most ones.
  ASSERT_TRUE(SetWindowPos(other, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  // Leaving the top-most group puts the window first among the ordinary ones. No top-most window
  // is left, so that is the very front.
  ASSERT_TRUE(SetWindowPos(other, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_FALSE(GetWindowLongW(other, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(order().front(), other);
}

TEST_F(WindowsTest, TextIsCopiedWithinTheBuffer) {
  HWND window = Make(u"Plain", 0, nullptr, 0, u"Sablirox");
  EXPECT_EQ(GetWindowTextLengthW(window), 8);
  // Filled with letters, so that a missing terminator would show in the string compared below. Of
  // four places three hold text: "Sab".
  WCHAR small[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(GetWindowTextW(window, small, 4), 3);
  EXPECT_EQ(std::u16string(small), u"Sab");
  // With no room at all nothing is copied, not even a terminator.
  EXPECT_EQ(GetWindowTextW(window, small, 0), 0);
  // A null text empties the title and counts as success.
  EXPECT_TRUE(SetWindowTextW(window, nullptr));
  EXPECT_EQ(GetWindowTextLengthW(window), 0);
  EXPECT_TRUE(SetWindowTextW(window, u"Quorvane"));
  EXPECT_EQ(FindWindowW(u"PLAIN", u"Quorvane"), window);
  EXPECT_EQ(FindWindowW(nullptr, u"quorvane"), nullptr);  // titles match exactly
  EXPECT_EQ(FindWindowW(u"Plain", nullptr), window);
}

// Follows one child through a move of its top window and checks the conversions between client and
// screen places, then the effects of a smaller work area and of another display.
TEST_F(WindowsTest, PlacesSizesAndCoordinates) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
  HWND top = Make(u"Plain", WS_VISIBLE);
  RECT rect;
  ASSERT_TRUE(GetWindowRect(top, &rect));
  EXPECT_TRUE(SameRect(rect, RECT{0, 0, 240, 320}));  // the work area by default

  // The child's place is given in the client area of top: at 10, 20, with a size of 50 by 30.
  HWND child = Make(u"Plain", WS_CHILD | WS_VISIBLE, top, 1, u"", RECT{10, 20, 60, 50});
  ASSERT_TRUE(MoveWindow(top, 5, 7, 200, 300, TRUE));
  ASSERT_TRUE(GetClientRect(child, &rect));
  EXPECT_TRUE(SameRect(rect, RECT{0, 0, 50, 30}));
  ASSERT_TRUE(GetWindowRect(child, &rect));
  // The child moves with its parent and keeps its size: 5 + 10 = 15 and 7 + 20 = 27, then 15 + 50
  // = 65 and 27 + 30 = 57.
  EXPECT_TRUE(SameRect(rect, RECT{15, 27, 65, 57}));
  POINT point{1, 2};
  // Converts in place: 1, 2 in the child becomes 16, 29 on the screen. Taken back against top,
  // which stands at 5, 7, that is 11, 22.
  ClientToScreen(child, &point);
  EXPECT_EQ(point.x, 16);
  EXPECT_EQ(point.y, 29);
  ScreenToClient(top, &point);
  EXPECT_EQ(point.x, 11);
  EXPECT_EQ(point.y, 22);
  // 20, 30 lies within the child's 15 to 65 and 27 to 57; 100, 200 lies outside it but still in
  // top.
  EXPECT_EQ(WindowFromPoint(POINT{20, 30}), child);
  EXPECT_EQ(WindowFromPoint(POINT{100, 200}), top);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{11, 22}), child);

  auto sizes = ReceivedOf(top, {WM_SIZE, WM_MOVE});
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0].message, static_cast<UINT>(WM_MOVE));
  // The low word holds x or the width, the high word y or the height.
  EXPECT_EQ(sizes[0].lParam, MAKELONG(5, 7));
  EXPECT_EQ(sizes[1].lParam, MAKELONG(200, 300));

  RECT work{0, 0, 240, 294};
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETWORKAREA, 0, &work, 0));
  // Made after the change, so its default size shows the new work area.
  HWND second = Make(u"Plain", 0);
  GetWindowRect(second, &rect);
  EXPECT_EQ(rect.bottom, 294);
  EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 294);

  // The metrics must follow the display in use now, not the one the test began with.
  display::Use(display::MakeHeadless(480, 640));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 480);
}

TEST_F(WindowsTest, ShowingActivatesAndHidingPassesActivationOn) {
  HWND first = Make(u"Plain", WS_VISIBLE);
  EXPECT_EQ(GetForegroundWindow(), first);
  EXPECT_EQ(GetActiveWindow(), first);
  EXPECT_EQ(GetFocus(), first);  // DefWindowProc takes the focus on activation
  HWND second = Make(u"Plain", 0);
  EXPECT_FALSE(IsWindowVisible(second));
  // ShowWindow answers whether the window was visible before, not whether the call worked: false
  // here, true for the SW_SHOW below.
  EXPECT_FALSE(ShowWindow(second, SW_SHOWNA));
  EXPECT_TRUE(IsWindowVisible(second));
  EXPECT_EQ(GetActiveWindow(), first);  // not activated
  EXPECT_TRUE(ShowWindow(second, SW_SHOW));
  EXPECT_EQ(GetActiveWindow(), second);
  auto activation = ReceivedOf(first, {WM_ACTIVATE, WM_KILLFOCUS});
  ASSERT_EQ(activation.size(), 2u);
  // Only the low word tells the kind of activation; the high word says whether the window is
  // minimized.
  EXPECT_EQ(LOWORD(activation[0].wParam), WA_INACTIVE);

  EXPECT_TRUE(ShowWindow(second, SW_HIDE));
  // Hiding the active window hands activation to the remaining visible one.
  EXPECT_EQ(GetActiveWindow(), first);
  EXPECT_EQ(GetForegroundWindow(), first);
  EXPECT_TRUE(DestroyWindow(first));
  // second is still hidden, so nothing can take over from first and all three answers become null.
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowsTest, FocusMovesWithItsMessages) {
  HWND top = Make(u"Plain", WS_VISIBLE);
  HWND a = Make(u"Plain", WS_CHILD | WS_VISIBLE, top, 1);
  HWND b = Make(u"Plain", WS_CHILD | WS_VISIBLE, top, 2);
  SetFocus(a);
  // Drops what a got up to now, so the WM_KILLFOCUS counted below can come only from the next
  // SetFocus.
  window::TakeReceivedMessages(a);
  EXPECT_EQ(SetFocus(b), a);
  auto lost = ReceivedOf(a, {WM_KILLFOCUS});
  ASSERT_EQ(lost.size(), 1u);
  // Each side learns of the other in wParam: the loser gets the window taking the focus, the
  // winner the one that had it.
  EXPECT_EQ(lost[0].wParam, reinterpret_cast<WPARAM>(b));
  auto got = ReceivedOf(b, {WM_SETFOCUS});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].wParam, reinterpret_cast<WPARAM>(a));
  EnableWindow(b, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);  // a disabled window keeps no focus
  EXPECT_FALSE(IsWindowEnabled(b));
  // EnableWindow answers whether the window was disabled before, so TRUE is expected here.
  EXPECT_TRUE(EnableWindow(b, TRUE));
  // Gives b the focus again, so that the null after DestroyWindow is due to the destruction.
  SetFocus(b);
  DestroyWindow(b);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowsTest, ForegroundWindowOfAnotherThreadBecomesActiveThere) {
  std::atomic<HWND> activeThere{nullptr};
  WindowOwner other(u"Plain", [&](HWND) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      // The active window is kept for each thread, so the question has to be asked on the thread
      // that owns the window. It is asked again after each message taken.
      activeThere = GetActiveWindow();
      DispatchMessageW(&message);
    }
  }, WS_VISIBLE);
  // Made visible after the other thread's window, so it takes the foreground and the switch below
  // is a real change.
  HWND mine = Make(u"Plain", WS_VISIBLE);
  EXPECT_EQ(GetForegroundWindow(), mine);
  EXPECT_TRUE(SetForegroundWindow(other.window()));
  EXPECT_EQ(GetForegroundWindow(), other.window());
  PostMessageW(other.window(), WM_USER, 0, 0);  // something to take after the switch
  // The other thread takes up the activation in its own time, so the answer is waited for rather
  // than read once.
  ASSERT_TRUE(Eventually([&] { return activeThere.load() == other.window(); }));
  // GetMessageW answers 0 for WM_QUIT, which ends the loop above and lets Join return.
  // PostQuitMessage would quit the calling thread instead.
  PostMessageW(other.window(), WM_QUIT, 0, 0);
  other.Join();
  EXPECT_EQ(GetForegroundWindow(), nullptr);  // gone with its thread
}

TEST_F(WindowsTest, PaintComesForInvalidVisibleWindowsUntilValidated) {
  HWND window = Make(u"Plain", WS_VISIBLE, nullptr, 0, u"", RECT{0, 0, 100, 100});
  // Uses up the paint of the first showing, so that the later checks see only what the test
  // invalidates.
  window::PumpUntilIdle();
  EXPECT_EQ(ReceivedOf(window, {WM_PAINT}).size(), 1u);  // the first showing
  MSG message;
  EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));

  RECT a{10, 10, 20, 20}, b{50, 60, 70, 80};
  InvalidateRect(window, &a, FALSE);
  InvalidateRect(window, &b, TRUE);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(window, &update, FALSE));
  // GetUpdateRect answers the rectangle around both parts: the least left and top, 10 and 10, and
  // the greatest right and bottom, 70 and 80.
  EXPECT_TRUE(SameRect(update, RECT{10, 10, 70, 80}));
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_PAINT));
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));  // not validated: still there
  PAINTSTRUCT paint;
  // BeginPaint is what validates the area; taking the message did not. After it the queue holds no
  // further WM_PAINT.
  ASSERT_NE(BeginPaint(window, &paint), nullptr);
  EXPECT_TRUE(SameRect(paint.rcPaint, update));
  // Only the second InvalidateRect asked for erasing, and that request holds for the whole paint.
  EXPECT_TRUE(paint.fErase);  // the class has no brush: erasing is the painter's
  EndPaint(window, &paint);
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));

  // Hidden windows are not painted; UpdateWindow paints at once.
  ShowWindow(window, SW_HIDE);
  InvalidateRect(window, nullptr, FALSE);
  EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  ShowWindow(window, SW_SHOWNA);
  // Drops the messages of hiding and showing, so the one paint counted is that of UpdateWindow,
  // without any pumping in between.
  window::TakeReceivedMessages(window);
  UpdateWindow(window);
  EXPECT_EQ(ReceivedOf(window, {WM_PAINT}).size(), 1u);
  ValidateRect(window, nullptr);
  // With a null rectangle the call only answers whether anything is invalid.
  EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
}

// The invalid area keeps its rectangles, so that a paint can copy only
// them: one a rectangle held by none other, rows of the same columns that
// touch as one, past the limit one bounding rectangle; validating takes
// from each, and a paint ends them.
TEST_F(WindowsTest, TheInvalidAreaKeepsItsRectangles) {
  HWND window = Make(u"Plain", WS_VISIBLE, nullptr, 0, u"", RECT{0, 0, 400, 400});
  window::PumpUntilIdle();
  RECT parts[window::kMaxInvalidParts];
  // Reads the kept parts into the shared array and copies out as many as were reported, so each
  // call gives the state of that moment.
  const auto Rects = [&] {
    const int count = window::GetUpdateRects(window, parts, window::kMaxInvalidParts);
    return std::vector<RECT>(parts, parts + count);
  };
  // Compares place by place, so the order of the kept rectangles counts as well.
  const auto Same = [](const std::vector<RECT>& got, const std::vector<RECT>& wanted) {
    if (got.size() != wanted.size()) return false;
    for (size_t i = 0; i < got.size(); ++i)
      if (!SameRect(got[i], wanted[i])) return false;
    return true;
  };
  struct Case {
    const char* name;
    std::vector<RECT> invalidated;
    std::vector<RECT> kept;
  } cases[] = {
      {"apart", {{10, 10, 50, 20}, {10, 100, 50, 110}}, {{10, 10, 50, 20}, {10, 100, 50, 110}}},
      {"rows of the same columns", {{10, 10, 50, 20}, {10, 20, 50, 30}}, {{10, 10, 50, 30}}},
      {"side by side", {{10, 10, 50, 20}, {50, 10, 90, 20}}, {{10, 10, 90, 20}}},
      {"one inside another", {{10, 10, 50, 50}, {20, 20, 30, 30}}, {{10, 10, 50, 50}}},
      {"one around another", {{20, 20, 30, 30}, {10, 10, 50, 50}}, {{10, 10, 50, 50}}},
      {"outside the client", {{390, 390, 500, 500}}, {{390, 390, 400, 400}}},
  };
  for (const Case& c : cases) {
    // Empties the area first, or parts of the case before would join in.
    ValidateRect(window, nullptr);
    for (const RECT& rect : c.invalidated) InvalidateRect(window, &rect, FALSE);
    EXPECT_TRUE(Same(Rects(), c.kept)) << c.name;
  }

  ValidateRect(window, nullptr);
  // One more than the limit, because of the <=. The rows are 5 high and start 10 apart, so none
  // touch and none can be joined; the last ends at the limit times 10 plus 5, which is the bottom
  // of the bounding rectangle.
  for (int i = 0; i <= window::kMaxInvalidParts; ++i) {
    RECT row{0, i * 10, 5, i * 10 + 5};
    InvalidateRect(window, &row, FALSE);
  }
  EXPECT_TRUE(Same(Rects(), {{0, 0, 5, window::kMaxInvalidParts * 10 + 5}})) << "past the limit";

  ValidateRect(window, nullptr);
  // across reaches from 0 to 20 over the full width, so validating it takes away a entirely and
  // leaves b, which starts at 100.
  RECT a{10, 10, 50, 20}, b{10, 100, 50, 110}, across{0, 0, 400, 20};
  InvalidateRect(window, &a, FALSE);
  InvalidateRect(window, &b, FALSE);
  ValidateRect(window, &across);
  EXPECT_TRUE(Same(Rects(), {b})) << "validated";
  RECT update;
  ASSERT_TRUE(GetUpdateRect(window, &update, FALSE));
  EXPECT_TRUE(SameRect(update, b));

  PAINTSTRUCT paint;
  BeginPaint(window, &paint);
  EndPaint(window, &paint);
  EXPECT_TRUE(Rects().empty()) << "painted";
}

// A child drawn into its top window's pixels has nothing to show where it
// was moved until it paints there (a page's field after a scroll): moving
// it asks it, and its own children, for a paint, while a window only
// asked to stay, or moved without redrawing, is not painted again.
TEST_F(WindowsTest, AMovedChildPaintsAgainWhereItNowStands) {
  HWND top = Make(u"Plain", WS_VISIBLE | WS_CLIPCHILDREN);
  HWND child = Make(u"Plain", WS_CHILD | WS_VISIBLE, top, 1, u"", RECT{10, 20, 60, 50});
  HWND inner = Make(u"Plain", WS_CHILD | WS_VISIBLE, child, 2, u"", RECT{0, 0, 10, 10});
  // The cases build on each other: each starts where the one before left the child, so "kept in
  // place" names the very place "moved" went to. Changing their order changes what they test.
  struct Case {
    const char* what;
    RECT to;
    UINT flags;
    bool painted;
  } cases[] = {{"moved", RECT{10, 80, 60, 110}, 0, true},
               {"kept in place", RECT{10, 80, 60, 110}, 0, false},
               {"moved without redrawing", RECT{10, 120, 60, 150}, SWP_NOREDRAW, false},
               {"moved sideways", RECT{30, 120, 80, 150}, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Paints still due are done first and only then the records dropped; the other way round they
    // would be counted for this case.
    window::PumpUntilIdle();
    window::TakeReceivedMessages(child);
    window::TakeReceivedMessages(inner);
    // The call takes a width and a height, so they are worked out from the edges: 60 - 10 = 50 and
    // 110 - 80 = 30. The size is the same in every case, and only the place can cause the paint.
    ASSERT_TRUE(SetWindowPos(child, nullptr, c.to.left, c.to.top, c.to.right - c.to.left, c.to.bottom - c.to.top,
                             SWP_NOZORDER | SWP_NOACTIVATE | c.flags));
    window::PumpUntilIdle();
    EXPECT_EQ(ReceivedOf(child, {WM_PAINT}).size(), c.painted ? 1u : 0u);
    // inner keeps its place within child, yet it must paint too, as its place on the screen has
    // changed.
    EXPECT_EQ(ReceivedOf(inner, {WM_PAINT}).size(), c.painted ? 1u : 0u);
  }
}

TEST_F(WindowsTest, PaintHooksGiveTheDc) {
  // Static, so that hooks without captures can count in them, and set to zero by hand for repeated
  // runs.
  static int acquired = 0, released = 0, filled = 0;
  acquired = released = filled = 0;
  window::SetPaintHooks(window::PaintHooks{
      [](HWND) {
        ++acquired;
        // This handle and the brush below are mere marks that the hooks compare; no real drawing
        // object stands behind them.
        return reinterpret_cast<HDC>(0x5A);
      },
      [](HWND, HDC dc) { released += dc == reinterpret_cast<HDC>(0x5A); },
      [](HDC, const RECT&, HBRUSH brush) { filled += brush == reinterpret_cast<HBRUSH>(0x77); }});
  WNDCLASSW cls{};
  cls.lpfnWndProc = &DefWindowProcW;
  cls.hbrBackground = reinterpret_cast<HBRUSH>(0x77);
  cls.lpszClassName = u"Brushed";
  ASSERT_NE(RegisterClassW(&cls), 0);
  Make(u"Brushed", WS_VISIBLE);
  window::PumpUntilIdle();
  // Takes the hooks out again before the checks, so that later tests do not paint through them.
  window::SetPaintHooks(window::PaintHooks{});
  // The first showing is one paint: one device context taken, the same one given back, and one
  // fill with the class's brush.
  EXPECT_EQ(acquired, 1);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(filled, 1);
}

}  // namespace
}  // namespace qx::test
