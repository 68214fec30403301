// The gallery dialog, made from a template written here.
#include "platform/tools/qxgallery/gallery.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/ui/richedit.h"
#include "platform/loader/resource_writer.h"

namespace qx::gallery {
namespace {

// Shows a window of sample controls and a second one of common controls, both made from dialog
// templates built in memory, and reports what the user does in their status lines. Form collects
// the controls and encodes them; the two Open functions create modeless dialogs from those bytes,
// and WM_INITDIALOG then fills them through Fill or FillCommon. Being modeless, they need a loop
// that offers each message to GalleryMessage before dispatching it, as HandleWaiting does.
// Templates, pictures and accelerators are built once and kept, while g_common and g_drag track
// the second window and a drag inside it.
class Form {
 public:
  Form(int cx, int cy, DWORD style, std::u16string caption) {
    // DS_SETFONT announces the point size and typeface that follow in a template, so it belongs
    // together with hasFont below. The font also sets the scale: positions and sizes are in dialog
    // units, which grow with it.
    t_.style = style | DS_SETFONT;
    t_.cx = static_cast<SHORT>(cx);
    t_.cy = static_cast<SHORT>(cy);
    t_.caption = std::move(caption);
    t_.hasFont = true;
    t_.pointSize = 8;
    t_.typeface = u"Tahoma";
  }
  // The order of the calls matters. It becomes the order of the controls in the template, and so
  // the Tab order, the extent of each WS_GROUP group and the control a label's mnemonic leads to.
  // Controls that no code looks up have the id 0.
  Form& Add(int id, const std::u16string& cls, const std::u16string& title, DWORD style, int x, int y, int cx, int cy) {
    qx::resource::DialogControl c;
    c.id = static_cast<DWORD>(id);
    c.style = style | WS_CHILD | WS_VISIBLE;
    c.x = static_cast<SHORT>(x);
    c.y = static_cast<SHORT>(y);
    c.cx = static_cast<SHORT>(cx);
    c.cy = static_cast<SHORT>(cy);
    // Class and title are both given as text, not as the numeric ordinals a template also allows.
    c.windowClass.kind = qx::resource::TemplateName::Text;
    c.windowClass.text = cls;
    c.title.kind = qx::resource::TemplateName::Text;
    c.title.text = title;
    t_.controls.push_back(std::move(c));
    return *this;
  }
  // The template's bytes, kept for as long as a dialog is made from them.
  const DLGTEMPLATE* Bytes() {
    std::string error;
    // The buffer is reused, so a pointer from an earlier call must not be used once Bytes is
    // called again on the same form.
    bytes_.clear();
    // A null result makes OpenGallery and OpenCommonControls give up before any window is created.
    if (!qx::resource::EncodeDialogTemplate(t_, bytes_, error)) return nullptr;
    return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data());
  }

 private:
  qx::resource::DialogTemplate t_;
  std::vector<BYTE> bytes_;
};

// The form is built at the first call and then kept, so later galleries encode the same one again.
Form& Gallery() {
  static Form* form = [] {
    auto* f = new Form(460, 300, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_CENTER, u"Control gallery");
    // WS_GROUP on Red opens the radio group and WS_GROUP on the Text box closes it, so the arrow
    // keys stay among the colours. Each label with a mnemonic stands directly before its field:
    // Alt+N on the Name label moves the focus to the next control, the edit. A control inserted
    // between such a pair would take the focus instead.
    f->Add(0, u"Button", u"Buttons", BS_GROUPBOX, 7, 4, 140, 170)
        .Add(kPush, u"Button", u"&Push", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 14, 16, 58, 14)
        .Add(kDefault, u"Button", u"&Default", BS_DEFPUSHBUTTON | WS_TABSTOP, 80, 16, 58, 14)
        .Add(kDisabledPush, u"Button", u"Disa&bled", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 14, 34, 58, 14)
        .Add(kPicturePush, u"Button", u"Picture", BS_PUSHBUTTON | BS_BITMAP | WS_TABSTOP, 80, 34, 58, 14)
        .Add(kCheck, u"Button", u"&Check box", BS_AUTOCHECKBOX | WS_TABSTOP, 14, 56, 120, 10)
        .Add(kThreeState, u"Button", u"&Three states", BS_AUTO3STATE | WS_TABSTOP, 14, 70, 120, 10)
        .Add(kDisabledCheck, u"Button", u"Disabled check box", BS_AUTOCHECKBOX | WS_TABSTOP | WS_DISABLED, 14, 84, 120, 10)
        .Add(0, u"Button", u"Colour", BS_GROUPBOX, 12, 100, 130, 66)
        .Add(kRed, u"Button", u"&Red", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 18, 112, 110, 10)
        .Add(kGreen, u"Button", u"&Green", BS_AUTORADIOBUTTON, 18, 126, 110, 10)
        .Add(kBlue, u"Button", u"Blue (disabled)", BS_AUTORADIOBUTTON | WS_DISABLED, 18, 140, 110, 10)
        .Add(0, u"Button", u"Text", BS_GROUPBOX | WS_GROUP, 154, 4, 150, 170)
        .Add(kNameLabel, u"Static", u"&Name:", SS_LEFT, 160, 18, 40, 8)
        .Add(kName, u"Edit", u"Ada Lovelace", ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP, 204, 16, 94, 12)
        .Add(kPasswordLabel, u"Static", u"P&assword:", SS_LEFT, 160, 34, 40, 8)
        .Add(kPassword, u"Edit", u"secret", ES_PASSWORD | ES_AUTOHSCROLL | WS_TABSTOP, 204, 32, 94, 12)
        .Add(kReadOnlyLabel, u"Static", u"Read-only:", SS_LEFT, 160, 50, 40, 8)
        .Add(kReadOnly, u"Edit", u"cannot change", ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP, 204, 48, 94, 12)
        .Add(kNotesLabel, u"Static", u"N&otes:", SS_LEFT, 160, 66, 40, 8)
        .Add(kNotes, u"Edit", u"A multi-line edit wraps its long lines between words.\r\nSecond line.",
             ES_MULTILINE | ES_WANTRETURN | WS_TABSTOP | WS_VSCROLL, 204, 64, 94, 62)
        .Add(0, u"Static", u"Disabled:", SS_LEFT, 160, 134, 40, 8)
        .Add(kDisabledEdit, u"Edit", u"greyed", ES_AUTOHSCROLL | WS_TABSTOP | WS_DISABLED, 204, 132, 94, 12)
        .Add(0, u"Button", u"Lists", BS_GROUPBOX | WS_GROUP, 311, 4, 142, 170)
        .Add(kFruitLabel, u"Static", u"Fr&uit:", SS_LEFT, 317, 16, 40, 8)
        .Add(kFruit, u"ListBox", u"", LBS_EXTENDEDSEL | LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP | WS_GROUP,
             317, 26, 130, 60)
        .Add(kSizeLabel, u"Static", u"&Size:", SS_LEFT, 317, 92, 40, 8)
        .Add(kSize, u"ComboBox", u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 360, 90, 87, 80)
        .Add(kColourLabel, u"Static", u"Co&lour:", SS_LEFT, 317, 110, 40, 8)
        .Add(kColour, u"ComboBox", u"", CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 360, 108, 87, 80)
        .Add(kProgress, u"msctls_progress32", u"", WS_BORDER, 317, 130, 130, 10)
        .Add(kScroll, u"ScrollBar", u"", SBS_HORZ | WS_TABSTOP, 317, 146, 130, 10)
        .Add(kTable, u"SysListView32", u"", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP,
             7, 180, 297, 80)
        .Add(kEtched, u"Static", u"", SS_ETCHEDFRAME, 311, 180, 40, 30)
        .Add(kBlack, u"Static", u"", SS_BLACKRECT, 357, 180, 40, 30)
        .Add(kGreyFrame, u"Static", u"", SS_GRAYFRAME, 403, 180, 40, 30)
        .Add(kPicture, u"Static", u"", SS_BITMAP | SS_CENTERIMAGE, 311, 216, 40, 30)
        .Add(kSheet, u"Button", u"S&heet...", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 357, 216, 90, 14)
        .Add(kMessage, u"Button", u"&Message...", BS_PUSHBUTTON | WS_TABSTOP, 357, 234, 90, 14)
        .Add(kStatus, u"Static", u"Ready", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 7, 268, 297, 10)
        .Add(IDCANCEL, u"Button", u"Close", BS_PUSHBUTTON | WS_TABSTOP, 397, 280, 56, 14);
    return f;
  }();
  return *form;
}

// The spin edit must stay directly before the up-down control, because UDS_AUTOBUDDY takes the
// preceding control as its buddy and UDS_SETBUDDYINT writes the number there. No control starts
// above y 24, which leaves the top of the window to the toolbar that FillCommon adds.
Form& Common() {
  static Form* form = [] {
    auto* f = new Form(300, 200, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, u"Common controls");
    f->Add(kTree, u"SysTreeView32", u"",
           TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_EDITLABELS | WS_BORDER | WS_TABSTOP |
               WS_GROUP,
           7, 24, 140, 150)
        .Add(kSpinLabel, u"Static", u"&Copies:", SS_LEFT, 156, 28, 40, 8)
        .Add(kSpinEdit, u"Edit", u"", ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, 200, 26, 50, 12)
        .Add(kSpin, u"msctls_updown32", u"", UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 250, 26, 10, 12)
        .Add(kSliderLabel, u"Static", u"&Zoom:", SS_LEFT, 156, 50, 40, 8)
        .Add(kSlider, u"msctls_trackbar32", u"", TBS_AUTOTICKS | WS_TABSTOP | WS_GROUP, 154, 60, 140, 22)
        .Add(kHelpPane, u"RichEdit20W", u"", ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_BORDER, 156, 86, 138, 68)
        .Add(IDCANCEL, u"Button", u"Close", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 238, 160, 56, 14);
    return f;
  }();
  return *form;
}

// 0 gives General and any other number Advanced. Both forms are built at the first call, whichever
// is asked for. Their captions become the labels of the tabs, since ShowSheet sets no title of its
// own.
Form& Page(int which) {
  static Form* general = [] {
    auto* f = new Form(180, 90, WS_CHILD, u"General");
    f->Add(0, u"Static", u"&Host:", SS_LEFT, 7, 9, 30, 8)
        .Add(1001, u"Edit", u"example.org", ES_AUTOHSCROLL | WS_TABSTOP, 40, 7, 130, 12)
        .Add(1002, u"Button", u"&Keep alive", BS_AUTOCHECKBOX | WS_TABSTOP, 7, 26, 100, 10);
    return f;
  }();
  static Form* advanced = [] {
    auto* f = new Form(200, 110, WS_CHILD, u"Advanced");
    f->Add(1011, u"Button", u"&Fast", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 7, 7, 100, 10)
        .Add(1012, u"Button", u"&Safe", BS_AUTORADIOBUTTON, 7, 21, 100, 10);
    return f;
  }();
  return which == 0 ? *general : *advanced;
}

// Serves both pages. The ids 1011 and 1012 exist on Advanced, where Fast is checked to begin with;
// General has no such buttons, so nothing is checked there. TRUE for WM_INITDIALOG lets the dialog
// manager place the focus.
INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    CheckRadioButton(page, 1011, 1012, 1011);
    return TRUE;
  }
  return FALSE;
}

void Status(HWND gallery, const std::u16string& text) { SetDlgItemTextW(gallery, kStatus, text.c_str()); }

void ShowSheet(HWND gallery) {
  PROPSHEETPAGEW pages[2] = {};
  for (int i = 0; i < 2; ++i) {
    pages[i].dwSize = sizeof pages[i];
    // Makes pResource a pointer to a template in memory instead of a resource's name.
    pages[i].dwFlags = PSP_DLGINDIRECT;
    // Each page has its own Form and so its own buffer, which keeps the first page's bytes valid
    // while the second page is encoded.
    pages[i].pResource = Page(i).Bytes();
    pages[i].pfnDlgProc = PageProc;
  }
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof header;
  // PSH_PROPSHEETPAGE says that ppsp points to an array of page structures, not of page handles.
  // PSH_NOAPPLYNOW leaves out the Apply button.
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
  header.hwndParent = gallery;
  header.pszCaption = u"Gallery sheet";
  header.nPages = 2;
  header.ppsp = pages;
  // The sheet is modal, so the call returns after it has closed and the local page array lives
  // long enough. Zero and the error value -1 both show as cancelled.
  Status(gallery, PropertySheetW(&header) > 0 ? u"Sheet: OK" : u"Sheet: cancelled");
}

void Ask(HWND gallery) {
  // MB_DEFBUTTON2 makes No the default, so Enter alone answers No. Either answer is just shown in
  // the status line and leaves the gallery open.
  const int answer = MessageBoxW(gallery, u"A message box wraps its text over as many lines as it needs, shows its "
                                          u"icon and starts on its second button.\n\nKeep the gallery open?",
                                 u"Gallery", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  Status(gallery, answer == IDYES ? u"Message: Yes" : u"Message: No");
}

// The popups become part of the bar, so the one DestroyMenu in WM_DESTROY frees them with it. The
// text after a tab is a label and binds no key: the keys come from Accelerators, and both places
// must be changed together.
HMENU MakeMenuBar() {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  HMENU recent = CreatePopupMenu();
  HMENU view = CreatePopupMenu();
  AppendMenuW(recent, MF_STRING, kRecent, u"&1 gallery.txt");
  AppendMenuW(file, MF_STRING, kOpen, u"&Open...\tCtrl+O");
  // With MF_POPUP the third argument is a menu handle instead of a command id, hence the cast.
  AppendMenuW(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), u"&Recent");
  AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(file, MF_STRING, kExit, u"E&xit");
  AppendMenuW(view, MF_STRING, kShowSheet, u"&Sheet...\tF6");
  AppendMenuW(view, MF_STRING, kAsk, u"&Message...\tCtrl+M");
  AppendMenuW(view, MF_STRING, kCommon, u"C&ommon controls...\tF7");
  AppendMenuW(view, MF_STRING | MF_CHECKED, kChecked, u"&Checked item");
  AppendMenuW(view, MF_STRING | MF_GRAYED, kGreyed, u"&Greyed item");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), u"&View");
  return bar;
}

HACCEL Accelerators() {
  static HACCEL table = [] {
    // FVIRTKEY makes 'O' and 'M' key codes rather than characters, so Caps Lock makes no
    // difference. The count passed below must match the number of entries.
    ACCEL entries[] = {{FVIRTKEY | FCONTROL, 'O', kOpen}, {FVIRTKEY, VK_F6, kShowSheet}, {FVIRTKEY | FCONTROL, 'M', kAsk},
                       {FVIRTKEY, VK_F7, kCommon}};
    return CreateAcceleratorTableW(entries, 4);
  }();
  return table;
}

// A small picture for the picture button and the bitmap static.
HBITMAP MakePicture() {
  HDC screen = GetDC(nullptr);
  // Made from the screen's DC on purpose: a new memory DC holds a monochrome bitmap, and one
  // compatible with it would have no colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  // FillRect leaves out the right and bottom edges, so 4 to 12 within 0 to 16 gives a yellow
  // square with a blue border of 4 pixels on every side.
  RECT all{0, 0, 16, 16}, inner{4, 4, 12, 12};
  HBRUSH blue = CreateSolidBrush(RGB(30, 60, 200)), yellow = CreateSolidBrush(RGB(240, 200, 30));
  FillRect(dc, &all, blue);
  FillRect(dc, &inner, yellow);
  DeleteObject(blue);
  DeleteObject(yellow);
  // The bitmap is taken out of the DC before the DC is deleted, which frees it for the controls to
  // draw from.
  SelectObject(dc, previous);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return bitmap;
}

void Fill(HWND gallery) {
  // One bitmap serves the button, the static and every later gallery. These controls do not take
  // ownership of it, so it must outlive them and is never deleted here.
  static HBITMAP picture = MakePicture();
  SendDlgItemMessageW(gallery, kPicturePush, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
  SendDlgItemMessageW(gallery, kPicture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
  CheckDlgButton(gallery, kCheck, BST_CHECKED);
  CheckDlgButton(gallery, kThreeState, BST_INDETERMINATE);
  // Clears the ids from kRed to kBlue and checks kRed, which relies on the three ids being a run.
  CheckRadioButton(gallery, kRed, kBlue, kRed);
  for (const char16_t* fruit : {u"Apple", u"Banana", u"Cherry", u"Damson", u"Elderberry", u"Fig", u"Grape"})
    SendDlgItemMessageW(gallery, kFruit, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(fruit));
  // An extended-selection list takes LB_SETSEL for each item, not LB_SETCURSEL. The list is
  // unsorted, so the indexes follow the order added: 1 is Banana and 3 is Damson.
  SendDlgItemMessageW(gallery, kFruit, LB_SETSEL, TRUE, 1);
  SendDlgItemMessageW(gallery, kFruit, LB_SETSEL, TRUE, 3);
  for (const char16_t* size : {u"Small", u"Medium", u"Large"})
    SendDlgItemMessageW(gallery, kSize, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size));
  // Index 1 is Medium. Selecting by message sends no CBN_SELCHANGE, so the status line still says
  // Ready.
  SendDlgItemMessageW(gallery, kSize, CB_SETCURSEL, 1, 0);
  for (const char16_t* colour : {u"Amber", u"Blue", u"Crimson"})
    SendDlgItemMessageW(gallery, kColour, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(colour));
  // Teal is not in the list; a CBS_DROPDOWN box has an edit part that accepts any text.
  SetDlgItemTextW(gallery, kColour, u"Teal");
  // No range is set, so the control's default of 0 to 100 holds and the bar is 60 percent full.
  SendDlgItemMessageW(gallery, kProgress, PBM_SETPOS, 60, 0);
  // The page counts as part of the range, so the highest position the thumb can reach is 100 - 20
  // + 1 = 81.
  SCROLLINFO bar{};
  bar.cbSize = sizeof bar;
  bar.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  bar.nMax = 100;
  bar.nPage = 20;
  bar.nPos = 30;
  SendDlgItemMessageW(gallery, kScroll, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&bar));
  HWND table = GetDlgItem(gallery, kTable);
  SendMessageW(table, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  const char16_t* titles[] = {u"Setting", u"Value"};
  for (int i = 0; i < 2; ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.cx = i == 0 ? 200 : 220;
    column.pszText = const_cast<LPWSTR>(titles[i]);
    column.iSubItem = i;
    SendMessageW(table, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  const char16_t* rows[][2] = {{u"Host", u"example.org"}, {u"Port", u"23"}, {u"Terminal", u"VT220"}};
  for (int r = 0; r < 3; ++r) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = r;
    item.pszText = const_cast<LPWSTR>(rows[r][0]);
    // An insertion creates the row with its first column. The second column can be set once the
    // row exists, so the same structure is reused with iSubItem 1.
    SendMessageW(table, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    item.iSubItem = 1;
    item.pszText = const_cast<LPWSTR>(rows[r][1]);
    SendMessageW(table, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  // stateMask names the bits to change and state their new values. The row index goes in wParam: 1
  // is the Port row.
  LVITEMW chosen{};
  chosen.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  chosen.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(table, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&chosen));
  // The menu bar takes its room above the controls, not from them.
  RECT before, after, outer;
  GetClientRect(gallery, &before);
  SetMenu(gallery, MakeMenuBar());
  GetClientRect(gallery, &after);
  GetWindowRect(gallery, &outer);
  // SetMenu keeps the outer size and takes the bar's height from the client area. If that shrinks
  // from 500 to 480, the window grows by 20 and the controls get their 500 back. This has to
  // happen before GalleryProc records the opening size.
  if (after.bottom < before.bottom)
    SetWindowPos(gallery, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top + before.bottom - after.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The name of a window property, so each gallery keeps its own smallest size and no global is
// needed.
constexpr char16_t kSmallestSize[] = u"QxGallerySmallest";

// TRUE tells the dialog manager that a message was handled; FALSE leaves it to the default
// handling.
INT_PTR CALLBACK GalleryProc(HWND gallery, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      Fill(gallery);
      // The size it opens with is the smallest its controls fit in.
      RECT opened;
      GetWindowRect(gallery, &opened);
      // Width goes in the low word and height in the high word, so both fit in the one
      // handle-sized value a property holds. WM_GETMINMAXINFO takes them apart in the same order.
      SetPropW(gallery, kSmallestSize,
               reinterpret_cast<HANDLE>(static_cast<uintptr_t>(MAKELONG(opened.right - opened.left, opened.bottom - opened.top))));
      return TRUE;
    }
    case WM_GETMINMAXINFO:
      // This message can arrive while the window is still being created, before WM_INITDIALOG has
      // set the property. The value is then zero and the system's own minimum stays.
      if (const auto smallest = static_cast<DWORD>(reinterpret_cast<uintptr_t>(GetPropW(gallery, kSmallestSize))))
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{LOWORD(smallest), HIWORD(smallest)};
      return TRUE;
    case WM_HSCROLL: {
      // The scroll bar's thumb goes where a person moves it.
      HWND bar = reinterpret_cast<HWND>(lParam);
      // lParam is null when a window's own scroll bar sent the message. SB_ENDSCROLL just reports
      // that scrolling has stopped and brings no new position.
      if (!bar || GetDlgCtrlID(bar) != kScroll || LOWORD(wParam) == SB_ENDSCROLL) return TRUE;
      SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
      GetScrollInfo(bar, SB_CTL, &info);
      int position = info.nPos;
      switch (LOWORD(wParam)) {
        case SB_LINELEFT: position -= 1; break;
        case SB_LINERIGHT: position += 1; break;
        case SB_PAGELEFT: position -= static_cast<int>(info.nPage); break;
        case SB_PAGERIGHT: position += static_cast<int>(info.nPage); break;
        case SB_THUMBTRACK:
        // The message carries 16 bits of the thumb's position, which is enough for this bar's
        // range of 0 to 100.
        case SB_THUMBPOSITION: position = HIWORD(wParam); break;
        case SB_LEFT: position = info.nMin; break;
        case SB_RIGHT: position = info.nMax; break;
      }
      SetScrollPos(bar, SB_CTL, position, TRUE);
      // The position is read back, so the status shows what the bar accepted and not what was
      // asked for: a page left from 10 asks for 10 - 20 = -10.
      Status(gallery, u"Scroll: " + qx::WidenUtf8(std::to_string(GetScrollPos(bar, SB_CTL))));
      return TRUE;
    }
    // Sent before any popup opens, which keeps Exit current without the check box having to touch
    // the menu. In a popup without Exit the call finds no such item and changes nothing.
    case WM_INITMENUPOPUP:
      // The update handler: Exit only while the check box is checked.
      EnableMenuItem(reinterpret_cast<HMENU>(wParam), kExit,
                     MF_BYCOMMAND | (IsDlgButtonChecked(gallery, kCheck) ? MF_ENABLED : MF_GRAYED));
      return TRUE;
    case WM_CONTEXTMENU: {
      HMENU menu = CreatePopupMenu();
      AppendMenuW(menu, MF_STRING, kOpen, u"&Open...");
      AppendMenuW(menu, MF_STRING, kShowSheet, u"&Sheet...");
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(menu, MF_STRING | MF_GRAYED, kGreyed, u"&Greyed item");
      // The casts to short keep the sign, since screen positions left of or above the primary
      // monitor are negative. The choice comes back as WM_COMMAND with the menu bar's ids, so the
      // cases below serve both menus.
      TrackPopupMenu(menu, TPM_RIGHTBUTTON, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)), 0,
                     gallery, nullptr);
      DestroyMenu(menu);
      return TRUE;
    }
    case WM_COMMAND:
      // Buttons, menu items and accelerators all arrive here, and most cases look at the id alone.
      // That is why a button and its menu item, such as kSheet and kShowSheet, can share a case.
      switch (LOWORD(wParam)) {
        case kPush: Status(gallery, u"Pushed"); return TRUE;
        case kDefault:
        case IDOK: Status(gallery, u"Default pushed"); return TRUE;
        case kPicturePush: Status(gallery, u"Picture pushed"); return TRUE;
        case kCheck: Status(gallery, IsDlgButtonChecked(gallery, kCheck) ? u"Checked" : u"Unchecked"); return TRUE;
        case kSheet:
        case kShowSheet: ShowSheet(gallery); return TRUE;
        case kMessage:
        case kAsk: Ask(gallery); return TRUE;
        case kOpen: Status(gallery, u"Open chosen"); return TRUE;
        case kCommon: OpenCommonControls(gallery); return TRUE;
        case kRecent: Status(gallery, u"Recent file chosen"); return TRUE;
        case kSize:
          // The box also reports events such as opening its list or gaining the focus; these are
          // accepted without touching the status line.
          if (HIWORD(wParam) == CBN_SELCHANGE) {
            WCHAR text[32] = {};
            GetDlgItemTextW(gallery, kSize, text, 32);
            Status(gallery, u"Size: " + std::u16string(text));
          }
          return TRUE;
        case kExit:
        // IDCANCEL comes from the Close button, from Escape and from the title bar's close box. A
        // modeless dialog is ended with DestroyWindow, as EndDialog is for modal ones.
        case IDCANCEL: DestroyWindow(gallery); return TRUE;
        default: return FALSE;
      }
    case WM_DESTROY:
      // A property has to be removed by its window before the window is gone.
      RemovePropW(gallery, kSmallestSize);
      if (HMENU bar = GetMenu(gallery)) DestroyMenu(bar);
      return FALSE;
    default: return FALSE;
  }
}

// The one common controls window, or null. CommonProc clears it in WM_DESTROY, and its users still
// test it with IsWindow.
HWND g_common = nullptr;

// A tree item being dragged: its picture follows the pointer over every
// window until the button is let go.
struct TreeDrag {
  // Not null exactly while a drag is going on; mouse messages are ignored otherwise.
  HTREEITEM item = nullptr;
  // Made for this drag by the tree and owned here, so both the drop and WM_DESTROY must destroy
  // it.
  HIMAGELIST image = nullptr;
} g_drag;

// Writes the first part of the status bar. The other two parts hold the copies and the zoom and
// are written where those change.
void CommonStatus(HWND window, const std::u16string& text) {
  SendDlgItemMessageW(window, kCommonStatus, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Pictures for the tree: a closed and an open folder, a bitmap, a sound.
HIMAGELIST TreePictures() {
  static HIMAGELIST list = [] {
    // A strip of four pictures, each 16 by 16, starting all white, the colour that is made
    // transparent below. Pixels are 0xRRGGBB, the reverse of the byte order RGB() gives; white is
    // the same in both.
    std::vector<uint32_t> pixels(64 * 16, 0xFFFFFF);
    // The right and bottom ends are excluded, and coordinates count from the picture's own corner.
    // Picture 1 at x 1, y 4 is element 4 * 64 + 16 + 1 = 273.
    auto box = [&](int image, int x0, int y0, int x1, int y1, uint32_t colour) {
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) pixels[static_cast<size_t>(y) * 64 + image * 16 + x] = colour;
    };
    // Later boxes paint over earlier ones: black from 1 to 15, then yellow from 2 to 14, leaves a
    // black outline one pixel wide.
    box(0, 1, 4, 15, 14, 0x000000), box(0, 2, 5, 14, 13, 0xE0C040), box(0, 1, 2, 7, 4, 0x000000);
    box(1, 1, 4, 15, 14, 0x000000), box(1, 2, 5, 14, 13, 0xF8E890), box(1, 1, 2, 7, 4, 0x000000), box(1, 3, 8, 15, 14, 0xE0C040);
    box(2, 2, 2, 14, 14, 0x000000), box(2, 3, 3, 13, 13, 0x40A0E0), box(2, 5, 8, 11, 13, 0x208020);
    box(3, 3, 6, 7, 10, 0x000000), box(3, 7, 3, 9, 13, 0x000000), box(3, 10, 5, 11, 11, 0x404040), box(3, 12, 3, 13, 13, 0x404040);
    HBITMAP strip = CreateBitmap(64, 16, 1, 32, pixels.data());
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 4, 0);
    // The strip is cut into pictures by the list's width of 16, and its white pixels become the
    // mask. The list keeps its own copy, so the strip can be deleted at once.
    ImageList_AddMasked(images, strip, RGB(255, 255, 255));
    DeleteObject(strip);
    return images;
  }();
  return list;
}

// Sets the format at the insertion point and then puts the text there, which leaves the caret
// behind it, so calls in a row append. Effects count only where the mask has their bit. Heights
// are in twips, 20 to a point: 320 is 16 points and 160 is 8.
void Write(HWND pane, DWORD mask, DWORD effects, LONG twips, const char16_t* text) {
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  format.dwMask = mask;
  format.dwEffects = effects;
  format.yHeight = twips;
  SendMessageW(pane, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  SendMessageW(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
}

// Applies to the paragraph at the caret, and paragraphs begun from it inherit the indent. It is
// therefore called before the text it should move, and again with 0 afterwards. 300 twips are 15
// points.
void Indent(HWND pane, LONG twips) {
  PARAFORMAT2 para{};
  para.cbSize = sizeof para;
  para.dwMask = PFM_STARTINDENT;
  para.dxStartIndent = twips;
  SendMessageW(pane, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&para));
}

// The help of a tree item, written as a settings program writes its help
// pane: a bold title twice the size, a plain line, an italic heading and
// indented lines.
void ShowHelp(HWND window, const std::u16string& item) {
  HWND pane = GetDlgItem(window, kHelpPane);
  SendMessageW(pane, EM_HIDESELECTION, TRUE, 0);
  // 0 to -1 selects the whole text, which the empty replacement then removes.
  CHARRANGE all{0, -1};
  SendMessageW(pane, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all));
  SendMessageW(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u""));
  // The mask names bold and italic even for plain lines. With effects 0 this switches them off;
  // without the bits the line after the title would stay bold.
  constexpr DWORD kPlain = CFM_BOLD | CFM_ITALIC | CFM_SIZE;
  Write(pane, kPlain, CFE_BOLD, 320, (item + u"\r\n").c_str());
  Write(pane, kPlain, 0, 160, u"A resource of the client's module.\r\n");
  Write(pane, kPlain, CFE_ITALIC, 160, u"Actions\r\n");
  Indent(pane, 300);
  Write(pane, kPlain, 0, 160, u"Rename: click the selected label\r\nOpen: the + button\r\n");
  Indent(pane, 0);
  // Puts the caret back before the title, since the writing left it after the last line.
  CHARRANGE start{0, 0};
  SendMessageW(pane, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&start));
}

HTREEITEM AddNode(HWND tree, HTREEITEM parent, const char16_t* text, int image, int selected) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  // Top-level items keep the order in which they are added, while children are sorted by name:
  // SPLASH, LOGO, BATTERY and SIGNAL appear as BATTERY, LOGO, SIGNAL and SPLASH.
  insert.hInsertAfter = parent == TVI_ROOT ? TVI_LAST : TVI_SORT;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  insert.item.pszText = const_cast<LPWSTR>(text);
  insert.item.iImage = image;
  insert.item.iSelectedImage = selected;
  return TreeView_InsertItem(tree, &insert);
}

void FillCommon(HWND window) {
  // For a separator the first field is a width, so the last entry is a gap of 80 pixels for the
  // zoom box. The string fields hold the buttons' texts. CommonProc names a pressed button by its
  // id, so a new button also needs a name in the table there.
  const TBBUTTON buttons[] = {
      {STD_FILENEW, kToolNew, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, reinterpret_cast<INT_PTR>(u"New")},
      {STD_FILEOPEN, kToolOpen, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, reinterpret_cast<INT_PTR>(u"Open")},
      {STD_FILESAVE, kToolSave, 0, TBSTYLE_BUTTON, {}, 0, reinterpret_cast<INT_PTR>(u"Save (disabled)")},
      {0, 0, 0, TBSTYLE_SEP, {}, 0, 0},
      {STD_CUT, kToolCut, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, reinterpret_cast<INT_PTR>(u"Cut")},
      {STD_COPY, kToolCopy, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, reinterpret_cast<INT_PTR>(u"Copy")},
      {STD_PASTE, kToolPaste, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, reinterpret_cast<INT_PTR>(u"Paste")},
      {0, 0, 0, TBSTYLE_SEP, {}, 0, 0},
      {STD_PRINT, kToolBold, TBSTATE_ENABLED | TBSTATE_CHECKED, TBSTYLE_CHECK, {}, 0, reinterpret_cast<INT_PTR>(u"Print preview (check)")},
      {STD_HELP, kToolHelp, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, reinterpret_cast<INT_PTR>(u"Help")},
      {80, kZoom, 0, TBSTYLE_SEP, {}, 0, 0},
  };
  HWND toolbar = CreateToolbarEx(window, WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS, kToolbar, 15, HINST_COMMCTRL,
                                 IDB_STD_SMALL_COLOR, buttons, static_cast<int>(std::size(buttons)), 0, 0, 16, 16,
                                 sizeof(TBBUTTON));
  RECT slot{};
  // Asks for the rectangle of the last entry, index 10 of the 11, so the zoom gap must remain
  // last. The box is then created inside that rectangle as a child of the toolbar.
  SendMessageW(toolbar, TB_GETITEMRECT, std::size(buttons) - 1, reinterpret_cast<LPARAM>(&slot));
  // Out of a dialog the box keeps the height it is given: the closed one.
  HWND zoom = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, slot.left,
                              slot.top + 1, slot.right - slot.left, slot.bottom - slot.top - 2, toolbar,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(kZoom)), nullptr, nullptr);
  // The dialog manager gives its font to controls from the template; one created by hand has to be
  // handed it.
  SendMessageW(zoom, WM_SETFONT, SendMessageW(window, WM_GETFONT, 0, 0), FALSE);
  for (const char16_t* size : {u"1X", u"2X", u"3X", u"4X"}) SendMessageW(zoom, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size));
  SendMessageW(zoom, CB_SETCURSEL, 0, 0);

  HWND tree = GetDlgItem(window, kTree);
  (void)TreeView_SetImageList(tree, TreePictures(), TVSIL_NORMAL);
  HTREEITEM root = AddNode(tree, TVI_ROOT, u"Resources", 0, 0);
  TVITEMW bold{};
  bold.mask = TVIF_STATE | TVIF_HANDLE;
  bold.hItem = root;
  // The mask limits the change to the bold bit and leaves the item's other states alone.
  bold.state = bold.stateMask = TVIS_BOLD;
  TreeView_SetItem(tree, &bold);
  HTREEITEM bitmaps = AddNode(tree, root, u"Bitmaps", 0, 0);
  HTREEITEM sounds = AddNode(tree, root, u"Sounds", 0, 0);
  for (const char16_t* name : {u"SPLASH", u"LOGO", u"BATTERY", u"SIGNAL"}) AddNode(tree, bitmaps, name, 2, 2);
  for (const char16_t* name : {u"BEEP", u"ALARM", u"CLICK"}) AddNode(tree, sounds, name, 3, 3);
  // Expanding an item without children has no effect, so both calls come after the children are
  // added.
  TreeView_Expand(tree, root, TVE_EXPAND);
  TreeView_Expand(tree, bitmaps, TVE_EXPAND);

  // The starting values 3 here and 2 for the slider are repeated as text in the status parts
  // below, because setting them by message sends no scroll message. Change them together.
  SendDlgItemMessageW(window, kSpin, UDM_SETRANGE32, 1, 99);
  SendDlgItemMessageW(window, kSpin, UDM_SETPOS32, 0, 3);
  HWND slider = GetDlgItem(window, kSlider);
  // The low word is the minimum and the high word the maximum, so the slider runs from 1 to 8.
  SendMessageW(slider, TBM_SETRANGE, TRUE, MAKELONG(1, 8));
  SendMessageW(slider, TBM_SETPAGESIZE, 0, 2);
  SendMessageW(slider, TBM_SETPOS, TRUE, 2);

  HWND status = CreateStatusWindowW(WS_VISIBLE | SBARS_SIZEGRIP, u"Ready", window, kCommonStatus);
  SendMessageW(status, WM_SETFONT, SendMessageW(window, WM_GETFONT, 0, 0), TRUE);
  // Right edges, not widths: the first part ends at 260, the second at 340, and -1 takes the last
  // one to the window's edge.
  const int edges[] = {260, 340, -1};
  SendMessageW(status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
  // A leading tab centres the text in its part.
  SendMessageW(status, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(u"\tCopies 3"));
  SendMessageW(status, SB_SETTEXTW, 2, reinterpret_cast<LPARAM>(u"\tZoom 2"));

  HWND pane = GetDlgItem(window, kHelpPane);
  SendMessageW(pane, EM_SETBKGNDCOLOR, 0, RGB(255, 255, 224));
  CHARFORMAT2W face{};
  face.cbSize = sizeof face;
  // Just the typeface is set here. Write later sets size and effects without naming a face, so
  // this default has to be in place before ShowHelp writes.
  face.dwMask = CFM_FACE;
  std::copy_n(u"Tahoma", 7, face.szFaceName);
  SendMessageW(pane, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&face));
  ShowHelp(window, u"Resources");

  // A tip for the trackbar, listening to it by itself.
  HWND tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, window,
                              nullptr, nullptr, nullptr);
  // TTF_IDISHWND makes the id the slider's window handle. TTF_SUBCLASS lets the tip see the
  // slider's mouse messages, so nothing has to relay them from the message loop.
  TOOLINFOW tool{sizeof(TOOLINFOW), TTF_IDISHWND | TTF_SUBCLASS, window, reinterpret_cast<UINT_PTR>(slider), {}, nullptr,
                 const_cast<LPWSTR>(u"Drag the thumb, or use the arrows"), 0};
  SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Returns at most 63 characters, with the terminator filling the buffer; a longer label is cut.
// The zeroed buffer gives an empty text if the item cannot be read.
std::u16string TreeText(HWND tree, HTREEITEM item) {
  WCHAR text[64] = {};
  TVITEMW get{};
  get.mask = TVIF_TEXT | TVIF_HANDLE;
  get.hItem = item;
  get.pszText = text;
  get.cchTextMax = 64;
  TreeView_GetItem(tree, &get);
  return text;
}

INT_PTR CALLBACK CommonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: FillCommon(window); return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDCANCEL) {
        DestroyWindow(window);
        return TRUE;
      }
      if (id == kZoom && HIWORD(wParam) == CBN_SELCHANGE) {
        // The zoom box is a child of the toolbar, so it is looked up there and not in the dialog,
        // although its WM_COMMAND reaches this procedure through the toolbar.
        const LRESULT chosen = SendDlgItemMessageW(GetDlgItem(window, kToolbar), kZoom, CB_GETCURSEL, 0, 0);
        // The list runs from 1X to 4X in order, so index 2 gives '1' + 2 = '3' and the text 3X.
        // This holds for a single digit.
        CommonStatus(window, u"Zoom box: " + std::u16string(1, static_cast<char16_t>(u'1' + chosen)) + u"X");
        return TRUE;
      }
      if (id >= kToolNew && id <= kToolHelp) {
        static const char16_t* names[] = {u"New", u"Open", u"Save", u"Cut", u"Copy", u"Paste", u"Print preview", u"Help"};
        // Needs the toolbar ids to be consecutive and in the order of the names: kToolNew + 3 is
        // Cut.
        CommonStatus(window, std::u16string(u"Toolbar: ") + names[id - kToolNew]);
        return TRUE;
      }
      return FALSE;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
      HWND from = reinterpret_cast<HWND>(lParam);
      // The up-down control and the slider share these messages and are told apart by their
      // handle. The position is asked of the control, as the one in wParam is valid for thumb
      // moves alone.
      if (from == GetDlgItem(window, kSpin)) {
        const std::string digits = std::to_string(SendMessageW(from, UDM_GETPOS32, 0, 0));
        const std::u16string text = u"\tCopies " + std::u16string(digits.begin(), digits.end());
        SendDlgItemMessageW(window, kCommonStatus, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(text.c_str()));
      } else if (from == GetDlgItem(window, kSlider)) {
        const int zoom = static_cast<int>(SendMessageW(from, TBM_GETPOS, 0, 0));
        const std::string digits = std::to_string(zoom);
        const std::u16string text = u"\tZoom " + std::u16string(digits.begin(), digits.end());
        SendDlgItemMessageW(window, kCommonStatus, SB_SETTEXTW, 2, reinterpret_cast<LPARAM>(text.c_str()));
      }
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      HWND tree = GetDlgItem(window, kTree);
      // Notifications from other controls, such as the toolbar, keep their default handling.
      if (header->hwndFrom != tree) return FALSE;
      if (header->code == TVN_BEGINDRAGW) {
        auto* nm = reinterpret_cast<NMTREEVIEWW*>(lParam);
        g_drag.item = nm->itemNew.hItem;
        g_drag.image = TreeView_CreateDragImage(tree, g_drag.item);
        POINT at = nm->ptDrag;
        // The tree gives the point in its own client area, while dragging with a null window works
        // in screen coordinates.
        ClientToScreen(tree, &at);
        ImageList_BeginDrag(g_drag.image, 0, 8, 8);
        ImageList_DragEnter(nullptr, at.x, at.y);
        // Without the capture, moves and the button's release outside this window would go
        // elsewhere and the drag would never end.
        SetCapture(window);
        CommonStatus(window, u"Dragging " + TreeText(tree, g_drag.item));
      } else if (header->code == TVN_SELCHANGEDW) {
        const std::u16string name = TreeText(tree, reinterpret_cast<NMTREEVIEWW*>(lParam)->itemNew.hItem);
        CommonStatus(window, u"Selected " + name);
        ShowHelp(window, name);
      } else if (header->code == TVN_ENDLABELEDITW) {
        auto* info = reinterpret_cast<NMTVDISPINFOW*>(lParam);
        // Empty names are refused; the label keeps its text.
        const bool keep = info->item.pszText && info->item.pszText[0];
        // A null text means the edit was cancelled, which is not reported. An empty one was typed
        // and is refused with a message.
        if (info->item.pszText) CommonStatus(window, keep ? u"Renamed to " + std::u16string(info->item.pszText) : u"An empty name is refused");
        // A dialog procedure's return value says just whether the message was handled. The answer
        // to the tree goes through DWL_MSGRESULT, and TRUE must be returned for it to count.
        SetWindowLongPtrW(window, DWL_MSGRESULT, keep);
        return TRUE;
      } else if (header->code == TVN_ITEMEXPANDEDW) {
        auto* nm = reinterpret_cast<NMTREEVIEWW*>(lParam);
        // Folders show open while expanded.
        if (nm->itemNew.iImage <= 1) {
          TVITEMW change{};
          change.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
          change.hItem = nm->itemNew.hItem;
          // Pictures 0 and 1 are the closed and the open folder. Both image fields change
          // together, so the folder looks the same whether selected or not.
          change.iImage = change.iSelectedImage = nm->action == TVE_EXPAND ? 1 : 0;
          TreeView_SetItem(tree, &change);
        }
      }
      return FALSE;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
      if (!g_drag.item) return FALSE;
      HWND tree = GetDlgItem(window, kTree);
      // With the mouse captured, the pointer can be left of or above the window. The signed casts
      // keep such positions negative instead of turning -5 into 65531.
      POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      ClientToScreen(window, &at);
      TVHITTESTINFO hit{};
      hit.pt = at;
      // The drag picture needs screen coordinates and the hit test those of the tree, so the point
      // is converted twice.
      ScreenToClient(tree, &hit.pt);
      HTREEITEM target = TreeView_HitTest(tree, &hit);
      if (!(hit.flags & TVHT_ONITEM)) target = nullptr;  // beside a row, or outside the tree
      if (message == WM_MOUSEMOVE) {
        ImageList_DragMove(at.x, at.y);
        TreeView_SelectDropTarget(tree, target);
        return TRUE;
      }
      // The picture leaves the screen and the drag ends before the image list is destroyed. The
      // item is still needed for the text below, so g_drag is reset last. The drop is just
      // reported; the tree keeps its order.
      ImageList_DragLeave(nullptr);
      ImageList_EndDrag();
      ImageList_Destroy(g_drag.image);
      TreeView_SelectDropTarget(tree, nullptr);
      ReleaseCapture();
      CommonStatus(window, target ? u"Dropped " + TreeText(tree, g_drag.item) + u" on " + TreeText(tree, target)
                                  : u"Dropped " + TreeText(tree, g_drag.item) + u" outside the tree");
      g_drag = TreeDrag{};
      return TRUE;
    }
    case WM_DESTROY:
      // The window can close in the middle of a drag, and then no button release comes to free the
      // picture.
      if (g_drag.item) {
        ImageList_EndDrag();
        ImageList_Destroy(g_drag.image);
        g_drag = TreeDrag{};
      }
      if (g_common == window) g_common = nullptr;
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

// Keeps to one window: if it is open, it is brought to the front and returned, and the owner given
// is not used. A new window belongs to its owner, so it closes when the owner is destroyed.
HWND OpenCommonControls(HWND owner) {
  if (IsWindow(g_common)) {
    SetForegroundWindow(g_common);
    return g_common;
  }
  // The control classes must be registered before the dialog is created, as creation fails on an
  // unknown class. The same holds for the rich edit library loaded next.
  InitCommonControls();
  // The help pane's class comes with the rich edit library.
  static HMODULE richEdit = LoadLibraryW(u"RICHED20.DLL");
  // The result of the first load is kept, even a null one, so a failed load is not tried again in
  // this process.
  if (!richEdit) return nullptr;
  const DLGTEMPLATE* bytes = Common().Bytes();
  if (!bytes) return nullptr;
  g_common = CreateDialogIndirectParamW(nullptr, bytes, owner, CommonProc, 0);
  if (!g_common) return nullptr;
  ShowWindow(g_common, SW_SHOW);
  SetForegroundWindow(g_common);
  return g_common;
}

HWND OpenGallery() {
  InitCommonControls();
  const DLGTEMPLATE* bytes = Gallery().Bytes();
  if (!bytes) return nullptr;
  HWND gallery = CreateDialogIndirectParamW(nullptr, bytes, nullptr, GalleryProc, 0);
  if (!gallery) return nullptr;
  // The template's style has no WS_VISIBLE, so the window stays hidden until it is filled and
  // shown here.
  ShowWindow(gallery, SW_SHOW);
  SetForegroundWindow(gallery);
  return gallery;
}

// True means the message has been dealt with and must not be dispatched again. The common window
// comes first, so keys meant for it do not trigger the gallery's accelerators. Those in turn come
// before IsDialogMessageW, which would otherwise consume the key itself.
bool GalleryMessage(HWND gallery, MSG& msg) {
  if (IsWindow(g_common) && IsDialogMessageW(g_common, &msg)) return true;
  // With the gallery closed, nothing more is translated for it, while the common window has
  // already had its turn above.
  if (!IsWindow(gallery)) return false;
  if (TranslateAcceleratorW(gallery, Accelerators(), &msg)) return true;
  return IsDialogMessageW(gallery, &msg) != 0;
}

void HandleWaiting(HWND gallery) {
  MSG msg;
  // Takes the messages of all this thread's windows until the queue is empty and returns without
  // waiting for more, so the caller has to call it repeatedly.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    if (!GalleryMessage(gallery, msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
}

}  // namespace qx::gallery
