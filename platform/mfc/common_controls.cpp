/*
 * Wraps the Windows common controls, tooltips, rich edit and image lists in window and handle
 * classes. Child controls are made by MakeControl, which creates the window and ties it to the
 * object; tooltips do the same as pop-ups of their own. After that the methods fill a structure
 * and send it to the control, which holds the state, so they need an attached window. The rich
 * edit control also needs its library loaded before its window class exists.
 */
#include "platform/mfc/common_controls.h"

#include <algorithm>
#include <vector>

#include "platform/mfc/app.h"

IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolBarCtrl, CWnd)
IMPLEMENT_DYNAMIC(CStatusBarCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

namespace {

// Characters an item's text buffer holds, the terminating zero included; GetItemText cuts longer
// texts to fit.
constexpr int kTextRoom = 261;

// A control made as a child of `parent` and tied to `object`.
BOOL MakeControl(CWnd& object, const char16_t* cls, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // Registers the control classes; without it the creation below could fail for an unknown class.
  InitCommonControls();
  // For a child window the menu argument carries the control's id. The rectangle's edges become a
  // size: left 10 and right 110 give a width of 100.
  HWND window = CreateWindowExW(0, cls, nullptr, style | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), AfxGetInstanceHandle(), nullptr);
  if (!window) return FALSE;
  // A window that could not be tied to its object is destroyed, so a FALSE result leaves none
  // behind.
  if (!object.Attach(window)) {
    ::DestroyWindow(window);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

// The list held before is destroyed first, so after a failure the object is empty rather than
// still holding the old one.
BOOL CImageList::Create(int width, int height, UINT flags, int initial, int grow) {
  DeleteImageList();
  m_hImageList = ImageList_Create(width, height, flags, initial, grow);
  return m_hImageList != nullptr;
}

BOOL CImageList::Create(UINT bitmapId, int width, int grow, COLORREF mask) {
  DeleteImageList();
  m_hImageList = ImageList_LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(bitmapId), width, grow, mask, IMAGE_BITMAP, 0);
  return m_hImageList != nullptr;
}

BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  ImageList_Destroy(m_hImageList);
  m_hImageList = nullptr;
  return TRUE;
}

// Refuses a null list, and any list while one is held, so the held handle is not lost.
// DeleteImageList will destroy the list taken here.
BOOL CImageList::Attach(HIMAGELIST list) {
  if (m_hImageList || !list) return FALSE;
  m_hImageList = list;
  return TRUE;
}

// Hands the list to the caller, who must destroy it from then on.
HIMAGELIST CImageList::Detach() {
  HIMAGELIST list = m_hImageList;
  m_hImageList = nullptr;
  return list;
}

HTREEITEM CTreeCtrl::InsertItem(const WCHAR* text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  // The mask names the fields the control reads; the other overload leaves the images out and the
  // control uses its defaults.
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  insert.item.pszText = const_cast<LPWSTR>(text);
  insert.item.iImage = image;
  insert.item.iSelectedImage = selectedImage;
  return InsertItem(&insert);
}

HTREEITEM CTreeCtrl::InsertItem(const WCHAR* text, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = TVIF_TEXT;
  insert.item.pszText = const_cast<LPWSTR>(text);
  return InsertItem(&insert);
}

// Empty when the control refuses the request, which looks the same as an item without text.
CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  WCHAR text[kTextRoom] = {};
  TVITEMW get{};
  get.mask = TVIF_TEXT | TVIF_HANDLE;
  get.hItem = item;
  get.pszText = text;
  get.cchTextMax = kTextRoom;
  return SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)) ? CString(text) : CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, const WCHAR* text) {
  TVITEMW set{};
  set.mask = TVIF_TEXT | TVIF_HANDLE;
  set.hItem = item;
  set.pszText = const_cast<LPWSTR>(text);
  return SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&set)) != 0;
}

// 0 means either a failed request or stored data of 0.
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  TVITEMW get{};
  get.mask = TVIF_PARAM | TVIF_HANDLE;
  get.hItem = item;
  return SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)) ? static_cast<DWORD_PTR>(get.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  TVITEMW set{};
  set.mask = TVIF_PARAM | TVIF_HANDLE;
  set.hItem = item;
  set.lParam = static_cast<LPARAM>(data);
  return SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&set)) != 0;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
  TVITEMW get{};
  get.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
  get.hItem = item;
  // On failure both outputs keep the caller's values.
  if (!SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get))) return FALSE;
  image = get.iImage;
  selectedImage = get.iSelectedImage;
  return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
  TVITEMW set{};
  set.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
  set.hItem = item;
  set.iImage = image;
  set.iSelectedImage = selectedImage;
  return SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&set)) != 0;
}

UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
  TVITEMW get{};
  get.mask = TVIF_STATE | TVIF_HANDLE;
  get.hItem = item;
  get.stateMask = mask;
  return SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)) ? (get.state & mask) : 0;
}

// Only bits in `mask` change: state 0 with mask TVIS_BOLD clears bold and leaves the expanded
// state alone.
BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  TVITEMW set{};
  set.mask = TVIF_STATE | TVIF_HANDLE;
  set.hItem = item;
  set.state = state;
  set.stateMask = mask;
  return SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&set)) != 0;
}

// `at` is in the tree's client coordinates. Null when no item is there; `flags`, if given, still
// tells where the point fell.
HTREEITEM CTreeCtrl::HitTest(POINT at, UINT* flags) const {
  TVHITTESTINFO hit{at, 0, nullptr};
  HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  if (flags) *flags = hit.flags;
  return item;
}

BOOL CToolBarCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return MakeControl(*this, TOOLBARCLASSNAMEW, style, rect, parent, id);
}

// `count` is the number of button images in the bitmap resource. Returns the index of the first
// new image, or -1 on failure.
int CToolBarCtrl::AddBitmap(int count, UINT bitmapId) {
  TBADDBITMAP add{AfxGetResourceHandle(), bitmapId};
  return static_cast<int>(SendMessage(TB_ADDBITMAP, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(&add)));
}

BOOL CStatusBarCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return MakeControl(*this, STATUSCLASSNAMEW, style, rect, parent, id);
}

CString CStatusBarCtrl::GetText(int part) const {
  // The low word is the length and the high word the drawing style, so only the low word is used.
  // Five characters need a buffer of six with the terminating zero.
  const size_t length = LOWORD(SendMessage(SB_GETTEXTLENGTHW, static_cast<WPARAM>(part)));
  std::vector<WCHAR> text(length + 1, 0);
  SendMessage(SB_GETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text.data()));
  return CString(text.data());
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  InitCommonControls();
  // A pop-up rather than a child, with no control id, so MakeControl does not serve here. The
  // parent becomes its owner.
  HWND window = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | style, 0, 0, 0, 0,
                                parent ? parent->m_hWnd : nullptr, nullptr, AfxGetInstanceHandle(), nullptr);
  if (!window) return FALSE;
  if (!Attach(window)) {
    ::DestroyWindow(window);
    return FALSE;
  }
  return TRUE;
}

BOOL CToolTipCtrl::AddTool(CWnd* tool, const WCHAR* text, UINT flags) {
  return tool ? AddTool(tool->m_hWnd, text, flags) : FALSE;
}

BOOL CToolTipCtrl::AddTool(HWND tool, const WCHAR* text, UINT flags) {
  if (!::IsWindow(tool)) return FALSE;
  // TTF_IDISHWND makes the tool the whole window, named by its handle. Null text becomes
  // LPSTR_TEXTCALLBACKW, which has the tooltip ask the tool's parent for the text when it is
  // needed.
  TOOLINFOW info{sizeof(TOOLINFOW), TTF_IDISHWND | flags, ::GetParent(tool), reinterpret_cast<UINT_PTR>(tool), {}, nullptr,
                 const_cast<LPWSTR>(text ? text : LPSTR_TEXTCALLBACKW), 0};
  return SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)) != 0;
}

void CToolTipCtrl::DelTool(HWND tool) {
  // The control finds a tool by its parent window and id together, so the tool must still exist
  // and have the parent it had in AddTool. UpdateTipText relies on the same pair.
  TOOLINFOW info{sizeof(TOOLINFOW), TTF_IDISHWND, ::GetParent(tool), reinterpret_cast<UINT_PTR>(tool), {}, nullptr, nullptr, 0};
  SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::UpdateTipText(const WCHAR* text, HWND tool) {
  TOOLINFOW info{sizeof(TOOLINFOW), TTF_IDISHWND, ::GetParent(tool), reinterpret_cast<UINT_PTR>(tool), {}, nullptr,
                 const_cast<LPWSTR>(text), 0};
  SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

BOOL CRichEditCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // Loading the library registers RICHEDIT_CLASSW, so it has to come before the window is made.
  if (!AfxInitRichEdit2()) return FALSE;
  return MakeControl(*this, RICHEDIT_CLASSW, style, rect, parent, id);
}

CString CRichEditCtrl::GetSelText() const {
  CHARRANGE range{};
  GetSel(range);
  // A selection from 3 to 8 needs 5 characters plus the terminating zero. The lower bound of 0
  // keeps a negative difference from turning into a huge size.
  std::vector<WCHAR> buffer(static_cast<size_t>(std::max<LONG>(0, range.cpMax - range.cpMin)) + 1, 0);
  TEXTRANGEW part{range, buffer.data()};
  SendMessage(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&part));
  return CString(buffer.data());
}

// The load is tried once, on the first call. A failure is remembered too, so later calls return
// FALSE without another attempt.
BOOL AfxInitRichEdit2() {
  // Kept loaded for the life of the program, as the class library does.
  static HMODULE library = LoadLibraryW(u"RICHED20.DLL");
  return library != nullptr;
}
