/*
 * Runs the small modal dialogs for naming and choosing collections, confirming an import and
 * editing a comment. Results come back through public members or the code given to EndDialog. The
 * collection chooser copies the collections from the main frame's tree into its own and adds fixed
 * entries around them. Its OnOK tells the fixed entries by their text, and opens the Add
 * Collection dialog when a new one is wanted.
 */
#include "desktop/reformatdesign/collection_dialogs.h"

#include <functional>

#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/main_frame.h"

namespace {

constexpr int kCollectionNameChars = 75;
constexpr int kCommentChars = 2047;
constexpr DWORD kAddCollectionHelp = 0x200E5;

CString Loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// A tree over an existing handle, without owning it.
class TreeOver : public CTreeCtrl {
 public:
  explicit TreeOver(HWND window) { m_hWnd = window; }
  // The handle is cleared before the base destructor runs, because a CWnd that still holds one
  // destroys the window.
  ~TreeOver() override { m_hWnd = nullptr; }
};

}  // namespace

// --- Add Collection -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CAddCollection, CDialog)
  ON_BN_CLICKED(IDC_HELP_ADD_COLLECTION, OnHelp)
END_MESSAGE_MAP()

CAddCollection::CAddCollection(CWnd* parent) : CDialog(IDD_ADD_COLLECTION, parent) {}

BOOL CAddCollection::OnInitDialog() {
  ::SendDlgItemMessageW(m_hWnd, IDC_COLLECTION_NAME, EM_LIMITTEXT, kCollectionNameChars, 0);
  HWND box = GetDlgItem(IDC_TOP_LEVEL);
  ::ShowWindow(box, m_bOfferTopLevel ? SW_SHOW : SW_HIDE);
  // A hidden box must not hand back an old tick. This comes before the base call, which copies the
  // members into the controls.
  if (!m_bOfferTopLevel) m_nTopLevel = 0;
  return CDialog::OnInitDialog();
}

void CAddCollection::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, IDC_COLLECTION_NAME, m_name);
  DDV_MaxChars(dx, m_name, kCollectionNameChars);
  DDX_Check(dx, IDC_TOP_LEVEL, m_nTopLevel);
}

void CAddCollection::OnHelp() { WinHelp(kAddCollectionHelp); }

// --- Select Screen Collection --------------------------------------------------------------------

CSelectScreenCollection::CSelectScreenCollection(bool offerDefault, CWnd* parent)
    : CDialog(IDD_SELECT_COLLECTION, parent), m_bOfferDefault(offerDefault) {
  m_defaultEntry = Loaded(IDS_DEFAULT_COLLECTIONS_ENTRY);
  m_newEntry = Loaded(IDS_NEW_COLLECTION_ENTRY);
}

// Copies one level of siblings and calls itself for their children. source belongs to the frame's
// tree and parent to this dialog's tree, and the two kinds of handle must not be mixed.
void CSelectScreenCollection::CopyTree(HWND from, HTREEITEM source, HTREEITEM parent) {
  TreeOver frameTree(from);
  TreeOver tree(GetDlgItem(IDC_COLLECTION_TREE));
  for (HTREEITEM item = source; item; item = frameTree.GetNextSiblingItem(item)) {
    // Skipping a screen skips the whole branch under it.
    if (frameTree.GetItemData(item)) continue;  // a screen: only collections are copied
    HTREEITEM copy = tree.InsertItem(frameTree.GetItemText(item), parent, TVI_LAST);
    CopyTree(from, frameTree.GetChildItem(item), copy);
  }
}

BOOL CSelectScreenCollection::OnInitDialog() {
  const BOOL result = CDialog::OnInitDialog();
  // The caller has to set the document before running the dialog; without it the tree stays empty.
  if (!m_pDocument) return result;
  TreeOver tree(GetDlgItem(IDC_COLLECTION_TREE));
  if (m_bOfferDefault) tree.InsertItem(m_defaultEntry, TVI_ROOT, TVI_LAST);
  // With no frame or tree pane the chooser still offers its fixed entries.
  if (CMainFrame* frame = Gridmorph_main_frame()) {
    if (HWND pane = frame->TreePaneWindow()) {
      TreeOver frameTree(pane);
      CopyTree(pane, frameTree.GetRootItem(), TVI_ROOT);
    }
  }
  tree.InsertItem(m_newEntry, TVI_ROOT, TVI_LAST);
  tree.ModifyStyle(0, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
  // A std::function, because the lambda has to call itself for the children. It runs after all
  // items are inserted, so every branch is opened.
  std::function<void(HTREEITEM)> expand = [&](HTREEITEM item) {
    for (; item; item = tree.GetNextSiblingItem(item)) {
      if (HTREEITEM child = tree.GetChildItem(item)) {
        tree.Expand(item, TVE_EXPAND);
        expand(child);
      }
    }
  };
  expand(tree.GetRootItem());
  SelectPreselected();
  return FALSE;  // the focus is on the tree
}

// Searches depth first and compares each item's own text, so of two collections with the same name
// the upper one is chosen. With no match the selection is left alone and the tree still gets the
// focus.
void CSelectScreenCollection::SelectPreselected() {
  TreeOver tree(GetDlgItem(IDC_COLLECTION_TREE));
  std::function<HTREEITEM(HTREEITEM)> find = [&](HTREEITEM item) -> HTREEITEM {
    for (; item; item = tree.GetNextSiblingItem(item)) {
      if (tree.GetItemText(item) == m_preselected) return item;
      if (HTREEITEM inside = find(tree.GetChildItem(item))) return inside;
    }
    return nullptr;
  };
  if (HTREEITEM item = find(tree.GetRootItem())) {
    tree.SelectItem(item);
    tree.EnsureVisible(item);
  }
  ::SetFocus(tree.m_hWnd);
}

void CSelectScreenCollection::OnOK() {
  TreeOver tree(GetDlgItem(IDC_COLLECTION_TREE));
  HTREEITEM selected = tree.GetSelectedItem();
  const CString text = selected ? tree.GetItemText(selected) : CString();
  // When the default entry is not offered, a collection with the same text is treated as an
  // ordinary one.
  if (selected && m_bOfferDefault && text == m_defaultEntry) {
    m_bUseDefault = true;
    EndDialog(IDOK);
    return;
  }
  // With nothing selected the dialog still closes with OK, and m_chosen is empty.
  if (!selected || text != m_newEntry) {
    CString path = text;
    // Parents are put in front on the way up: "Inner" below "Outer" becomes "Outer\Inner".
    for (HTREEITEM parent = selected ? tree.GetParentItem(selected) : nullptr; parent;
         parent = tree.GetParentItem(parent))
      path = tree.GetItemText(parent) + u"\\" + path;
    m_chosen = path;
    EndDialog(IDOK);
    return;
  }
  // Asks again until the name is usable. Cancelling returns to this dialog, which stays open
  // because EndDialog was not called.
  for (;;) {
    CAddCollection add(this);
    if (add.DoModal() != IDOK) {
      SelectPreselected();
      return;
    }
    // The text of the new-collection entry is refused as a name, because OnOK could not tell such
    // a collection from the entry itself.
    if (!add.m_name.IsEmpty() && add.m_name != m_newEntry) {
      m_chosen = add.m_name;
      EndDialog(IDOK);
      return;
    }
  }
}

// --- The import question --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CImportConfirm, CDialog)
  ON_BN_CLICKED(IDC_IMPORT_MERGE, OnMerge)
  ON_BN_CLICKED(IDC_IMPORT_NEW, OnNew)
END_MESSAGE_MAP()

CImportConfirm::CImportConfirm(CWnd* parent) : CDialog(IDD_IMPORT_CONFIRM, parent) {}

BOOL CImportConfirm::OnInitDialog() {
  ::SetDlgItemTextW(m_hWnd, IDC_IMPORT_TEXT, Loaded(IDS_IMPORT_QUESTION));
  return CDialog::OnInitDialog();
}

// The button's own id becomes the result of DoModal, so the caller can tell merge, new and cancel
// apart.
void CImportConfirm::OnMerge() { EndDialog(IDC_IMPORT_MERGE); }
void CImportConfirm::OnNew() { EndDialog(IDC_IMPORT_NEW); }

// --- Screen Comments ------------------------------------------------------------------------------

CEditScreenComments::CEditScreenComments(CWnd* parent) : CDialog(IDD_SCREEN_COMMENTS, parent) {}

BOOL CEditScreenComments::OnInitDialog() {
  ::SendDlgItemMessageW(m_hWnd, IDC_SCREEN_COMMENT, EM_LIMITTEXT, kCommentChars, 0);
  return CDialog::OnInitDialog();
}

// Runs in both directions: into the control when the dialog opens and back into m_comment on OK.
// The length limit equals the one set on the edit control.
void CEditScreenComments::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, IDC_SCREEN_COMMENT, m_comment);
  DDV_MaxChars(dx, m_comment, kCommentChars);
}
