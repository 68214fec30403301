// The screen list commands: moving through the screens, reordering them
// (a screen takes the collection of the neighbour it now sits by), moving
// them into a collection, duplicating, deleting and renaming them.
#include "desktop/reformatdesign/screen_commands.h"

#include <cstdio>

#include "desktop/reformatdesign/collection_dialogs.h"
#include "desktop/reformatdesign/gridmorph_doc.h"
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/main_frame.h"
#include "desktop/reformatdesign/screen_names.h"
#include "desktop/reformatdesign/tree_view.h"

using namespace gridmorph;

namespace {

// This limit covers the screen's own name only, in the edit control and in the dialog's data
// validation. The whole path with its collection is cut separately to kScreenNameUnits.
constexpr int kScreenNameChars = 100;
constexpr DWORD kRenameScreenHelp = HELP_TOPIC_BASE + IDD_RENAME_SCREEN;

void Refresh_tree() {
  if (CMainFrame* frame = Gridmorph_main_frame()) frame->RefreshTreePane();
}

// Walks the singly linked list from the start, as a screen holds no link back. In A, B, C the
// result for C is B and for A it is null. A screen that is not in the list yields the last
// element, so callers must pass a linked one.
CScreenGroup* Predecessor_of(CScreenGroup* first, const CScreenGroup* screen) {
  CScreenGroup* before = nullptr;
  for (CScreenGroup* at = first; at && at != screen; at = at->m_pNext) before = at;
  return before;
}

// "%s\%s": the neighbour's collection and the screen's own name; an empty
// collection leaves the name starting with the backslash.
void Take_collection_of(CScreenGroup* screen, const CScreenGroup* neighbour) {
  // Without a capture on both sides there is no name to read or write, and the screen keeps the
  // name it has.
  if (!screen || !neighbour || !screen->m_pCaptured || !neighbour->m_pCaptured) return;
  const std::string collection = Split_screen_path(*neighbour->m_pCaptured).collection;
  // "A\S" next to "B\T" becomes "B\S". Next to a plain "T" it becomes "\S", which
  // Split_screen_path reads back as an empty collection and the name "S". Join_screen_path would
  // leave that backslash out.
  screen->m_pCaptured->name = Cut_to_units(collection + "\\" + Screen_name(*screen->m_pCaptured), kScreenNameUnits);
}

// Takes a screen's item out of the tree before the screen goes (a
// detached item would look like an empty collection to the tree's rebuild).
void Remove_tree_entry(const CScreenGroup* screen) {
  CMainFrame* frame = Gridmorph_main_frame();
  CTreeScreensView* tree = frame ? frame->TreePane() : nullptr;
  if (!tree || !tree->m_hWnd) return;
  HTREEITEM item = tree->ItemOfScreen(screen);
  if (!item) return;
  // The tree remembers these two items by handle, and a handle is invalid once its item is
  // deleted, so both are cleared before DeleteItem.
  if (tree->m_hCurrent == item) tree->m_hCurrent = nullptr;
  if (tree->m_hAnchor == item) tree->m_hAnchor = nullptr;
  tree->GetTreeCtrl().DeleteItem(item);
}

// How many leading parts of `chosen` start the other collection: the text
// up to the end of each part against as many characters of the other.
int Matching_parts(const std::string& chosen, const std::string& other) {
  int count = 0;
  // The loop runs to chosen.size() inclusive, so the last part counts although no backslash
  // follows it. "A\B" gives 2 against "A\B\C", 1 against "A\C" (the text "A" fits, "A\B" does not)
  // and 0 against an empty collection.
  for (size_t end = 0; end <= chosen.size(); ++end) {
    if (end < chosen.size() && chosen[end] != '\\') continue;
    if (other.size() < end || other.compare(0, end, chosen, 0, end) != 0) break;
    ++count;
  }
  return count;
}

}  // namespace

// --- Rename Screen (222) ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CRenameScreen, CDialog)
  ON_BN_CLICKED(IDC_RENAME_SCREEN_HELP, OnHelp)
END_MESSAGE_MAP()

CRenameScreen::CRenameScreen(CWnd* parent) : CDialog(IDD_RENAME_SCREEN, parent) {}

BOOL CRenameScreen::OnInitDialog() {
  CString title;
  GetWindowText(title);
  // m_name still holds the caller's text here. The base OnInitDialog below then runs the data
  // exchange that puts the same text into the edit control.
  SetWindowText(title + u" - \"" + m_name + u"\"");
  ::SendDlgItemMessageW(m_hWnd, IDC_RENAME_SCREEN_NAME, EM_LIMITTEXT, kScreenNameChars, 0);
  return CDialog::OnInitDialog();
}

void CRenameScreen::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, IDC_RENAME_SCREEN_NAME, m_name);
  DDV_MaxChars(dx, m_name, kScreenNameChars);
}

void CRenameScreen::OnHelp() { WinHelp(kRenameScreenHelp); }

// --- Navigation ------------------------------------------------------------------------------------

void CGridmorphDoc::GoToScreen(CScreenGroup* target) {
  // The order of the tests matters: ValidateForSave is called only when there is a different
  // screen to go to, and it is given the screen being left. When it reports a decline, the current
  // screen and the selection stay as they are.
  if (target && target != m_pCurrentScreen && ValidateForSave(m_pCurrentScreen, true, false) != kValidateDeclined) {
    m_pCurrentScreen = target;
    ClearSelection();
  }
  // Runs on each path, also when the target is null, is already current or the validation was
  // declined.
  CurrentChanged();
}

void CGridmorphDoc::OnPreviousScreen() {
  // On the first screen the predecessor is null, which GoToScreen takes as no move. The other
  // three commands rely on the same rule at the end of the list and when the list is empty.
  GoToScreen(m_pCurrentScreen ? Predecessor_of(m_pFirstScreen, m_pCurrentScreen) : nullptr);
}
void CGridmorphDoc::OnNextScreen() { GoToScreen(m_pCurrentScreen ? m_pCurrentScreen->m_pNext : nullptr); }
void CGridmorphDoc::OnFirstScreen() { GoToScreen(m_pFirstScreen); }
void CGridmorphDoc::OnLastScreen() { GoToScreen(m_pLastScreen); }

void CGridmorphDoc::OnUpdateScreenNotFirst(CCmdUI* ui) {
  ui->Enable(m_pCurrentScreen && m_pCurrentScreen != m_pFirstScreen);
}
void CGridmorphDoc::OnUpdateScreenNotLast(CCmdUI* ui) { ui->Enable(m_pCurrentScreen && m_pCurrentScreen->m_pNext); }
void CGridmorphDoc::OnUpdateHasCurrentScreen(CCmdUI* ui) { ui->Enable(m_pCurrentScreen != nullptr); }

// --- Reordering ------------------------------------------------------------------------------------

namespace {

// Takes the screen out of the list and puts it after `after` (first when
// null), keeping both ends right.
void Relink(CScreenGroup*& first, CScreenGroup*& last, CScreenGroup* screen, CScreenGroup* after) {
  // Preconditions: `screen` is linked in this list, and `after` is null or another linked screen;
  // passing `screen` itself would link it to itself. Moving C after A in A, B, C first leaves A, B
  // with `last` on B, then gives A, C, B, and `last` stays on B because C now has a successor.
  CScreenGroup* before = Predecessor_of(first, screen);
  if (before) before->m_pNext = screen->m_pNext;
  else first = screen->m_pNext;
  // For a lone screen `before` is null, so both ends are null for a moment; linking it in again
  // and the final check on m_pNext restore them.
  if (last == screen) last = before;
  if (after) {
    screen->m_pNext = after->m_pNext;
    after->m_pNext = screen;
  } else {
    screen->m_pNext = first;
    first = screen;
  }
  if (!screen->m_pNext) last = screen;
}

}  // namespace

void CGridmorphDoc::OnMakePreviousScreen() {
  CScreenGroup* screen = m_pCurrentScreen;
  CScreenGroup* passed = screen ? Predecessor_of(m_pFirstScreen, screen) : nullptr;
  if (!passed) return;  // first already: nothing to change
  // To move up one place the screen goes behind the predecessor of the one it passes. With C
  // current in A, B, C, `passed` is B and the new predecessor is A, which gives A, C, B. With B
  // current that predecessor is null and B becomes first.
  Relink(m_pFirstScreen, m_pLastScreen, screen, Predecessor_of(m_pFirstScreen, passed));
  // Looked up again after the relink, because the collection comes from the screen now in front. A
  // screen that has become first has none in front and takes the collection of the one it passed,
  // which now follows it.
  CScreenGroup* before = Predecessor_of(m_pFirstScreen, screen);
  Take_collection_of(screen, before ? before : passed);
  Refresh_tree();
  ChangeStep(true);
}

void CGridmorphDoc::OnMakeNextScreen() {
  CScreenGroup* screen = m_pCurrentScreen;
  CScreenGroup* passed = screen ? screen->m_pNext : nullptr;
  if (!passed) return;  // last already
  // The passed screen ends up directly in front, so it serves both as the link position and as the
  // source of the collection.
  Relink(m_pFirstScreen, m_pLastScreen, screen, passed);
  Take_collection_of(screen, passed);
  Refresh_tree();
  ChangeStep(true);
}

void CGridmorphDoc::OnMakeFirstScreen() {
  CScreenGroup* screen = m_pCurrentScreen;
  // Kept before the relink, which changes m_pFirstScreen through its reference parameter.
  // Afterwards this is the screen right behind the moved one, whose collection it takes.
  CScreenGroup* formerFirst = m_pFirstScreen;
  if (!screen || screen == formerFirst) return;
  Relink(m_pFirstScreen, m_pLastScreen, screen, nullptr);
  Take_collection_of(screen, formerFirst);
  Refresh_tree();
  ChangeStep(true);
}

void CGridmorphDoc::OnMakeLastScreen() {
  CScreenGroup* screen = m_pCurrentScreen;
  // Kept by value for the same reason as in OnMakeFirstScreen: Relink moves m_pLastScreen while
  // this pointer is still needed as the new predecessor and for the collection.
  CScreenGroup* formerLast = m_pLastScreen;
  if (!screen || screen == formerLast) return;
  Relink(m_pFirstScreen, m_pLastScreen, screen, formerLast);
  Take_collection_of(screen, formerLast);
  Refresh_tree();
  ChangeStep(true);
}

// --- The tree's selection --------------------------------------------------------------------------

std::vector<CScreenGroup*> CGridmorphDoc::SelectedScreens() const {
  std::vector<CScreenGroup*> screens;
  CMainFrame* frame = Gridmorph_main_frame();
  if (CTreeScreensView* tree = frame ? frame->TreePane() : nullptr) {
    if (tree->m_hWnd) {
      for (HTREEITEM item : tree->MarkedItems()) {
        CScreenGroup* screen = tree->ScreenOf(item);
        // Marked items that have no screen, or whose screen is not in this document's list, are
        // left out.
        if (screen && IndexOfScreen(screen) >= 0) screens.push_back(screen);
      }
    }
  }
  // With no usable mark in the tree, or no tree window, the commands act on the current screen.
  // The result is empty only when there is no current screen either.
  if (screens.empty() && m_pCurrentScreen) screens.push_back(m_pCurrentScreen);
  return screens;
}

// --- Move Screen -----------------------------------------------------------------------------------

bool CGridmorphDoc::MoveScreensInto(const std::vector<CScreenGroup*>& screens, const std::string& collection) {
  if (collection.empty()) return false;
  bool changed = false;
  for (CScreenGroup* screen : screens) {
    if (!screen->m_pCaptured || IndexOfScreen(screen) < 0) continue;
    const std::string name = Cut_to_units(collection + "\\" + Screen_name(*screen->m_pCaptured), kScreenNameUnits);
    // A screen whose full name would not change is skipped entirely, so it also keeps its place in
    // the list.
    if (name == screen->m_pCaptured->name) continue;
    screen->m_pCaptured->name = name;
    changed = true;
    // After the first run of screens whose collections match best.
    CScreenGroup* anchor = nullptr;
    // Starting at -1 lets the first other screen become the anchor even with a count of 0. From
    // there the anchor advances while the count holds or rises and stops at the first drop: counts
    // 0, 1, 1, 0 put the screen after the third one. Screens moved earlier in this call already
    // carry the new collection, so the next one lands behind them and they keep their order.
    int best = -1;
    for (CScreenGroup* other = m_pFirstScreen; other; other = other->m_pNext) {
      if (other == screen) continue;
      const int count =
          other->m_pCaptured ? Matching_parts(collection, Split_screen_path(*other->m_pCaptured).collection) : 0;
      if (count < best) break;
      best = count;
      anchor = other;
    }
    if (!anchor) {
      if (screen != m_pLastScreen) Relink(m_pFirstScreen, m_pLastScreen, screen, m_pLastScreen);
    } else if (anchor->m_pNext != screen) {
      Relink(m_pFirstScreen, m_pLastScreen, screen, anchor);
    }
  }
  return changed;
}

void CGridmorphDoc::OnMoveScreen() {
  if (!m_pCurrentScreen) return;
  // The selection is read before the dialog opens, so the screens to move are settled by then.
  const std::vector<CScreenGroup*> screens = SelectedScreens();
  CSelectScreenCollection select(false, AfxGetMainWnd());
  select.m_pDocument = this;
  if (m_pCurrentScreen->m_pCaptured) {
    // The path is split twice to get the innermost collection: "A\B\S" gives "A\B", and splitting
    // that gives "B" as the preselected name.
    const std::string collection = Split_screen_path(*m_pCurrentScreen->m_pCaptured).collection;
    select.m_preselected = CString(Wide_of(Split_screen_path(collection).name).c_str());
  }
  if (select.DoModal() != IDOK) return;
  if (!MoveScreensInto(screens, Utf8_of(select.m_chosen.GetString()))) return;  // nothing moved
  Refresh_tree();
  ChangeStep(true);
}

// --- Duplicate, delete, rename ---------------------------------------------------------------------

void CGridmorphDoc::OnDuplicateScreen() {
  CScreenGroup* screen = m_pCurrentScreen;
  if (!screen) return;
  CScreenGroup* copy = screen->Clone();
  if (!copy) return;
  // The copy is told apart by its name: "Entry (2)", or the next number
  // no screen of its collection has.
  if (copy->m_pCaptured) {
    // The number is added to the whole own name, so a copy of "Entry (2)" is first tried as "Entry
    // (2) (2)".
    const std::string name = Screen_name(*copy->m_pCaptured);
    const std::string collection = Split_screen_path(*copy->m_pCaptured).collection;
    for (int number = 2;; ++number) {
      const std::string candidate = name + " (" + std::to_string(number) + ")";
      // Full paths are compared, so a screen of the same name in another collection does not make
      // the candidate taken. The copy is not linked yet and cannot match itself.
      const std::string path = Join_screen_path(collection, candidate);
      bool taken = false;
      for (const CScreenGroup* other = m_pFirstScreen; other && !taken; other = other->m_pNext)
        taken = other->m_pCaptured && other->m_pCaptured->name == path;
      if (!taken) {
        Set_screen_name(*copy->m_pCaptured, candidate);
        break;
      }
    }
  }
  // The copy takes over the successor before the original points to the copy; the other way round
  // the rest of the list would be lost. If the original was last, m_pLastScreen has to follow as
  // well.
  copy->m_pNext = screen->m_pNext;
  screen->m_pNext = copy;
  if (m_pLastScreen == screen) m_pLastScreen = copy;
  m_pCurrentScreen = copy;
  ClearSelection();
  Refresh_tree();
  ChangeStep(true);
  AfxMessageBox(u"The current screen is the duplicate screen.\nThe original screen is the previous screen.",
                MB_OK | MB_ICONINFORMATION);
}

int CGridmorphDoc::DeleteScreens(const std::vector<CScreenGroup*>& screens) {
  int deleted = 0;
  for (CScreenGroup* screen : screens) {
    // Checked before the screen is used, since an entry may no longer be in the document.
    if (IndexOfScreen(screen) < 0) continue;
    // Only a screen with layout items or tests needs a confirmation, and No is the default button.
    // Any answer but Yes leaves the loop: the remaining screens stay, those deleted before are
    // gone and are counted in the result.
    if ((screen->HasLayoutItems() || screen->HasTests()) &&
        AfxMessageBox(u"If you delete this screen, you will also delete the modifications and/or verifications "
                      u"associated with this screen.\n\nAre you sure you want to delete this screen?",
                      MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
      break;
    // The tree item is looked up by the screen's pointer, so this has to come before RemoveScreen.
    Remove_tree_entry(screen);
    if (RemoveScreen(screen)) ++deleted;
  }
  return deleted;
}

void CGridmorphDoc::OnDeleteScreens() {
  if (!m_pCurrentScreen) return;
  // Every deletion is recorded, also when No ends the command midway, so
  // that one Undo brings back exactly what this command deleted.
  if (DeleteScreens(SelectedScreens()) == 0) return;
  Refresh_tree();
  ChangeStep(true);
}

void CGridmorphDoc::OnRenameScreen() {
  CScreenGroup* screen = m_pCurrentScreen;
  if (!screen || !screen->m_pCaptured) return;
  CRenameScreen dialog(AfxGetMainWnd());
  const std::string old = Screen_name(*screen->m_pCaptured);
  dialog.m_name = CString(Wide_of(old).c_str());
  if (dialog.DoModal() != IDOK) return;
  const std::string name = Utf8_of(dialog.m_name.GetString());
  // An empty or unchanged name ends the command without a tree refresh or a ChangeStep.
  if (name.empty() || name == old) return;
  Set_screen_name(*screen->m_pCaptured, name);
  Refresh_tree();
  ChangeStep(false);
}
