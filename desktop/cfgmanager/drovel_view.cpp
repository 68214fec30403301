/*
 * Shows the document's items as a tree of folders, settings and values, and renders help for the
 * selected node in a rich edit pane. A selection made in the tree goes through OnSelChanged into
 * the document's current item, record and folder help, and the pane then draws from the document.
 * Changes come back the other way through OnUpdate, whose hint says whether to rebuild the tree,
 * refresh one item or just follow the selection. Nodes carry bare pointers to items and records
 * owned by the document, and a node's image tells which kind it holds.
 */
#include "desktop/cfgmanager/drovel_view.h"

#include <algorithm>

#include "desktop/cfgmanager/drovel_app.h"
#include "desktop/cfgmanager/drovel_doc.h"
#include "desktop/cfgmanager/drovel_ids.h"
#include "desktop/cfgmanager/main_frame.h"

using namespace drovel;

namespace {

// Pixels of this colour in the tree bitmap are drawn transparent.
constexpr COLORREF kMaskColour = RGB(192, 192, 192);
constexpr COLORREF kHelpBackground = RGB(255, 255, 224);
constexpr int kImageWidth = 13;
// The point this far right of a click on a node's indent is tested for
// the node's expand button, which sits just beside the indent.
constexpr int kButtonReach = 4;

}  // namespace

// ---- the settings tree

IMPLEMENT_DYNCREATE(CDrovelView, CTreeView)

BEGIN_MESSAGE_MAP(CDrovelView, CTreeView)
  ON_NOTIFY_REFLECT(TVN_SELCHANGED, OnSelChanged)
  ON_NOTIFY_REFLECT(NM_DBLCLK, OnDblClk)
  ON_NOTIFY_REFLECT(NM_RETURN, OnReturn)
  ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
END_MESSAGE_MAP()

CDrovelDoc* CDrovelView::GetDocument() const { return dynamic_cast<CDrovelDoc*>(m_pDocument); }

BOOL CDrovelView::PreCreateWindow(CREATESTRUCTW& cs) {
  // The bar brings the rows of a tree longer than its pane into view.
  cs.style |= TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP | WS_VSCROLL;
  return CTreeView::PreCreateWindow(cs);
}

void CDrovelView::OnInitialUpdate() {
  OnUpdate(nullptr, kHintRebuild, nullptr);
  // MFC may call this again for the next document in the same window, so the image list is made
  // once. The tree control does not own it; m_images has to live as long as the tree uses it.
  if (!m_images.GetSafeHandle()) m_images.Create(kBitmapTree, kImageWidth, 1, kMaskColour);
  GetTreeCtrl().SetImageList(m_images.GetSafeHandle(), TVSIL_NORMAL);
}

BOOL CDrovelView::OnPreparePrinting(CPrintInfo*) {
  AfxMessageBox(u"Printing not available.");
  // Returning FALSE cancels the job; the print and preview commands both come through here.
  return FALSE;
}

// The image doubles as the node's kind, which decides how its data may be cast. Gives -1 for no
// node.
int CDrovelView::ImageOf(HTREEITEM node) const {
  int image = -1, selected = -1;
  if (!node || !GetTreeCtrl().GetItemImage(node, image, selected)) return -1;
  return image;
}

HTREEITEM CDrovelView::FirstChild(HTREEITEM node) const {
  CTreeCtrl& tree = GetTreeCtrl();
  // TVI_ROOT is a marker and not a real node, so its first child has to be asked for differently.
  return node == TVI_ROOT ? tree.GetRootItem() : tree.GetChildItem(node);
}

// Adds a node under parent and hands it back through made if that is not null.
void CDrovelView::Insert(HTREEITEM parent, const Text& text, int image, const void* data, HTREEITEM* made) {
  CTreeCtrl& tree = GetTreeCtrl();
  HTREEITEM node = tree.InsertItem(text.c_str(), image, image, parent, TVI_LAST);
  tree.SetItemData(node, reinterpret_cast<DWORD_PTR>(data));
  // Sorts the siblings by text, so TVI_LAST is only a passing position, and values appear
  // alphabetically, not in file order.
  tree.SortChildren(parent);
  if (made) *made = node;
}

// Walks the path from parent, reusing a folder whose text matches and making those missing, and
// returns the innermost one. "A\B\" gives A with B inside it; an empty path gives parent itself.
HTREEITEM CDrovelView::InsertTreePath(HTREEITEM parent, const Text& path, bool hasValues) {
  CDrovelDoc* doc = GetDocument();
  // In the flat tree no folders are made, so each setting lands directly under parent.
  if (doc && doc->m_bFlatTree) return parent;
  CTreeCtrl& tree = GetTreeCtrl();
  // Backslashes are stripped before every component, as before the first:
  // two backslashes part two folders, a trailing one adds none, and no
  // folder has an empty name.
  size_t start = path.find_first_not_of(u'\\');
  while (start != Text::npos) {
    const size_t end = path.find(u'\\', start);
    const Text component = path.substr(start, end == Text::npos ? Text::npos : end - start);
    HTREEITEM folder = nullptr;
    for (HTREEITEM child = FirstChild(parent); child; child = tree.GetNextSiblingItem(child)) {
      if (Text(tree.GetItemText(child).GetString()) == component) {
        folder = child;
        break;
      }
    }
    if (!folder) Insert(parent, component, kImageFolder, nullptr, &folder);
    // This only switches the mark on, for each folder along the path. RecomputeFolderImages is
    // what can switch it off.
    if (hasValues) tree.SetItemImage(folder, kImageFolderWithValues, kImageFolderWithValues);
    parent = folder;
    start = end == Text::npos ? Text::npos : path.find_first_not_of(u'\\', end);
  }
  return parent;
}

// Climbs from folder to the top. Looking at direct children is enough at each level, because the
// folder below has just been corrected.
void CDrovelView::RecomputeFolderImages(HTREEITEM folder) {
  CTreeCtrl& tree = GetTreeCtrl();
  for (; folder && folder != TVI_ROOT; folder = tree.GetParentItem(folder)) {
    int image = kImageFolder;
    for (HTREEITEM child = tree.GetChildItem(folder); child; child = tree.GetNextSiblingItem(child)) {
      const int childImage = ImageOf(child);
      if (childImage == kImageFolderWithValues || childImage == kImageItemWithValues) image = kImageFolderWithValues;
    }
    tree.SetItemImage(folder, image, image);
  }
}

// Adds the item's node, or refreshes the one it has, then fills in its value lines. Returns null
// for an item the tree does not show.
HTREEITEM CDrovelView::AddItemToTree(CItemType* item) {
  CDrovelDoc* doc = GetDocument();
  if (!doc || !item) return nullptr;
  if (!doc->m_records.Shows(*item)) return nullptr;
  CTreeCtrl& tree = GetTreeCtrl();
  const bool hasValues = !item->records.empty();
  const int image = hasValues ? kImageItemWithValues : kImageItem;
  HTREEITEM folder = InsertTreePath(TVI_ROOT, item->path, hasValues);
  HTREEITEM node = nullptr;
  for (HTREEITEM child = FirstChild(folder); child; child = tree.GetNextSiblingItem(child)) {
    // Nodes are matched by item pointer and not by name, so a renamed setting keeps its node.
    if (tree.GetItemData(child) == reinterpret_cast<DWORD_PTR>(item) && ImageOf(child) != kImageValue) {
      node = child;
      break;
    }
  }
  if (node) {
    tree.SetItemText(node, item->name.c_str());
    tree.SetItemImage(node, image, image);
    while (HTREEITEM child = tree.GetChildItem(node)) tree.DeleteItem(child);
    // Needed only on a refresh: the item may have lost its last value, and its folders may have to
    // lose their mark. For a new node InsertTreePath has done the marking.
    if (folder != TVI_ROOT) RecomputeFolderImages(folder);
  } else {
    Insert(folder, item->name, image, item, &node);
  }
  // The node borrows the record's pointer, which OnSelChanged reads back when the value is
  // selected; the item keeps ownership.
  for (const auto& record : item->records) Insert(node, item->GetDisplayText(*record), kImageValue, record.get(), nullptr);
  // Without stored values one line stands in, with no data behind it: the empty-value text for a
  // multiple item, the default for others. Items of type kNoEdit get no line.
  if (!hasValues && item->EffectiveType() != kNoEdit) {
    const Text text = item->multiple ? Translations().Lookup(u"EmptyValue")
                                     : item->GetDefaultDisplayText(Translations().Lookup(u"DefaultValue"));
    Insert(node, text, kImageDefaultLine, nullptr, nullptr);
  }
  return node;
}

HTREEITEM CDrovelView::FindTreeItemByData(HTREEITEM start, const void* data) const {
  CTreeCtrl& tree = GetTreeCtrl();
  for (HTREEITEM child = FirstChild(start); child; child = tree.GetNextSiblingItem(child)) {
    if (tree.GetItemData(child) == reinterpret_cast<DWORD_PTR>(data)) return child;
    if (HTREEITEM found = FindTreeItemByData(child, data)) return found;
  }
  return nullptr;
}

void CDrovelView::OnUpdate(CView*, LPARAM hint, CObject*) {
  CDrovelDoc* doc = GetDocument();
  if (!doc) return;
  CTreeCtrl& tree = GetTreeCtrl();
  // Selecting and deleting nodes below sends selection notices; with this set OnSelChanged ignores
  // them and does not overwrite the document's current item and record.
  m_bUpdating = true;
  if (hint == kHintRebuild) {
    // Painting is off while the nodes are replaced, so it has to be switched on again and the
    // window invalidated afterwards.
    SendMessage(WM_SETREDRAW, FALSE);
    tree.SelectItem(nullptr);
    m_hCurrentItem = nullptr;
    tree.DeleteAllItems();
    for (const auto& item : doc->Items()) {
      HTREEITEM node = AddItemToTree(item.get());
      // The old handles died with the nodes, so the current one is picked up again; it is null
      // when the item is not shown.
      if (item.get() == doc->m_pCurrentItem) m_hCurrentItem = node;
    }
    SendMessage(WM_SETREDRAW, TRUE);
    Invalidate();
    // With nothing selected the help tells what this file's tree holds.
    doc->m_rootHelp = FolderHelp(TVI_ROOT);
  } else if (hint == kHintItem && doc->m_pCurrentItem) {
    // Also replaces the item's value nodes, so none keeps a pointer to a record the edit removed.
    m_hCurrentItem = AddItemToTree(doc->m_pCurrentItem);
  }
  // Runs for each hint, after the nodes are in place, since it looks for them by pointer.
  FollowSelection();
  m_bUpdating = false;
  // The status bar names the item the document selected, as it names the
  // one a person selects; a tree built anew with nothing chosen shows the
  // idle text, not the name of a setting gone or no longer chosen.
  if ((doc->m_pCurrentItem || hint == kHintRebuild) && hint != kHintSelection) {
    if (CMainFrame* frame = dynamic_cast<CMainFrame*>(GetParentFrame()))
      frame->ShowItemName(doc->m_pCurrentItem ? CString(doc->m_pCurrentItem->name.c_str()) : CString());
  }
}

// Selects the node of the current record, or failing that the current item's. With neither set,
// the selection is left as it is.
void CDrovelView::FollowSelection() {
  CDrovelDoc* doc = GetDocument();
  CTreeCtrl& tree = GetTreeCtrl();
  if (doc->m_pCurrentRecord) {
    // Searches below the current item's node if that is known, otherwise through the whole tree.
    HTREEITEM node = FindTreeItemByData(m_hCurrentItem ? m_hCurrentItem : TVI_ROOT, doc->m_pCurrentRecord);
    if (node) {
      tree.EnsureVisible(node);
      tree.SelectItem(node);
      return;
    }
  }
  if (!doc->m_pCurrentItem) return;
  // The remembered node counts only if it still holds the current item; otherwise the tree is
  // searched.
  HTREEITEM node = m_hCurrentItem && tree.GetItemData(m_hCurrentItem) == reinterpret_cast<DWORD_PTR>(doc->m_pCurrentItem)
                       ? m_hCurrentItem
                       : FindTreeItemByData(TVI_ROOT, doc->m_pCurrentItem);
  if (!node) return;
  tree.EnsureVisible(node);
  tree.SelectItem(node);
}

void CDrovelView::OnSelChanged(NMHDR* header, LRESULT* result) {
  *result = 0;
  if (m_bUpdating) return;
  CDrovelDoc* doc = GetDocument();
  if (!doc) return;
  CTreeCtrl& tree = GetTreeCtrl();
  HTREEITEM node = reinterpret_cast<NMTREEVIEWW*>(header)->itemNew.hItem;
  // The image is checked before the cast: only value nodes hold a record, while setting nodes hold
  // an item.
  doc->m_pCurrentRecord =
      node && ImageOf(node) == kImageValue ? reinterpret_cast<CRawType*>(tree.GetItemData(node)) : nullptr;
  // Cleared first, so that choosing a folder leaves no earlier setting current.
  doc->m_pCurrentItem = nullptr;
  m_hCurrentItem = nullptr;
  // The empty title of a blank ItemHelp is how the help pane knows that no folder is selected.
  doc->m_folderHelp = node && (ImageOf(node) == kImageFolder || ImageOf(node) == kImageFolderWithValues)
                          ? FolderHelp(node)
                          : ItemHelp{};
  // Climbs from the selected node to the setting it belongs to: a value line reaches its setting
  // in one step, a setting matches at once, and a folder finds none.
  for (HTREEITEM at = node; at; at = tree.GetParentItem(at)) {
    const int image = ImageOf(at);
    if ((image == kImageItem || image == kImageItemWithValues) && tree.GetItemData(at)) {
      doc->m_pCurrentItem = reinterpret_cast<CItemType*>(tree.GetItemData(at));
      m_hCurrentItem = at;
      break;
    }
  }
  // Comes after the document's fields are set, because the help pane reads them during this call.
  // Passing this view leaves the tree out of the round.
  doc->UpdateAllViews(this, kHintSelection);
  // A folder chosen is named itself: the last setting's name would stand
  // for a setting no longer chosen.
  if (CMainFrame* frame = dynamic_cast<CMainFrame*>(GetParentFrame()))
    frame->ShowItemName(doc->m_pCurrentItem ? CString(doc->m_pCurrentItem->name.c_str())
                        : node              ? tree.GetItemText(node)
                                            : CString());
}

// Lists the subfolders first and then the settings, each group in tree order. For TVI_ROOT the
// help pane puts the document's title in place of the one set here.
ItemHelp CDrovelView::FolderHelp(HTREEITEM folder) const {
  CTreeCtrl& tree = GetTreeCtrl();
  ItemHelp help;
  help.title = Text(tree.GetItemText(folder).GetString());
  std::vector<Text> folders, settings;
  for (HTREEITEM child = FirstChild(folder); child; child = tree.GetNextSiblingItem(child)) {
    const int image = ImageOf(child);
    (image == kImageFolder || image == kImageFolderWithValues ? folders : settings)
        .push_back(Text(tree.GetItemText(child).GetString()));
  }
  help.body.push_back(u"Select a setting to read what it does, its choices or range and its default; Enter or a "
                      u"double click opens its value.");
  for (const Text& name : folders) help.body.push_back(u"Folder: " + name);
  for (const Text& name : settings) help.body.push_back(name);
  return help;
}

void CDrovelView::SendCommand(UINT id) {
  // Goes through the frame so that MFC routes it like a menu command. SendMessage returns only
  // after the handler has run.
  if (CFrameWnd* frame = GetParentFrame()) frame->SendMessage(WM_COMMAND, id, 0);
}

void CDrovelView::OnDblClk(NMHDR*, LRESULT* result) {
  *result = 0;
  CDrovelDoc* doc = GetDocument();
  CTreeCtrl& tree = GetTreeCtrl();
  UINT flags = 0;
  // The notice carries no position, so the point saved by WindowProc is tested.
  HTREEITEM node = tree.HitTest(m_lastDoubleClick, &flags);
  // A double click on empty space, or on a folder, returns with the result 0, and the control does
  // its usual expanding.
  if (!doc || !node || node != tree.GetSelectedItem() || !doc->m_pCurrentItem) return;
  *result = 1;  // the value opens instead of the node expanding
  SendCommand(doc->m_records.makerMode ? kCmdEditItem : kCmdEditValue);
}

void CDrovelView::OnReturn(NMHDR*, LRESULT* result) {
  *result = 1;
  // Enter opens the value in maker mode too, unlike a double click.
  SendCommand(kCmdEditValue);
}

void CDrovelView::ShowContextMenu(POINT screen) {
  CDrovelDoc* doc = GetDocument();
  if (!doc) return;
  CTreeCtrl& tree = GetTreeCtrl();
  // A copy is converted for the hit test; TrackPopupMenu below needs the screen position.
  POINT at = screen;
  ::ScreenToClient(m_hWnd, &at);
  UINT flags = 0;
  HTREEITEM node = tree.HitTest(at, &flags);
  if (!node || !(flags & (TVHT_ONITEM | TVHT_ONITEMINDENT | TVHT_ONITEMBUTTON | TVHT_ONITEMRIGHT))) return;
  // Sends the selection notice before it returns, so OnSelChanged has already set m_pCurrentItem
  // when the next line reads it. On a folder it is null and no menu appears.
  tree.SelectItem(node);
  CItemType* item = doc->m_pCurrentItem;
  if (!item) return;
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  const auto add = [&](UINT textId, UINT command) {
    CString text;
    text.LoadString(textId);
    menu.AppendMenu(MF_STRING, command, text);
  };
  // Adding makes sense only where an item may hold several values; deleting is offered only when
  // there is one to delete.
  if (item->multiple) add(kStrAddValue, kCmdAddValue);
  add(kStrEditValue, kCmdEditValue);
  if (!item->records.empty()) add(kStrDeleteValues, kCmdDeleteValue);
  if (doc->m_records.makerMode) {
    menu.AppendMenu(MF_SEPARATOR);
    for (const MakerCommand& command : kMakerItemCommands) menu.AppendMenu(MF_STRING, command.id, command.text);
  }
  // The frame owns the menu, so a choice takes the same route as one from the menu bar.
  menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, GetParentFrame());
}

LRESULT CDrovelView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN) {
    // A click on a node's indent just left of its expand button opens or
    // closes the node, as a click on the button would.
    const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    CTreeCtrl& tree = GetTreeCtrl();
    UINT flags = 0;
    HTREEITEM node = tree.HitTest(at, &flags);
    if (node && (flags & TVHT_ONITEMINDENT)) {
      UINT besideFlags = 0;
      // A click at x 20 is tested again at x 24. Both points have to fall on the same node, the
      // second on its button.
      HTREEITEM beside = tree.HitTest(POINT{at.x + kButtonReach, at.y}, &besideFlags);
      if (beside == node && (besideFlags & TVHT_ONITEMBUTTON)) {
        tree.Expand(node, TVE_TOGGLE);
        // Handled here, so the control neither selects the node nor toggles it a second time.
        return 0;
      }
    }
  } else if (message == WM_LBUTTONDBLCLK) {
    // Saved before the message goes on to the control, whose NM_DBLCLK notice makes OnDblClk read
    // it. The casts to short keep negative coordinates negative.
    m_lastDoubleClick = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  } else if (message == WM_RBUTTONUP) {
    POINT screen{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ::ClientToScreen(m_hWnd, &screen);
    ShowContextMenu(screen);
    return 0;
  }
  return CTreeView::WindowProc(message, wParam, lParam);
}

// ---- the help pane

IMPLEMENT_DYNCREATE(CRichHelpView, CRichEditView)

BEGIN_MESSAGE_MAP(CRichHelpView, CRichEditView)
  ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CDrovelDoc* CRichHelpView::GetDocument() const { return dynamic_cast<CDrovelDoc*>(m_pDocument); }

BOOL CRichHelpView::PreCreateWindow(CREATESTRUCTW& cs) {
  cs.style |= ES_MULTILINE | ES_READONLY | WS_VSCROLL | ES_AUTOVSCROLL;
  return CRichEditView::PreCreateWindow(cs);
}

void CRichHelpView::OnInitialUpdate() {
  CRichEditCtrl& pane = GetRichEditCtrl();
  pane.SetReadOnly(TRUE);
  pane.SetBackgroundColor(FALSE, kHelpBackground);
  // 720 twips is half an inch on each side.
  SetMargins(RECT{720, 720, 720, 720});
  // Called last because it leads to the first OnUpdate, which already writes into the pane.
  CRichEditView::OnInitialUpdate();
}

// Shows the selected folder, the whole tree's summary or the current item, and skips the drawing
// when that is already on show, which keeps the reader's scroll position.
void CRichHelpView::OnUpdate(CView*, LPARAM, CObject*) {
  CDrovelDoc* doc = GetDocument();
  if (!doc) return;
  // Comparing pointers is not enough after a reload: a new item may sit at the address of an old
  // one.
  if (m_shownLoad != doc->m_catalogueLoads) {
    // The items of an earlier catalogue load are gone.
    m_pShown = nullptr;
    m_shownFolder.clear();
    m_shownLoad = doc->m_catalogueLoads;
  }
  const CItemType* item = doc->m_pCurrentItem;
  if (!item && !doc->m_folderHelp.title.empty()) {
    // A selected folder shows what it holds.
    Text shown = doc->m_folderHelp.title;
    for (const Text& line : doc->m_folderHelp.body) shown += u"\n" + line;
    // The joined text identifies what is shown. m_pShown has to be null as well: after an item was
    // on show, the same folder needs drawing again.
    if (!m_pShown && shown == m_shownFolder) return;
    m_pShown = nullptr;
    m_shownFolder = std::move(shown);
    RenderHelp(doc->m_folderHelp, GetRichEditCtrl());
    return;
  }
  if (!item) {
    // Nothing selected: what the tree holds, never one setting picked for
    // the person (a VT host was shown the 5250 setting "Swap Enter and line
    // feed").
    ItemHelp root = doc->m_rootHelp;
    root.title = Text(doc->GetTitle().GetString());
    Text shown = root.title;
    for (const Text& line : root.body) shown += u"\n" + line;
    if (!m_pShown && shown == m_shownFolder) return;
    m_pShown = nullptr;
    m_shownFolder = std::move(shown);
    RenderHelp(root, GetRichEditCtrl());
    return;
  }
  // Only another item is rendered: an edit of the shown item's help shows
  // once another item has been shown.
  if (item == m_pShown) return;
  m_pShown = item;
  CDrovelApp* app = Drovel_app();
  // Without an application object the defaults file's name is left empty.
  RenderHelp(Help_as_shown(*item, app ? Text(app->m_cmdInfo.m_strDefaultsFile.GetString()) : Text()), GetRichEditCtrl());
}

ItemHelp Help_as_shown(const CItemType& item, const Text& defaultsName) {
  // Works on a copy, so the added wording never reaches the item and is not saved into the
  // catalogue. With "5" from a file X and a catalogue text "3", the line reads "5 (from X, the
  // global configuration; 3 without it)".
  ItemHelp help = item.help;
  // A host's settings start from its global configuration: the default is
  // the one shown below the setting.
  if (item.defaultFromFile)
    help.defaultText = item.GetDefaultDisplayText(Translations().Lookup(u"DefaultValue")) + u" (from " + defaultsName +
                       u", the global configuration" +
                       (help.defaultText.empty() ? Text() : u"; " + help.defaultText + u" without it") + u")";
  return help;
}

void CRichHelpView::OnSetFocus(CWnd*) {
  // The pane is for reading; the keys belong to the tree.
  if (CMainFrame* frame = dynamic_cast<CMainFrame*>(GetParentFrame())) {
    if (CWnd* tree = frame->m_wndSplitter.GetPane(0, 0)) tree->SetFocus();
  }
}

namespace {

CHARFORMAT2W Plain_format(const Text& face, LONG twips) {
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  // The mask names each attribute and the effects are zero, so bold or italic from earlier text is
  // cleared. Copies need only set their own effect, as the mask already covers it.
  format.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED |
                  CFM_LINK | CFM_COLOR;
  format.dwEffects = 0;
  format.yHeight = twips;
  format.crTextColor = RGB(0, 0, 0);
  // The face name is a fixed array; a longer name is cut to leave room for the terminator.
  const size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
  std::copy_n(face.begin(), n, format.szFaceName);
  format.szFaceName[n] = 0;
  return format;
}

void Set_paragraph(CRichEditCtrl& pane, DWORD mask, LONG startIndent, LONG spaceBefore) {
  PARAFORMAT2 format{};
  format.cbSize = sizeof format;
  // Only the fields named in mask take effect: a call with PFM_STARTINDENT leaves the spacing
  // alone, whatever spaceBefore holds.
  format.dwMask = mask;
  format.dxStartIndent = startIndent;
  format.dySpaceBefore = spaceBefore;
  pane.SetParaFormat(format);
}

// Text at the caret in `format`.
void Write(CRichEditCtrl& pane, CHARFORMAT2W format, const Text& text) {
  // With nothing selected the format applies to the text inserted next, so it has to be set before
  // ReplaceSel.
  pane.SetSelectionCharFormat(format);
  pane.ReplaceSel(text.c_str());
}

}  // namespace

// Replaces the pane's whole content, writing from top to bottom at the caret, so the order of
// calls is the order on the page.
void RenderHelp(const ItemHelp& help, CRichEditCtrl& pane) {
  TranslationTable& words = Translations();
  // The table gives points and the control wants twips, 20 to the point: "12" gives 240. A size
  // that is zero, negative or too large falls back to 240.
  LONG base = static_cast<LONG>(Leading_decimal(words.Lookup(u"HelpFontBaseSize"))) * 20;
  if (base <= 0 || base > 0x7FFF) base = 240;
  pane.HideSelection(TRUE);
  pane.SetSel(0, -1);
  pane.ReplaceSel(u"");
  CHARFORMAT2W plain = Plain_format(words.Lookup(u"HelpFont"), base);
  pane.SetDefaultCharFormat(plain);
  CHARFORMAT2W italic = plain;
  italic.dwEffects = CFE_ITALIC;
  CHARFORMAT2W title = plain;
  title.dwEffects = CFE_BOLD;
  // Twice the base size: 480 twips, or 24 points, for a base of 12.
  title.yHeight = base * 2;
  const Text lineEnd = u"\r";

  Set_paragraph(pane, PFM_SPACEBEFORE | PFM_STARTINDENT, 0, 120);
  Write(pane, title, help.title + lineEnd);
  // New paragraphs inherit the format of the one before, so the title's 120 twips of spacing has
  // to be taken back here.
  Set_paragraph(pane, PFM_SPACEBEFORE, 0, 0);
  for (const Text& line : help.body) Write(pane, plain, line + lineEnd);
  const std::pair<const char16_t*, const std::vector<Text>*> lists[] = {{u"Options", &help.options},
                                                                        {u"Examples", &help.examples}};
  for (const auto& [key, lines] : lists) {
    if (lines->empty()) continue;
    Write(pane, italic, words.Lookup(key) + lineEnd);
    // Set after the heading's line end, so the heading stays at the margin and only the lines
    // below it are indented; the reset after the loop frees what follows.
    Set_paragraph(pane, PFM_STARTINDENT, 600, 0);
    for (const Text& line : *lines) Write(pane, plain, line + lineEnd);
    Set_paragraph(pane, PFM_STARTINDENT, 0, 0);
  }
  const std::pair<const char16_t*, const Text*> singles[] = {
      {u"See", &help.reference}, {u"Range", &help.range}, {u"Default", &help.defaultText}};
  for (const auto& [key, text] : singles) {
    if (text->empty()) continue;
    // No line end here: the label and its text share one paragraph.
    Write(pane, italic, words.Lookup(key) + u" ");
    Write(pane, plain, *text + lineEnd);
  }
  if (!help.copyright.empty()) Write(pane, italic, help.copyright);
  // Puts the caret back at the top, so that long help opens at its title and not at its end.
  pane.SetSel(0, 0);
}
