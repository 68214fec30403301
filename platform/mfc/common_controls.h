// Wrappers of the common controls the desktop tools use: image lists, the
// tree, the toolbar and status bar controls, tooltips, up-down controls
// trackbars and the rich edit. Each member sends the control's message; attach one to a
// dialog's control with SubclassDlgItem, or make the control with Create.
#pragma once

#include "platform/mfc/wnd.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/richedit.h"
#include "platform/ui/statusbar.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/trackbar.h"
#include "platform/ui/treeview.h"
#include "platform/ui/updown.h"

// An image list the object owns (destroyed with it unless detached).
class CImageList {
 public:
  CImageList() = default;
  ~CImageList() { DeleteImageList(); }
  // Copying is ruled out because two objects would hold the same handle and both would destroy it.
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  BOOL Create(int width, int height, UINT flags, int initial, int grow);
  // From bitmap `bitmapId` of the resource module, pictures `width` wide;
  // pixels of `mask` are see-through.
  BOOL Create(UINT bitmapId, int width, int grow, COLORREF mask);
  BOOL DeleteImageList();
  BOOL Attach(HIMAGELIST list);
  HIMAGELIST Detach();
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  operator HIMAGELIST() const { return m_hImageList; }
  int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
  // A bitmap wider than one picture adds several: with pictures 16 wide, a 64 wide bitmap adds
  // four. The result is the first new index, -1 on failure. A literal 0 as the mask fits both
  // overloads equally and does not compile; pass a COLORREF or nullptr.
  int Add(HBITMAP bitmap, COLORREF mask) { return ImageList_AddMasked(m_hImageList, bitmap, mask); }
  int Add(HBITMAP bitmap, HBITMAP mask) { return ImageList_Add(m_hImageList, bitmap, mask); }
  // Later pictures move down by one, so indexes kept for them go stale.
  BOOL Remove(int index) { return ImageList_Remove(m_hImageList, index); }
  COLORREF SetBkColor(COLORREF colour) { return ImageList_SetBkColor(m_hImageList, colour); }
  BOOL Draw(HDC dc, int index, POINT at, UINT style) { return ImageList_Draw(m_hImageList, index, dc, at.x, at.y, style); }
  // The drag picture is one state for the whole program, which is why the calls after this one are
  // static. The order is BeginDrag, DragEnter, DragMove as often as needed, DragLeave, then
  // EndDrag. `hotSpot` counts from the picture's own upper left corner.
  BOOL BeginDrag(int index, POINT hotSpot) { return ImageList_BeginDrag(m_hImageList, index, hotSpot.x, hotSpot.y); }
  // `at` counts from the corner of the whole window, frame and caption included, not of its client
  // area; with a null `lock` it counts from the screen's. The window's updates are locked
  // meanwhile, so DragLeave needs the same window.
  static BOOL DragEnter(CWnd* lock, POINT at) { return ImageList_DragEnter(lock ? lock->m_hWnd : nullptr, at.x, at.y); }
  static BOOL DragMove(POINT at) { return ImageList_DragMove(at.x, at.y); }
  static BOOL DragLeave(CWnd* lock) { return ImageList_DragLeave(lock ? lock->m_hWnd : nullptr); }
  static BOOL DragShowNolock(BOOL show) { return ImageList_DragShowNolock(show); }
  static void EndDrag() { ImageList_EndDrag(); }

  HIMAGELIST m_hImageList = nullptr;
};

class CTreeCtrl : public CWnd {
  DECLARE_DYNAMIC(CTreeCtrl)
 public:
  HTREEITEM InsertItem(const TVINSERTSTRUCTW* insert) {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(insert)));
  }
  HTREEITEM InsertItem(const WCHAR* text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                       HTREEITEM after = TVI_LAST);
  HTREEITEM InsertItem(const WCHAR* text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  // The item's whole subtree goes with it, so handles kept for its children go stale too.
  BOOL DeleteItem(HTREEITEM item) { return SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)) != 0; }
  BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
  UINT GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }
  // The walks below are this one message with different codes, and null ends a walk. To visit an
  // item's children, take GetChildItem, then GetNextSiblingItem until it gives null. The root,
  // selection and drop highlight belong to the tree as a whole, so those queries pass no item.
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
  }
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
  HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
  HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
  HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  HTREEITEM GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }
  // Asks for an actual child, not for the item's stored child count: an item that shows a button
  // but is filled only when expanded answers FALSE until then.
  BOOL ItemHasChildren(HTREEITEM item) const { return GetChildItem(item) != nullptr; }
  BOOL SelectItem(HTREEITEM item) { return SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)) != 0; }
  // The drop highlight is separate from the selection and stays until it is moved; pass null when
  // the drag ends.
  BOOL SelectDropTarget(HTREEITEM item) {
    return SendMessage(TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(item)) != 0;
  }
  BOOL Expand(HTREEITEM item, UINT code) { return SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)) != 0; }
  // FALSE is not a failure: the control answers nonzero only when it scrolled and had no parent
  // item to expand.
  BOOL EnsureVisible(HTREEITEM item) { return SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item)) != 0; }
  BOOL SortChildren(HTREEITEM item) { return SendMessage(TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(item)) != 0; }
  CString GetItemText(HTREEITEM item) const;
  BOOL SetItemText(HTREEITEM item, const WCHAR* text);
  DWORD_PTR GetItemData(HTREEITEM item) const;
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
  BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
  BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
  UINT GetItemState(HTREEITEM item, UINT mask) const;
  BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
  // Gives the previous list. The tree does not destroy a list it was given, so a CImageList set
  // here has to outlive the tree's use of it.
  HIMAGELIST SetImageList(HIMAGELIST list, int kind) {
    return reinterpret_cast<HIMAGELIST>(SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(list)));
  }
  HIMAGELIST GetImageList(int kind) const {
    return reinterpret_cast<HIMAGELIST>(SendMessage(TVM_GETIMAGELIST, static_cast<WPARAM>(kind)));
  }
  HTREEITEM HitTest(POINT at, UINT* flags = nullptr) const;
  // Needs a tree with TVS_EDITLABELS that has the focus. The edit control lives only until the
  // edit ends, so its handle must not be kept.
  HWND EditLabel(HTREEITEM item) { return reinterpret_cast<HWND>(SendMessage(TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(item))); }
  HWND GetEditControl() const { return reinterpret_cast<HWND>(SendMessage(TVM_GETEDITCONTROL)); }
  // The tree makes a new list that the caller has to destroy; it needs an image list of its own
  // for this.
  HIMAGELIST CreateDragImage(HTREEITEM item) {
    return reinterpret_cast<HIMAGELIST>(SendMessage(TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(item)));
  }
};

class CToolBarCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolBarCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // A toolbar resource with its bitmap (qxrc's `toolbar` statement).
  BOOL LoadToolBar(HINSTANCE module, UINT id) {
    return qx::ui::LoadToolbarResource(m_hWnd, module, MAKEINTRESOURCEW(id)) ? TRUE : FALSE;
  }
  int AddBitmap(int count, UINT bitmapId);
  BOOL AddButtons(int count, const TBBUTTON* buttons) {
    return SendMessage(TB_ADDBUTTONSW, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buttons)) != 0;
  }
  BOOL InsertButton(int index, const TBBUTTON* button) {
    return SendMessage(TB_INSERTBUTTONW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(button)) != 0;
  }
  BOOL DeleteButton(int index) { return SendMessage(TB_DELETEBUTTON, static_cast<WPARAM>(index)) != 0; }
  BOOL GetButton(int index, TBBUTTON* button) const {
    return SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(button)) != 0;
  }
  int GetButtonCount() const { return static_cast<int>(SendMessage(TB_BUTTONCOUNT)); }
  // Buttons have two numbers: InsertButton, DeleteButton, GetButton and GetItemRect go by
  // position, the state and info members by command. This turns a command into a position, -1 when
  // no button has it. Positions shift as buttons come and go, so ask again after a change.
  int CommandToIndex(UINT command) const { return static_cast<int>(SendMessage(TB_COMMANDTOINDEX, command)); }
  // The control reads only the low word as the flag. A test such as `flags & 0x10000` would arrive
  // as 0 and disable the button, so pass TRUE, FALSE or a comparison. CheckButton and HideButton
  // pack theirs the same way.
  BOOL EnableButton(int command, BOOL enable = TRUE) { return SendMessage(TB_ENABLEBUTTON, static_cast<WPARAM>(command), MAKELONG(enable, 0)) != 0; }
  BOOL CheckButton(int command, BOOL check = TRUE) { return SendMessage(TB_CHECKBUTTON, static_cast<WPARAM>(command), MAKELONG(check, 0)) != 0; }
  BOOL HideButton(int command, BOOL hide = TRUE) { return SendMessage(TB_HIDEBUTTON, static_cast<WPARAM>(command), MAKELONG(hide, 0)) != 0; }
  BOOL IsButtonEnabled(int command) const { return SendMessage(TB_ISBUTTONENABLED, static_cast<WPARAM>(command)) != 0; }
  BOOL IsButtonChecked(int command) const { return SendMessage(TB_ISBUTTONCHECKED, static_cast<WPARAM>(command)) != 0; }
  int GetState(int command) const { return static_cast<int>(SendMessage(TB_GETSTATE, static_cast<WPARAM>(command))); }
  // Replaces the whole state. For a checked, enabled button (1 | 4 = 5), passing TBSTATE_ENABLED
  // alone also unchecks it; to change one bit, start from GetState.
  BOOL SetState(int command, UINT state) { return SendMessage(TB_SETSTATE, static_cast<WPARAM>(command), MAKELONG(state, 0)) != 0; }
  BOOL GetItemRect(int index, RECT* rect) const {
    return SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)) != 0;
  }
  BOOL SetButtonInfo(int command, TBBUTTONINFOW* info) {
    return SendMessage(TB_SETBUTTONINFOW, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(info)) != 0;
  }
  // Width goes in the low word, height in the high one: 16 by 15 becomes 0x000F0010. Set it before
  // the first bitmap is added.
  BOOL SetBitmapSize(SIZE size) { return SendMessage(TB_SETBITMAPSIZE, 0, MAKELONG(size.cx, size.cy)) != 0; }
  BOOL SetButtonSize(SIZE size) { return SendMessage(TB_SETBUTTONSIZE, 0, MAKELONG(size.cx, size.cy)) != 0; }
  void AutoSize() { SendMessage(TB_AUTOSIZE); }
  HWND GetToolTips() const { return reinterpret_cast<HWND>(SendMessage(TB_GETTOOLTIPS)); }
};

class CStatusBarCtrl : public CWnd {
  DECLARE_DYNAMIC(CStatusBarCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // These are right edges in client coordinates, not widths, and -1 runs to the bar's end: {100,
  // 250, -1} gives parts 100 and 150 wide and a third for the rest.
  BOOL SetParts(int count, const int* rightEdges) {
    return SendMessage(SB_SETPARTS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(rightEdges)) != 0;
  }
  // The part sits in the low byte and the SBT_ drawing kind above it: part 2 with SBT_NOBORDERS
  // (0x0100) becomes 0x0102. A part beyond 255 would spill into the kind.
  BOOL SetText(const WCHAR* text, int part, int kind) {
    return SendMessage(SB_SETTEXTW, static_cast<WPARAM>(part | kind), reinterpret_cast<LPARAM>(text)) != 0;
  }
  CString GetText(int part) const;
  void SetSimple(BOOL simple = TRUE) { SendMessage(SB_SIMPLE, simple); }
  BOOL IsSimple() const { return SendMessage(SB_ISSIMPLE) != 0; }
};

class CToolTipCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolTipCtrl)
 public:
  // A tooltip owned by `parent`'s window.
  BOOL Create(CWnd* parent, DWORD style = 0);
  // The whole window `tool` is a tool of its parent, with `text` (a copy
  // is kept); with TTF_SUBCLASS the tooltip listens to it by itself.
  BOOL AddTool(CWnd* tool, const WCHAR* text, UINT flags = 0);
  BOOL AddTool(HWND tool, const WCHAR* text, UINT flags = 0);
  void DelTool(HWND tool);
  void UpdateTipText(const WCHAR* text, HWND tool);
  // For tools added without TTF_SUBCLASS: the tooltip sees their mouse messages only if the
  // message loop passes them here.
  void RelayEvent(MSG* message) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(message)); }
  void Activate(BOOL active) { SendMessage(TTM_ACTIVATE, active); }
  // Only the low word carries the time: 70000 would arrive as 4464.
  void SetDelayTime(UINT kind, int milliseconds) { SendMessage(TTM_SETDELAYTIME, kind, MAKELONG(milliseconds, 0)); }
  void Pop() { SendMessage(TTM_POP); }
  int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
};

class CSpinButtonCtrl : public CWnd {
  DECLARE_DYNAMIC(CSpinButtonCtrl)
 public:
  void SetRange32(int lower, int upper) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
  void GetRange32(int& lower, int& upper) const {
    SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
  }
  // Gives the previous position. A position outside the range moves to the nearest limit, 150 to
  // 100 in a range of 0 to 100, so set the range first.
  int SetPos32(int position) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, position)); }
  // `failed`, when given, becomes nonzero if the position could not be read, such as when the
  // buddy's text is no number; the result alone does not tell.
  int GetPos32(BOOL* failed = nullptr) const { return static_cast<int>(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(failed))); }
  HWND SetBuddy(HWND buddy) { return reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy))); }
  HWND GetBuddy() const { return reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY)); }
  int SetBase(int base) { return static_cast<int>(SendMessage(UDM_SETBASE, static_cast<WPARAM>(base))); }
};

class CSliderCtrl : public CWnd {
  DECLARE_DYNAMIC(CSliderCtrl)
 public:
  // TBM_SETRANGE would pack both limits into 16 bits each, so two messages carry them in full. The
  // first one never redraws, which leaves at most one repaint, on the second.
  void SetRange(int minimum, int maximum, BOOL redraw = FALSE) {
    SendMessage(TBM_SETRANGEMIN, FALSE, minimum);
    SendMessage(TBM_SETRANGEMAX, redraw, maximum);
  }
  int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
  int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
  void SetPos(int position) { SendMessage(TBM_SETPOS, TRUE, position); }
  int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
  void SetTicFreq(int frequency) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(frequency)); }
  int SetPageSize(int size) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size)); }
  int SetLineSize(int size) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, size)); }
};

// The rich edit: the program loads "RICHED20.DLL" first (AfxInitRichEdit2).
class CRichEditCtrl : public CWnd {
  DECLARE_DYNAMIC(CRichEditCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // The setters leave cbSize and dwMask to the caller: the control tells the structure's version
  // by the first and changes only what the second names. The getters fill cbSize themselves.
  BOOL SetDefaultCharFormat(CHARFORMAT2W& format) {
    return SendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format)) != 0;
  }
  BOOL SetSelectionCharFormat(CHARFORMAT2W& format) {
    return SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format)) != 0;
  }
  // With only a caret inside a word, SCF_WORD formats that whole word; it is valid only together
  // with SCF_SELECTION.
  BOOL SetWordCharFormat(CHARFORMAT2W& format) {
    return SendMessage(EM_SETCHARFORMAT, SCF_SELECTION | SCF_WORD, reinterpret_cast<LPARAM>(&format)) != 0;
  }
  DWORD GetDefaultCharFormat(CHARFORMAT2W& format) const {
    format.cbSize = sizeof format;
    return static_cast<DWORD>(SendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format)));
  }
  DWORD GetSelectionCharFormat(CHARFORMAT2W& format) const {
    format.cbSize = sizeof format;
    // The answer is the dwMask the control filled in: an attribute that varies over the selection
    // has its bit off, so a half bold selection comes back without CFM_BOLD.
    return static_cast<DWORD>(SendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format)));
  }
  BOOL SetParaFormat(PARAFORMAT2& format) {
    return SendMessage(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format)) != 0;
  }
  DWORD GetParaFormat(PARAFORMAT2& format) const {
    format.cbSize = sizeof format;
    return static_cast<DWORD>(SendMessage(EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format)));
  }
  // By default the replacement cannot be undone. With nothing selected the text goes in at the
  // caret.
  void ReplaceSel(const WCHAR* text, BOOL canUndo = FALSE) {
    SendMessage(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text));
  }
  void SetSel(CHARRANGE& range) { SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range)); }
  void SetSel(LONG start, LONG end) {
    // A named variable, because the overload takes a non-const reference and a temporary would not
    // bind to it.
    CHARRANGE range{start, end};
    SetSel(range);
  }
  void GetSel(CHARRANGE& range) const { SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range)); }
  void GetSel(LONG& start, LONG& end) const {
    CHARRANGE range{};
    GetSel(range);
    start = range.cpMin;
    end = range.cpMax;
  }
  // The selected text, paragraph ends as the control keeps them ("\r").
  CString GetSelText() const;
  void HideSelection(BOOL hide, BOOL permanent = FALSE) { SendMessage(EM_HIDESELECTION, hide, permanent); }
  COLORREF SetBackgroundColor(BOOL system, COLORREF colour) {
    return static_cast<COLORREF>(SendMessage(EM_SETBKGNDCOLOR, system, static_cast<LPARAM>(colour)));
  }
  BOOL SetReadOnly(BOOL readOnly = TRUE) { return SendMessage(EM_SETREADONLY, readOnly) != 0; }
  // Replaces the whole mask and gives the old one. Notifications such as EN_CHANGE reach the
  // parent only while their ENM_ bit is set, so add one by combining it with GetEventMask's
  // result.
  DWORD SetEventMask(DWORD mask) { return static_cast<DWORD>(SendMessage(EM_SETEVENTMASK, 0, static_cast<LPARAM>(mask))); }
  DWORD GetEventMask() const { return static_cast<DWORD>(SendMessage(EM_GETEVENTMASK)); }
  // 0 does not mean unlimited: the control takes it as 64K characters.
  void LimitText(LONG limit = 0) { SendMessage(EM_EXLIMITTEXT, 0, limit); }
  // `lineWidth` is in twips, 1440 to the inch. A null `dc` with width 0 wraps at the window's
  // edge, with width 1 not at all.
  BOOL SetTargetDevice(HDC dc, LONG lineWidth) {
    return SendMessage(EM_SETTARGETDEVICE, reinterpret_cast<WPARAM>(dc), lineWidth) != 0;
  }
  int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
  int GetFirstVisibleLine() const { return static_cast<int>(SendMessage(EM_GETFIRSTVISIBLELINE)); }
  // -1 asks for the line with the caret. The result is the index of the line's first character, -1
  // when there is no such line.
  int LineIndex(int line = -1) const { return static_cast<int>(SendMessage(EM_LINEINDEX, static_cast<WPARAM>(line))); }
  LONG LineFromChar(LONG index) const { return static_cast<LONG>(SendMessage(EM_EXLINEFROMCHAR, 0, index)); }
  // The message takes characters first and lines second, the reverse of this member. Negative
  // `lines` scroll up.
  void LineScroll(int lines, int chars = 0) { SendMessage(EM_LINESCROLL, static_cast<WPARAM>(chars), lines); }
  long GetTextLength() const { return static_cast<long>(SendMessage(WM_GETTEXTLENGTH)); }
  POINT GetCharPos(long index) const {
    POINT at{};
    // The control writes the point through wParam here, where a plain edit returns it packed in
    // the result.
    SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), index);
    return at;
  }
  void Copy() { SendMessage(WM_COPY); }
  void Cut() { SendMessage(WM_CUT); }
  void Paste() { SendMessage(WM_PASTE); }
  void Clear() { SendMessage(WM_CLEAR); }
};

// Loads the rich edit library once for the program (the class library's
// call of the same name); false when it is missing.
BOOL AfxInitRichEdit2();
