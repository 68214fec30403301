// The desktop's resizable script sheet: the frame a person drags, OK and
// Cancel kept at the bottom right, the tab strip and the list pages
// following the sheet's size.
#include <algorithm>
#include <cwchar>

#include "shared/script/script_editor_internal.h"

namespace script_editor {
namespace {

// A missing property reads as 0, which the callers take as "not recorded yet".
intptr_t Value(HWND window, const char16_t* name) { return reinterpret_cast<intptr_t>(GetPropW(window, name)); }
// The number itself travels in the handle-sized property, so nothing is allocated and there is
// nothing to free beyond removing the property.
void Keep(HWND window, const char16_t* name, intptr_t value) {
  SetPropW(window, name, reinterpret_cast<HANDLE>(value));
}

RECT Rect_in(HWND parent, HWND control) { return Rect_in_parent(parent, control); }

// "#32770" is the window class of a Windows dialog, and property pages are child dialogs of the
// sheet. A longer class name arrives cut to 15 characters and cannot match.
bool Is_page(HWND window) {
  WCHAR name[16] = {};
  GetClassNameW(window, name, 16);
  return std::u16string(name) == u"#32770";
}

// The properties put on the sheet window, removed together at WM_NCDESTROY. A property newly kept
// on the sheet belongs in this list too.
constexpr const char16_t* kSheetProperties[] = {
    u"wndProcOriginal", u"MinWidth",     u"MinHeight",      u"OffsetOkX",       u"OffsetOkY",        u"OffsetCancelX",
    u"TabMarginX",      u"TabMarginY",   u"InitTabWidth",   u"InitTabHeight",   u"LatestTabWidth",   u"LatestTabHeight",
    u"SizeMessages"};

// Works in stages, by a counter on the sheet: the first size message records the smallest size and
// the tab margins, the second the button offsets, and later ones do the layout from those values.
void Sheet_sized(HWND sheet) {
  RECT client{};
  GetClientRect(sheet, &client);
  HWND tabs = PropSheet_GetTabControl(sheet);
  HWND ok = GetDlgItem(sheet, IDOK), cancel = GetDlgItem(sheet, IDCANCEL);
  const intptr_t seen = Value(sheet, u"SizeMessages");
  // Raised before the nested WM_SIZE below, so that the inner call finds 1 and takes the second
  // stage; otherwise it would repeat the first one without end.
  Keep(sheet, u"SizeMessages", seen + 1);
  if (seen == 0) {
    RECT window{};
    GetWindowRect(sheet, &window);
    Keep(sheet, u"MinWidth", window.right - window.left);
    Keep(sheet, u"MinHeight", window.bottom - window.top);
    const RECT tab = tabs ? Rect_in(sheet, tabs) : RECT{};
    // The part of the client area that the tabs leave free stays constant: a client 240 wide with
    // tabs of 228 gives 12, and a client of 600 later gives tabs of 588.
    Keep(sheet, u"TabMarginX", client.right - (tab.right - tab.left));
    Keep(sheet, u"TabMarginY", client.bottom - (tab.bottom - tab.top));
    Keep(sheet, u"InitTabWidth", tab.right - tab.left);
    Keep(sheet, u"InitTabHeight", tab.bottom - tab.top);
    Keep(sheet, u"LatestTabWidth", tab.right - tab.left);
    Keep(sheet, u"LatestTabHeight", tab.bottom - tab.top);
    SendMessageW(sheet, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    return;
  }
  if (seen == 1) {
    const RECT okRect = ok ? Rect_in(sheet, ok) : RECT{};
    const RECT cancelRect = cancel ? Rect_in(sheet, cancel) : RECT{};
    // Measured from the client's right edge to the button's left edge: with a client of 240 and a
    // left of 100 this keeps 140, so at 600 the button goes to 460.
    Keep(sheet, u"OffsetOkX", client.right - okRect.left);
    Keep(sheet, u"OffsetOkY", client.bottom - okRect.top);
    Keep(sheet, u"OffsetCancelX", client.right - cancelRect.left);
    return;
  }
  // Both buttons take the OK button's distance from the bottom, which keeps them on one line.
  const int y = client.bottom - static_cast<int>(Value(sheet, u"OffsetOkY"));
  for (const auto& [button, offset] : {std::pair{ok, u"OffsetOkX"}, std::pair{cancel, u"OffsetCancelX"}}) {
    if (!button) continue;
    const RECT rect = Rect_in(sheet, button);
    MoveWindow(button, client.right - static_cast<int>(Value(sheet, offset)), y, rect.right - rect.left,
               rect.bottom - rect.top, TRUE);
  }
  const int width = std::max(0, static_cast<int>(client.right - Value(sheet, u"TabMarginX")));
  const int height = std::max(0, static_cast<int>(client.bottom - Value(sheet, u"TabMarginY")));
  if (tabs) {
    const RECT tab = Rect_in(sheet, tabs);
    MoveWindow(tabs, tab.left, tab.top, width, height, TRUE);
  }
  // Kept for pages created after this layout, which read the pair at WM_INITDIALOG in
  // Follow_sheet_size.
  Keep(sheet, u"LatestTabWidth", width);
  Keep(sheet, u"LatestTabHeight", height);
  for (HWND child = GetWindow(sheet, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (Is_page(child)) SendMessageW(child, WM_SCRIPT_RESIZE_PAGE, static_cast<WPARAM>(width), height);
}

LRESULT CALLBACK Resizable_sheet_proc(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto original = reinterpret_cast<WNDPROC>(GetPropW(sheet, u"wndProcOriginal"));
  switch (message) {
    case WM_SIZE: {
      // The sheet's own procedure runs first, so that the layout done here comes last and stands.
      const LRESULT result = CallWindowProcW(original, sheet, message, wParam, lParam);
      if (wParam != SIZE_MINIMIZED) Sheet_sized(sheet);
      return result;
    }
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      // Until the first size message has recorded a minimum, the limits the system filled in are
      // left alone.
      if (Value(sheet, u"MinWidth")) {
        info->ptMinTrackSize.x = static_cast<LONG>(Value(sheet, u"MinWidth"));
        info->ptMinTrackSize.y = static_cast<LONG>(Value(sheet, u"MinHeight"));
      }
      return 0;
    }
    case WM_NCDESTROY:
      // The last message of the window. The original procedure is already in a local variable, so
      // it can still be called once its property is gone.
      SetWindowLongPtrW(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
      for (const char16_t* name : kSheetProperties) RemovePropW(sheet, name);
      return CallWindowProcW(original, sheet, message, wParam, lParam);
    default:
      return CallWindowProcW(original, sheet, message, wParam, lParam);
  }
}

// The width the tab strip needs to show every tab in one row: its last
// tab's right edge while it is as wide as the work area (the area's width
// when even that is too narrow).
LONG Tabs_width(HWND tabs, const RECT& area) {
  const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
  if (count <= 0) return 0;
  const RECT was = Rect_in(GetParent(tabs), tabs);
  // Widened without repainting, measured, and put back, so that the tabs lie in one row while the
  // last one is measured.
  MoveWindow(tabs, was.left, was.top, area.right - area.left, was.bottom - was.top, FALSE);
  RECT last{};
  SendMessageW(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(count - 1), reinterpret_cast<LPARAM>(&last));
  MoveWindow(tabs, was.left, was.top, was.right - was.left, was.bottom - was.top, FALSE);
  return last.right > last.left ? last.right : area.right - area.left;
}

// Made from the device's page templates, the sheet is the size of a
// device's screen: on the desktop it opens as large as the dialog it is
// opened from, and wide enough for its tabs in one row, within the work
// area. The size it was made at stays its smallest.
void Open_at_desktop_size(HWND sheet) {
  RECT area{}, frame{}, client{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  GetWindowRect(sheet, &frame);
  GetClientRect(sheet, &client);
  LONG width = frame.right - frame.left, height = frame.bottom - frame.top;
  // What the frame adds to the client width. Tabs and margin are client measures while the sheet
  // is sized by its window: tabs of 500, a margin of 12 and a frame of 16 need 528.
  const LONG frameWidth = width - client.right;
  RECT owner{};
  if (HWND ownerWindow = GetWindow(sheet, GW_OWNER); ownerWindow && GetWindowRect(ownerWindow, &owner)) {
    width = std::max(width, owner.right - owner.left);
    height = std::max(height, owner.bottom - owner.top);
  }
  if (HWND tabs = PropSheet_GetTabControl(sheet))
    width = std::max(width, Tabs_width(tabs, area) + static_cast<LONG>(Value(sheet, u"TabMarginX")) + frameWidth);
  // Applied after the owner's size and the tabs, so the work area wins over both.
  width = std::min(width, area.right - area.left);
  height = std::min(height, area.bottom - area.top);
  SetWindowPos(sheet, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// The sizing border has to be in the template before the window is created; the rest needs the
// finished window and waits for PSCB_INITIALIZED.
int Resizable_sheet_callback(HWND sheet, UINT message, LPARAM lParam) {
  if (message == PSCB_PRECREATE && lParam) reinterpret_cast<DLGTEMPLATE*>(lParam)->style |= WS_THICKFRAME;
  if (message == PSCB_INITIALIZED && sheet) {
    // Stored before the procedure is replaced, because Resizable_sheet_proc looks it up for every
    // message it gets.
    SetPropW(sheet, u"wndProcOriginal", reinterpret_cast<HANDLE>(GetWindowLongPtrW(sheet, GWLP_WNDPROC)));
    SetWindowLongPtrW(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Resizable_sheet_proc));
    SetWindowLongW(sheet, GWL_STYLE, GetWindowLongW(sheet, GWL_STYLE) | WS_MAXIMIZEBOX);
    // The first size message records the sheet as it was made.
    RECT client{};
    GetClientRect(sheet, &client);
    // Sent by hand, so that the margins and offsets are recorded at the original size;
    // Open_at_desktop_size reads TabMarginX and its resize then runs the layout stage.
    SendMessageW(sheet, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    Open_at_desktop_size(sheet);
  }
  return 0;
}

// Called first by a page's dialog procedure. True means the message was the resize request and is
// done; WM_INITDIALOG and WM_DESTROY return false so that the page still handles them itself.
bool Follow_sheet_size(HWND page, UINT message, WPARAM wParam, LPARAM lParam, int listId) {
  if (message == WM_INITDIALOG) {
    HWND sheet = GetParent(page);
    const intptr_t width = Value(sheet, u"LatestTabWidth"), height = Value(sheet, u"LatestTabHeight");
    // Posted, not sent, so that the page finishes its own WM_INITDIALOG before it is resized.
    if (width && height) PostMessageW(page, WM_SCRIPT_RESIZE_PAGE, static_cast<WPARAM>(width), height);
    return false;
  }
  if (message == WM_DESTROY) {
    for (const char16_t* name : {u"DlgMarginX", u"DlgMarginY", u"ListMarginX", u"ListMarginY", u"OffsetButtonsY"})
      RemovePropW(page, name);
    return false;
  }
  if (message != WM_SCRIPT_RESIZE_PAGE) return false;
  HWND sheet = GetParent(page);
  HWND list = GetDlgItem(page, listId);
  RECT pageRect{};
  GetClientRect(page, &pageRect);
  const RECT listRect = list ? Rect_in(page, list) : RECT{};
  // The margins are measured once, at the page's first resize, while its controls still stand
  // where the template put them.
  if (!GetPropW(page, u"DlgMarginX")) {
    // Margins kept one above their value, so that a margin of 0 is known.
    Keep(page, u"DlgMarginX", 1 + Value(sheet, u"InitTabWidth") - pageRect.right);
    Keep(page, u"DlgMarginY", Value(sheet, u"InitTabHeight") - pageRect.bottom);
    Keep(page, u"ListMarginX", pageRect.right - (listRect.right - listRect.left));
    Keep(page, u"ListMarginY", pageRect.bottom - (listRect.bottom - listRect.top));
    for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      const RECT rect = Rect_in(page, child);
      // Controls that start at or below the list's bottom edge move with the page's bottom; those
      // above or beside it stay where they are.
      if (child != list && rect.top >= listRect.bottom) Keep(child, u"OffsetButtonsY", pageRect.bottom - rect.top);
    }
  }
  // Takes back the extra 1: a tab width of 228 and a page of 220 keep 9, so tabs of 588 give a
  // page of 580.
  const int width = std::max(0, static_cast<int>(static_cast<intptr_t>(wParam) - (Value(page, u"DlgMarginX") - 1)));
  const int height = std::max(0, static_cast<int>(static_cast<intptr_t>(lParam) - Value(page, u"DlgMarginY")));
  const RECT placed = Rect_in(sheet, page);
  MoveWindow(page, placed.left, placed.top, width, height, TRUE);
  if (list)
    MoveWindow(list, listRect.left, listRect.top, std::max(0, width - static_cast<int>(Value(page, u"ListMarginX"))),
               std::max(0, height - static_cast<int>(Value(page, u"ListMarginY"))), TRUE);
  for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!GetPropW(child, u"OffsetButtonsY")) continue;
    const RECT rect = Rect_in(page, child);
    MoveWindow(child, rect.left, height - static_cast<int>(Value(child, u"OffsetButtonsY")), rect.right - rect.left,
               rect.bottom - rect.top, TRUE);
  }
  return true;
}

}  // namespace script_editor

// Two points are mapped, so both corners of the rectangle go from screen to parent coordinates.
// Callers check for a missing control beforehand.
RECT Rect_in_parent(HWND parent, HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}
