/*
 * Shows one resource of the document's working module in a scrolling form and runs commands on it.
 * ShowItem is the centre: it records the item, resets which controls show, fills in the values
 * and, for a bitmap, has ShowPreview load the picture. Adding, removing and renaming are handed to
 * the document, while this code supplies the dialogs, questions and error messages. Layout ends in
 * UpdateScrollBars, which measures the visible controls, and ScrollTo, which moves the child
 * windows and keeps the offset in m_scrolled. Controls are filled only once OnInitialUpdate has
 * run.
 */
#include "desktop/resedit/item_form.h"

#include <algorithm>

#include "desktop/resedit/lumquist_ids.h"
#include "desktop/resedit/lumquist_view.h"

IMPLEMENT_DYNCREATE(CItemFormView, CFormView)

BEGIN_MESSAGE_MAP(CItemFormView, CFormView)
  ON_BN_CLICKED(IDC_ADDBITMAP, OnAddBitmap)
  ON_BN_CLICKED(IDC_ADDSOUND, OnAddSound)
  ON_BN_CLICKED(IDC_REMOVE, OnRemove)
  ON_BN_CLICKED(IDC_PLAY, OnPlay)
  ON_BN_CLICKED(IDC_RENAME, OnRename)
  ON_COMMAND(ID_RESOURCE_REMOVE, OnRemove)
  ON_COMMAND(ID_RESOURCE_PLAY, OnPlay)
  ON_COMMAND(ID_FILE_NEW, OnNew)
  ON_COMMAND(ID_FILE_OPEN, OnOpen)
  ON_COMMAND(ID_FILE_SAVE, OnSave)
END_MESSAGE_MAP()

namespace {

// Every control but the two add buttons, which always show.
constexpr int kItemControls[] = {IDC_NAMELABEL,   IDC_NAMEVALUE,   IDC_TYPELABEL,   IDC_TYPEVALUE,
                                 IDC_BYTESLABEL,  IDC_BYTESVALUE,  IDC_HEIGHTLABEL, IDC_HEIGHTVALUE,
                                 IDC_WIDTHLABEL,  IDC_WIDTHVALUE,  IDC_COLORSLABEL, IDC_COLORSVALUE,
                                 IDC_PREVIEW,     IDC_PLAY,        IDC_REMOVE,      IDC_RENAME,
                                 IDC_ANCHOR};

}  // namespace

CItemFormView::CItemFormView() : CFormView(IDD_ITEMFORM) {}

CItemFormView::~CItemFormView() {
  // The view owns the preview bitmap: BM_SETIMAGE only lends the handle to the button, so it is
  // deleted here and before each new load.
  if (m_hPreview != nullptr) DeleteObject(m_hPreview);
}

// Null without a document or before a tree is set there, so callers test the result.
CLumquistView* CItemFormView::Tree() {
  CLumquistDoc* doc = GetDocument();
  return doc != nullptr ? doc->m_pTreeView : nullptr;
}

void CItemFormView::OnInitialUpdate() {
  CFormView::OnInitialUpdate();
  if (CLumquistDoc* doc = GetDocument()) doc->m_pFormView = this;
  // Set before the call below, because ShowItem without it only records the item. An item recorded
  // earlier that way is displayed now.
  m_bInitialized = TRUE;
  ShowItem(m_pItem);
}

void CItemFormView::Show(int id, bool shown) {
  if (HWND control = GetDlgItem(id)) ::ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
}

void CItemFormView::SetNumber(int id, LONG value) {
  CString text;
  text.Format(u"%u", static_cast<unsigned>(value));
  SetDlgItemText(id, text);
}

// The button's top goes to the top of another control's line.
void CItemFormView::MoveToLineOf(int id, int lineOf) {
  HWND control = GetDlgItem(id);
  HWND line = GetDlgItem(lineOf);
  if (control == nullptr || line == nullptr) return;
  RECT at{}, target{};
  ::GetWindowRect(control, &at);
  ::GetWindowRect(line, &target);
  // The control keeps its own left edge and takes only the top of the other: a button at (300,
  // 200) and a line at top 120 give (300, 120). The rectangles are in screen coordinates, but
  // SetWindowPos places a child in its parent's client coordinates.
  POINT corner{at.left, target.top};
  ::ScreenToClient(m_hWnd, &corner);
  ::SetWindowPos(control, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Needs m_pItem to be a bitmap item; ShowItem calls it only in that case.
void CItemFormView::ShowPreview() {
  if (m_hPreview != nullptr) DeleteObject(m_hPreview);
  m_hPreview = nullptr;
  HMODULE module = GetDocument() != nullptr ? GetDocument()->LoadWorkingModule() : nullptr;
  // The height and width controls need no hiding here, since ShowItem hid them before the call.
  if (module == nullptr) {
    Show(IDC_PREVIEW, false);
    return;
  }
  m_hPreview = static_cast<HBITMAP>(LoadImageW(module, m_pItem->Name(), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  // LoadImageW without LR_SHARED makes a bitmap that stands apart from the module, so the module
  // can go at once.
  FreeLibrary(module);
  BITMAP picture{};
  // A failed load counts as a 0 by 0 picture: the button shrinks to nothing, the null handle
  // clears its old image, and the tests below keep the size labels hidden.
  if (m_hPreview == nullptr || GetObjectW(m_hPreview, sizeof picture, &picture) == 0) picture = BITMAP{};
  HWND button = GetDlgItem(IDC_PREVIEW);
  ::SetWindowPos(button, nullptr, 0, 0, picture.bmWidth, picture.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::SendMessageW(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_hPreview));
  SetNumber(IDC_HEIGHTVALUE, picture.bmHeight);
  SetNumber(IDC_WIDTHVALUE, picture.bmWidth);
  Show(IDC_HEIGHTLABEL, picture.bmHeight > 0);
  Show(IDC_HEIGHTVALUE, picture.bmHeight > 0);
  Show(IDC_WIDTHLABEL, picture.bmWidth > 0);
  Show(IDC_WIDTHVALUE, picture.bmWidth > 0);
}

void CItemFormView::ShowItem(CResourceItem* item) {
  m_pItem = item;
  if (!m_bInitialized || m_hWnd == nullptr) return;
  // Laid out from the form's own corner; the bars then follow what shows.
  ScrollTo(POINT{0, 0});
  // Hiding everything first keeps a bitmap's preview and sizes from staying behind when a sound or
  // nothing is selected next.
  for (int id : kItemControls) Show(id, false);
  if (item == nullptr) {
    UpdateScrollBars();
    return;
  }
  for (int id : {IDC_NAMELABEL, IDC_NAMEVALUE, IDC_TYPELABEL, IDC_TYPEVALUE, IDC_BYTESLABEL, IDC_BYTESVALUE,
                 IDC_REMOVE, IDC_RENAME})
    Show(id, true);
  if (item->IsBitmap()) {
    SetDlgItemText(IDC_TYPEVALUE, u"Bitmap");
    Show(IDC_PREVIEW, true);
    ShowPreview();
  } else {
    SetDlgItemText(IDC_TYPEVALUE, item->m_strType);
    Show(IDC_PLAY, true);
  }
  SetNumber(IDC_BYTESVALUE, static_cast<LONG>(item->m_nSize));
  SetDlgItemText(IDC_NAMEVALUE, item->Text());
  // Without a bitmap the height and width lines are hidden, so the two buttons move up into their
  // place. IDC_ANCHOR is never shown; it only marks the line for the bitmap layout, and a hidden
  // window still has a rectangle to read.
  const int line = item->IsBitmap() ? IDC_ANCHOR : IDC_HEIGHTLABEL;
  MoveToLineOf(IDC_REMOVE, line);
  MoveToLineOf(IDC_RENAME, line);
  UpdateScrollBars();
}

void CItemFormView::UpdateScrollBars() {
  // Showing or hiding a bar resizes the client area, and the WM_SIZE arrives while this method is
  // still running. The flag ends that nested call; the outer one reads the new area itself.
  if (m_hWnd == nullptr || m_bLayingOut) return;
  m_bLayingOut = true;
  // What the form shows, from its own corner, with the template's margin.
  SIZE content{0, 0};
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(child)) continue;
    RECT at{};
    ::GetWindowRect(child, &at);
    POINT corner{at.right, at.bottom};
    ::ScreenToClient(m_hWnd, &corner);
    // Adding the scroll offset undoes the shift of the children: a right edge at 500 in a form
    // scrolled by 120 counts as 620.
    content.cx = std::max<LONG>(content.cx, corner.x + m_scrolled.x);
    content.cy = std::max<LONG>(content.cy, corner.y + m_scrolled.y);
  }
  RECT first{};
  if (HWND add = GetDlgItem(IDC_ADDBITMAP)) {
    ::GetWindowRect(add, &first);
    POINT corner{first.left, first.top};
    ::ScreenToClient(m_hWnd, &corner);
    // The first add button's distance from the corner is repeated as the margin at the right and
    // bottom: with its left edge at 10, a width of 620 becomes 630.
    content.cx += corner.x + m_scrolled.x;
    content.cy += corner.y + m_scrolled.y;
  }
  // A bar takes room from the other side, which may then need its own.
  const LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
  RECT area{};
  GetClientRect(&area);
  // The client area as it would be with no bars, so the result doesn't depend on which bars show
  // now.
  SIZE room{area.right + ((style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0),
            area.bottom + ((style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0)};
  bool across = content.cx > room.cx, down = content.cy > room.cy;
  // With 17-pixel bars, a room of 400 by 300 and content of 500 by 290, the horizontal bar leaves
  // a height of 283, so the vertical one is needed too. One pass is enough, as each bar can only
  // bring in the other.
  if (across && !down) down = content.cy > room.cy - GetSystemMetrics(SM_CYHSCROLL);
  if (down && !across) across = content.cx > room.cx - GetSystemMetrics(SM_CXVSCROLL);
  ::ShowScrollBar(m_hWnd, SB_HORZ, across);
  ::ShowScrollBar(m_hWnd, SB_VERT, down);
  GetClientRect(&area);
  const int bars[2] = {SB_HORZ, SB_VERT};
  for (int bar : bars) {
    const bool horizontal = bar == SB_HORZ;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    // The range includes its last value. Content of 630 with a page of 400 gives nMax 629 and a
    // last position of 629 - 400 + 1 = 230, the same limit as the clamp below.
    info.nMax = (horizontal ? content.cx : content.cy) - 1;
    info.nPage = static_cast<UINT>(std::max<LONG>(0, horizontal ? area.right : area.bottom));
    ::SetScrollInfo(m_hWnd, bar, &info, TRUE);
  }
  // What still fits keeps its place; the rest scrolls back into view.
  ScrollTo(POINT{std::clamp<LONG>(m_scrolled.x, 0, std::max<LONG>(0, content.cx - area.right)),
                 std::clamp<LONG>(m_scrolled.y, 0, std::max<LONG>(0, content.cy - area.bottom))});
  m_bLayingOut = false;
}

// Does not limit the position; callers pass one already within range.
void CItemFormView::ScrollTo(POINT position) {
  if (m_hWnd == nullptr) return;
  const int dx = m_scrolled.x - position.x, dy = m_scrolled.y - position.y;
  m_scrolled = position;
  ::SetScrollPos(m_hWnd, SB_HORZ, position.x, TRUE);
  ::SetScrollPos(m_hWnd, SB_VERT, position.y, TRUE);
  // The thumbs are set even when the position is unchanged, as the range may be new; the children
  // then stay put.
  if (dx == 0 && dy == 0) return;
  // Hidden children move as well, so the spacing that MoveToLineOf relies on holds when they show
  // again. Going from offset 100 to 60 moves each child by +40.
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    RECT at{};
    ::GetWindowRect(child, &at);
    POINT corner{at.left, at.top};
    ::ScreenToClient(m_hWnd, &corner);
    ::SetWindowPos(child, nullptr, corner.x + dx, corner.y + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  Invalidate(TRUE);
}

void CItemFormView::ScrollBy(int bar, int code) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  if (!::GetScrollInfo(m_hWnd, bar, &info)) return;
  // A page step keeps one line of overlap, so a page of 400 moves 384, and it never falls below
  // one line.
  const int line = 16, page = std::max(line, static_cast<int>(info.nPage) - line);
  const int top = std::max(0, info.nMax - static_cast<int>(info.nPage) + 1);
  int next = info.nPos;
  switch (code) {
    case SB_LINEUP: next -= line; break;
    case SB_LINEDOWN: next += line; break;
    case SB_PAGEUP: next -= page; break;
    case SB_PAGEDOWN: next += page; break;
    case SB_TOP: next = 0; break;
    case SB_BOTTOM: next = top; break;
    case SB_THUMBTRACK:
    // nTrackPos holds the full 32-bit position, which the message's own 16-bit value could cut
    // short.
    case SB_THUMBPOSITION: next = info.nTrackPos; break;
    // Other codes, such as SB_ENDSCROLL, move nothing.
    default: return;
  }
  next = std::clamp(next, 0, top);
  ScrollTo(bar == SB_HORZ ? POINT{next, m_scrolled.y} : POINT{m_scrolled.x, next});
}

LRESULT CItemFormView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (lParam == 0) {  // the form's own bars, not a control's
        ScrollBy(message == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wParam));
        return 0;
      }
      break;
    case WM_MOUSEWHEEL:
      if (::GetWindowLongW(m_hWnd, GWL_STYLE) & WS_VSCROLL) {
        // The high word is signed, hence the cast to short: positive means away from the user,
        // which scrolls up. Only the sign counts, so each message moves up to 48 pixels.
        const int code = static_cast<short>(HIWORD(wParam)) > 0 ? SB_LINEUP : SB_LINEDOWN;
        for (int i = 0; i < 3; ++i) ScrollBy(SB_VERT, code);
        return 0;
      }
      break;
    case WM_SIZE: {
      const LRESULT result = CFormView::WindowProc(message, wParam, lParam);
      // WM_SIZE can arrive while the form is still being created, before there is a layout to
      // measure.
      if (m_bInitialized) UpdateScrollBars();
      return result;
    }
    default: break;
  }
  return CFormView::WindowProc(message, wParam, lParam);
}

// Asks for files until one is added or the user cancels, either in the file dialog or at the
// question after an error.
void CItemFormView::AddLoop(bool bitmap) {
  CLumquistDoc* doc = GetDocument();
  if (doc == nullptr) return;
  for (;;) {
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                       bitmap ? u"Bitmap Files (*.bmp)|*.bmp|All Files (*.*)|*.*||"
                              : u"Wave Files (*.wav)|*.wav|All Files (*.*)|*.*||",
                       this);
    if (dialog.DoModal() != IDOK) return;
    const CString path = dialog.GetPathName();
    CString error;
    std::vector<BYTE> file;
    DWORD code = 0;
    if (!lumquist::Read_whole_file(path, FILE_SHARE_READ, file, code)) {
      error.Format(u"The file cannot be opened (%u): ", static_cast<unsigned>(code));
    } else if (bitmap ? !lumquist::Is_bitmap_file(file.data(), file.size())
                      : !lumquist::Is_wave_file(file.data(), file.size())) {
      error = bitmap ? u"Unrecognized Bitmap file format: " : u"Unrecognized Wave file format: ";
    } else {
      error = bitmap ? doc->AddBitmapResource(path) : doc->AddSoundResource(path);
    }
    // An empty text from the document means the resource was added, which ends the loop.
    if (error.IsEmpty()) return;
    CString text;
    text.Format(u"%s\r\n\r\n%s    \r\n\r\n%s", error.GetString(), path.GetString(), u"Try to open another file?");
    if (AfxMessageBox(text, MB_OKCANCEL) == IDCANCEL) return;
  }
}

void CItemFormView::OnAddBitmap() { AddLoop(true); }

void CItemFormView::OnAddSound() { AddLoop(false); }

void CItemFormView::OnRemove() {
  // The menu command can arrive with nothing selected, although the Remove button is hidden then.
  if (m_pItem == nullptr || GetDocument() == nullptr) return;
  CString text;
  text.Format(u"%s\r\n\r\n\t%s", u"Are you sure you want to remove the resource: ", m_pItem->Text().GetString());
  if (AfxMessageBox(text, MB_YESNO) == IDNO) return;
  GetDocument()->RemoveResource(m_pItem->Text(), m_pItem);
}

void CItemFormView::OnRename() {
  if (m_pItem == nullptr || GetDocument() == nullptr) return;
  CRenameDialog dialog(m_pItem->Text(), this);
  if (dialog.DoModal() != IDOK) return;
  GetDocument()->RenameResource(m_pItem->Text(), dialog.m_strNewName, m_pItem);
}

void CItemFormView::OnPlay() {
  if (m_pItem == nullptr || GetDocument() == nullptr) return;
  HMODULE module = GetDocument()->LoadWorkingModule();
  if (module == nullptr) {
    // Play stays hidden until ShowItem next shows an item that is not a bitmap.
    Show(IDC_PLAY, false);
    return;
  }
  // The sound is read from the module, so the call has to finish before FreeLibrary. SND_SYNC
  // waits for the end, and the window handles no input meanwhile.
  PlaySoundW(m_pItem->Name(), module, SND_RESOURCE | SND_SYNC);
  FreeLibrary(module);
}

void CItemFormView::OnNew() {
  CLumquistDoc* doc = GetDocument();
  if (doc == nullptr) return;
  doc->OnNewDocument();
  if (CLumquistView* tree = Tree()) tree->Rebuild();
}

void CItemFormView::OnOpen() {
  CLumquistDoc* doc = GetDocument();
  if (doc == nullptr) return;
  doc->OnOpenDocument(nullptr);
  if (CLumquistView* tree = Tree()) tree->Rebuild();
}

void CItemFormView::OnSave() {
  if (CLumquistDoc* doc = GetDocument()) doc->CloseResourceFile(FALSE);
}

BEGIN_MESSAGE_MAP(CRenameDialog, CDialog)
END_MESSAGE_MAP()

CRenameDialog::CRenameDialog(const CString& itemText, CWnd* parent)
    : CDialog(IDD_RENAME, parent), m_strItemText(itemText) {}

BOOL CRenameDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  CString text;
  text.Format(u"Rename the resource:\r\n\r\n%s", m_strItemText.GetString());
  SetDlgItemText(IDC_RENAMETEXT, text);
  SetDlgItemText(IDC_RENAMEEDIT, u"");
  return TRUE;
}

void CRenameDialog::OnOK() {
  CString name;
  GetDlgItemText(IDC_RENAMEEDIT, name);
  // An empty name keeps the dialog open and returns the focus to the edit box, so after IDOK
  // m_strNewName is not empty. It is copied to the member because the edit box is gone once
  // DoModal returns.
  if (name.IsEmpty()) {
    GotoDlgCtrl(GetDlgItem(IDC_RENAMEEDIT));
    return;
  }
  m_strNewName = name;
  CDialog::OnOK();
}
