/*
 * Tests the drawing, menu and control wrappers on real handles, mostly by reading back pixels,
 * counts and texts. Much of it concerns ownership: an object destroys the handle it created or
 * loaded, while pointers returned by SelectObject, GetSubMenu or GetSystemMenu may be temporary
 * wrappers that last only until DeleteTempMap. The control tests create a dialog from a resource
 * template, attach a wrapper to one of its controls, and destroy the dialog at the end.
 */
#include "platform/mfc/gdi.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/mfc/controls.h"
#include "platform/mfc/dialog.h"
#include "platform/mfc/menu.h"
#include "platform/ui/automation.h"
#include "tests/support/device_test.h"

namespace {

class MfcGdiTest : public qx::test::DeviceTest {};

TEST_F(MfcGdiTest, ObjectsDrawOnAMemoryDcAndGoWithTheirObjects) {
  CDC memory;
  ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
  CBitmap canvas;
  ASSERT_TRUE(canvas.CreateCompatibleBitmap(&memory, 20, 10));
  // The previous bitmap is kept so that it can be selected back before canvas is destroyed.
  CBitmap* previous = memory.SelectObject(&canvas);
  ASSERT_NE(nullptr, previous);
  EXPECT_NE(canvas.GetSafeHandle(), previous->GetSafeHandle());

  RECT all = {0, 0, 20, 10};
  memory.FillSolidRect(&all, RGB(255, 255, 255));
  CBrush green(RGB(0, 160, 0));
  // The right and bottom edges are exclusive, so green covers columns 0 to 4.
  RECT left = {0, 0, 5, 10};
  memory.FillRect(&left, &green);
  CPen red(PS_SOLID, 1, RGB(255, 0, 0));
  CPen* oldPen = memory.SelectObject(&red);
  memory.MoveTo(10, 0);
  // LineTo leaves out its end point: the line covers rows 0 to 9 of column 10, the full height of
  // the canvas.
  memory.LineTo(10, 10);
  // Putting the old pen back returns the red one, and also frees it from the DC so that it can be
  // deleted later.
  EXPECT_EQ(red.GetSafeHandle(), memory.SelectObject(oldPen)->GetSafeHandle());

  EXPECT_EQ(RGB(0, 160, 0), memory.GetPixel(2, 5));
  EXPECT_EQ(RGB(255, 0, 0), memory.GetPixel(10, 5));
  EXPECT_EQ(RGB(255, 255, 255), memory.GetPixel(15, 5));
  BITMAP size;
  ASSERT_TRUE(canvas.GetBitmap(&size));
  EXPECT_EQ(20, size.bmWidth);
  EXPECT_EQ(10, size.bmHeight);
  // A bitmap still selected into a DC cannot be deleted, and canvas is destroyed before memory.
  memory.SelectObject(previous);

  // An object deletes what it made; a detached handle stays its owner's.
  HGDIOBJ brush = green.GetSafeHandle();
  EXPECT_TRUE(green.DeleteObject());
  EXPECT_EQ(0u, GetObjectType(brush));
  // After Detach the CPen no longer deletes the handle, so the test has to do it.
  HPEN kept = static_cast<HPEN>(red.Detach());
  EXPECT_EQ(static_cast<DWORD>(OBJ_PEN), GetObjectType(kept));
  DeleteObject(kept);
  // Drops the temporary wrappers; previous and oldPen must not be used from here on.
  CGdiObject::DeleteTempMap();
}

TEST_F(MfcGdiTest, BitmapsComeFromTheResourceHandle) {
  CBitmap face;
  ASSERT_TRUE(face.LoadBitmap(400));
  BITMAP size;
  ASSERT_TRUE(face.GetBitmap(&size));
  EXPECT_EQ(12, size.bmWidth);
  EXPECT_EQ(10, size.bmHeight);
  EXPECT_FALSE(face.LoadBitmap(401));  // holds one already
  CBitmap missing;
  EXPECT_FALSE(missing.LoadBitmap(499));
  // A failed GetBitmap also clears the structure, which still held the 12 by 10 of the bitmap
  // above.
  EXPECT_FALSE(missing.GetBitmap(&size));
  EXPECT_EQ(0, size.bmWidth);
}

TEST_F(MfcGdiTest, MenusAreMadeLoadedAndDestroyedWithTheirObjects) {
  // Declared outside the block so that the handle can be probed after the CMenu is gone.
  HMENU made = nullptr;
  {
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 16, u"&About...");
    menu.AppendMenu(MF_SEPARATOR);
    EXPECT_EQ(2, menu.GetMenuItemCount());
    CString text;
    // The result is the text's length, ampersand included: "&About..." has nine characters.
    EXPECT_EQ(9, menu.GetMenuString(16, text, MF_BYCOMMAND));
    EXPECT_EQ(u"&About...", text.Str());
    // A command that is not found gives 0 and empties the string, which still held the text of
    // item 16.
    EXPECT_EQ(0, menu.GetMenuString(99, text, MF_BYCOMMAND));
    EXPECT_TRUE(text.IsEmpty());
    made = menu;
  }
  EXPECT_FALSE(IsMenu(made));

  CMenu bar;
  ASSERT_TRUE(bar.LoadMenu(410));
  CMenu* file = bar.GetSubMenu(0);
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(file, bar.GetSubMenu(0));  // one object per handle
  EXPECT_EQ(3, file->GetMenuItemCount());
  EXPECT_EQ(57665u, file->GetMenuItemID(2));
  EXPECT_EQ(nullptr, bar.GetSubMenu(5));
  // The raw handle is fetched first, because DeleteTempMap ends the life of the object that file
  // points to.
  HMENU popup = file->GetSafeHmenu();
  CMenu::DeleteTempMap();
  EXPECT_TRUE(IsMenu(popup));  // the temporary object leaves the menu alone
  CMenu none;
  EXPECT_FALSE(none.LoadMenu(499));
}

TEST_F(MfcGdiTest, ADialogsSystemMenuTakesItems) {
  CDialog dialog;
  ASSERT_TRUE(dialog.Create(220));
  CMenu* system = dialog.GetSystemMenu(FALSE);
  ASSERT_NE(nullptr, system);
  // Counted first, since the number of standard items is not fixed here; only the two additions
  // are checked.
  int before = system->GetMenuItemCount();
  system->AppendMenu(MF_SEPARATOR);
  system->AppendMenu(MF_STRING, 16, u"&About Hosts...");
  EXPECT_EQ(before + 2, dialog.GetSystemMenu(FALSE)->GetMenuItemCount());
  CMenu::DeleteTempMap();
  dialog.DestroyWindow();
}

// The button's face as drawn, read back from its window.
COLORREF FaceColour(HWND button) {
  // Invalidating and updating paints the button at once, so the pixel shows its current state and
  // not an earlier one.
  InvalidateRect(button, nullptr, TRUE);
  UpdateWindow(button);
  HDC dc = GetDC(button);
  COLORREF colour = GetPixel(dc, 3, 3);
  ReleaseDC(button, dc);
  return colour;
}

TEST_F(MfcGdiTest, ABitmapButtonShowsTheBitmapOfItsState) {
  CDialog dialog;
  ASSERT_TRUE(dialog.Create(220));
  dialog.ShowWindow(SW_SHOW);
  CBitmapButton top;
  // The wrapper must be attached to the dialog's button before the calls below, which act on that
  // window.
  ASSERT_TRUE(top.SubclassDlgItem(1087, &dialog));
  ASSERT_TRUE(top.LoadBitmaps(400, 401));
  EXPECT_EQ(static_cast<LONG>(BS_OWNERDRAW), GetWindowLongW(top, GWL_STYLE) & BS_TYPEMASK);
  // Shrinks the button to its bitmap, 12 by 10, so the pixel sampled at (3, 3) lies on the face.
  top.SizeToContent();
  RECT rect;
  top.GetClientRect(&rect);
  EXPECT_EQ(12, rect.right);
  EXPECT_EQ(10, rect.bottom);
  EXPECT_EQ(RGB(200, 0, 0), FaceColour(top));

  // Held down it shows the pressed face, and the up face again after.
  SendMessageW(top, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  EXPECT_EQ(RGB(0, 0, 200), FaceColour(top));
  SendMessageW(top, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  EXPECT_EQ(RGB(200, 0, 0), FaceColour(top));
  EXPECT_FALSE(top.LoadBitmaps(499));
  dialog.DestroyWindow();
}

// A dialog that paints itself and answers the window messages the host
// editor's main window handles.
class PaintedDialog : public CDialog {
 public:
  PaintedDialog() : CDialog(220) {}
  void OnPaint() {
    // CPaintDC validates the window through BeginPaint; without it WM_PAINT would keep coming
    // back.
    CPaintDC dc(this);
    RECT all;
    GetClientRect(&all);
    dc.FillSolidRect(&all, RGB(0, 128, 128));
    ++paints;
  }
  // Not a real icon, just a recognisable value that the test expects back as the message's result.
  HICON OnQueryDragIcon() { return reinterpret_cast<HICON>(static_cast<INT_PTR>(0x1234)); }
  void OnActivate(UINT state, HWND other, BOOL minimized) {
    activations.push_back({state, other, minimized});
  }
  struct Activation {
    UINT state;
    HWND other;
    BOOL minimized;
  };
  int paints = 0;
  std::vector<Activation> activations;
  DECLARE_MESSAGE_MAP()
};

// Each ON_WM_ entry unpacks wParam and lParam into the typed arguments of the handler with the
// matching fixed name, so the handlers' names and signatures must stay as they are.
BEGIN_MESSAGE_MAP(PaintedDialog, CDialog)
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_WM_ACTIVATE()
END_MESSAGE_MAP()

TEST_F(MfcGdiTest, WindowMessagesReachTheirHandlersWithTheirArguments) {
  PaintedDialog dialog;
  ASSERT_TRUE(dialog.Create(220));
  dialog.ShowWindow(SW_SHOW);
  dialog.Invalidate();
  dialog.UpdateWindow();
  // At least one, not exactly one, because showing the window may already have painted it.
  EXPECT_GE(dialog.paints, 1);
  CClientDC client(&dialog);
  EXPECT_EQ(RGB(0, 128, 128), client.GetPixel(2, 2));

  EXPECT_EQ(0x1234, dialog.SendMessage(WM_QUERYDRAGICON));
  // Creating and showing the dialog may have recorded activations, so the list is emptied before
  // the one that is checked.
  dialog.activations.clear();
  // The low word carries the state and the high word the minimized flag, which OnActivate receives
  // as separate arguments; lParam becomes the other window.
  dialog.SendMessage(WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), reinterpret_cast<LPARAM>(dialog.m_hWnd));
  ASSERT_EQ(1u, dialog.activations.size());
  EXPECT_EQ(static_cast<UINT>(WA_ACTIVE), dialog.activations[0].state);
  EXPECT_EQ(dialog.m_hWnd, dialog.activations[0].other);
  EXPECT_TRUE(dialog.activations[0].minimized);
  dialog.DestroyWindow();
}

TEST_F(MfcGdiTest, AReportListTakesColumnsRowsAndData) {
  CDialog dialog;
  ASSERT_TRUE(dialog.Create(230));
  CListCtrl list;
  ASSERT_TRUE(list.SubclassDlgItem(1143, &dialog));
  list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  EXPECT_EQ(static_cast<DWORD>(LVS_EX_FULLROWSELECT), list.GetExtendedStyle() & LVS_EX_FULLROWSELECT);
  EXPECT_EQ(0, list.InsertColumn(0, u"Description", LVCFMT_LEFT, 80));
  EXPECT_EQ(1, list.InsertColumn(1, u"Location", LVCFMT_LEFT, 60));
  EXPECT_EQ(80, list.GetColumnWidth(0));

  // The text read back must be complete, so the reader has to go on past its first buffer.
  const std::u16string longText(700, u'x');  // beyond a first small buffer
  struct Row {
    const char16_t* description;
    std::u16string location;
    DWORD_PTR data;
  };
  const std::vector<Row> rows = {{u"banner", u"top", 11}, {u"script", longText, 22}};
  for (const Row& row : rows) {
    // Inserting at the current count appends, and the returned index is used for the row's second
    // column and its data.
    int at = list.InsertItem(list.GetItemCount(), row.description);
    ASSERT_GE(at, 0);
    EXPECT_TRUE(list.SetItemText(at, 1, row.location.c_str()));
    EXPECT_TRUE(list.SetItemData(at, row.data));
  }
  ASSERT_EQ(2, list.GetItemCount());
  for (size_t i = 0; i < rows.size(); ++i) {
    int at = static_cast<int>(i);
    EXPECT_EQ(std::u16string(rows[i].description), list.GetItemText(at, 0).Str());
    EXPECT_EQ(rows[i].location, list.GetItemText(at, 1).Str());
    EXPECT_EQ(rows[i].data, list.GetItemData(at));
  }
  // A row that does not exist gives an empty text.
  EXPECT_TRUE(list.GetItemText(9, 0).IsEmpty());

  // Starting from -1 includes row 0 in the search; a result of -1 means that no row matches.
  EXPECT_EQ(-1, list.GetNextItem(-1, LVNI_SELECTED));
  list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(1, list.GetNextItem(-1, LVNI_SELECTED));
  EXPECT_EQ(1u, list.GetSelectedCount());
  EXPECT_EQ(static_cast<UINT>(LVIS_SELECTED), list.GetItemState(1, LVIS_SELECTED));
  EXPECT_TRUE(list.DeleteItem(0));
  // Deleting row 0 moves the later rows up, so "script" is now found at index 0.
  EXPECT_EQ(u"script", std::u16string(list.GetItemText(0, 0).Str()));
  EXPECT_TRUE(list.DeleteAllItems());
  EXPECT_EQ(0, list.GetItemCount());
  dialog.DestroyWindow();
}

}  // namespace
