// The tree view control (SysTreeView32): items with text, pictures, item
// data and state under a hidden root, expanded or collapsed, one caret
// item. A click, the arrows and typing move the caret (TVN_SELCHANGING may
// refuse, then TVN_SELCHANGED); the caret item carries TVIS_SELECTED, and a
// program may set that state on other items as well (several selected at
// once). Expanding asks the parent (TVN_ITEMEXPANDING may refuse, then
// TVN_ITEMEXPANDED). Labels are edited in an edit control over the label
// (TVN_BEGINLABELEDIT, TVN_ENDLABELEDIT: the parent keeps the new text by
// answering TRUE). Messages take `WM_LBUTTONDOWN`'s MK_CONTROL and MK_SHIFT
// as the device does, so a window procedure put in front of the tree sees
// them first.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/imagelist.h"

// Gives callers the vocabulary for driving the tree through window messages: constants, the
// structures messages and notifications carry, and macros that wrap `SendMessageW` with the casts.
// Item handles are pointers to a type only declared here, so a caller can hold, compare and pass
// them but not look inside. A program fills a TVINSERTSTRUCTW, sends it, keeps the returned handle
// and names the item by it in later calls. Answers come back in the message result or in the
// caller's structure, while events reach the parent as structures that begin with an NMHDR.
struct QxTreeItem;
using HTREEITEM = QxTreeItem*;

#define WC_TREEVIEW u"SysTreeView32"
#define WC_TREEVIEWW WC_TREEVIEW

// Window style bits, each its own power of two, so they are ORed into the style given when the
// tree is created.
#define TVS_HASBUTTONS 0x0001
#define TVS_HASLINES 0x0002
#define TVS_LINESATROOT 0x0004
#define TVS_EDITLABELS 0x0008
#define TVS_DISABLEDRAGDROP 0x0010
#define TVS_SHOWSELALWAYS 0x0020

// Reserved handle values, not items: compare against them before following a handle as a pointer.
// The cast through `intptr_t` sign-extends, so on a 64-bit build TVI_ROOT is 0xFFFFFFFFFFFF0000
// rather than 0x00000000FFFF0000. TVI_ROOT stands for a parent; the other three are for
// `hInsertAfter`.
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFE)))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFD)))

// Bits for TVITEMW::mask, saying which fields of the structure count; a field whose bit is clear
// is not part of the request.
#define TVIF_TEXT 0x0001
#define TVIF_IMAGE 0x0002
#define TVIF_PARAM 0x0004
#define TVIF_STATE 0x0008
#define TVIF_HANDLE 0x0010
#define TVIF_SELECTEDIMAGE 0x0020
#define TVIF_CHILDREN 0x0040

#define TVIF_INTEGRAL 0x0080
#define TVIF_DI_SETITEM 0x1000

// Bits for `state` and `stateMask`, a separate set from the TVIF_ bits although the numbers
// overlap: 0x0010 is TVIS_BOLD in `state` but TVIF_HANDLE in `mask`, so mixing the two compiles
// and asks for something else.
#define TVIS_SELECTED 0x0002
#define TVIS_CUT 0x0004
#define TVIS_DROPHILITED 0x0008
#define TVIS_BOLD 0x0010
#define TVIS_EXPANDED 0x0020
#define TVIS_EXPANDEDONCE 0x0040

// Put in a picture index or in `cChildren` in place of a real value, these leave the answer to the
// parent, which is asked with TVN_GETDISPINFO.
#define I_IMAGECALLBACK (-1)
#define I_CHILDRENCALLBACK (-1)

#define TVSIL_NORMAL 0
#define TVSIL_STATE 2

// Relations for TVM_GETNEXTITEM. TVM_SELECTITEM takes its code from the same set, where the macros
// below use TVGN_CARET and TVGN_DROPHILITE.
#define TVGN_ROOT 0x0000
#define TVGN_NEXT 0x0001
#define TVGN_PREVIOUS 0x0002
#define TVGN_PARENT 0x0003
#define TVGN_CHILD 0x0004
#define TVGN_FIRSTVISIBLE 0x0005
#define TVGN_NEXTVISIBLE 0x0006
#define TVGN_PREVIOUSVISIBLE 0x0007
#define TVGN_DROPHILITE 0x0008
#define TVGN_CARET 0x0009
#define TVGN_LASTVISIBLE 0x000A

// TVE_TOGGLE has both lower bits set (1 | 2 = 3), so testing `code & TVE_EXPAND` is also true for
// a toggle; mask out the flag and compare the whole value. TVE_COLLAPSERESET is a flag added to
// TVE_COLLAPSE, giving 0x8001.
#define TVE_COLLAPSE 0x0001
#define TVE_EXPAND 0x0002
#define TVE_TOGGLE 0x0003
#define TVE_COLLAPSERESET 0x8000

#define TVHT_NOWHERE 0x0001
#define TVHT_ONITEMICON 0x0002
#define TVHT_ONITEMLABEL 0x0004
#define TVHT_ONITEMINDENT 0x0008
#define TVHT_ONITEMBUTTON 0x0010
#define TVHT_ONITEMRIGHT 0x0020
#define TVHT_ABOVE 0x0100
#define TVHT_BELOW 0x0200
// Picture or label only, 0x0006: a hit on the button, the indent or the space right of the label
// does not match this mask.
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL)

// Message numbers are offsets from 0x1100, so TVM_INSERTITEMW is 0x1132. They are not listed in
// numeric order; check the whole list before adding one, as two equal numbers would clash in a
// window procedure's switch.
#define TV_FIRST 0x1100
#define TVM_INSERTITEMW (TV_FIRST + 50)
#define TVM_DELETEITEM (TV_FIRST + 1)
#define TVM_EXPAND (TV_FIRST + 2)
#define TVM_GETITEMRECT (TV_FIRST + 4)
#define TVM_GETCOUNT (TV_FIRST + 5)
#define TVM_GETINDENT (TV_FIRST + 6)
#define TVM_SETINDENT (TV_FIRST + 7)
#define TVM_GETIMAGELIST (TV_FIRST + 8)
#define TVM_SETIMAGELIST (TV_FIRST + 9)
#define TVM_GETNEXTITEM (TV_FIRST + 10)
#define TVM_SELECTITEM (TV_FIRST + 11)
#define TVM_GETITEMW (TV_FIRST + 62)
#define TVM_SETITEMW (TV_FIRST + 63)
#define TVM_HITTEST (TV_FIRST + 17)
#define TVM_ENSUREVISIBLE (TV_FIRST + 20)
#define TVM_SORTCHILDREN (TV_FIRST + 19)
#define TVM_CREATEDRAGIMAGE (TV_FIRST + 18)
#define TVM_ENDEDITLABELNOW (TV_FIRST + 22)
#define TVM_GETEDITCONTROL (TV_FIRST + 15)
#define TVM_GETVISIBLECOUNT (TV_FIRST + 16)
#define TVM_EDITLABELW (TV_FIRST + 65)
#define TVM_EDITLABEL TVM_EDITLABELW
#define TVM_INSERTITEM TVM_INSERTITEMW
#define TVM_GETITEM TVM_GETITEMW
#define TVM_SETITEM TVM_SETITEMW

// Unsigned on purpose: 0u - 400u wraps to 4294966896 and later codes count down from there,
// TVN_SELCHANGINGW being 4294966846. Compare them with an unsigned code; widened to a 64-bit
// signed type they are large positive numbers, not -450.
#define TVN_FIRST (0u - 400u)
#define TVN_SELCHANGINGW (TVN_FIRST - 50)
#define TVN_SELCHANGEDW (TVN_FIRST - 51)
#define TVN_GETDISPINFOW (TVN_FIRST - 52)
#define TVN_SETDISPINFOW (TVN_FIRST - 53)
#define TVN_ITEMEXPANDINGW (TVN_FIRST - 54)
#define TVN_ITEMEXPANDEDW (TVN_FIRST - 55)
#define TVN_BEGINDRAGW (TVN_FIRST - 56)
#define TVN_BEGINRDRAGW (TVN_FIRST - 57)
#define TVN_DELETEITEMW (TVN_FIRST - 58)
#define TVN_BEGINLABELEDITW (TVN_FIRST - 59)
#define TVN_ENDLABELEDITW (TVN_FIRST - 60)
#define TVN_KEYDOWN (TVN_FIRST - 12)
#define TVN_SELCHANGING TVN_SELCHANGINGW
#define TVN_SELCHANGED TVN_SELCHANGEDW
#define TVN_GETDISPINFO TVN_GETDISPINFOW
#define TVN_ITEMEXPANDING TVN_ITEMEXPANDINGW
#define TVN_ITEMEXPANDED TVN_ITEMEXPANDEDW
#define TVN_BEGINDRAG TVN_BEGINDRAGW
#define TVN_DELETEITEM TVN_DELETEITEMW
#define TVN_BEGINLABELEDIT TVN_BEGINLABELEDITW
#define TVN_ENDLABELEDIT TVN_ENDLABELEDITW
#define NM_RCLICK (NM_FIRST - 5)

// What moved the caret, carried in NMTREEVIEWW::action by the selection notifications.
#define TVC_UNKNOWN 0x0000
#define TVC_BYMOUSE 0x0001
#define TVC_BYKEYBOARD 0x0002

struct TVITEMW {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  // Limits a state change or query to the bits set here. To turn bold off, set TVIS_BOLD here and
  // leave it clear in `state`.
  UINT stateMask;
  LPWSTR pszText;
  // Size of the caller's buffer at `pszText`, in characters and not bytes, when text is being
  // fetched.
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
};
using TVITEM = TVITEMW;
using LPTVITEMW = TVITEMW*;

// `hParent` and `hInsertAfter` place the new item and `item` describes it; the handle of the
// result is the message's return value, not a field here.
struct TVINSERTSTRUCTW {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEMW item;
};
using TVINSERTSTRUCT = TVINSERTSTRUCTW;

// The caller fills `pt`, in the tree's client coordinates; `flags` and `hItem` are the answer.
struct TVHITTESTINFO {
  POINT pt;
  UINT flags;
  HTREEITEM hItem;
};

struct NMTREEVIEWW {
  NMHDR hdr;
  // Read according to the notification: a TVC_ value when the selection changes, a TVE_ value when
  // an item expands or collapses.
  UINT action;
  TVITEMW itemOld;
  TVITEMW itemNew;
  POINT ptDrag;
};
using NMTREEVIEW = NMTREEVIEWW;
using LPNMTREEVIEW = NMTREEVIEWW*;

// TVN_GETDISPINFO, TVN_BEGINLABELEDIT, TVN_ENDLABELEDIT.
struct NMTVDISPINFOW {
  // Has to stay the first member: the parent receives a pointer to an NMHDR, reads the code, and
  // only then casts it to the full structure.
  NMHDR hdr;
  TVITEMW item;
};
using NMTVDISPINFO = NMTVDISPINFOW;
using TV_DISPINFO = NMTVDISPINFOW;

struct NMTVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};

#define TreeView_InsertItem(tree, insert) \
  reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(insert)))
// `item` goes through `reinterpret_cast`, so it must be a handle or `nullptr`; a plain 0 of type
// int does not compile for a 64-bit LPARAM only by luck of type rules, so pass `nullptr` where the
// relation needs no item.
#define TreeView_GetNextItem(tree, item, code) \
  reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, (code), reinterpret_cast<LPARAM>(item)))
#define TreeView_GetRoot(tree) TreeView_GetNextItem(tree, nullptr, TVGN_ROOT)
#define TreeView_GetChild(tree, item) TreeView_GetNextItem(tree, item, TVGN_CHILD)
#define TreeView_GetNextSibling(tree, item) TreeView_GetNextItem(tree, item, TVGN_NEXT)
#define TreeView_GetParent(tree, item) TreeView_GetNextItem(tree, item, TVGN_PARENT)
#define TreeView_GetSelection(tree) TreeView_GetNextItem(tree, nullptr, TVGN_CARET)
#define TreeView_GetFirstVisible(tree) TreeView_GetNextItem(tree, nullptr, TVGN_FIRSTVISIBLE)
#define TreeView_GetNextVisible(tree, item) TreeView_GetNextItem(tree, item, TVGN_NEXTVISIBLE)
#define TreeView_SelectItem(tree, item) SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item))
// `item` points to a TVITEMW whose `mask` and `hItem` are set beforehand; the answer is written
// into that structure.
#define TreeView_GetItem(tree, item) SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item))
#define TreeView_SetItem(tree, item) SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item))
#define TreeView_HitTest(tree, info) \
  reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)))
// The same message as TreeView_DeleteItem, with the root in place of an item, so handing TVI_ROOT
// to that macro empties the tree too.
#define TreeView_DeleteAllItems(tree) SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT))
#define TreeView_GetCount(tree) static_cast<UINT>(SendMessageW(tree, TVM_GETCOUNT, 0, 0))
#define TreeView_Expand(tree, item, code) SendMessageW(tree, TVM_EXPAND, (code), reinterpret_cast<LPARAM>(item))
#define TreeView_DeleteItem(tree, item) SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item))
#define TreeView_EnsureVisible(tree, item) SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item))
#define TreeView_SortChildren(tree, item, recurse) \
  SendMessageW(tree, TVM_SORTCHILDREN, (recurse), reinterpret_cast<LPARAM>(item))
#define TreeView_SetImageList(tree, list, kind) \
  reinterpret_cast<HIMAGELIST>(SendMessageW(tree, TVM_SETIMAGELIST, (kind), reinterpret_cast<LPARAM>(list)))
#define TreeView_GetImageList(tree, kind) reinterpret_cast<HIMAGELIST>(SendMessageW(tree, TVM_GETIMAGELIST, (kind), 0))
#define TreeView_EditLabel(tree, item) \
  reinterpret_cast<HWND>(SendMessageW(tree, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(item)))
#define TreeView_GetEditControl(tree) reinterpret_cast<HWND>(SendMessageW(tree, TVM_GETEDITCONTROL, 0, 0))
#define TreeView_EndEditLabelNow(tree, cancel) SendMessageW(tree, TVM_ENDEDITLABELNOW, (cancel), 0)
#define TreeView_CreateDragImage(tree, item) \
  reinterpret_cast<HIMAGELIST>(SendMessageW(tree, TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(item)))
// Shares TVM_SELECTITEM with TreeView_SelectItem; the code in wParam is what separates marking a
// drop target from moving the caret.
#define TreeView_SelectDropTarget(tree, item) \
  SendMessageW(tree, TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(item))
#define TreeView_GetDropHilight(tree) TreeView_GetNextItem(tree, nullptr, TVGN_DROPHILITE)
