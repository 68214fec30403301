/*
 * Runs Quillet's main dialog, a tree of groups and scripts over the caller's ScriptStore. Scripts
 * live in the store's linked list; tree items only point to them, and a null pointer marks a
 * group. Commands change the list and the tree together, then refill a hidden list box, set the
 * Changed flag and refresh the buttons. The store's group entries are read by Build_tree when the
 * dialog opens and written back from the tree by Rebuild_group_list, at the latest on OK. Shared
 * state sits in g_main and in window properties, so one dialog runs at a time.
 */
#include "desktop/scriptedit/main_dialog.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "desktop/scriptedit/quillet_ids.h"
#include "desktop/scriptedit/script_text_form.h"
#include "desktop/scriptedit/script_text_dialog.h"
#include "desktop/scriptedit/text_import.h"
#include "platform/display/display.h"
#include "shared/script/script_editor.h"
#include "shared/script/script_export.h"
#include "shared/script/script_text.h"
#include "shared/text/text.h"

namespace {

using Text = std::u16string;

// The group is recognised by this text alone, so the text is a key as well as a label.
constexpr char16_t kMainGroup[] = u"Main";
constexpr int kImageClosed = 0, kImageOpen = 1, kImageScript = 2;
constexpr UINT WM_QL_SORT_SIBLINGS = WM_APP + 0x337;

// The dialog's state beside its window properties: one main dialog at a
// time.
struct MainState {
  // Borrowed from the caller of Run_main_dialog, who must keep it alive until the dialog ends.
  ScriptStore* store = nullptr;
  HINSTANCE resources = nullptr;
  QX_Macro* current = nullptr;  // the hidden list's current script
  // Zero until Store_layout has measured the window; WM_GETMINMAXINFO sets no limits before that.
  int initialWidth = 0, initialHeight = 0;
};
MainState g_main;

Text Widen(const char* text) {
  const int length = static_cast<int>(std::strlen(text));
  // A UTF-8 byte never yields more than one UTF-16 unit, so the byte length plus one is always
  // enough.
  std::vector<WCHAR> wide(static_cast<size_t>(length) + 1);
  const int written = Utf8_to_utf16(wide.data(), length + 1, text, length);
  return Text(wide.data(), static_cast<size_t>(written));
}

std::string Narrow(const Text& text) {
  // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
  // units. Ten units thus get 31 bytes, the last one to spare.
  std::vector<char> bytes(text.size() * 3 + 1);
  const int written =
      Utf16_to_utf8(bytes.data(), static_cast<int>(bytes.size()), text.data(), static_cast<int>(text.size()));
  return std::string(bytes.data(), static_cast<size_t>(written));
}

Text Script_name(const QX_Macro* script) { return Widen(script->name); }

HWND Tree(HWND dialog) { return GetDlgItem(dialog, IDC_QL_TREE); }

// The number itself is stored as the property's handle, so a property that is missing reads as 0,
// just like a flag that is off.
void Set_flag(HWND dialog, const char16_t* name, intptr_t value) {
  SetPropW(dialog, name, reinterpret_cast<HANDLE>(value));
}
intptr_t Flag(HWND dialog, const char16_t* name) { return reinterpret_cast<intptr_t>(GetPropW(dialog, name)); }
void Mark_changed(HWND dialog) { Set_flag(dialog, u"Changed", 1); }

int Ask(HWND owner, const Text& text, const Text& caption, UINT style) {
  return MessageBoxW(owner, text.c_str(), caption.c_str(), style);
}

// ---------------------------------------------------------------- tree items

Text Item_text(HWND tree, HTREEITEM item) {
  WCHAR text[kGroupPathMax + 1] = {};
  TVITEMW get{};
  get.mask = TVIF_HANDLE | TVIF_TEXT;
  get.hItem = item;
  get.pszText = text;
  get.cchTextMax = kGroupPathMax + 1;
  return TreeView_GetItem(tree, &get) ? Text(text) : Text();
}

// The item's parameter is the script pointer. It is null for a group, and also when the item
// cannot be read, so test the handle as well where the difference matters; Is_group does so for a
// null handle.
QX_Macro* Item_script(HWND tree, HTREEITEM item) {
  TVITEMW get{};
  get.mask = TVIF_HANDLE | TVIF_PARAM;
  get.hItem = item;
  return TreeView_GetItem(tree, &get) ? reinterpret_cast<QX_Macro*>(get.lParam) : nullptr;
}

bool Is_group(HWND tree, HTREEITEM item) { return item && !Item_script(tree, item); }

bool Is_expanded(HWND tree, HTREEITEM item) {
  TVITEMW get{};
  get.mask = TVIF_HANDLE | TVIF_STATE;
  get.hItem = item;
  get.stateMask = TVIS_EXPANDED;
  return TreeView_GetItem(tree, &get) && (get.state & TVIS_EXPANDED);
}

bool Is_selected(HWND tree, HTREEITEM item) {
  TVITEMW get{};
  get.mask = TVIF_HANDLE | TVIF_STATE;
  get.hItem = item;
  get.stateMask = TVIS_SELECTED;
  // Several items can carry the selected state at once. The caret item counts too, even when its
  // state bit is not set.
  return (TreeView_GetItem(tree, &get) && (get.state & TVIS_SELECTED)) || item == TreeView_GetSelection(tree);
}

// A null parent stands for the top level here and in the functions that find or insert children.
HTREEITEM First_child(HWND tree, HTREEITEM parent) {
  return parent ? TreeView_GetChild(tree, parent) : TreeView_GetRoot(tree);
}

// Every item in pre-order (a group before its children).
void Walk(HWND tree, HTREEITEM first, int depth, const std::function<void(HTREEITEM, int)>& visit) {
  // The next sibling is asked for after the visit, so a visitor must not delete the item it is
  // given. Callers that delete or re-sort collect the handles first.
  for (HTREEITEM item = first; item; item = TreeView_GetNextSibling(tree, item)) {
    visit(item, depth);
    Walk(tree, TreeView_GetChild(tree, item), depth + 1, visit);
  }
}
void Walk_all(HWND tree, const std::function<void(HTREEITEM, int)>& visit) { Walk(tree, TreeView_GetRoot(tree), 0, visit); }

// Groups and scripts are looked up apart, so a group and a script of the same name can lie side by
// side. The comparison is exact, including case.
HTREEITEM Find_child(HWND tree, HTREEITEM parent, const Text& text, bool group) {
  for (HTREEITEM item = First_child(tree, parent); item; item = TreeView_GetNextSibling(tree, item))
    if (Is_group(tree, item) == group && Item_text(tree, item) == text) return item;
  return nullptr;
}

// A null script makes a group, a null parent a top-level item. The item only borrows the script
// pointer, so a script's items must be gone before its record is freed.
HTREEITEM Insert_item(HWND tree, HTREEITEM parent, const Text& text, QX_Macro* script) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent ? parent : TVI_ROOT;
  insert.hInsertAfter = TVI_SORT;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
  // The control takes a pointer to writable text, hence the copy.
  Text copy = text;
  insert.item.pszText = copy.data();
  insert.item.iImage = script ? kImageScript : kImageClosed;
  insert.item.iSelectedImage = script ? kImageScript : kImageOpen;
  insert.item.lParam = reinterpret_cast<LPARAM>(script);
  return TreeView_InsertItem(tree, &insert);
}

// Only a group made by this call is noted for expansion. It has no children yet, and a tree
// control would ignore the request, so the caller expands the noted items once the tree is filled.
HTREEITEM Find_or_insert_group(HWND tree, HTREEITEM parent, const Text& name, std::vector<HTREEITEM>* expand,
                               bool expanded) {
  if (HTREEITEM found = Find_child(tree, parent, name, true)) return found;
  HTREEITEM item = Insert_item(tree, parent, name, nullptr);
  if (item && expanded && expand) expand->push_back(item);
  return item;
}

// Compares pointers and not names, so a script gets one item per group however often it is placed
// there, while two scripts of one name keep separate items.
HTREEITEM Find_or_insert_script(HWND tree, HTREEITEM parent, QX_Macro* script) {
  for (HTREEITEM item = First_child(tree, parent); item; item = TreeView_GetNextSibling(tree, item))
    if (Item_script(tree, item) == script) return item;
  return Insert_item(tree, parent, Script_name(script), script);
}

// The item's path: its ancestors' names (at most 20) and its own joined by
// "\", at most 260 characters.
Text Item_path(HWND tree, HTREEITEM item) {
  std::vector<Text> names;
  // Climbs from the item to the top, so the names arrive innermost first and are joined in
  // reverse: "Login", "Tools", "Main" becomes "Main\Tools\Login".
  for (HTREEITEM at = item; at && names.size() < static_cast<size_t>(kGroupPathDepth); at = TreeView_GetParent(tree, at))
    names.push_back(Item_text(tree, at));
  Text path;
  for (auto name = names.rbegin(); name != names.rend(); ++name) path += (path.empty() ? Text() : Text(u"\\")) + *name;
  if (path.size() > static_cast<size_t>(kGroupPathMax)) path.resize(kGroupPathMax);
  return path;
}

HTREEITEM Find_group_anywhere(HWND tree, const Text& name) {
  HTREEITEM found = nullptr;
  Walk_all(tree, [&](HTREEITEM item, int) {
    if (!found && Is_group(tree, item) && Item_text(tree, item) == name) found = item;
  });
  return found;
}

// Looks at the top level only and makes the group when it is missing, so callers can rely on it
// after any deletion.
HTREEITEM Main_group(HWND tree) {
  if (HTREEITEM main = Find_child(tree, nullptr, kMainGroup, true)) return main;
  return Insert_item(tree, nullptr, kMainGroup, nullptr);
}

// The group of an item: the item itself, or the nearest group above a
// script; none for none.
HTREEITEM Group_of(HWND tree, HTREEITEM item) {
  while (item && !Is_group(tree, item)) item = TreeView_GetParent(tree, item);
  return item;
}

std::set<QX_Macro*> Placed_scripts(HWND tree) {
  std::set<QX_Macro*> placed;
  Walk_all(tree, [&](HTREEITEM item, int) {
    if (QX_Macro* script = Item_script(tree, item)) placed.insert(script);
  });
  return placed;
}

// Every loaded script without an item gets one in the group named
// `groupName` (anywhere in the tree), or in "Main" when no name is given;
// a name not found makes top-level items.
void Place_unplaced(HWND tree, const ScriptStore& store, const Text& groupName, bool named) {
  // Gathered once before the first insertion. Each script is met once in the list, so the items
  // added below need not be counted.
  const std::set<QX_Macro*> placed = Placed_scripts(tree);
  HTREEITEM group = named ? Find_group_anywhere(tree, groupName) : Main_group(tree);
  bool any = false;
  for (QX_Macro* script = store.scripts; script; script = script->next) {
    if (placed.count(script)) continue;
    // With no group found the handle is null, which puts the script at the top level.
    Insert_item(tree, group, Script_name(script), script);
    any = true;
  }
  if (any && group) TreeView_Expand(tree, group, TVE_EXPAND);
}

HTREEITEM First_item_of(HWND tree, const QX_Macro* script) {
  HTREEITEM found = nullptr;
  Walk_all(tree, [&](HTREEITEM item, int) {
    // The test of `script` matters: groups carry a null pointer too, and a null script would
    // otherwise match the first group.
    if (!found && script && Item_script(tree, item) == script) found = item;
  });
  return found;
}

// The names of a group entry's path, split at "\\".
std::vector<Text> Path_names(const char* utf8) {
  std::vector<Text> names;
  const Text path = Widen(utf8);
  // For "Main\Logon" the first pass cuts at 4 and gives "Main"; the next starts at 5, finds no
  // separator, stops at the length 10 and gives "Logon"; 11 then ends the loop. An empty path
  // gives one empty name, so callers may use back().
  for (size_t from = 0; from <= path.size();) {
    const size_t slash = std::min(path.find(u'\\', from), path.size());
    names.push_back(path.substr(from, slash - from));
    from = slash + 1;
  }
  return names;
}

// Makes the tree anew from the store: first the groups and placements of the entry list, then
// "Main", then the scripts that no entry placed, then the expansion and the selection. `select`
// may be null, which selects "Main".
void Build_tree(HWND dialog, const QX_Macro* select) {
  HWND tree = Tree(dialog);
  ScriptStore& store = *g_main.store;
  // Noted by name before the items go, since their handles end with them. On opening nothing is
  // selected and unplaced scripts go to "Main".
  HTREEITEM noted = Group_of(tree, TreeView_GetSelection(tree));
  const Text notedName = noted ? Item_text(tree, noted) : Text();
  TreeView_DeleteAllItems(tree);
  std::vector<HTREEITEM> expand;
  for (const ScriptGroupEntry* entry = store.groups.first; entry; entry = entry->next) {
    const std::vector<Text> names = Path_names(entry->text);
    HTREEITEM parent = nullptr;
    // All names but the last are groups, made on the way where missing. "Main\Tools\Login" as a
    // script entry yields the groups "Main" and "Tools" and one item for the script.
    for (size_t i = 0; i + 1 < names.size(); ++i)
      parent = Find_or_insert_group(tree, parent, names[i], &expand, entry->expanded);
    if (!entry->isScript) {
      Find_or_insert_group(tree, parent, names.back(), &expand, entry->expanded);
      continue;
    }
    // A placement of a script that is not loaded is dropped.
    const std::string name = Narrow(names.back());
    for (QX_Macro* script = store.scripts; script; script = script->next)
      if (name == script->name) {
        Find_or_insert_script(tree, parent, script);
        break;
      }
  }
  // Ensures the group even when the entries do not name it.
  Main_group(tree);
  Place_unplaced(tree, store, notedName, !notedName.empty());
  // Comes after all insertions, because only a group with children can be expanded.
  for (HTREEITEM item : expand) TreeView_Expand(tree, item, TVE_EXPAND);
  HTREEITEM chosen = First_item_of(tree, select);
  TreeView_SelectItem(tree, chosen ? chosen : Main_group(tree));
}

// Replaces the store's group entries by what the tree shows now. The walk is in pre-order, so a
// group's entry precedes those of its content, and an expanded group is recorded as such.
void Rebuild_group_list(HWND dialog) {
  HWND tree = Tree(dialog);
  ScriptStore& store = *g_main.store;
  Free_group_entries(store.groups.first);
  // The list is reset right after its entries are freed, so that appending starts from an empty
  // list.
  store.groups = ScriptGroupList{};
  Walk_all(tree, [&](HTREEITEM item, int) {
    Append_group_entry(store.groups, Narrow(Item_path(tree, item)).c_str(), Item_script(tree, item) != nullptr,
                       Is_expanded(tree, item));
  });
}

// ---------------------------------------------------------------- selection

struct Selection {
  std::vector<HTREEITEM> scripts;  // script items selected themselves, tree order
  std::vector<HTREEITEM> groups;
};

Selection Selected(HWND tree) {
  Selection selection;
  Walk_all(tree, [&](HTREEITEM item, int) {
    if (!Is_selected(tree, item)) return;
    (Is_group(tree, item) ? selection.groups : selection.scripts).push_back(item);
  });
  return selection;
}

// The selected scripts and the scripts inside selected groups, in tree
// order, each once.
std::vector<QX_Macro*> Selected_scripts(HWND tree) {
  std::vector<QX_Macro*> scripts;
  // A script can have items in several groups; the first one met decides its position and later
  // ones are passed over.
  std::set<QX_Macro*> seen;
  std::function<void(HTREEITEM, bool)> walk = [&](HTREEITEM first, bool inside) {
    for (HTREEITEM item = first; item; item = TreeView_GetNextSibling(tree, item)) {
      const bool selected = Is_selected(tree, item);
      if (QX_Macro* script = Item_script(tree, item)) {
        if ((selected || inside) && seen.insert(script).second) scripts.push_back(script);
      }
      // `inside` is handed down, so a selected group takes in the scripts of its subgroups at any
      // depth.
      walk(TreeView_GetChild(tree, item), inside || (selected && Is_group(tree, item)));
    }
  };
  walk(TreeView_GetRoot(tree), false);
  return scripts;
}

// The groups a group may move to: every group in pre-order but its parent,
// itself and what lies below it.
std::vector<HTREEITEM> Move_targets(HWND tree, HTREEITEM group) {
  std::vector<HTREEITEM> targets;
  HTREEITEM parent = group ? TreeView_GetParent(tree, group) : nullptr;
  std::function<void(HTREEITEM)> walk = [&](HTREEITEM first) {
    for (HTREEITEM item = first; item; item = TreeView_GetNextSibling(tree, item)) {
      // Skipping the group without descending also leaves out everything below it, so a group can
      // never be moved into itself. The parent is left out as a target but still searched. If A
      // holds B and C, and B holds D, then B may go to C but not to A or D.
      if (!Is_group(tree, item) || item == group) continue;
      if (item != parent) targets.push_back(item);
      walk(TreeView_GetChild(tree, item));
    }
  };
  walk(TreeView_GetRoot(tree));
  return targets;
}

bool Named_main(HWND tree, HTREEITEM item) { return Item_text(tree, item) == kMainGroup; }

// Takes the counts of directly selected scripts and groups as the rule for the buttons. Edit needs
// exactly one script, the Add and Import commands one item of either kind to settle the group, and
// the commands on several scripts at least one item.
void Update_buttons(HWND dialog) {
  HWND tree = Tree(dialog);
  const Selection selection = Selected(tree);
  const size_t s = selection.scripts.size(), g = selection.groups.size();
  const auto enable = [&](int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on); };
  enable(IDC_QL_DONE, true);
  enable(IDC_QL_EXPORT, true);
  enable(IDC_QL_EDIT, s == 1 && g == 0);
  enable(IDC_QL_EDIT_AS_TEXT, s == 1 && g == 0);
  for (int id : {IDC_QL_ADD, IDC_QL_ADD_AS_TEXT, IDC_QL_IMPORT, IDC_QL_IMPORT_TEXT, IDC_QL_ADD_GROUP})
    enable(id, s + g == 1);
  for (int id : {IDC_QL_SAVE_AS_TEXT, IDC_QL_COPY_SCRIPTS, IDC_QL_MOVE_SCRIPTS}) enable(id, s + g > 0);
  enable(IDC_QL_RENAME_GROUP, s == 0 && g == 1);
  bool movable = s == 0 && g == 1 && selection.groups[0] != TreeView_GetRoot(tree);
  // Reached only with exactly one group selected, which makes groups[0] valid. A group with
  // nowhere to go leaves the button off.
  if (movable) movable = !Move_targets(tree, selection.groups[0]).empty();
  enable(IDC_QL_MOVE_GROUP, movable);
  bool deletable = true;
  // One selected group called "Main" is enough to turn Delete off, at whatever level it lies.
  for (HTREEITEM group : selection.groups) deletable = deletable && !Named_main(tree, group);
  enable(IDC_QL_DELETE, deletable);
}

// The tree's selection goes to the hidden list, whose current script is
// the one the exit code and Edit report.
void Copy_selection_to_list(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_QL_SCRIPT_LIST);
  const std::vector<QX_Macro*> scripts = Selected_scripts(Tree(dialog));
  // An index of -1 clears the selection of all lines, after which the wanted ones are set one by
  // one.
  SendMessageW(list, LB_SETSEL, FALSE, -1);
  const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    auto* script = reinterpret_cast<QX_Macro*>(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    if (std::find(scripts.begin(), scripts.end(), script) == scripts.end()) continue;
    SendMessageW(list, LB_SETSEL, TRUE, i);
    SendMessageW(list, LB_SETCARETINDEX, static_cast<WPARAM>(i), 0);
  }
  // A script under the caret becomes the current one. If the caret is on a group, a single
  // selected script takes its place, and otherwise the current script stays as it was.
  QX_Macro* caret = Item_script(Tree(dialog), TreeView_GetSelection(Tree(dialog)));
  if (caret) g_main.current = caret;
  else if (scripts.size() == 1) g_main.current = scripts[0];
}

void Fill_list(HWND dialog, const QX_Macro* select) {
  Fill_script_list(GetDlgItem(dialog, IDC_QL_SCRIPT_LIST), g_main.store->scripts, select, nullptr);
}

// The closing step of commands that altered the store or the tree. The hidden list must already
// hold the new scripts, because this only selects among its lines.
void After_change(HWND dialog) {
  Mark_changed(dialog);
  Copy_selection_to_list(dialog);
  Update_buttons(dialog);
}

// ---------------------------------------------------------------- small dialogs

// The small dialogs' one protocol: their data behind DWLP_USER, set up by
// `Init` on WM_INITDIALOG; OK asks `Accept` for the end result (0 keeps
// the dialog open); Cancel ends with IDCANCEL.
template <class Data, void (*Init)(HWND, Data&), INT_PTR (*Accept)(HWND, Data&)>
INT_PTR CALLBACK Small_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG has stored the pointer. Windows sends other messages earlier, and the
  // test of `data` further down lets them pass.
  auto* data = reinterpret_cast<Data*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (message == WM_INITDIALOG) {
    data = reinterpret_cast<Data*>(lParam);
    // The data is the caller's local variable; it outlives the dialog because DialogBoxParamW
    // returns only when the dialog has ended.
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    Init(dialog, *data);
    Editor_center(dialog, GetParent(dialog));
    return TRUE;
  }
  if (message != WM_COMMAND || !data) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    if (const INT_PTR result = Accept(dialog, *data)) EndDialog(dialog, result);
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

struct GroupDialogData {
  bool addMode;
  // For adding: whether the new group goes to the top level instead of the current group.
  bool topLevelChecked;
  // The proposed name on the way in, the accepted one on the way out.
  Text name;
};

void Init_group_dialog(HWND dialog, GroupDialogData& data) {
  SetWindowTextW(dialog, data.addMode ? u"Add Group" : u"Rename Group");
  ShowWindow(GetDlgItem(dialog, IDC_QL_TOP_LEVEL), data.addMode ? SW_SHOW : SW_HIDE);
  CheckDlgButton(dialog, IDC_QL_TOP_LEVEL, data.topLevelChecked ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemTextW(dialog, IDC_QL_GROUP_NAME, data.name.c_str());
}

// The data is written only once the name has passed, so a refused name leaves it as it was and the
// dialog stays open for another try.
INT_PTR Accept_group_dialog(HWND dialog, GroupDialogData& data) {
  WCHAR text[512] = {};
  GetDlgItemTextW(dialog, IDC_QL_GROUP_NAME, text, 512);
  const Text problem = Group_name_problem(text);
  if (!problem.empty()) {
    Ask(dialog, problem, u"Add Group", MB_OK | MB_ICONEXCLAMATION);
    SetFocus(GetDlgItem(dialog, IDC_QL_GROUP_NAME));
    return 0;
  }
  data.name = text;
  data.topLevelChecked = IsDlgButtonChecked(dialog, IDC_QL_TOP_LEVEL) == BST_CHECKED;
  return IDOK;
}

struct MoveDialogData {
  Text title;
  std::vector<Text> lines;
  // The index in `lines`, which runs parallel to the caller's vector of groups. This holds only
  // while the list box keeps the order of insertion, so it must not sort.
  int chosen = -1;
};

void Init_move_dialog(HWND dialog, MoveDialogData& data) {
  SetWindowTextW(dialog, data.title.c_str());
  for (const Text& line : data.lines)
    SendDlgItemMessageW(dialog, IDC_QL_TARGET_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  // A line is selected, so that Return moves to what the person sees.
  SendDlgItemMessageW(dialog, IDC_QL_TARGET_LIST, LB_SETCURSEL, 0, 0);
}

INT_PTR Accept_move_dialog(HWND dialog, MoveDialogData& data) {
  // LB_GETCURSEL answers a negative number when no line is selected.
  data.chosen = static_cast<int>(SendDlgItemMessageW(dialog, IDC_QL_TARGET_LIST, LB_GETCURSEL, 0, 0));
  return data.chosen >= 0 ? IDOK : IDCANCEL;  // without a choice OK is Cancel
}

struct CopyDialogData {
  Text title;
  Text name;
};

void Init_copy_dialog(HWND dialog, CopyDialogData& data) {
  SetWindowTextW(dialog, data.title.c_str());
  // 98 characters, which with the terminator fill the 99 of the buffer in Accept_copy_dialog;
  // change both together.
  SendDlgItemMessageW(dialog, IDC_QL_COPY_NAME, EM_LIMITTEXT, 98, 0);
}

INT_PTR Accept_copy_dialog(HWND dialog, CopyDialogData& data) {
  WCHAR text[99] = {};
  GetDlgItemTextW(dialog, IDC_QL_COPY_NAME, text, 99);
  data.name = text;
  return IDOK;
}

constexpr auto Group_dialog_proc = Small_dialog_proc<GroupDialogData, Init_group_dialog, Accept_group_dialog>;
constexpr auto Move_dialog_proc = Small_dialog_proc<MoveDialogData, Init_move_dialog, Accept_move_dialog>;
constexpr auto Copy_dialog_proc = Small_dialog_proc<CopyDialogData, Init_copy_dialog, Accept_copy_dialog>;

// Ends with the id of the button itself, so the caller can tell Yes, No, Cancel and Yes to all
// apart. The question's text comes in through lParam and is read only during WM_INITDIALOG.
INT_PTR CALLBACK Confirm_delete_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetDlgItemTextW(dialog, IDC_QL_DELETE_TEXT, reinterpret_cast<const WCHAR*>(lParam));
    Editor_center(dialog, GetParent(dialog));
    return TRUE;
  }
  if (message == WM_COMMAND) {
    const int id = LOWORD(wParam);
    if (id == IDYES || id == IDNO || id == IDCANCEL || id == IDC_QL_YES_TO_ALL) {
      EndDialog(dialog, id);
      return TRUE;
    }
  }
  return FALSE;
}

INT_PTR CALLBACK About_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    Editor_center(dialog, GetParent(dialog));
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, IDOK);
    return TRUE;
  }
  return FALSE;
}

// ---------------------------------------------------------------- commands

HTREEITEM Current_group(HWND tree) {
  // The group of the selected item, or "Main" when nothing is selected or a script lies at the top
  // level.
  HTREEITEM group = Group_of(tree, TreeView_GetSelection(tree));
  return group ? group : Main_group(tree);
}

// A new script goes to the head of the list and into the current group.
void Place_new_script(HWND dialog, QX_Macro* script) {
  ScriptStore& store = *g_main.store;
  // Linked into the store before the list box is filled, since Fill_list shows what the store
  // holds.
  script->next = store.scripts;
  store.scripts = script;
  HWND tree = Tree(dialog);
  HTREEITEM group = Current_group(tree);
  HTREEITEM item = Insert_item(tree, group, Script_name(script), script);
  TreeView_Expand(tree, group, TVE_EXPAND);
  Fill_list(dialog, script);
  // The tree keeps several items selected, so the old selection is cleared first; otherwise the
  // next command would act on the new script and on the old ones.
  Clear_tree_selection(tree);
  TreeView_SelectItem(tree, item);
  g_main.current = script;
}

void Command_add(HWND dialog) {
  QX_Macro* script = Create_named_script("");
  if (!script) return;
  // Until it is placed, the record belongs to this function, which frees it when the edit is given
  // up.
  if (!Edit_script_dialog(script, dialog)) {
    Clear_script_record(script, true);
    return;
  }
  Place_new_script(dialog, script);
  After_change(dialog);
}

// A script's items take its (perhaps new) name and their siblings are
// sorted again.
void Refresh_script_items(HWND dialog, QX_Macro* script) {
  HWND tree = Tree(dialog);
  // Collected before any change, because sorting the siblings would upset a walk in progress. A
  // script with items in three groups gets all three renamed and three sorts.
  std::vector<HTREEITEM> items;
  Walk_all(tree, [&](HTREEITEM item, int) {
    if (Item_script(tree, item) == script) items.push_back(item);
  });
  for (HTREEITEM item : items) {
    Text name = Script_name(script);
    TVITEMW set{};
    set.mask = TVIF_HANDLE | TVIF_TEXT;
    set.hItem = item;
    set.pszText = name.data();
    TreeView_SetItem(tree, &set);
    // A top-level item has no parent handle, so its siblings are sorted through TVI_ROOT.
    HTREEITEM parent = TreeView_GetParent(tree, item);
    TreeView_SortChildren(tree, parent ? parent : TVI_ROOT, FALSE);
  }
}

void Command_edit(HWND dialog) {
  HWND tree = Tree(dialog);
  const Selection selection = Selected(tree);
  // The same condition as the Edit button's; it is tested again because a double click in the tree
  // also leads here.
  if (selection.scripts.size() != 1 || !selection.groups.empty()) return;
  QX_Macro* script = Item_script(tree, selection.scripts[0]);
  // OK over an unchanged script leaves nothing to discard.
  if (!script || !Edit_script_dialog_changed(script, dialog)) return;
  Refresh_script_items(dialog, script);
  Fill_list(dialog, script);
  After_change(dialog);
}

// Removes a script altogether: from the store's list, from the tree with all its items, and from
// g_main.current. The record is freed last, when nothing in the dialog refers to it any more.
void Delete_script(HWND dialog, QX_Macro* script) {
  ScriptStore& store = *g_main.store;
  HWND tree = Tree(dialog);
  // Walking the links and not the nodes lets the head of the list be unhooked like any other
  // script.
  for (QX_Macro** link = &store.scripts; *link; link = &(*link)->next)
    if (*link == script) {
      *link = script->next;
      break;
    }
  std::vector<HTREEITEM> items;
  Walk_all(tree, [&](HTREEITEM item, int) {
    if (Item_script(tree, item) == script) items.push_back(item);
  });
  for (HTREEITEM item : items) TreeView_DeleteItem(tree, item);
  if (g_main.current == script) g_main.current = nullptr;
  script->next = nullptr;
  Clear_script_record(script, true);
}

// Copies the content of `source` (its subgroups and script items) under
// `target`, reusing items that are there already.
void Copy_content(HWND tree, HTREEITEM source, HTREEITEM target) {
  // The target must not lie inside the source, or the walk would meet its own copies. Move_targets
  // keeps to that, and deletion copies to the top-level "Main", which it never takes as a source.
  // The source itself is left as it is; callers delete it afterwards.
  for (HTREEITEM item = TreeView_GetChild(tree, source); item; item = TreeView_GetNextSibling(tree, item)) {
    if (QX_Macro* script = Item_script(tree, item)) {
      Find_or_insert_script(tree, target, script);
      continue;
    }
    HTREEITEM group = Find_or_insert_group(tree, target, Item_text(tree, item), nullptr, false);
    if (Is_expanded(tree, item)) TreeView_Expand(tree, group, TVE_EXPAND);
    Copy_content(tree, item, group);
  }
}

bool Holds_scripts(HWND tree, HTREEITEM group) {
  bool found = false;
  Walk(tree, TreeView_GetChild(tree, group), 0, [&](HTREEITEM item, int) { found = found || Item_script(tree, item); });
  return found;
}

// Works in two rounds, groups and then scripts. Deleting a group never deletes a script: its
// content is first copied under "Main". Only scripts selected by themselves are deleted, after a
// question.
void Command_delete(HWND dialog) {
  HWND tree = Tree(dialog);
  const Selection selection = Selected(tree);
  bool changed = false;
  // Groups first: their scripts go to "Main".
  if (!selection.groups.empty()) {
    bool anyScripts = false;
    for (HTREEITEM group : selection.groups) anyScripts = anyScripts || Holds_scripts(tree, group);
    bool go = true;
    if (anyScripts)
      go = Ask(dialog, u"Scripts will be moved to the Main group.", u"Delete Group", MB_OKCANCEL) == IDOK;
    if (go) {
      // Deleting a group deletes what lies below it, so nested selections
      // are handled through their outermost selected group.
      std::vector<HTREEITEM> outer;
      // With "Tools" and its subgroup "Old" both selected, only "Tools" is kept here. Its deletion
      // takes "Old" along, and a separate step for "Old" would use a dead handle.
      for (HTREEITEM group : selection.groups) {
        bool inside = false;
        for (HTREEITEM up = TreeView_GetParent(tree, group); up; up = TreeView_GetParent(tree, up))
          inside = inside || std::find(selection.groups.begin(), selection.groups.end(), up) != selection.groups.end();
        if (!inside) outer.push_back(group);
      }
      for (HTREEITEM group : outer) {
        // Only the top-level group counts as the real "Main" and is passed over.
        const bool isMain = Named_main(tree, group) && !TreeView_GetParent(tree, group);
        if (isMain) continue;
        // Subgroups go along with their scripts, and groups or items already under "Main" are
        // reused, so no script appears twice in the same group.
        Copy_content(tree, group, Main_group(tree));
        TreeView_DeleteItem(tree, group);
      }
      changed = true;
    }
  }
  // Then the scripts selected themselves.
  std::vector<QX_Macro*> scripts;
  // The selection is read again, since handles in `selection` may have gone with their groups. A
  // script selected through two of its items is asked about once.
  for (HTREEITEM item : Selected(tree).scripts)
    if (QX_Macro* script = Item_script(tree, item))
      if (std::find(scripts.begin(), scripts.end(), script) == scripts.end()) scripts.push_back(script);
  bool yesToAll = false;
  QX_Macro* kept = nullptr;
  // Yes deletes this script, No keeps it and goes on, and Yes to all deletes the rest without
  // asking. Cancel stops the round, but what was deleted before it stays deleted.
  for (QX_Macro* script : scripts) {
    int answer = IDYES;
    if (!yesToAll) {
      const Text text = u"Are you sure you want to delete the script?\r\n\r\n" + Script_name(script);
      answer = static_cast<int>(DialogBoxParamW(g_main.resources,
                                                MAKEINTRESOURCEW(scripts.size() > 1 ? IDD_CONFIRM_DELETE_MANY
                                                                                    : IDD_CONFIRM_DELETE),
                                                dialog, Confirm_delete_proc, reinterpret_cast<LPARAM>(text.c_str())));
    }
    // DialogBoxParamW answers 0 or -1 when the dialog could not be shown; that counts as Cancel,
    // so nothing is deleted unasked.
    if (answer == IDCANCEL || answer <= 0) break;
    if (answer == IDNO) {
      kept = script;
      continue;
    }
    if (answer == IDC_QL_YES_TO_ALL) yesToAll = true;
    Delete_script(dialog, script);
    changed = true;
  }
  if (!TreeView_GetSelection(tree)) TreeView_SelectItem(tree, Main_group(tree));
  // The last script kept by a No is shown as chosen, else the current one, which Delete_script has
  // set to null if it was deleted.
  Fill_list(dialog, kept ? kept : g_main.current);
  if (kept) {
    Clear_tree_selection(tree);
    TreeView_SelectItem(tree, First_item_of(tree, kept));
  }
  if (changed) After_change(dialog);
  else Update_buttons(dialog);
}

// Serves both Add Group and Rename Group with the same dialog. Renaming needs the selected item to
// be a group itself, while adding also accepts a script and uses the group around it.
void Command_group_dialog(HWND dialog, bool addMode) {
  HWND tree = Tree(dialog);
  HTREEITEM current = TreeView_GetSelection(tree);
  HTREEITEM group = Group_of(tree, current);
  if (!addMode && (!group || group != current)) return;
  GroupDialogData data{addMode, false, addMode ? Text() : Item_text(tree, group)};
  // Checked when the current item lies in the top-level "Main".
  HTREEITEM top = current;
  while (top && TreeView_GetParent(tree, top)) top = TreeView_GetParent(tree, top);
  data.topLevelChecked = top && Named_main(tree, top);
  if (DialogBoxParamW(g_main.resources, MAKEINTRESOURCEW(IDD_ADD_GROUP), dialog, Group_dialog_proc,
                      reinterpret_cast<LPARAM>(&data)) != IDOK)
    return;
  if (addMode) {
    // The check box decides between the top level and the group of the selected item.
    HTREEITEM parent = data.topLevelChecked ? nullptr : Current_group(tree);
    if (Find_child(tree, parent, data.name, true)) return;  // there already: nothing happens
    HTREEITEM item = Insert_item(tree, parent, data.name, nullptr);
    // A new "Old" in the group "Main\Tools" gets the entry "Main\Tools\Old"; at the top level the
    // name alone is the path.
    const Text path = parent ? Item_path(tree, parent) + u"\\" + data.name : data.name;
    Append_group_entry(g_main.store->groups, Narrow(path).c_str(), false, parent && Is_expanded(tree, parent));
    if (parent) TreeView_Expand(tree, parent, TVE_EXPAND);
    Clear_tree_selection(tree);
    TreeView_SelectItem(tree, item);
  } else {
    // A sibling of the same name would merge two groups on the next load.
    HTREEITEM parent = TreeView_GetParent(tree, group);
    // Keeping the old name finds the group itself, which is no conflict; only a different sibling
    // is refused.
    HTREEITEM same = Find_child(tree, parent, data.name, true);
    if (same && same != group) {
      Ask(dialog, u"A group named \"" + data.name + u"\" already exists here.", u"Add Group", MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    TVITEMW set{};
    set.mask = TVIF_HANDLE | TVIF_TEXT;
    set.hItem = group;
    set.pszText = data.name.data();
    TreeView_SetItem(tree, &set);
    // The control does not sort again when a text changes, so the siblings are put in order here.
    TreeView_SortChildren(tree, parent ? parent : TVI_ROOT, FALSE);
  }
  After_change(dialog);
}

// The groups of the tree as the move dialog lists them: pre-order, four
// blanks per level.
MoveDialogData Move_lines(HWND tree, const std::vector<HTREEITEM>& groups, const Text& title) {
  MoveDialogData data;
  data.title = title;
  for (HTREEITEM group : groups) {
    int depth = 0;
    // The number of ancestors gives the indent: a group two levels below the top is preceded by
    // eight blanks.
    for (HTREEITEM up = TreeView_GetParent(tree, group); up; up = TreeView_GetParent(tree, up)) ++depth;
    data.lines.push_back(Text(static_cast<size_t>(depth) * 4, u' ') + Item_text(tree, group));
  }
  return data;
}

// A tree control cannot move an item, so the group is made again under the target, its content is
// copied and the original deleted. A group of that name already in the target takes in the content
// instead.
void Command_move_group(HWND dialog) {
  HWND tree = Tree(dialog);
  const Selection selection = Selected(tree);
  if (!selection.scripts.empty() || selection.groups.size() != 1) return;
  HTREEITEM group = selection.groups[0];
  // Kept for the whole command: the dialog's line number is an index into this vector, and the
  // bounds are checked before use.
  const std::vector<HTREEITEM> targets = Move_targets(tree, group);
  MoveDialogData data = Move_lines(tree, targets, u"Move Group");
  if (DialogBoxParamW(g_main.resources, MAKEINTRESOURCEW(IDD_MOVE_GROUP), dialog, Move_dialog_proc,
                      reinterpret_cast<LPARAM>(&data)) != IDOK ||
      data.chosen < 0 || data.chosen >= static_cast<int>(targets.size()))
    return;
  HTREEITEM target = targets[static_cast<size_t>(data.chosen)];
  HTREEITEM copy = Find_or_insert_group(tree, target, Item_text(tree, group), nullptr, false);
  if (Is_expanded(tree, group)) TreeView_Expand(tree, copy, TVE_EXPAND);
  Copy_content(tree, group, copy);
  // The top-level "Main" has to exist, so it is copied but not removed.
  if (!(Named_main(tree, group) && !TreeView_GetParent(tree, group))) TreeView_DeleteItem(tree, group);
  TreeView_Expand(tree, target, TVE_EXPAND);
  Clear_tree_selection(tree);
  // Selects the copy, since the handle of the original is no longer valid.
  TreeView_SelectItem(tree, copy);
  // The move changed the paths of everything below the group, so the store's entries are taken
  // from the tree again.
  Rebuild_group_list(dialog);
  After_change(dialog);
}

void Command_move_scripts(HWND dialog) {
  HWND tree = Tree(dialog);
  if (Is_group(tree, TreeView_GetSelection(tree))) return;  // the dialog ends at once
  // All groups are offered, also those that hold the scripts already; choosing such a group leaves
  // the items there alone.
  std::vector<HTREEITEM> groups;
  Walk_all(tree, [&](HTREEITEM item, int) {
    if (Is_group(tree, item)) groups.push_back(item);
  });
  MoveDialogData data = Move_lines(tree, groups, u"Move Script");
  const std::vector<QX_Macro*> scripts = Selected_scripts(tree);
  // `scripts` also holds those inside selected groups, while this holds only the items selected
  // themselves. Only the latter are taken out of their old places.
  const std::vector<HTREEITEM> selectedItems = Selected(tree).scripts;
  if (DialogBoxParamW(g_main.resources, MAKEINTRESOURCEW(IDD_MOVE_GROUP), dialog, Move_dialog_proc,
                      reinterpret_cast<LPARAM>(&data)) != IDOK ||
      data.chosen < 0 || data.chosen >= static_cast<int>(groups.size()))
    return;
  HTREEITEM target = groups[static_cast<size_t>(data.chosen)];
  std::vector<HTREEITEM> placed;
  // The new items are made before the old ones go, so a moved script does not lose its place in
  // between.
  for (QX_Macro* script : scripts) placed.push_back(Find_or_insert_script(tree, target, script));
  // An item already in the chosen group is where the script goes, so it
  // stays: moving a script into its own group changes nothing.
  for (HTREEITEM item : selectedItems)
    if (std::find(placed.begin(), placed.end(), item) == placed.end()) TreeView_DeleteItem(tree, item);
  // Taken after the deletions, to find the scripts that have no item left anywhere in the tree.
  const std::set<QX_Macro*> left = Placed_scripts(tree);
  for (QX_Macro* script = g_main.store->scripts; script;) {
    // Read before the question, because Delete_script frees the record and with it the link.
    QX_Macro* next = script->next;
    if (!left.count(script)) {
      const Text question = u"Do you want to delete the script?\r\n\r\n   " + Script_name(script) +
                            u"\r\n\r\nIf not, it will go into the Main group.";
      if (Ask(dialog, question, u"Confirm", MB_YESNO | MB_DEFBUTTON2) == IDYES) Delete_script(dialog, script);
      else Insert_item(tree, Main_group(tree), Script_name(script), script);
    }
    script = next;
  }
  TreeView_Expand(tree, target, TVE_EXPAND);
  // The moved scripts stay in hand, in their new group.
  Clear_tree_selection(tree);
  for (HTREEITEM item : placed) {
    // A failed insertion left a null handle, for which no script is found; the first real item is
    // selected.
    if (!Item_script(tree, item)) continue;
    TreeView_SelectItem(tree, item);
    break;
  }
  if (!TreeView_GetSelection(tree)) TreeView_SelectItem(tree, target);
  Fill_list(dialog, g_main.current);
  After_change(dialog);
}

void Command_copy_scripts(HWND dialog) {
  HWND tree = Tree(dialog);
  bool any = false;
  // The list is gathered once before the loop, so the selection that Place_new_script moves to
  // each copy does not change what is copied.
  for (QX_Macro* script : Selected_scripts(tree)) {
    CopyDialogData data{u"Copy " + Script_name(script), Text()};
    if (DialogBoxParamW(g_main.resources, MAKEINTRESOURCEW(IDD_COPY_SCRIPT), dialog, Copy_dialog_proc,
                        reinterpret_cast<LPARAM>(&data)) != IDOK)
      continue;
    QX_Macro* copy = New_script_record();
    // x
    if (!copy) continue;
    Copy_script_record(copy, script);
    copy->next = nullptr;
    // The name typed in the dialog replaces the one that came over with the record.
    Copy_script_name(copy->name, Narrow(data.name).c_str());
    Place_new_script(dialog, copy);
    any = true;
  }
  if (any) After_change(dialog);
}

void Command_export(HWND dialog) {
  // Works on each selected script once, also those inside selected groups, and does not mark the
  // dialog as changed.
  for (QX_Macro* script : Selected_scripts(Tree(dialog))) Export_script_file(script, dialog);
}

void Command_save_as_text(HWND dialog) {
  for (QX_Macro* script : Selected_scripts(Tree(dialog))) {
    WCHAR file[MAX_PATH] = {};
    const Text proposed = Proposed_export_name(script->name);
    // Drops the last four characters of the proposed name, the place of its extension, and puts
    // ".qxt" there.
    const Text name = proposed.substr(0, proposed.size() - 4) + u".qxt";
    // At most 259 units are copied into the 260 of the buffer; the zeroes it was filled with end
    // the text.
    std::copy(name.begin(), name.begin() + static_cast<ptrdiff_t>(std::min<size_t>(name.size(), MAX_PATH - 1)), file);
    OPENFILENAMEW open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = dialog;
    open.lpstrFilter = u"Script Text Files (*.qxt)\0*.qxt\0";
    open.lpstrFile = file;
    open.nMaxFile = MAX_PATH;
    open.lpstrDefExt = u"qxt";
    open.lpstrTitle = u"Create the Script File";
    open.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    // Cancel passes over this script only; the next one is still asked about.
    if (!GetSaveFileNameW(&open)) continue;
    if (!Write_script_text(script, file))
      Ask(dialog, u"An error occurred while saving the script as text.", u"Export Error", MB_OK | MB_ICONERROR);
  }
}

// Files imported scripts that have no item yet into the group of the current selection, then
// selects the last one imported. Scripts that Merge_import_groups has already placed stay where
// they are.
void Place_imported(HWND dialog, QX_Macro* last) {
  HWND tree = Tree(dialog);
  HTREEITEM group = Current_group(tree);
  Place_unplaced(tree, *g_main.store, Item_text(tree, group), true);
  Fill_list(dialog, last);
  Clear_tree_selection(tree);
  TreeView_SelectItem(tree, First_item_of(tree, last));
  After_change(dialog);
}

// An imported file's group entries as a tree of names.
struct ImportNode {
  Text name;
  bool isScript = false;
  bool expanded = false;
  std::vector<ImportNode> children;
};

// The reference points into the parent's vector and ends when another child is added to the same
// parent. Import_tree follows a single path downwards per entry and so never holds one across such
// an addition.
ImportNode& Import_child(ImportNode& parent, const Text& name, bool isScript) {
  for (ImportNode& child : parent.children)
    if (child.isScript == isScript && child.name == name) return child;
  parent.children.push_back(ImportNode{name, isScript, false, {}});
  return parent.children.back();
}

// The entries with renamed scripts under their new names; placements of
// scripts that were not imported are left out.
ImportNode Import_tree(const ScriptGroupList& groups, const std::vector<ScriptRename>& renames,
                       const std::vector<std::string>& dropped) {
  ImportNode root;
  for (const ScriptGroupEntry* entry = groups.first; entry; entry = entry->next) {
    std::vector<Text> names = Path_names(entry->text);
    if (entry->isScript) {
      std::string name = Narrow(names.back());
      bool renamed = false;
      for (const ScriptRename& rename : renames)
        if (rename.from == name) {
          name = rename.to;
          renamed = true;
          break;
        }
      // Only names that were not renamed are looked up among the dropped ones.
      if (!renamed && std::find(dropped.begin(), dropped.end(), name) != dropped.end()) continue;
      names.back() = Widen(name.c_str());
    }
    ImportNode* node = &root;
    for (size_t i = 0; i < names.size(); ++i)
      node = &Import_child(*node, names[i], entry->isScript && i + 1 == names.size());
    // The flag comes from the group's own entry; a group known only as part of another entry's
    // path stays closed.
    if (!entry->isScript) node->expanded = entry->expanded;
  }
  return root;
}

// True when both hold the same groups and scripts by name, at all depths. Import_child keeps the
// names of a kind unique, so an equal count together with every child found means nothing is left
// over. Order and expansion are not compared.
bool Same_content(HWND tree, HTREEITEM item, const ImportNode& node) {
  size_t count = 0;
  for (HTREEITEM child = TreeView_GetChild(tree, item); child; child = TreeView_GetNextSibling(tree, child)) ++count;
  if (count != node.children.size()) return false;
  for (const ImportNode& child : node.children) {
    HTREEITEM found = Find_child(tree, item, child.name, !child.isScript);
    if (!found || (!child.isScript && !Same_content(tree, found, child))) return false;
  }
  return true;
}

// Looks for a group of that name at any depth. `except` is the group being renamed, which already
// bears the new name and would otherwise find itself; its subgroups are not searched either.
bool Import_has_group(const ImportNode& node, const Text& name, const ImportNode* except) {
  for (const ImportNode& child : node.children)
    if (&child != except && !child.isScript && (child.name == name || Import_has_group(child, name, except)))
      return true;
  return false;
}

// A top-level group whose namesake holds something else is renamed until
// no group of either tree has its name; false when the user gave it up.
bool Settle_group_conflict(HWND dialog, const ImportNode& root, ImportNode& group) {
  HWND tree = Tree(dialog);
  HTREEITEM namesake = Find_child(tree, nullptr, group.name, true);
  // "Main" is every tree's: an imported Main is merged into it.
  if (!namesake || group.name == kMainGroup || Same_content(tree, namesake, group)) return true;
  // Asks until the name will do. An empty name, one with a separator or one too long in UTF-8
  // brings the same proposal back.
  for (;;) {
    MessageBeep(MB_ICONEXCLAMATION);
    WCHAR name[kScriptNameSize] = {};
    std::copy(group.name.begin(), group.name.begin() + static_cast<ptrdiff_t>(std::min<size_t>(group.name.size(), kScriptNameMax)), name);
    if (!Editor_input(dialog, u"Enter a new group name:", u"Group Name Conflict", name, kScriptNameMax)) return false;
    const Text answer(name);
    if (answer.empty() || answer.find(u'\\') != Text::npos || Narrow(answer).size() > static_cast<size_t>(kScriptNameMax))
      continue;
    // Taken over before the check, so that a name already in use becomes the next proposal, where
    // the person can alter it.
    group.name = answer;
    if (!Find_group_anywhere(tree, answer) && !Import_has_group(root, answer, &group)) return true;
  }
}

// Scripts are matched to the store by name, and a name the store does not hold is passed over.
// Groups already in the tree are reused, so importing the same file twice does not double them.
void Add_import_node(HWND tree, HTREEITEM parent, const ImportNode& node, std::vector<HTREEITEM>& expand) {
  if (node.isScript) {
    const std::string name = Narrow(node.name);
    for (QX_Macro* script = g_main.store->scripts; script; script = script->next)
      if (name == script->name) {
        Find_or_insert_script(tree, parent, script);
        return;
      }
    return;
  }
  HTREEITEM group = Find_or_insert_group(tree, parent, node.name, &expand, node.expanded);
  for (const ImportNode& child : node.children) Add_import_node(tree, group, child, expand);
}

// A file's group entries join the tree: renamed scripts under their new
// names, conflicting groups renamed or dropped, groups and items that are
// there already reused, and every script still without an item in "Main".
void Merge_import_groups(HWND dialog, const ScriptGroupList& groups, const std::vector<ScriptRename>& renames,
                         const std::vector<std::string>& dropped) {
  HWND tree = Tree(dialog);
  ImportNode root = Import_tree(groups, renames, dropped);
  std::vector<HTREEITEM> expand;
  // By reference, because Settle_group_conflict writes the new name into the node that is added
  // next.
  for (ImportNode& node : root.children) {
    // Giving up the name drops the group with all its placements. Scripts that then have no item
    // anywhere still reach "Main" through Place_unplaced.
    if (!node.isScript && !Settle_group_conflict(dialog, root, node)) continue;
    Add_import_node(tree, nullptr, node, expand);
  }
  Place_unplaced(tree, *g_main.store, Text(), false);
  for (HTREEITEM item : expand) TreeView_Expand(tree, item, TVE_EXPAND);
}

// The group entries reach the tree through the callback, the scripts through the store's list. The
// callback refers to the local `merged`, so it must not be kept beyond this call.
void Command_import(HWND dialog) {
  DesktopScriptImport desktop;
  bool merged = false;
  desktop.mergeGroups = [dialog, &merged](const ScriptGroupList& groups, const std::vector<ScriptRename>& renames,
                                          const std::vector<std::string>& dropped) {
    Merge_import_groups(dialog, groups, renames, dropped);
    merged = true;
  };
  if (QX_Macro* last = Import_script_files(dialog, &g_main.store->scripts, &desktop)) Place_imported(dialog, last);
  else if (merged) After_change(dialog);
}

// The text editor's commit, seen by the tree: a script that left the list
// loses its items, one that entered it without an item goes to the
// current group, and the group block is taken from the tree before
// SCRIPTS.BIN is written.
void Text_committed(HWND dialog, QX_Macro* removed, QX_Macro* entered) {
  HWND tree = Tree(dialog);
  // The items go before the record is freed, because they hold its pointer. The record is this
  // function's to free, as the script has already left the list.
  if (removed) {
    std::vector<HTREEITEM> items;
    Walk_all(tree, [&](HTREEITEM item, int) {
      if (Item_script(tree, item) == removed) items.push_back(item);
    });
    for (HTREEITEM item : items) TreeView_DeleteItem(tree, item);
    if (g_main.current == removed) g_main.current = entered;
    Clear_script_record(removed, true);
  }
  // Puts the entered script into the current group if it has no item; one that has items stays
  // there and only takes its new name in the next step.
  Place_unplaced(tree, *g_main.store, Item_text(tree, Current_group(tree)), true);
  Refresh_script_items(dialog, entered);
  Fill_list(dialog, entered);
  Rebuild_group_list(dialog);
}

ScriptTextContext Text_context(HWND dialog) {
  ScriptTextContext context;
  context.store = g_main.store;
  context.resources = g_main.resources;
  context.committed = [dialog](QX_Macro* removed, QX_Macro* entered) { Text_committed(dialog, removed, entered); };
  return context;
}

// Handles three commands. Importing may bring in many scripts and runs on its own; editing hands
// over the one selected script; adding leaves the context's script unset.
void Command_text(HWND dialog, int id) {
  if (id == IDC_QL_IMPORT_TEXT) {
    ScriptTextContext context = Text_context(dialog);
    const std::vector<QX_Macro*> imported = Import_script_text_files(dialog, context);
    if (!imported.empty()) Place_imported(dialog, imported.back());
    else if (context.entered) After_change(dialog);
    return;
  }
  ScriptTextContext context = Text_context(dialog);
  if (id == IDC_QL_EDIT_AS_TEXT) {
    const Selection selection = Selected(Tree(dialog));
    if (selection.scripts.size() != 1 || !selection.groups.empty()) return;
    context.script = Item_script(Tree(dialog), selection.scripts[0]);
    if (!context.script) return;
  }
  if (!Run_script_text_dialog(dialog, context)) return;
  // Ended with nobody to answer, the editor kept its text itself: the list
  // is as it was unless a script entered it.
  if (qx::display::EndingUnattended() && !context.entered) return;
  if (context.entered) {
    // Leaves just the entered script selected, so that the next command does not take in what was
    // selected before.
    Clear_tree_selection(Tree(dialog));
    TreeView_SelectItem(Tree(dialog), First_item_of(Tree(dialog), context.entered));
  }
  After_change(dialog);
}

// Both ways out record where the current script stands in the name order. Only OK takes the tree's
// groups into the store; after a plain Cancel the entries stay as the commands left them.
void End_main(HWND dialog, INT_PTR result) {
  g_main.store->chosenPosition = Sorted_script_position(g_main.store->scripts, g_main.current);
  if (result == IDOK) Rebuild_group_list(dialog);
  EndDialog(dialog, result);
}

// ---------------------------------------------------------------- layout

struct Placement {
  int id;
  int fromBottom;  // the distance of its top edge from the client's bottom
};

// Measures the dialog as its template laid it out and keeps the distances as window properties. It
// has to run before the first Apply_layout, which computes from them.
void Store_layout(HWND dialog) {
  RECT window{}, client{};
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  g_main.initialWidth = window.right - window.left;
  g_main.initialHeight = window.bottom - window.top;
  Set_flag(dialog, u"MinMaxWidth", g_main.initialWidth);
  Set_flag(dialog, u"MinHeight", g_main.initialHeight / 2);
  RECT tree{};
  GetWindowRect(Tree(dialog), &tree);
  // The two points are the rectangle's corners, turned from screen into client coordinates.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&tree), 2);
  Set_flag(dialog, u"TopMargin", tree.top);
  Set_flag(dialog, u"RightMarginList", client.right - tree.right);
  Set_flag(dialog, u"BottomMarginList", client.bottom - tree.bottom);
  const auto top_of = [&](int id) {
    RECT rect{};
    GetWindowRect(GetDlgItem(dialog, id), &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return client.bottom - rect.top;
  };
  // One button stands for its whole row, so the buttons of a row must share their top edge. In a
  // client 400 high, a top edge at 340 is kept as 60.
  Set_flag(dialog, u"TopFirstRowButtons", top_of(IDC_QL_EXPORT));
  Set_flag(dialog, u"TopSecondRowButtons", top_of(IDC_QL_SAVE_AS_TEXT));
  Set_flag(dialog, u"TopThirdRowButtons", top_of(IDC_QL_MOVE_GROUP));
}

// A person changes the height only; the text display gives the dialog the
// whole screen, and the tree takes its width too.
void Apply_layout(HWND dialog, int width, int height) {
  const int top = static_cast<int>(Flag(dialog, u"TopMargin"));
  // Never negative, so a very low window leaves the list without height instead of handing on a
  // negative size.
  const int listHeight = std::max(0, height - top - static_cast<int>(Flag(dialog, u"BottomMarginList")));
  // The hidden list is kept on the same rectangle rules as the tree.
  for (int id : {IDC_QL_TREE, IDC_QL_SCRIPT_LIST}) {
    HWND control = GetDlgItem(dialog, id);
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    const int right = static_cast<int>(Flag(dialog, u"RightMarginList"));
    const int listWidth = std::max(0, width - static_cast<int>(rect.left) - right);
    MoveWindow(control, rect.left, top, listWidth, listHeight, TRUE);
  }
  const struct {
    const char16_t* property;
    std::vector<int> ids;
  } rows[] = {
      {u"TopFirstRowButtons", {IDC_QL_DONE, IDC_QL_EDIT, IDC_QL_ADD, IDC_QL_IMPORT, IDC_QL_EXPORT, IDC_QL_DELETE}},
      {u"TopSecondRowButtons", {IDC_QL_EDIT_AS_TEXT, IDC_QL_ADD_AS_TEXT, IDC_QL_IMPORT_TEXT, IDC_QL_SAVE_AS_TEXT}},
      {u"TopThirdRowButtons",
       {IDC_QL_RENAME_GROUP, IDC_QL_MOVE_GROUP, IDC_QL_ADD_GROUP, IDC_QL_MOVE_SCRIPTS, IDC_QL_COPY_SCRIPTS}},
  };
  for (const auto& row : rows) {
    // A stored distance of 60 puts the row at 440 in a client 500 high. Only the height moves the
    // buttons; their left edge and size stay.
    const int y = height - static_cast<int>(Flag(dialog, row.property));
    for (int id : row.ids) {
      HWND button = GetDlgItem(dialog, id);
      RECT rect{};
      GetWindowRect(button, &rect);
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
      MoveWindow(button, rect.left, y, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    }
  }
}

// ---------------------------------------------------------------- the dialog

BOOL Init_main(HWND dialog) {
  ScriptStore& store = *g_main.store;
  RECT area{}, window{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  GetWindowRect(dialog, &window);
  const int w = window.right - window.left, h = window.bottom - window.top;
  // Centred in the work area, which leaves out the taskbar, and without repainting as the dialog
  // is not shown yet.
  MoveWindow(dialog, area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2, w, h,
             FALSE);
  // The program's icon in its two sizes, loaded once for the run.
  static const HANDLE big = LoadImageW(g_main.resources, MAKEINTRESOURCEW(IDI_QUILLET), IMAGE_ICON, 32, 32, 0);
  static const HANDLE small = LoadImageW(g_main.resources, MAKEINTRESOURCEW(IDI_QUILLET), IMAGE_ICON, 16, 16, 0);
  if (big) SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  if (small) SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  if (HMENU system = GetSystemMenu(dialog, FALSE)) {
    AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(system, MF_STRING, IDD_QUILLET_ABOUT, u"&About Script Editor...");
  }
  // Also sets MinMaxWidth, and until that is set WM_SIZE leaves the controls alone.
  Store_layout(dialog);
  // Changes that came in with the store count from the start, so Cancel asks about them too.
  Set_flag(dialog, u"Changed", g_main.store->unsaved ? 1 : 0);
  HWND tree = Tree(dialog);
  HIMAGELIST images = ImageList_LoadBitmap(g_main.resources, MAKEINTRESOURCEW(IDB_SCRIPT_TREE), 16, 0, RGB(255, 0, 255));
  if (images) static_cast<void>(TreeView_SetImageList(tree, images, TVSIL_NORMAL));
  // The pre-selection, else the first entry of the name-sorted list.
  QX_Macro* chosen = Preselected_script(store.commandLineCopy, store.scripts);
  if (!chosen) {
    for (QX_Macro* script = store.scripts; script; script = script->next)
      if (Sorted_script_position(store.scripts, script) == 0) chosen = script;
  }
  g_main.current = chosen;
  // The list box is filled before Copy_selection_to_list runs, which can only select lines that
  // exist.
  Fill_list(dialog, chosen);
  store.chosenPosition = Sorted_script_position(store.scripts, chosen);
  Build_tree(dialog, chosen);
  Copy_selection_to_list(dialog);
  Update_buttons(dialog);
  Set_editor_script_tree(tree);
  // The tree's own window procedure is kept before it is replaced. The dialog holds a copy as
  // well, which WM_DESTROY uses to put it back.
  SetPropW(tree, u"OldTreeView", reinterpret_cast<HANDLE>(GetWindowLongPtrW(tree, GWLP_WNDPROC)));
  SetPropW(dialog, u"OldTreeView", GetPropW(tree, u"OldTreeView"));
  SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Script_tree_proc));
  SetFocus(tree);
  // FALSE tells Windows that the focus has been set here and must not go to the first control.
  return FALSE;
}

// The value returned is the answer to the notification; Main_proc passes it on through
// DWLP_MSGRESULT.
LRESULT Tree_notify(HWND dialog, NMHDR* header) {
  HWND tree = Tree(dialog);
  switch (header->code) {
    case TVN_SELCHANGED:
      // Posted, so that the selection is read after the tree has finished changing it.
      PostMessageW(dialog, WM_QL_COPY_SELECTION, 0, 0);
      return 0;
    case NM_DBLCLK: {
      HTREEITEM item = TreeView_GetSelection(tree);
      if (item && Item_script(tree, item)) {
        // A double click means this one script; other selected items would make Command_edit
        // return without doing anything.
        Clear_tree_selection(tree);
        TreeView_SelectItem(tree, item);
        Command_edit(dialog);
        return 1;
      }
      return 0;
    }
    case TVN_BEGINLABELEDIT: {
      auto* info = reinterpret_cast<NMTVDISPINFOW*>(header);
      // Nonzero refuses the edit of the label.
      return Is_group(tree, info->item.hItem) ? 0 : 1;  // scripts are renamed in their sheet
    }
    case TVN_ENDLABELEDIT: {
      auto* info = reinterpret_cast<NMTVDISPINFOW*>(header);
      // No text means that the edit was cancelled.
      if (!info->item.pszText) return 0;
      const Text name = info->item.pszText;
      Text problem = Group_name_problem(name);
      HTREEITEM same = Find_child(tree, TreeView_GetParent(tree, info->item.hItem), name, true);
      if (problem.empty() && same && same != info->item.hItem)
        problem = u"A group named \"" + name + u"\" already exists here.";
      if (!problem.empty()) {
        Ask(dialog, problem, u"Add Group", MB_OK | MB_ICONEXCLAMATION);
        return 0;
      }
      // The item takes its new text only after this handler has answered 1, so the sorting is
      // posted and done afterwards.
      PostMessageW(dialog, WM_QL_SORT_SIBLINGS, 0, reinterpret_cast<LPARAM>(info->item.hItem));
      Mark_changed(dialog);
      return 1;
    }
    default:
      return 0;
  }
}

INT_PTR CALLBACK Main_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return Init_main(dialog);
    case WM_QL_UPDATE_BUTTONS:
      Update_buttons(dialog);
      return TRUE;
    case WM_QL_COPY_SELECTION:
      Copy_selection_to_list(dialog);
      Update_buttons(dialog);
      return TRUE;
    case WM_SCRIPT_TREE_SELECTION:
      PostMessageW(dialog, WM_QL_COPY_SELECTION, 0, 0);
      return TRUE;
    case WM_QL_SORT_SIBLINGS: {
      HWND tree = Tree(dialog);
      HTREEITEM parent = TreeView_GetParent(tree, reinterpret_cast<HTREEITEM>(lParam));
      TreeView_SortChildren(tree, parent ? parent : TVI_ROOT, FALSE);
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header->idFrom != IDC_QL_TREE) return FALSE;
      // A dialog procedure's own return value only says that the message was handled; the result
      // for the sender goes in here.
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, Tree_notify(dialog, header));
      return TRUE;
    }
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      // The message can come before WM_INITDIALOG has measured the window, when the width is still
      // 0. Equal minimum and maximum widths then allow a person to change the height only.
      if (g_main.initialWidth) {
        info->ptMinTrackSize.x = info->ptMaxTrackSize.x = g_main.initialWidth;
        info->ptMinTrackSize.y = g_main.initialHeight / 2;
      }
      return TRUE;
    }
    case WM_SIZE:
      if (Flag(dialog, u"MinMaxWidth")) Apply_layout(dialog, LOWORD(lParam), HIWORD(lParam));
      return TRUE;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of this parameter itself, hence the mask; the second
      // comparison accepts an id that has such bits of its own.
      if ((wParam & 0xFFF0) == IDD_QUILLET_ABOUT || wParam == IDD_QUILLET_ABOUT) {
        Show_about_box(dialog, g_main.resources);
        return TRUE;
      }
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      switch (id) {
        case IDC_QL_DONE:
          End_main(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
          if (qx::display::EndingUnattended()) {
            // Nobody to answer: the changes are kept in a recovery copy
            // (Run_quillet), not discarded.
            g_main.store->unsaved = Flag(dialog, u"Changed") != 0;
            // End_main does this only for OK, but the groups must also be current when the changes
            // are to be kept.
            if (g_main.store->unsaved) Rebuild_group_list(dialog);
            End_main(dialog, IDCANCEL);
            return TRUE;
          }
          if (TreeView_GetEditControl(Tree(dialog))) return TRUE;  // Escape ends the label edit only
          // The question comes only after a change, and No is the default button, so a stray
          // Return does not lose the work.
          if (Flag(dialog, u"Changed") &&
              Ask(dialog, u"Do you want to discard all changes?", u"Discard Changes?", MB_YESNO | MB_DEFBUTTON2) != IDYES)
            return TRUE;
          End_main(dialog, IDCANCEL);
          return TRUE;
        case IDC_QL_ADD:
          Command_add(dialog);
          return TRUE;
        case IDC_QL_EDIT:
          Command_edit(dialog);
          return TRUE;
        case IDC_QL_DELETE:
          Command_delete(dialog);
          return TRUE;
        case IDC_QL_IMPORT:
          Command_import(dialog);
          return TRUE;
        case IDC_QL_EXPORT:
          Command_export(dialog);
          return TRUE;
        case IDC_QL_SAVE_AS_TEXT:
          Command_save_as_text(dialog);
          return TRUE;
        case IDC_QL_EDIT_AS_TEXT:
        case IDC_QL_ADD_AS_TEXT:
        case IDC_QL_IMPORT_TEXT:
          Command_text(dialog, id);
          return TRUE;
        case IDC_QL_RENAME_GROUP:
          Command_group_dialog(dialog, false);
          return TRUE;
        case IDC_QL_ADD_GROUP:
          Command_group_dialog(dialog, true);
          return TRUE;
        case IDC_QL_MOVE_GROUP:
          Command_move_group(dialog);
          return TRUE;
        case IDC_QL_MOVE_SCRIPTS:
          Command_move_scripts(dialog);
          return TRUE;
        case IDC_QL_COPY_SCRIPTS:
          Command_copy_scripts(dialog);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_DESTROY: {
      HWND tree = Tree(dialog);
      // Put back while the tree still exists and before the property that holds the procedure is
      // removed.
      if (auto own = reinterpret_cast<LONG_PTR>(GetPropW(dialog, u"OldTreeView")))
        SetWindowLongPtrW(tree, GWLP_WNDPROC, own);
      RemovePropW(tree, u"OldTreeView");
      for (const char16_t* name : {u"Changed", u"MinMaxWidth", u"MinHeight", u"TopMargin", u"RightMarginList",
                                   u"BottomMarginList", u"TopFirstRowButtons", u"TopSecondRowButtons",
                                   u"TopThirdRowButtons", u"OldTreeView"})
        RemovePropW(dialog, name);
      // A tree control does not destroy the image list it was given, so that is done here.
      if (HIMAGELIST images = TreeView_GetImageList(tree, TVSIL_NORMAL)) ImageList_Destroy(images);
      Set_editor_script_tree(nullptr);
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

std::u16string Group_name_problem(const std::u16string& name) {
  // The length counts UTF-16 units. An empty answer means that the name is accepted; otherwise the
  // answer is the text to show, used by the dialog and by the label edit alike.
  if (name.size() > static_cast<size_t>(kGroupNameMax)) {
    const std::string text = "The group name is too long (" + std::to_string(name.size()) +
                             "). The maximum length is " + std::to_string(kGroupNameMax) + " characters.";
    // The message is plain ASCII, so copying it character by character gives correct UTF-16.
    return Text(text.begin(), text.end());
  }
  if (name.empty()) return u"The group name cannot be empty.";
  if (name.find(u'\\') != Text::npos) return u"The group name cannot contain the '\\' character.";
  return {};
}

void Show_about_box(HWND owner, HINSTANCE resources) {
  DialogBoxParamW(resources, MAKEINTRESOURCEW(IDD_QUILLET_ABOUT), owner, About_proc, 0);
}

INT_PTR Run_main_dialog(ScriptStore& store, HINSTANCE resources, HWND owner) {
  // Starts from a clean state, so that nothing of an earlier run is left, and clears it again at
  // the end so that no pointer to the caller's store remains. The call blocks until End_main ends
  // the dialog with IDOK or IDCANCEL.
  g_main = MainState{};
  g_main.store = &store;
  g_main.resources = resources;
  const INT_PTR result =
      DialogBoxParamW(resources, MAKEINTRESOURCEW(IDD_QUILLET_MAIN), owner, Main_proc, 0);
  g_main = MainState{};
  return result;
}
