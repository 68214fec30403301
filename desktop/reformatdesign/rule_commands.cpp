/*
 * Carries out the editor's rule commands on the current screen and decides which of them are
 * enabled. A command runs a dialog, writes the result into the screen's layout, test, support or
 * closing list, and then calls ChangeStep once to record the edit. The four selection pointers are
 * shared state: they point into those lists, so code that removes an item must also clear or move
 * its selection. Commands that reach other screens of a collection pass true to ChangeStep when
 * any of those changed.
 */
#include "desktop/reformatdesign/rule_commands.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "desktop/reformatdesign/client_files.h"
#include "desktop/reformatdesign/collection_dialogs.h"
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/main_frame.h"
#include "desktop/reformatdesign/rule_dialogs.h"
#include "desktop/reformatdesign/screen_names.h"
#include "desktop/reformatdesign/speech_dialogs.h"
#include "shared/text/text.h"

using namespace gridmorph;

namespace {

// The limits count encoded bytes, not characters: in UTF-8 a text of two-byte letters keeps at
// most 598 of them here.
constexpr int kTextItemBytes = 1196;
constexpr int kFieldValueBytes = 999;
constexpr int kSettingsBytes = 1999;
constexpr int kPreviewFontSize = 12;
// Matched text longer than this many cells is cut when it is edited. The value must not exceed
// kReformatCells, the size of the arrays the text is copied into.
constexpr int kMatchTextCells = 132;

}  // namespace

// --- Appends --------------------------------------------------------------------------------------

CSupportActionTextToSpeech_Text* Append_tts_text_action(SupportActionList* list, const WCHAR* text,
                                                        const char* settings, const char* temporarySettings) {
  // The item joins the list first and is filled in afterwards. Null means that no item could be
  // made; callers test for it before they select the new item. The other append functions work the
  // same way.
  auto* action = Append_new<CSupportActionTextToSpeech_Text>(list);
  if (action) action->Set(text, settings, temporarySettings);
  return action;
}

CSupportActionTextToSpeech_Copy* Append_tts_copy_action(SupportActionList* list, int row, int column, int length,
                                                        const char* settings, const char* temporarySettings) {
  auto* action = Append_new<CSupportActionTextToSpeech_Copy>(list);
  if (action) action->Set(row, column, length, settings, temporarySettings);
  return action;
}

CSupportActionScript* Append_script_action(SupportActionList* list, const char* name, const char* arguments,
                                           const char* parameters, int dontLaunchIfRunning, int stopOnChange,
                                           int waitForScript) {
  auto* action = Append_new<CSupportActionScript>(list);
  if (action) action->Set(name, arguments, parameters, dontLaunchIfRunning, stopOnChange, waitForScript);
  return action;
}

CClosingActionTextToSpeech_Text* Append_closing_tts_text_action(ClosingActionList* list, const WCHAR* text,
                                                                const char* settings,
                                                                const char* temporarySettings) {
  auto* action = Append_new<CClosingActionTextToSpeech_Text>(list);
  if (action) action->Set(text, settings, temporarySettings);
  return action;
}

CClosingActionScript* Append_closing_script_action(ClosingActionList* list, const char* name, const char* arguments,
                                                   const char* parameters, int dontLaunchIfRunning,
                                                   DWORD waitMilliseconds) {
  auto* action = Append_new<CClosingActionScript>(list);
  if (action) action->Set(name, arguments, parameters, dontLaunchIfRunning, waitMilliseconds);
  return action;
}

bool Has_field_value_item(const CScreenModifications* layout, const CapturedField& field) {
  if (!layout) return false;
  for (const CReformatActionBase* item = layout->m_items.m_pHead; item; item = item->m_pNext) {
    // The type is checked before the cast, since the list mixes several item classes. An item
    // belongs to the field when it starts at the same row and column; the value and its length
    // play no part.
    if (item->GetType() != kActionFieldValue) continue;
    const auto* value = static_cast<const CReformatActionFieldValue*>(item);
    if (value->GetRow() == field.row && value->GetColumn() == field.column) return true;
  }
  return false;
}

bool Has_field_test(const VerificationList* list, const CapturedField& field) {
  // A null list counts as empty, so callers can pass a screen's list before any test was added.
  for (const CVerifyScreenTestBase* test = list ? list->m_pHead : nullptr; test; test = test->m_pNext) {
    if (test->GetType() != kTestField) continue;
    const auto* fieldTest = static_cast<const CVerifyScreenTestField*>(test);
    if (fieldTest->GetRow() == field.row && fieldTest->GetColumn() == field.column) return true;
  }
  return false;
}

CSupportActionSpeechToText* Append_speech_to_text_action(SupportActionList* list, const char* grammar,
                                                         WORD emulation, WORD key, int delay, const char* settings) {
  auto* action = Append_new<CSupportActionSpeechToText>(list);
  if (action) {
    action->Set(grammar, emulation, key, delay, settings, "", "", "");
    // Starts without verification; Store_speech replaces this when the dialog asks for it.
    action->SetVerification(0, "", "", "", "", "", 0);
  }
  return action;
}

bool Has_speech_to_text_action(const SupportActionList* list) {
  for (const CSupportActionBase* action = list ? list->m_pHead : nullptr; action; action = action->m_pNext)
    if (action->GetType() == kSupportSpeechToText) return true;
  return false;
}

// --- Helpers of the commands ----------------------------------------------------------------------

namespace {

CWnd* Owner() { return AfxGetMainWnd(); }

// Gives an empty path for a null screen, for one without captured data and for one outside any
// collection, so the three cannot be told apart here.
std::string Collection_of(const CScreenGroup* screen) {
  return screen && screen->m_pCaptured ? Split_screen_path(*screen->m_pCaptured).collection : std::string();
}

// The screens of `screen`'s collection (exactly the same path) but itself.
template <class Fn>
void For_collection(CScreenGroup* first, const CScreenGroup* screen, Fn fn) {
  // Taken once before the walk. For a screen outside any collection the path is empty, and the
  // callback then gets the other captured screens that are outside one too.
  const std::string collection = Collection_of(screen);
  for (CScreenGroup* other = first; other; other = other->m_pNext)
    if (other != screen && other->m_pCaptured && Collection_of(other) == collection) fn(other);
}

template <class Item, class Base>
Item* Selected_as(Base* selected, int type) {
  // Checks only the type, not that the item is in the current screen's list; callers add that
  // check with Contains or RuleCommandEnabled. The type is read through the pointer, so the
  // selection has to be null or point to an item that still exists.
  return selected && selected->GetType() == type ? static_cast<Item*>(selected) : nullptr;
}

DisplayAttribute With_background(DisplayAttribute attribute, int background) {
  // The second byte holds the background, and the other bits are kept. The choice is counted from
  // 1: attribute 0x1207 with background 3 becomes 0x0207. A choice of 0 leaves the byte at zero.
  attribute &= ~static_cast<DisplayAttribute>(0xFF00);
  if (background > 0) attribute |= static_cast<DisplayAttribute>(background - 1) << 8;
  return attribute;
}

void Recolour(CScreenModifications* layout, int background) {
  // Only texts and copy regions carry colours of their own, so other items are passed over.
  for (CReformatActionBase* item = layout->m_items.m_pHead; item; item = item->m_pNext) {
    if (item->GetType() == kActionText) {
      auto* text = static_cast<CReformatActionText*>(item);
      text->m_dwAttribute = With_background(text->m_dwAttribute, background);
    } else if (item->GetType() == kActionCopyRegion) {
      auto* copy = static_cast<CReformatActionCopyRegion*>(item);
      // A copy region uses its restyle attribute according to its mode, so the flag is set along
      // with the new background; the other mode bits stay.
      copy->m_dwRestyleMode |= kRestyleAlways;
      copy->m_dwRestyleAttribute = With_background(copy->m_dwRestyleAttribute, background);
    }
  }
}

CString Wide(const char* utf8) { return CString(Wide_of(utf8 ? utf8 : "").c_str()); }

CString Text_of_item(const CReformatActionText* item) { return Wide(item->GetText()); }

void Set_text_item(CReformatActionText* item, bool variable, const std::string& text, DisplayAttribute attribute,
                   int sizeMode) {
  if (variable) item->SetVariable(text.c_str(), attribute, sizeMode);
  else item->SetText(text.c_str(), attribute, sizeMode);
}

// Keeps an edited text inside its layout: a text that now runs past the
// last row or column moves back so that it ends on it (never above row 0
// or left of column 0).
void Keep_inside(CReformatActionText* item) {
  // An item that is not in a layout has no bounds to keep to.
  const CScreenModifications* layout = item->m_pOwner;
  if (!layout) return;
  const ReformatRect rect = item->GetRegion();
  int row = item->m_nRow;
  int column = item->m_nColumn;
  // Rows count from 0, so the last one is m_wRows - 1. In a layout of 24 rows, an item at row 22
  // whose region ends at row 25 is two rows too low and moves to row 20. Columns work the same
  // way.
  if (rect.bottom >= layout->m_wRows) row = std::max(0, row - (rect.bottom - (layout->m_wRows - 1)));
  if (rect.right >= layout->m_wColumns) column = std::max(0, column - (rect.right - (layout->m_wColumns - 1)));
  // Moved only when something changed, so an item that fits keeps its position untouched.
  if (row != item->m_nRow || column != item->m_nColumn) item->SetPosition(row, column);
}

void Tell_if_text_is_cut(const CReformatActionText* item) {
  // A variable's width is known only when the client fills it in.
  if (!item || item->IsVariable()) return;
  Tell_if_cut(item->m_pOwner, item->GetRegion(), u"The text",
              u"Shorten the text, choose a smaller size, or widen the screen with Screen Size.");
}

std::u16string Match_text(const CVerifyScreenTestTextMatches* test) {
  std::u16string text;
  // One character is taken from each cell. The second bound keeps the loop inside the array
  // whatever length the test carries.
  for (int i = 0; i < test->m_nLength && i < kReformatCells; ++i) text += static_cast<char16_t>(test->m_awChars[i]);
  return text;
}

}  // namespace

void Tell_if_cut(const CScreenModifications* layout, const ReformatRect& region, const char16_t* what,
                 const char16_t* remedy) {
  // The region's right column is inclusive and counts from 0, so it is cut as soon as it equals
  // the width. In an 80-column layout a region from 75 to 84 is reported as 10 columns from column
  // 76, of which the first 5 show.
  if (!layout || region.right < layout->m_wColumns) return;
  CString text;
  text.Format(u"%s takes %d columns from column %d, but the modified screen has %d columns: only its first %d "
              u"show on the device.\n\n%s",
              what, region.right - region.left + 1, region.left + 1, static_cast<int>(layout->m_wColumns),
              std::max(0, static_cast<int>(layout->m_wColumns) - region.left), remedy);
  AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

// --- Enabling -------------------------------------------------------------------------------------

bool CGridmorphDoc::RuleCommandEnabled(UINT id) {
  // Each selection is first looked up in the list of the current screen, and only then asked for
  // its type. A selection that belongs to another screen therefore enables nothing. The handlers
  // use this function again as their own guard, so a change here also changes what they accept.
  CScreenGroup* screen = m_pCurrentScreen;
  const ReformatActionList* layout =
      screen && screen->m_pModifications ? &screen->m_pModifications->m_items : nullptr;
  const bool layoutItem = Contains(layout, static_cast<const CReformatActionBase*>(m_pSelectedLayoutItem));
  const bool test = screen && Contains(screen->m_pTests, static_cast<const CVerifyScreenTestBase*>(m_pSelectedTest));
  const bool support =
      screen && Contains(screen->m_pSupport, static_cast<const CSupportActionBase*>(m_pSelectedSupport));
  const bool closing =
      screen && Contains(screen->m_pClosing, static_cast<const CClosingActionBase*>(m_pSelectedClosing));
  // The membership flag stands first in each of these tests, so GetType is not reached with a null
  // selection.
  auto layoutIs = [&](int type) { return layoutItem && m_pSelectedLayoutItem->GetType() == type; };
  auto testIs = [&](int type) { return test && m_pSelectedTest->GetType() == type; };
  auto supportIs = [&](int type) { return support && m_pSelectedSupport->GetType() == type; };
  auto closingIs = [&](int type) { return closing && m_pSelectedClosing->GetType() == type; };
  // Can_move decides about the direction as well, so an item can be allowed to move later but not
  // earlier.
  auto layoutMove = [&](int where) { return Can_move(layout, static_cast<const CReformatActionBase*>(m_pSelectedLayoutItem), where); };
  auto testMove = [&](int where) {
    return screen && Can_move(screen->m_pTests, static_cast<const CVerifyScreenTestBase*>(m_pSelectedTest), where);
  };
  auto supportMove = [&](int where) {
    return screen && Can_move(screen->m_pSupport, static_cast<const CSupportActionBase*>(m_pSelectedSupport), where);
  };
  auto closingMove = [&](int where) {
    return screen && Can_move(screen->m_pClosing, static_cast<const CClosingActionBase*>(m_pSelectedClosing), where);
  };
  // A screen takes one test of this kind; once there is one, the command that adds it is disabled.
  bool hasNoNewData = false;
  for (const CVerifyScreenTestBase* at = screen && screen->m_pTests ? screen->m_pTests->m_pHead : nullptr; at;
       at = at->m_pNext)
    hasNoNewData |= at->GetType() == kTestNoNewData;
  switch (id) {
    case ID_EDIT_UNDO: return CanUndo();
    case ID_EDIT_REDO: return CanRedo();
    case ID_SCREEN_SIZE:
    case ID_FONT_SIZE:
    case ID_BACKGROUND_COLOR:
    case ID_ADD_VERIFY_HOST_PROFILE:
    case ID_ADD_VERIFY_VARIABLE:
    case ID_ADD_TTS_TEXT:
    case ID_ADD_SCRIPT:
    case ID_ADD_CLOSING_TTS:
    case ID_ADD_CLOSING_SCRIPT:
    case ID_SELECT_NEXT_ITEM:
    case ID_SELECT_PREVIOUS_ITEM:
    case ID_SCREEN_COMMENTS: return screen != nullptr;
    // Stricter than the commands above: text can be added only to a screen that has captured data,
    // which OnAddText checks again.
    case ID_ADD_TEXT: return screen && screen->m_pCaptured;
    case ID_EDIT_TEXT: return layoutIs(kActionText);
    case ID_EDIT_COPY_ATTRIBUTES: return layoutIs(kActionCopyRegion);
    case ID_EDIT_FIELD_VALUE: return layoutIs(kActionFieldValue);
    case ID_MAKE_PREVIOUS_ACTION: return layoutMove(kMoveEarlier);
    case ID_MAKE_NEXT_ACTION: return layoutMove(kMoveLater);
    case ID_MAKE_FIRST_ACTION: return layoutMove(kMoveFirst);
    case ID_MAKE_LAST_ACTION: return layoutMove(kMoveLast);
    case ID_DELETE_ACTION: return layoutItem;
    // These two are enabled whatever is selected; their handlers return without a change when the
    // selection is of another kind.
    case ID_EDIT_VERIFY_TEXT_MATCHES:
    case ID_EDIT_VERIFY_NO_CHANGE: return true;
    case ID_EDIT_VERIFY_TEXT_DIFFERENT: return testIs(kTestTextDifferent);
    case ID_EDIT_VERIFY_HOST_PROFILE: return testIs(kTestHostProfile);
    case ID_EDIT_VERIFY_VARIABLE: return testIs(kTestPersistentVariable);
    case ID_ADD_VERIFY_NO_UPDATES: return screen && !hasNoNewData;
    case ID_MAKE_PREVIOUS_ITEM: return testMove(kMoveEarlier);
    case ID_MAKE_NEXT_ITEM: return testMove(kMoveLater);
    case ID_MAKE_FIRST_ITEM: return testMove(kMoveFirst);
    case ID_MAKE_LAST_ITEM: return testMove(kMoveLast);
    case ID_DELETE_ITEM: return test;
    case ID_EDIT_TTS_TEXT: return supportIs(kSupportTtsText);
    case ID_EDIT_TTS_COPY: return supportIs(kSupportTtsCopy);
    case ID_EDIT_SCRIPT: return supportIs(kSupportScript);
    // One speech-to-text action for each screen, checked again in OnAddSpeechToText.
    case ID_ADD_SPEECH_TO_TEXT: return screen && !Has_speech_to_text_action(screen->m_pSupport);
    case ID_EDIT_SPEECH_TO_TEXT: return supportIs(kSupportSpeechToText);
    case ID_MAKE_PREVIOUS_SUPPORT: return supportMove(kMoveEarlier);
    case ID_MAKE_NEXT_SUPPORT: return supportMove(kMoveLater);
    case ID_MAKE_FIRST_SUPPORT: return supportMove(kMoveFirst);
    case ID_MAKE_LAST_SUPPORT: return supportMove(kMoveLast);
    case ID_DELETE_SUPPORT: return support;
    case ID_EDIT_CLOSING_TTS: return closingIs(kClosingTtsText);
    case ID_EDIT_CLOSING_SCRIPT: return closingIs(kClosingScript);
    case ID_MAKE_PREVIOUS_CLOSING: return closingMove(kMoveEarlier);
    case ID_MAKE_NEXT_CLOSING: return closingMove(kMoveLater);
    case ID_MAKE_FIRST_CLOSING: return closingMove(kMoveFirst);
    case ID_MAKE_LAST_CLOSING: return closingMove(kMoveLast);
    case ID_DELETE_CLOSING: return closing;
    // A closing action alone does not enable it, although it goes with
    // the others.
    case ID_DELETE_SELECTED: return test || layoutItem || support;
    case ID_SHOW_GRID: return true;
    default: return false;
  }
}

void CGridmorphDoc::OnUpdateRuleCommand(CCmdUI* ui) {
  // Serves all the rule commands through their identifier; the grid command alone also shows a
  // check mark for its state.
  ui->Enable(RuleCommandEnabled(ui->m_nID) ? TRUE : FALSE);
  if (ui->m_nID == ID_SHOW_GRID) ui->SetCheck(m_bShowGrid ? 1 : 0);
}

// --- Undo, stepping, grid, comments ---------------------------------------------------------------

void CGridmorphDoc::OnEditUndo() { Undo(); }
void CGridmorphDoc::OnEditRedo() { Redo(); }
void CGridmorphDoc::OnSelectNextItem() { SelectNextItem(); }
void CGridmorphDoc::OnSelectPreviousItem() { SelectPreviousItem(); }

void CGridmorphDoc::OnShowGrid() {
  m_bShowGrid = m_bShowGrid ? 0 : 1;
  // Written at once to the application's settings. The grid is a matter of display and not of the
  // document, so no change step is recorded.
  if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(u"Settings", u"ShowGrid", m_bShowGrid);
  UpdateAllViews(nullptr);
}

void CGridmorphDoc::OnScreenComments() {
  CScreenGroup* screen = m_pCurrentScreen;
  if (!screen || !screen->m_pCaptured) return;
  CEditScreenComments dialog(Owner());
  dialog.m_comment = Wide(screen->m_pCaptured->comment.c_str());
  if (dialog.DoModal() != IDOK) return;
  // The stored comment is compared before and after, not the dialog's text, so an edit that is
  // stored as the same text records no step.
  const std::string before = screen->m_pCaptured->comment;
  Set_screen_comment(*screen->m_pCaptured, gridmorph::Utf8_of(std::u16string(dialog.m_comment.GetString())));
  if (screen->m_pCaptured->comment != before) ChangeStep(false);
}

// --- The layout: size, font size, background ------------------------------------------------------

CScreenModifications* Layout_for(CScreenGroup* screen, const CGridmorphDoc& doc, bool* made) {
  *made = screen->m_pModifications == nullptr;
  // Returns the screen's layout and makes one from the document's defaults if there is none.
  // Through `made` the caller learns that it must take the layout away again if the person
  // cancels.
  return screen->Layout(static_cast<WORD>(doc.m_dwDefaultRows), static_cast<WORD>(doc.m_dwDefaultColumns),
                        static_cast<WORD>(doc.m_dwDefaultFontSize));
}

void Drop_made_layout(CScreenGroup* screen, bool made) {
  // A layout that existed before the dialog is left alone. One made only to fill the dialog goes,
  // so that a cancelled command does not leave the screen with an empty layout.
  if (!made) return;
  delete screen->m_pModifications;
  screen->m_pModifications = nullptr;
}

namespace {

// Every layout of the document: the screens' and the global rules'.
template <class Fn>
void For_every_layout(CGridmorphDoc& doc, Fn fn) {
  // Screens without a layout are skipped and get none here; they take the document's defaults when
  // their layout is made.
  for (CScreenGroup* screen = doc.m_pFirstScreen; screen; screen = screen->m_pNext)
    if (screen->m_pModifications) fn(screen->m_pModifications);
  if (doc.m_pGlobalRules && doc.m_pGlobalRules->m_pModifications) fn(doc.m_pGlobalRules->m_pModifications);
}

}  // namespace

void CGridmorphDoc::OnScreenSize() {
  CScreenGroup* screen = m_pCurrentScreen;
  if (!screen) return;
  bool made = false;
  // The layout is needed before the dialog opens, because its present size is what the dialog
  // shows.
  CScreenModifications* layout = Layout_for(screen, *this, &made);
  if (!layout) return;
  const CapturedScreen* captured = screen->m_pCaptured.get();
  // The captured screen's visible size is passed along, or 0 by 0 when nothing was captured.
  CScreenSize dialog(captured ? captured->visibleRows : 0, captured ? captured->visibleColumns : 0, Owner());
  dialog.m_nRows = layout->m_wRows;
  dialog.m_nColumns = layout->m_wColumns;
  if (dialog.DoModal() != IDOK) {
    Drop_made_layout(screen, made);
    return;
  }
  const WORD rows = static_cast<WORD>(dialog.m_nRows);
  const WORD columns = static_cast<WORD>(dialog.m_nColumns);
  if (!dialog.m_bApplyToAll) {
    // Pressing OK without a change records nothing, unless the layout was made just now: then its
    // existence is the change.
    if (!made && rows == layout->m_wRows && columns == layout->m_wColumns) return;
    Resize_screen_modifications(layout, rows, columns);
  } else {
    // With the choice for all screens the size also becomes the default, so layouts made later
    // match the ones resized here. The current screen needs no step of its own, since its layout
    // is among those visited.
    m_dwDefaultRows = rows;
    m_dwDefaultColumns = columns;
    For_every_layout(*this, [&](CScreenModifications* each) { Resize_screen_modifications(each, rows, columns); });
  }
  ChangeStep(true);
}

void CGridmorphDoc::OnFontSize() {
  CScreenGroup* screen = m_pCurrentScreen;
  if (!screen) return;
  bool made = false;
  CScreenModifications* layout = Layout_for(screen, *this, &made);
  if (!layout) return;
  CFontSize dialog(Owner());
  dialog.m_nFontSize = layout->m_wFontSize;
  // A default of 0 means that none is set, and the dialog then shows 12.
  dialog.m_nDefaultShown = m_dwDefaultFontSize ? static_cast<int>(m_dwDefaultFontSize) : kPreviewFontSize;
  if (dialog.DoModal() != IDOK) {
    Drop_made_layout(screen, made);
    return;
  }
  const WORD size = static_cast<WORD>(dialog.m_nFontSize);
  if (!dialog.m_bApplyToAll) {
    // As with the size, an unchanged value counts as an edit only if the layout was made for this
    // command.
    if (!made && size == layout->m_wFontSize) return;
    layout->m_wFontSize = size;
  } else {
    // Stored as the default too, so that screens without a layout follow the choice once they get
    // one.
    m_dwDefaultFontSize = size;
    For_every_layout(*this, [&](CScreenModifications* each) { each->m_wFontSize = size; });
  }
  ChangeStep(true);
}

void CGridmorphDoc::OnBackgroundColor() {
  CScreenGroup* screen = m_pCurrentScreen;
  if (!screen) return;
  bool made = false;
  CScreenModifications* layout = Layout_for(screen, *this, &made);
  if (!layout) return;
  CBackgroundColor dialog(Owner());
  dialog.m_nBackground = layout->m_bBackground;
  if (dialog.DoModal() != IDOK) {
    Drop_made_layout(screen, made);
    return;
  }
  const int background = dialog.m_nBackground;
  // Texts added later start with this background, even when the rest of the command finds nothing
  // to change.
  m_dwDefaultAttribute = With_background(m_dwDefaultAttribute, background);
  const bool recolour = dialog.m_bApplyToItems != 0;
  if (!dialog.m_bApplyToCollection && !dialog.m_bApplyToAll) {
    // Three cases for the current screen alone: a new layout or recoloured items always count as a
    // change, otherwise the background must differ, and if it does not, the command ends without a
    // step.
    if (made || recolour) {
      if (recolour) Recolour(layout, background);
      layout->m_bBackground = static_cast<BYTE>(background);
    } else if (layout->m_bBackground != background) {
      layout->m_bBackground = static_cast<BYTE>(background);
    } else {
      return;
    }
  } else {
    // Compared with each screen's own path, so the current screen is included, unlike in
    // For_collection. The choice for all screens overrides the collection and alone reaches the
    // global rules.
    const std::string collection = Collection_of(screen);
    auto apply = [&](CScreenModifications* each) {
      if (recolour) Recolour(each, background);
      each->m_bBackground = static_cast<BYTE>(background);
    };
    for (CScreenGroup* each = m_pFirstScreen; each; each = each->m_pNext)
      if (each->m_pModifications && (dialog.m_bApplyToAll || Collection_of(each) == collection))
        apply(each->m_pModifications);
    if (dialog.m_bApplyToAll && m_pGlobalRules && m_pGlobalRules->m_pModifications)
      apply(m_pGlobalRules->m_pModifications);
  }
  ChangeStep(true);
}

// --- Texts, copies, field values ------------------------------------------------------------------

void CGridmorphDoc::OnAddText() {
  CScreenGroup* screen = m_pCurrentScreen;
  if (!screen || !screen->m_pCaptured) return;
  CTextEdit dialog(Owner());
  dialog.m_dwAttribute = m_dwDefaultAttribute;
  if (dialog.DoModal() != IDOK) return;
  const bool variable = dialog.m_bUseVariable != 0;
  // One dialog field or the other is used, according to the variable flag. The cut comes before
  // the test for emptiness, so the test sees exactly what would be stored.
  const std::string text = Utf8_cut(variable ? dialog.m_variable : dialog.m_text, kTextItemBytes);
  if (text.empty()) return;
  // The chosen look becomes the default for the next text. This is done only after the text was
  // accepted, so neither a cancelled dialog nor an empty text alters it.
  m_dwDefaultAttribute = dialog.m_dwAttribute;
  bool anyMade = false;
  // Used for the current screen and for each other one of the collection, so each gets an item of
  // its own in its own layout. The row is looked up per layout and may differ from screen to
  // screen.
  auto add = [&](CScreenGroup* target) -> CReformatActionText* {
    bool made = false;
    CScreenModifications* layout = Layout_for(target, *this, &made);
    // Remembers whether any screen got its first layout, as the tree pane is refreshed only then.
    anyMade |= made && layout;
    return Add_text_item(layout, First_free_row(layout, 1, 0), 0, variable, text.c_str(), dialog.m_dwAttribute,
                         dialog.m_nSizeMode);
  };
  CReformatActionText* added = add(screen);
  if (added) {
    // Selected only if the item was really added; the test selection is dropped so that the two
    // are not selected together.
    m_pSelectedLayoutItem = added;
    m_pSelectedTest = nullptr;
  }
  bool others = false;
  if (dialog.m_bApplyToCollection) {
    // The accumulating `or` stands after the call to `add`, so every screen of the collection is
    // tried, whatever happened on the earlier ones.
    For_collection(m_pFirstScreen, screen, [&](CScreenGroup* other) { others |= add(other) != nullptr; });
  }
  if (anyMade)
    if (CMainFrame* frame = Gridmorph_main_frame()) frame->RefreshTreePane();
  // Other screens changed too: only a full snapshot brings them back on redo.
  ChangeStep(others);
  Tell_if_text_is_cut(added);
}

void CGridmorphDoc::OnEditText() {
  CScreenGroup* screen = m_pCurrentScreen;
  auto* item = Selected_as<CReformatActionText>(m_pSelectedLayoutItem, kActionText);
  // The type test alone would accept an item that is not in the current screen's layout;
  // RuleCommandEnabled adds that check.
  if (!screen || !item || !RuleCommandEnabled(ID_EDIT_TEXT)) return;
  CTextEdit dialog(Owner());
  dialog.m_bAlternativeWording = true;
  dialog.m_bUseVariable = item->IsVariable() ? 1 : 0;
  (item->IsVariable() ? dialog.m_variable : dialog.m_text) = Text_of_item(item);
  dialog.m_dwAttribute = item->GetAttribute();
  dialog.m_nSizeMode = item->GetSizeMode();
  if (dialog.DoModal() != IDOK) return;
  const bool variable = dialog.m_bUseVariable != 0;
  const std::string text = Utf8_cut(variable ? dialog.m_variable : dialog.m_text, kTextItemBytes);
  // The old values are copied out before the item changes. They serve twice: to notice that
  // nothing was edited, and to find the equal texts on the other screens.
  const bool oldVariable = item->IsVariable();
  const std::string oldText = item->GetText();
  const DisplayAttribute oldAttribute = item->GetAttribute();
  const int oldSize = item->GetSizeMode();
  if (variable == oldVariable && text == oldText && dialog.m_dwAttribute == oldAttribute &&
      dialog.m_nSizeMode == oldSize)
    return;
  // Emptying the text is the way to delete the item from within the dialog. Equal texts on other
  // screens stay, even with the collection box ticked.
  if (text.empty()) {
    Remove_layout_item(screen->m_pModifications, item);
    m_pSelectedLayoutItem = nullptr;
    ChangeStep(false);
    return;
  }
  m_dwDefaultAttribute = dialog.m_dwAttribute;
  Set_text_item(item, variable, text, dialog.m_dwAttribute, dialog.m_nSizeMode);
  // Needed after the text is set, because the region it checks depends on the new text and size.
  // The texts changed on other screens below are not moved.
  Keep_inside(item);
  bool others = false;
  if (dialog.m_bApplyToCollection) {
    For_collection(m_pFirstScreen, screen, [&](CScreenGroup* other) {
      if (!other->m_pModifications) return;
      for (CReformatActionBase* at = other->m_pModifications->m_items.m_pHead; at; at = at->m_pNext) {
        if (at->GetType() != kActionText) continue;
        auto* same = static_cast<CReformatActionText*>(at);
        // Another screen's text follows only if all four old values agree: kind, text, attribute
        // and size. Its position is not compared, so the same heading is found wherever it stands.
        if (same->IsVariable() != oldVariable || oldText != same->GetText() ||
            same->GetAttribute() != oldAttribute || same->GetSizeMode() != oldSize)
          continue;
        // Each matching item is changed, not just the first, and a screen without a match is left
        // as it was.
        Set_text_item(same, variable, text, dialog.m_dwAttribute, dialog.m_nSizeMode);
        others = true;
      }
    });
  }
  ChangeStep(others);
  Tell_if_text_is_cut(item);
}

void CGridmorphDoc::OnEditCopyAttributes() {
  auto* item = Selected_as<CReformatActionCopyRegion>(m_pSelectedLayoutItem, kActionCopyRegion);
  if (!item || !RuleCommandEnabled(ID_EDIT_COPY_ATTRIBUTES)) return;
  CCopyAttributes dialog(Owner());
  dialog.m_bHideApply = true;
  dialog.m_dwMode = item->m_dwRestyleMode;
  dialog.m_dwAttribute = item->m_dwRestyleAttribute;
  dialog.m_nSizeMode = item->m_nSizeMode;
  if (dialog.DoModal() != IDOK) return;
  // All three parts of the style must be unchanged for the command to end without a step.
  if (dialog.m_dwMode == item->m_dwRestyleMode && dialog.m_dwAttribute == item->m_dwRestyleAttribute &&
      dialog.m_nSizeMode == item->m_nSizeMode)
    return;
  item->SetStyle(dialog.m_dwMode, dialog.m_dwAttribute, dialog.m_nSizeMode);
  ChangeStep(false);
}

void CGridmorphDoc::OnEditFieldValue() {
  auto* item = Selected_as<CReformatActionFieldValue>(m_pSelectedLayoutItem, kActionFieldValue);
  if (!item || !RuleCommandEnabled(ID_EDIT_FIELD_VALUE)) return;
  CFieldValue dialog(Owner());
  dialog.m_value = Wide(item->GetValue());
  if (dialog.DoModal() != IDOK) return;
  // Whole characters only: a cut never leaves half a character behind.
  const std::string value = Utf8_cut(dialog.m_value, kFieldValueBytes);
  // Compared after the cut, so a longer text whose kept part equals the stored value is no change.
  if (value == item->GetValue()) return;
  item->SetValue(value.c_str());
  ChangeStep(false);
}

// --- Moves and deletions --------------------------------------------------------------------------

namespace {

template <class Item>
bool Move_item(ReformatItemList<Item>* list, Item* item, int where) {
  // Checked here because the menu state may be older than the selection. A null list, as
  // LAYOUT_LIST gives for a screen without a layout, goes through the same check.
  if (!Can_move(list, item, where)) return false;
  switch (where) {
    case kMoveEarlier: return Move_earlier(list, item) != 0;
    case kMoveLater: return Move_later(list, item) != 0;
    case kMoveFirst: return Move_first(list, item) != 0;
    default: return Move_last(list, item) != 0;
  }
}

}  // namespace

// Defines one handler for each list and direction. The list is an expression that uses
// m_pCurrentScreen, so it must stay behind the null test in the condition, where it is evaluated
// only if there is a screen. The item stays selected after the move.
#define GRIDMORPH_MOVE(name, list, selected, where)                                   \
  void CGridmorphDoc::name() {                                                        \
    if (m_pCurrentScreen && Move_item(list, selected, where)) ChangeStep(false);      \
  }
#define LAYOUT_LIST (m_pCurrentScreen->m_pModifications ? &m_pCurrentScreen->m_pModifications->m_items : nullptr)
GRIDMORPH_MOVE(OnMakePreviousAction, LAYOUT_LIST, m_pSelectedLayoutItem, kMoveEarlier)
GRIDMORPH_MOVE(OnMakeNextAction, LAYOUT_LIST, m_pSelectedLayoutItem, kMoveLater)
GRIDMORPH_MOVE(OnMakeFirstAction, LAYOUT_LIST, m_pSelectedLayoutItem, kMoveFirst)
GRIDMORPH_MOVE(OnMakeLastAction, LAYOUT_LIST, m_pSelectedLayoutItem, kMoveLast)
GRIDMORPH_MOVE(OnMakePreviousItem, m_pCurrentScreen->m_pTests, m_pSelectedTest, kMoveEarlier)
GRIDMORPH_MOVE(OnMakeNextItem, m_pCurrentScreen->m_pTests, m_pSelectedTest, kMoveLater)
GRIDMORPH_MOVE(OnMakeFirstItem, m_pCurrentScreen->m_pTests, m_pSelectedTest, kMoveFirst)
GRIDMORPH_MOVE(OnMakeLastItem, m_pCurrentScreen->m_pTests, m_pSelectedTest, kMoveLast)
GRIDMORPH_MOVE(OnMakePreviousSupport, m_pCurrentScreen->m_pSupport, m_pSelectedSupport, kMoveEarlier)
GRIDMORPH_MOVE(OnMakeNextSupport, m_pCurrentScreen->m_pSupport, m_pSelectedSupport, kMoveLater)
GRIDMORPH_MOVE(OnMakeFirstSupport, m_pCurrentScreen->m_pSupport, m_pSelectedSupport, kMoveFirst)
GRIDMORPH_MOVE(OnMakeLastSupport, m_pCurrentScreen->m_pSupport, m_pSelectedSupport, kMoveLast)
GRIDMORPH_MOVE(OnMakePreviousClosing, m_pCurrentScreen->m_pClosing, m_pSelectedClosing, kMoveEarlier)
GRIDMORPH_MOVE(OnMakeNextClosing, m_pCurrentScreen->m_pClosing, m_pSelectedClosing, kMoveLater)
GRIDMORPH_MOVE(OnMakeFirstClosing, m_pCurrentScreen->m_pClosing, m_pSelectedClosing, kMoveFirst)
GRIDMORPH_MOVE(OnMakeLastClosing, m_pCurrentScreen->m_pClosing, m_pSelectedClosing, kMoveLast)
#undef LAYOUT_LIST
#undef GRIDMORPH_MOVE

void CGridmorphDoc::OnDeleteAction() {
  CScreenGroup* screen = m_pCurrentScreen;
  // The removal itself tells whether the selected item was there; only then is the selection
  // cleared and a step recorded. The three handlers below follow the same pattern with their own
  // list and selection.
  if (!screen || !Remove_layout_item(screen->m_pModifications, m_pSelectedLayoutItem)) return;
  m_pSelectedLayoutItem = nullptr;
  ChangeStep(false);
}

void CGridmorphDoc::OnDeleteItem() {
  CScreenGroup* screen = m_pCurrentScreen;
  if (!screen || !Remove(screen->m_pTests, m_pSelectedTest)) return;
  m_pSelectedTest = nullptr;
  ChangeStep(false);
}

void CGridmorphDoc::OnDeleteSupport() {
  CScreenGroup* screen = m_pCurrentScreen;
  if (!screen || !Remove(screen->m_pSupport, m_pSelectedSupport)) return;
  m_pSelectedSupport = nullptr;
  ChangeStep(false);
}

void CGridmorphDoc::OnDeleteClosing() {
  CScreenGroup* screen = m_pCurrentScreen;
  if (!screen || !Remove(screen->m_pClosing, m_pSelectedClosing)) return;
  m_pSelectedClosing = nullptr;
  ChangeStep(false);
}

namespace {

// Removes the selected item of a list and selects the one after it.
template <class Item, class Selected>
bool Remove_selected(ReformatItemList<Item>* list, Selected*& selected) {
  Item* item = selected;
  // The item is read only after it is known to be in the list, so a null or foreign selection ends
  // here and stays as it is.
  if (!Contains(list, static_cast<const Item*>(item))) return false;
  // Taken before the removal, which ends the item's life in the list. After the last item it is
  // null, and nothing is selected then.
  Item* next = item->m_pNext;
  Remove(list, item);
  selected = next;
  return true;
}

}  // namespace

void CGridmorphDoc::OnDeleteSelected() {
  CScreenGroup* screen = m_pCurrentScreen;
  if (!screen || !RuleCommandEnabled(ID_DELETE_SELECTED)) return;
  // All four lists are tried, and the compound `or` does not skip a call once something was
  // removed. One command can therefore delete up to four items, yet it makes a single step to
  // undo. A selected closing action goes too, but does not enable the command alone.
  bool removed = Remove_selected(screen->m_pTests, m_pSelectedTest);
  if (screen->m_pModifications) removed |= Remove_selected(&screen->m_pModifications->m_items, m_pSelectedLayoutItem);
  removed |= Remove_selected(screen->m_pSupport, m_pSelectedSupport);
  removed |= Remove_selected(screen->m_pClosing, m_pSelectedClosing);
  if (removed) ChangeStep(false);
}

// --- Verification tests ---------------------------------------------------------------------------

void CGridmorphDoc::OnEditVerifyTextMatches() {
  auto* test = Selected_as<CVerifyScreenTestTextMatches>(m_pSelectedTest, kTestTextMatches);
  // Selected_as has checked the kind; Contains makes sure that the item belongs to the current
  // screen before the dialog writes into it.
  if (!m_pCurrentScreen || !test || !Contains(m_pCurrentScreen->m_pTests, m_pSelectedTest)) return;
  CVerifyTextMatches dialog(Owner());
  dialog.m_nRow = test->m_nRow + 1;
  dialog.m_nColumn = test->m_nColumn + 1;
  const std::u16string before = Match_text(test);
  dialog.m_text = before.c_str();
  if (dialog.DoModal() != IDOK) return;
  test->m_nRow = dialog.m_nRow;
  test->m_nColumn = dialog.m_nColumn;
  std::u16string text = dialog.m_text.GetString();
  // Cut to the cell limit so that the copy below stays inside its arrays.
  if (text.size() > static_cast<size_t>(kMatchTextCells)) text.resize(kMatchTextCells);
  if (text != before) {
    // The cells' attribute flags stay with their positions.
    WORD cells[kReformatCells] = {};
    // The new text has no scripting characters, so an array of zeros is passed for them, and cells
    // behind the end of the text are zero as well.
    ScriptingChars none[kReformatCells] = {};
    WORD flags[kReformatCells] = {};
    std::copy(text.begin(), text.end(), cells);
    // Copied out first, so that Set does not get the test's own array as its source.
    std::copy(test->m_awAttributeFlags, test->m_awAttributeFlags + kReformatCells, flags);
    test->Set(test->m_nRow, test->m_nColumn, static_cast<int>(text.size()), cells, none, flags);
  }
  ChangeStep(false);
}

void CGridmorphDoc::OnEditVerifyTextDifferent() {
  auto* test = Selected_as<CVerifyScreenTestTextDifferent>(m_pSelectedTest, kTestTextDifferent);
  if (!m_pCurrentScreen || !test || !Contains(m_pCurrentScreen->m_pTests, m_pSelectedTest)) return;
  CVerifyTextDifferent dialog(Owner());
  dialog.m_nRow = test->m_nRow + 1;
  dialog.m_nColumn = test->m_nColumn + 1;
  dialog.m_text = test->GetText();
  if (dialog.DoModal() != IDOK) return;
  test->m_nRow = dialog.m_nRow;
  test->m_nColumn = dialog.m_nColumn;
  // Blanks at the end are dropped before the comparison, so typing "ABC" and two blanks over "ABC"
  // leaves the stored text alone.
  std::u16string text = dialog.m_text.GetString();
  while (!text.empty() && text.back() == u' ') text.pop_back();
  if (text != test->GetText()) test->SetText(text.c_str());
  ChangeStep(false);
}

void CGridmorphDoc::OnEditVerifyNoChange() {
  auto* test = Selected_as<CVerifyScreenTestTextNoChange>(m_pSelectedTest, kTestTextNoChange);
  if (!m_pCurrentScreen || !test || !Contains(m_pCurrentScreen->m_pTests, m_pSelectedTest)) return;
  // This dialog edits a position only; the rest of the test is not touched.
  CVerifyTextNoChange dialog(Owner());
  dialog.m_nRow = test->m_nRow + 1;
  dialog.m_nColumn = test->m_nColumn + 1;
  if (dialog.DoModal() != IDOK) return;
  test->m_nRow = dialog.m_nRow;
  test->m_nColumn = dialog.m_nColumn;
  ChangeStep(false);
}

namespace {

CVerifyScreenTestHostProfile* First_host_profile_test(const VerificationList* list) {
  // Only the first such test is found; if a screen has several, the ones behind it keep their
  // names.
  for (CVerifyScreenTestBase* test = list ? list->m_pHead : nullptr; test; test = test->m_pNext)
    if (test->GetType() == kTestHostProfile) return static_cast<CVerifyScreenTestHostProfile*>(test);
  return nullptr;
}

// Gives every other screen of the collection the profile; true when any
// changed.
bool Host_profile_to_collection(CScreenGroup* first, const CScreenGroup* screen, const char* name) {
  bool changed = false;
  For_collection(first, screen, [&](CScreenGroup* other) {
    // A screen that already has a host profile test gets the new name in it rather than a second
    // test; only a screen without one has a test appended.
    if (CVerifyScreenTestHostProfile* test = First_host_profile_test(other->m_pTests)) {
      // An equal name is not counted as a change, so the caller can tell whether other screens
      // were altered at all.
      if (strcmp(test->GetName(), name) != 0) {
        test->SetName(name);
        changed = true;
      }
    } else if (Append_host_profile_test(other->Tests(), name)) {
      changed = true;
    }
  });
  return changed;
}

// The dialog keeps 59 characters of a name.
void Copy_host_name(char (&field)[60], const char* name) {
  // Bounded by the array, with one place kept for the closing zero: a name of 70 bytes keeps its
  // first 59.
  const size_t length = std::min(strlen(name), sizeof field - 1);
  memcpy(field, name, length);
  field[length] = 0;
}

bool Host_profiles_available() {
  // The list is loaded anew before each dialog. With no profile to choose from, the person gets an
  // error message and the command ends before the dialog is built.
  if (Load_host_profile_list() > 0) return true;
  CString text;
  text.LoadString(IDS_HOST_LIST_ERROR);
  AfxMessageBox(text, MB_ICONERROR);
  return false;
}

}  // namespace

void CGridmorphDoc::OnAddVerifyHostProfile() {
  CScreenGroup* screen = m_pCurrentScreen;
  if (!screen || !Host_profiles_available()) return;
  CEditHostProfile dialog(Owner());
  if (screen->m_pCaptured)
    Copy_host_name(dialog.m_szName, screen->m_pCaptured->hostProfile.c_str());
  if (dialog.DoModal() != IDOK) return;
  // The box is tested first, so the other screens are touched only when it is ticked. The current
  // screen is not among them and gets its own test in the next line.
  const bool others = dialog.m_bApplyToCollection && Host_profile_to_collection(m_pFirstScreen, screen, dialog.m_szName);
  Append_host_profile_test(screen->Tests(), dialog.m_szName);
  ChangeStep(others);
}

void CGridmorphDoc::OnEditVerifyHostProfile() {
  CScreenGroup* screen = m_pCurrentScreen;
  auto* test = Selected_as<CVerifyScreenTestHostProfile>(m_pSelectedTest, kTestHostProfile);
  if (!screen || !test || !Contains(screen->m_pTests, m_pSelectedTest) || !Host_profiles_available()) return;
  CEditHostProfile dialog(Owner());
  dialog.m_bAlternativeWording = 1;
  Copy_host_name(dialog.m_szName, test->GetName());
  // Ticks the box in advance when another screen of the collection tests for the same name, so
  // that accepting the dialog keeps them alike.
  For_collection(m_pFirstScreen, screen, [&](CScreenGroup* other) {
    for (CVerifyScreenTestBase* at = other->m_pTests ? other->m_pTests->m_pHead : nullptr; at; at = at->m_pNext)
      if (at->GetType() == kTestHostProfile &&
          strcmp(static_cast<CVerifyScreenTestHostProfile*>(at)->GetName(), test->GetName()) == 0)
        dialog.m_bApplyToCollection = 1;
  });
  if (dialog.DoModal() != IDOK) return;
  const bool others = dialog.m_bApplyToCollection && Host_profile_to_collection(m_pFirstScreen, screen, dialog.m_szName);
  // Even if this test keeps its name, a step is recorded when the other screens took it over.
  if (!others && strcmp(test->GetName(), dialog.m_szName) == 0) return;
  test->SetName(dialog.m_szName);
  ChangeStep(others);
}

void CGridmorphDoc::OnAddVerifyVariable() {
  CScreenGroup* screen = m_pCurrentScreen;
  if (!screen) return;
  CPersistentVariable dialog(Owner());
  // The current screen only; this test has no choice for the collection.
  if (dialog.DoModal() != IDOK) return;
  Append_variable_test(screen->Tests(), dialog.m_name.c_str(), dialog.m_value.c_str());
  ChangeStep(false);
}

void CGridmorphDoc::OnEditVerifyVariable() {
  auto* test = Selected_as<CVerifyScreenTestPersistentVariable>(m_pSelectedTest, kTestPersistentVariable);
  if (!m_pCurrentScreen || !test || !Contains(m_pCurrentScreen->m_pTests, m_pSelectedTest)) return;
  CPersistentVariable dialog(Owner());
  dialog.m_name = test->GetName();
  dialog.m_value = test->GetValue();
  if (dialog.DoModal() != IDOK) return;
  // Name and value must both be unchanged for the command to end without a step.
  if (dialog.m_name == test->GetName() && dialog.m_value == test->GetValue()) return;
  test->Set(dialog.m_name.c_str(), dialog.m_value.c_str());
  ChangeStep(false);
}

void CGridmorphDoc::OnAddVerifyNoUpdates() {
  // Also covers the missing screen: the command is not enabled without one, which makes the next
  // line's use of the pointer valid.
  if (!RuleCommandEnabled(ID_ADD_VERIFY_NO_UPDATES)) return;
  Append_no_new_data_test(m_pCurrentScreen->Tests());
  ChangeStep(false);
}

// --- Support and closing actions ------------------------------------------------------------------

namespace {

// The dialog's texts as the actions keep them.
struct SpeechTexts {
  std::u16string text;
  std::string settings;
  std::string temporary;
  // The temporary settings do not count: without a text or lasting settings there is nothing to
  // keep. An action with settings alone is allowed.
  bool Empty() const { return text.empty() && settings.empty(); }
};

SpeechTexts Speech_of(const CTextToSpeech& dialog) {
  return {dialog.m_text.GetString(), Ansi_cut(dialog.m_settings, kSettingsBytes),
          Ansi_cut(dialog.m_temporarySettings, kSettingsBytes)};
}

template <class Action>
void Show_speech(CTextToSpeech& dialog, const Action* action) {
  dialog.m_text = action->GetText();
  dialog.m_settings = Wide_of_ansi(action->GetSettings());
  dialog.m_temporarySettings = Wide_of_ansi(action->GetTemporarySettings());
}

// Edits the selected text to speak of a list; emptied, it goes. False when
// the dialog was cancelled or the action is not in the list.
template <class Action, class Base>
bool Edit_speech(ReformatItemList<Base>* list, Base*& selected, Action* action, bool closing) {
  // `selected` and `action` are the same item, once as the list's base class and once as its own.
  // The list check comes before the action is read for the dialog.
  if (!Contains(list, static_cast<const Base*>(selected))) return false;
  CTextToSpeech dialog(Owner());
  dialog.m_bClosing = closing;
  Show_speech(dialog, action);
  if (dialog.DoModal() != IDOK) return false;
  const SpeechTexts speech = Speech_of(dialog);
  if (speech.Empty()) {
    Remove(list, selected);
    // The reference leads to the document's selection, so clearing it here leaves no pointer to
    // the removed action. `action` must not be used after this either.
    selected = nullptr;
  } else {
    action->Set(speech.text.c_str(), speech.settings.c_str(), speech.temporary.c_str());
  }
  // True for each accepted dialog, changed or not, so the callers record a step in both cases.
  return true;
}

// The dialog's fields from a script action of either list.
template <class Action>
void Show_script(CScriptingSupport& dialog, const Action* action) {
  // Holds only what support and closing scripts have in common. The stop and wait choices differ
  // between the two and are set by the callers.
  dialog.m_scriptName = action->GetName();
  dialog.m_oldArguments = action->GetArguments();
  dialog.m_parameters = action->GetParameters();
  dialog.m_bDontLaunchIfRunning = action->m_bTestAlreadyRunning;
}

}  // namespace

void CGridmorphDoc::OnAddTtsText() {
  CScreenGroup* screen = m_pCurrentScreen;
  if (!screen) return;
  CTextToSpeech dialog(Owner());
  if (dialog.DoModal() != IDOK) return;
  const SpeechTexts speech = Speech_of(dialog);
  if (speech.Empty()) return;
  if (auto* action = Append_tts_text_action(screen->SupportActions(), speech.text.c_str(), speech.settings.c_str(),
                                            speech.temporary.c_str())) {
    // Cleared before the new action is selected; the other way round the new selection would be
    // lost.
    ClearSelection();
    m_pSelectedSupport = action;
  }
  ChangeStep(false);
}

void CGridmorphDoc::OnEditTtsText() {
  auto* action = Selected_as<CSupportActionTextToSpeech_Text>(m_pSelectedSupport, kSupportTtsText);
  // The order matters: Edit_speech opens the dialog, so it stands last and is reached only with a
  // screen and an action of the right kind.
  if (m_pCurrentScreen && action && Edit_speech(m_pCurrentScreen->m_pSupport, m_pSelectedSupport, action, false))
    ChangeStep(false);
}

void CGridmorphDoc::OnEditTtsCopy() {
  auto* action = Selected_as<CSupportActionTextToSpeech_Copy>(m_pSelectedSupport, kSupportTtsCopy);
  if (!m_pCurrentScreen || !action || !Contains(m_pCurrentScreen->m_pSupport, m_pSelectedSupport)) return;
  CTextToSpeechCopy dialog(Owner());
  dialog.m_settings = Wide_of_ansi(action->GetSettings());
  dialog.m_temporarySettings = Wide_of_ansi(action->GetTemporarySettings());
  if (dialog.DoModal() != IDOK) return;
  // The dialog edits only the speech settings; the place and length of the copied text are handed
  // back as they were.
  action->Set(action->GetRow(), action->GetColumn(), action->GetLength(),
              Ansi_cut(dialog.m_settings, kSettingsBytes).c_str(),
              Ansi_cut(dialog.m_temporarySettings, kSettingsBytes).c_str());
  ChangeStep(false);
}

void CGridmorphDoc::OnAddClosingTts() {
  CScreenGroup* screen = m_pCurrentScreen;
  if (!screen) return;
  CTextToSpeech dialog(Owner());
  // Must be set before the dialog opens; the support variant above leaves it at its default.
  dialog.m_bClosing = true;
  if (dialog.DoModal() != IDOK) return;
  const SpeechTexts speech = Speech_of(dialog);
  if (speech.Empty()) return;
  if (auto* action = Append_closing_tts_text_action(screen->ClosingActions(), speech.text.c_str(),
                                                    speech.settings.c_str(), speech.temporary.c_str())) {
    ClearSelection();
    m_pSelectedClosing = action;
  }
  ChangeStep(false);
}

void CGridmorphDoc::OnEditClosingTts() {
  auto* action = Selected_as<CClosingActionTextToSpeech_Text>(m_pSelectedClosing, kClosingTtsText);
  if (m_pCurrentScreen && action && Edit_speech(m_pCurrentScreen->m_pClosing, m_pSelectedClosing, action, true))
    ChangeStep(false);
}

void CGridmorphDoc::OnAddScript() {
  CScreenGroup* screen = m_pCurrentScreen;
  if (!screen) return;
  CScriptingSupport dialog(false, Owner());
  // A script action without a name is not kept, so an empty name works like a cancelled dialog.
  if (dialog.DoModal() != IDOK || dialog.m_scriptName.empty()) return;
  if (auto* action = Append_script_action(screen->SupportActions(), dialog.m_scriptName.c_str(),
                                          dialog.m_oldArguments.c_str(), dialog.m_parameters.c_str(),
                                          dialog.m_bDontLaunchIfRunning, dialog.m_bStopOnChange,
                                          dialog.m_bWaitForScript)) {
    ClearSelection();
    m_pSelectedSupport = action;
  }
  ChangeStep(false);
}

void CGridmorphDoc::OnEditScript() {
  auto* action = Selected_as<CSupportActionScript>(m_pSelectedSupport, kSupportScript);
  if (!m_pCurrentScreen || !action || !Contains(m_pCurrentScreen->m_pSupport, m_pSelectedSupport)) return;
  CScriptingSupport dialog(false, Owner());
  Show_script(dialog, action);
  dialog.m_bStopOnChange = action->m_bStopOnChange;
  dialog.m_bWaitForScript = action->m_bWaitForScript;
  if (dialog.DoModal() != IDOK) return;
  // When an existing action is edited, an empty name deletes it instead, and the selection is
  // cleared along with it.
  if (dialog.m_scriptName.empty()) {
    Remove(m_pCurrentScreen->m_pSupport, m_pSelectedSupport);
    m_pSelectedSupport = nullptr;
  } else {
    action->Set(dialog.m_scriptName.c_str(), dialog.m_oldArguments.c_str(), dialog.m_parameters.c_str(),
                dialog.m_bDontLaunchIfRunning, dialog.m_bStopOnChange, dialog.m_bWaitForScript);
  }
  ChangeStep(false);
}

void CGridmorphDoc::OnAddClosingScript() {
  CScreenGroup* screen = m_pCurrentScreen;
  if (!screen) return;
  // The first argument tells the dialog that it edits a closing script, which has a wait time in
  // place of the stop and wait choices.
  CScriptingSupport dialog(true, Owner());
  if (dialog.DoModal() != IDOK || dialog.m_scriptName.empty()) return;
  // The item keeps milliseconds, as the client waits them.
  if (auto* action = Append_closing_script_action(screen->ClosingActions(), dialog.m_scriptName.c_str(),
                                                  dialog.m_oldArguments.c_str(), dialog.m_parameters.c_str(),
                                                  dialog.m_bDontLaunchIfRunning, dialog.m_dwWaitMilliseconds)) {
    ClearSelection();
    m_pSelectedClosing = action;
  }
  ChangeStep(false);
}

void CGridmorphDoc::OnEditClosingScript() {
  auto* action = Selected_as<CClosingActionScript>(m_pSelectedClosing, kClosingScript);
  if (!m_pCurrentScreen || !action || !Contains(m_pCurrentScreen->m_pClosing, m_pSelectedClosing)) return;
  CScriptingSupport dialog(true, Owner());
  Show_script(dialog, action);
  // Added to the fields that Show_script fills, because only closing scripts have it. The value
  // stays in milliseconds both ways.
  dialog.m_dwWaitMilliseconds = action->m_dwWaitMilliseconds;
  if (dialog.DoModal() != IDOK) return;
  if (dialog.m_scriptName.empty()) {
    Remove(m_pCurrentScreen->m_pClosing, m_pSelectedClosing);
    m_pSelectedClosing = nullptr;
  } else {
    action->Set(dialog.m_scriptName.c_str(), dialog.m_oldArguments.c_str(), dialog.m_parameters.c_str(),
                dialog.m_bDontLaunchIfRunning, dialog.m_dwWaitMilliseconds);
  }
  ChangeStep(false);
}

// --- Speech-to-text -------------------------------------------------------------------------------

namespace {

// Byte limits again, applied after encoding. Grammars are cut as ANSI text; questions, responses
// and the spoken answers are cut as UTF-8.
constexpr int kGrammarBytes = 255;
constexpr int kSpeechTextBytes = 999;
constexpr int kResponseBytes = 255;

// The sheet's result into the action: the script choice and, with the
// verify flag, the verification; without it the verification is cleared.
void Store_speech(CSupportActionSpeechToText* action, const CSpeechToText& sheet) {
  // The sheet's description is stored as the script's arguments, and OnEditSpeechToText reads it
  // back from there.
  action->Set(Ansi_cut(sheet.m_grammar, kGrammarBytes).c_str(), sheet.m_wEmulation, sheet.m_wKey, sheet.m_bDelay,
              Ansi_cut(sheet.m_settings, kSettingsBytes).c_str(), sheet.m_scriptName.c_str(),
              sheet.m_description.c_str(), sheet.m_parameters.c_str());
  if (!sheet.m_bVerify) {
    // Everything is emptied, not just the flag, so texts typed into the sheet with the box
    // unticked are not kept in the action.
    action->SetVerification(0, "", "", "", "", "", 0);
    return;
  }
  action->SetVerification(1, Utf8_cut(sheet.m_question, kSpeechTextBytes).c_str(),
                          Ansi_cut(sheet.m_verifyGrammar, kGrammarBytes).c_str(),
                          Utf8_cut(sheet.m_response, kResponseBytes).c_str(),
                          Utf8_cut(sheet.m_rightSpeech, kSpeechTextBytes).c_str(),
                          Utf8_cut(sheet.m_wrongSpeech, kSpeechTextBytes).c_str(),
                          static_cast<WORD>(sheet.m_nTimeout));
}

// The screen's and the global result actions replaced by the sheet's.
void Store_results(CGridmorphDoc& doc, CScreenGroup* screen, CSpeechToText& sheet) {
  // The old list is destroyed before the sheet's list takes its place. The exchange leaves null in
  // the sheet, so the list has one holder only and must not be looked for in the sheet afterwards.
  Destroy(screen->m_pResults);
  screen->m_pResults = std::exchange(sheet.m_pLocal, nullptr);
  CScreenGroup* global = doc.GlobalRules();
  // Without global rules the sheet keeps its global list; the screen's own list has been replaced
  // by then.
  if (!global) return;
  Destroy(global->m_pResults);
  global->m_pResults = std::exchange(sheet.m_pGlobal, nullptr);
}

CString Wide_of_utf8(const char* text) { return CString(Wide_of(text ? text : "").c_str()); }

}  // namespace

void CGridmorphDoc::OnAddSpeechToText() {
  CScreenGroup* screen = m_pCurrentScreen;
  if (!screen || Has_speech_to_text_action(screen->m_pSupport)) return;
  CSpeechToText sheet(IDS_STT_CAPTION, Owner());
  sheet.m_wEmulation = screen->m_pCaptured ? screen->m_pCaptured->emulation : 0;
  CScreenGroup* global = GlobalRules();
  // The sheet works on copies, so cancelling it leaves the result actions of the screen and the
  // global rules as they were.
  Copy_list(screen->m_pResults, &sheet.m_pLocal);
  if (global) Copy_list(global->m_pResults, &sheet.m_pGlobal);
  // An action needs a grammar. If it is left empty nothing is stored, and changes made to the
  // result actions in the sheet are dropped too.
  if (sheet.DoModal() != IDOK || sheet.m_grammar.IsEmpty()) return;
  // Appended nearly empty and filled by the next call, so adding and editing share one way of
  // storing. If the append fails, the result lists are not touched either.
  auto* action = Append_speech_to_text_action(screen->SupportActions(), "", sheet.m_wEmulation, 0, 0, "");
  if (!action) return;
  Store_speech(action, sheet);
  Store_results(*this, screen, sheet);
  // Only two selections are cleared here; a selected closing action stays selected.
  m_pSelectedLayoutItem = nullptr;
  m_pSelectedTest = nullptr;
  m_pSelectedSupport = action;
  ChangeStep(false);
}

void CGridmorphDoc::OnEditSpeechToText() {
  auto* action = Selected_as<CSupportActionSpeechToText>(m_pSelectedSupport, kSupportSpeechToText);
  CScreenGroup* screen = m_pCurrentScreen;
  if (!screen || !action || !Contains(screen->m_pSupport, m_pSelectedSupport)) return;
  CSpeechToText sheet(IDS_STT_CAPTION, Owner());
  // The encodings mirror Store_speech: grammars and settings are ANSI, while the question,
  // response and spoken answers are UTF-8. A field read in the other encoding would change each
  // time the sheet is accepted.
  sheet.m_grammar = Wide_of_ansi(action->m_szGrammar);
  sheet.m_wEmulation = action->m_wKeyEmulation;
  sheet.m_wKey = action->m_wKey;
  sheet.m_bDelay = action->m_nDelay;
  sheet.m_settings = Wide_of_ansi(action->m_szSettings);
  sheet.m_scriptName = action->m_script.name;
  sheet.m_description = action->m_script.arguments;
  sheet.m_parameters = action->m_script.parameters;
  sheet.m_bVerify = action->m_bVerify ? 1 : 0;
  // Without verification the sheet keeps its own starting values for these fields, the timeout
  // among them.
  if (action->m_bVerify) {
    sheet.m_question = Wide_of_utf8(action->m_szQuestion);
    sheet.m_verifyGrammar = Wide_of_ansi(action->m_szVerifyGrammar);
    sheet.m_response = Wide_of_utf8(action->m_szExpectedAnswer);
    sheet.m_rightSpeech = Wide_of_utf8(action->m_szConfirmation);
    sheet.m_wrongSpeech = Wide_of_utf8(action->m_szFailure);
    sheet.m_nTimeout = action->m_wVerifyTimeout;
  }
  CScreenGroup* global = GlobalRules();
  Copy_list(screen->m_pResults, &sheet.m_pLocal);
  if (global) Copy_list(global->m_pResults, &sheet.m_pGlobal);
  if (sheet.DoModal() != IDOK) return;
  // Unlike when adding, an empty grammar here deletes the action. The result actions are stored in
  // either case, since they belong to the screen and the global rules and not to the action.
  if (sheet.m_grammar.IsEmpty()) {
    Remove(screen->m_pSupport, m_pSelectedSupport);
    m_pSelectedSupport = nullptr;
  } else {
    Store_speech(action, sheet);
  }
  Store_results(*this, screen, sheet);
  ChangeStep(false);
}
