// The tree view control (SysTreeView32): items with text, item data and
// state under a hidden root, expanded or collapsed, one caret item. A
// click, Up and Down move the caret (TVN_SELCHANGING may refuse, then
// TVN_SELCHANGED); the caret item carries TVIS_SELECTED, and a program may
// set that state on other items as well (several selected at once).
// Messages take `WM_LBUTTONDOWN`'s MK_CONTROL and MK_SHIFT as the device
// does, so a window procedure put in front of the tree sees them first.
#pragma once

#include "platform/ui/dialog.h"

struct QxTreeItem;
using HTREEITEM = QxTreeItem*;

#define WC_TREEVIEW u"SysTreeView32"
#define WC_TREEVIEWW WC_TREEVIEW

#define TVS_HASBUTTONS 0x0001
#define TVS_HASLINES 0x0002
#define TVS_LINESATROOT 0x0004
#define TVS_SHOWSELALWAYS 0x0020

#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFE)))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFD)))

#define TVIF_TEXT 0x0001
#define TVIF_IMAGE 0x0002
#define TVIF_PARAM 0x0004
#define TVIF_STATE 0x0008
#define TVIF_HANDLE 0x0010
#define TVIF_SELECTEDIMAGE 0x0020
#define TVIF_CHILDREN 0x0040

#define TVIS_SELECTED 0x0002
#define TVIS_EXPANDED 0x0020
#define TVIS_BOLD 0x0010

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

#define TVE_COLLAPSE 0x0001
#define TVE_EXPAND 0x0002
#define TVE_TOGGLE 0x0003

#define TVHT_NOWHERE 0x0001
#define TVHT_ONITEMICON 0x0002
#define TVHT_ONITEMLABEL 0x0004
#define TVHT_ONITEMINDENT 0x0008
#define TVHT_ONITEMBUTTON 0x0010
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL)

#define TV_FIRST 0x1100
#define TVM_INSERTITEMW (TV_FIRST + 50)
#define TVM_DELETEITEM (TV_FIRST + 1)
#define TVM_EXPAND (TV_FIRST + 2)
#define TVM_GETITEMRECT (TV_FIRST + 4)
#define TVM_GETCOUNT (TV_FIRST + 5)
#define TVM_GETNEXTITEM (TV_FIRST + 10)
#define TVM_SELECTITEM (TV_FIRST + 11)
#define TVM_GETITEMW (TV_FIRST + 62)
#define TVM_SETITEMW (TV_FIRST + 63)
#define TVM_HITTEST (TV_FIRST + 17)
#define TVM_ENSUREVISIBLE (TV_FIRST + 20)
#define TVM_INSERTITEM TVM_INSERTITEMW
#define TVM_GETITEM TVM_GETITEMW
#define TVM_SETITEM TVM_SETITEMW

#define TVN_FIRST (0u - 400u)
#define TVN_SELCHANGINGW (TVN_FIRST - 50)
#define TVN_SELCHANGEDW (TVN_FIRST - 51)
#define TVN_ITEMEXPANDEDW (TVN_FIRST - 55)
#define TVN_SELCHANGING TVN_SELCHANGINGW
#define TVN_SELCHANGED TVN_SELCHANGEDW

#define TVC_UNKNOWN 0x0000
#define TVC_BYMOUSE 0x0001
#define TVC_BYKEYBOARD 0x0002

struct TVITEMW {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
};
using TVITEM = TVITEMW;
using LPTVITEMW = TVITEMW*;

struct TVINSERTSTRUCTW {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEMW item;
};
using TVINSERTSTRUCT = TVINSERTSTRUCTW;

struct TVHITTESTINFO {
  POINT pt;
  UINT flags;
  HTREEITEM hItem;
};

struct NMTREEVIEWW {
  NMHDR hdr;
  UINT action;
  TVITEMW itemOld;
  TVITEMW itemNew;
  POINT ptDrag;
};
using NMTREEVIEW = NMTREEVIEWW;

#define TreeView_InsertItem(tree, insert) \
  reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(insert)))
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
#define TreeView_GetItem(tree, item) SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item))
#define TreeView_SetItem(tree, item) SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item))
#define TreeView_HitTest(tree, info) \
  reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)))
#define TreeView_DeleteAllItems(tree) SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT))
#define TreeView_GetCount(tree) static_cast<UINT>(SendMessageW(tree, TVM_GETCOUNT, 0, 0))
#define TreeView_Expand(tree, item, code) SendMessageW(tree, TVM_EXPAND, (code), reinterpret_cast<LPARAM>(item))
