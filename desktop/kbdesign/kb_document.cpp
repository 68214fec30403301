/*
 * Holds one keyboard file in memory as a list of keyboards with their keys, and carries out the
 * commands that load, edit, save, compile and reset it. Keyboards and keys are known by index:
 * currentKeyboard and currentKey mark the selection, with -1 for none, and a key of type 1 names
 * its target keyboard by position. Any change to the keyboards' order therefore has to renumber
 * those keys, the copied one in clipboardKey included. Edits end in Changed, which marks the
 * document and redraws the views, while mere selection moves only redraw. A save writes the text
 * first and then has the compiled file made from it.
 */
#include "desktop/kbdesign/kb_document.h"

#include <algorithm>
#include <strings.h>

#include "desktop/kbdesign/kb_builtin.h"
#include "desktop/kbdesign/kb_dialogs.h"
#include "desktop/kbdesign/kb_ids.h"
#include "desktop/common/files.h"
#include "platform/core/codepage.h"
#include "platform/mfc/app.h"
#include "platform/mfc/frame.h"
#include "platform/mfc/ids.h"

namespace {

constexpr char kCreatedBy[] = ";  **Created by Brantome**";

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

int Ask(const std::string& text, UINT type, const char16_t* caption = nullptr) {
  if (caption) {
    CWnd* main = AfxGetMainWnd();
    return MessageBoxW(main ? main->GetSafeHwnd() : nullptr, Wide(text).c_str(), caption, type);
  }
  return AfxMessageBox(Wide(text).c_str(), type);
}

// Runs `change` on every keyboard key of the file and the clipboard's.
template <class Fn>
void For_each_keyboard_key(KbText& text, std::optional<CKeyInfo>& clipboard, Fn change) {
  // The value of a type 1 key is an index into text.keyboards. The copied key is renumbered along
  // with the rest, or a later paste would lead to the wrong keyboard.
  for (CKeyboardInfo& board : text.keyboards)
    for (CKeyInfo& key : board.keys)
      if (key.type == 1) change(key);
  if (clipboard && clipboard->type == 1) change(*clipboard);
}

}  // namespace

IMPLEMENT_DYNCREATE(CBrantomeDoc, CDocument)

BEGIN_MESSAGE_MAP(CBrantomeDoc, CDocument)
  ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
  ON_COMMAND(ID_EDIT_CUT, OnEditCut)
  ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
  ON_COMMAND(ID_KB_ADD_KEY, OnAddKey)
  ON_COMMAND(ID_KB_REMOVE_KEY, OnRemoveKey)
  ON_COMMAND(ID_KB_NEXT_KEY, OnNextKey)
  ON_COMMAND(ID_KB_PREVIOUS_KEY, OnPreviousKey)
  ON_COMMAND(ID_KB_NEW_KEYBOARD, OnNewKeyboard)
  ON_COMMAND(ID_KB_DELETE_KEYBOARD, OnDeleteKeyboard)
  ON_COMMAND(ID_KB_RENAME_KEYBOARD, OnRenameKeyboard)
  ON_COMMAND(ID_KB_REORDER_KEYS, OnReorderKeys)
  ON_COMMAND(ID_KB_DEFAULT_ALPHA, OnDefaultAlpha)
  ON_COMMAND(ID_KB_DEFAULT_NUMERIC, OnDefaultNumeric)
  ON_COMMAND(ID_KB_RESET_FILE, OnResetFile)
  ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateNeedsKey)
  ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateNeedsKey)
  ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdatePaste)
  ON_UPDATE_COMMAND_UI(ID_KB_ADD_KEY, OnUpdateNeedsKeyboard)
  ON_UPDATE_COMMAND_UI(ID_KB_REMOVE_KEY, OnUpdateNeedsKey)
  ON_UPDATE_COMMAND_UI(ID_KB_NEXT_KEY, OnUpdateNeedsKeyboard)
  ON_UPDATE_COMMAND_UI(ID_KB_PREVIOUS_KEY, OnUpdateNeedsKeyboard)
  ON_UPDATE_COMMAND_UI(ID_KB_NEW_KEYBOARD, OnUpdateAlways)
  ON_UPDATE_COMMAND_UI(ID_KB_DELETE_KEYBOARD, OnUpdateNeedsKeyboard)
  ON_UPDATE_COMMAND_UI(ID_KB_RENAME_KEYBOARD, OnUpdateNeedsKeyboard)
  ON_UPDATE_COMMAND_UI(ID_KB_REORDER_KEYS, OnUpdateNeedsKeyboard)
  ON_UPDATE_COMMAND_UI(ID_KB_DEFAULT_ALPHA, OnUpdateDefaultAlpha)
  ON_UPDATE_COMMAND_UI(ID_KB_DEFAULT_NUMERIC, OnUpdateDefaultNumeric)
  ON_UPDATE_COMMAND_UI(ID_KB_RESET_FILE, OnUpdateResetFile)
END_MESSAGE_MAP()

BOOL CBrantomeDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  // Set after the base call, because starting a new document empties it through DeleteContents,
  // which would wipe this line.
  text.firstLine = kCreatedBy;
  return TRUE;
}

// Leaves clipboardKey alone, so a copied key outlives the contents it came from; AppendKey deals
// with a target that no longer fits.
void CBrantomeDoc::DeleteContents() {
  text = KbText{};
  currentKeyboard = -1;
  currentKey = -1;
}

void CBrantomeDoc::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    const std::string bytes = WriteKeyboardText(text);
    archive.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    archive.Flush();
    return;
  }
  text = KbText{};
  std::string bytes;
  char buffer[1024];
  for (UINT got; (got = archive.Read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
  text = ReadKeyboardText(bytes);
  // Compares the raw bytes with what was understood of them. A non-empty result is kept for
  // OnOpenDocument to show and for OnSaveDocument to act on.
  readProblem_ = Kb_read_problem(bytes, text);
  currentKeyboard = text.keyboards.empty() ? -1 : 0;
  currentKey = -1;
}

BOOL CBrantomeDoc::OnOpenDocument(const WCHAR* path) {
  // Cleared before the base call, which runs Serialize and may set it again; a problem of an
  // earlier file must not carry over.
  readProblem_.clear();
  if (!CDocument::OnOpenDocument(path)) return FALSE;
  if (!readProblem_.empty())
    AfxMessageBox(Unread_file_notice(Wide(qx::Narrow(path)), Wide(readProblem_)).c_str(), MB_OK | MB_ICONEXCLAMATION);
  return TRUE;
}

BOOL CBrantomeDoc::OnSaveDocument(const WCHAR* path) {
  // Asked only when the save would overwrite the very file that was not fully read; saving under
  // another name leaves that file as it is. Adding "B" to the path gives the compiled file, "X.KB"
  // to "X.KBB".
  if (!readProblem_.empty() && GetPathName() == CString(path)) {
    CWnd* main = AfxGetMainWnd();
    // The save compiles what it writes: the compiled file is kept too.
    if (!May_replace_unread_file(path, main ? main->GetSafeHwnd() : nullptr, {std::u16string(path) + u"B"}))
      return FALSE;
  }
  const BOOL saved = CDocument::OnSaveDocument(path);
  // Once written, the file holds what the document holds, so later saves need not ask.
  if (saved) readProblem_.clear();
  // The framework writes beside the file and moves it over; the text that
  // counts is the one now at `path`.
  if (saved) lastWritten_ = path;
  // The main window compiles what was last written, whatever the save's
  // result; without one (the document alone) it is compiled here.
  CWnd* main = AfxGetMainWnd();
  // SendMessage returns only after the window has handled the message, so compileMessage is tested
  // below after the compile and not before it.
  if (main && main->GetSafeHwnd()) main->SendMessage(WM_KB_COMPILE, 0, 0);
  else CompileLastWritten();
  // A save is otherwise silent: the status bar says it happened.
  auto* frame = dynamic_cast<CFrameWnd*>(main);
  auto* bar = frame ? dynamic_cast<CStatusBar*>(frame->GetControlBar(AFX_IDW_STATUS_BAR)) : nullptr;
  if (bar && saved && compileMessage.empty()) {
    // With no separator in the path, npos + 1 wraps to 0 and the whole string is the name.
    const std::u16string name = lastWritten_.substr(lastWritten_.find_last_of(u"\\/") + 1);
    bar->SetPaneText(0, (u"Saved " + name + u" and compiled its keyboards.").c_str());
  }
  return saved;
}

void CBrantomeDoc::CompileLastWritten() {
  // The compiled file follows every written text; a failed compile keeps
  // the old .KBB and says why.
  compileMessage.clear();
  if (!lastWritten_.empty() && !CompileKeyboardFile(lastWritten_.c_str(), &compileMessage))
    Ask(compileMessage, MB_OK | MB_ICONEXCLAMATION);
}

// Null when the index is -1 or out of range. The pointer leads into the vector, so adding, erasing
// or sorting keyboards makes it stale; the same holds for CurrentKey and the keys.
CKeyboardInfo* CBrantomeDoc::CurrentKeyboard() {
  if (currentKeyboard < 0 || currentKeyboard >= static_cast<int>(text.keyboards.size())) return nullptr;
  return &text.keyboards[static_cast<size_t>(currentKeyboard)];
}

CKeyInfo* CBrantomeDoc::CurrentKey() {
  CKeyboardInfo* board = CurrentKeyboard();
  if (!board || currentKey < 0 || currentKey >= static_cast<int>(board->keys.size())) return nullptr;
  return &board->keys[static_cast<size_t>(currentKey)];
}

void CBrantomeDoc::Changed() {
  SetModifiedFlag();
  UpdateAllViews(nullptr);
}

bool CBrantomeDoc::AppendKey(const CKeyInfo& key) {
  CKeyboardInfo* board = CurrentKeyboard();
  if (!board) return false;
  // The limit is tested here and not in the callers, so it covers both added and pasted keys.
  if (board->keys.size() >= static_cast<size_t>(kKbMaxKeys)) {
    Ask("A keyboard holds at most 255 keys.", MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  board->keys.push_back(key);
  CKeyInfo& added = board->keys.back();
  // A pasted key may come from a file with more keyboards. With 3 keyboards here, a target of 5
  // becomes 0, the first one, so the index stays in range.
  if (added.type == 1 && added.value >= text.keyboards.size()) added.value = 0;
  currentKey = static_cast<int>(board->keys.size()) - 1;
  Changed();
  return true;
}

bool CBrantomeDoc::AppendKeyboard(const std::string& name) {
  if (text.keyboards.size() >= static_cast<size_t>(kKbMaxKeyboards)) {
    Ask("A keyboard file holds at most 25 keyboards.", MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // The new keyboard goes to the end, so no existing key has to be renumbered. It takes the full
  // screen width and the bottom 15 rows.
  CKeyboardInfo board;
  board.name = name;
  board.width = kKbScreenWidth;
  board.height = 15;
  board.x = 0;
  board.y = kKbScreenHeight - board.height;
  text.keyboards.push_back(std::move(board));
  currentKeyboard = static_cast<int>(text.keyboards.size()) - 1;
  currentKey = -1;
  Changed();
  return true;
}

void CBrantomeDoc::ExchangeKeyboards(int a, int b) {
  const int count = static_cast<int>(text.keyboards.size());
  if (a == b || a < 0 || b < 0 || a >= count || b >= count) return;
  std::swap(text.keyboards[static_cast<size_t>(a)], text.keyboards[static_cast<size_t>(b)]);
  // Keys keep leading to the same keyboard under its new index: after exchanging 3 and 0, a value
  // of 3 becomes 0 and 0 becomes 3. The else matters, since two separate tests would turn the
  // first one back. The selection follows its keyboard in the same way.
  For_each_keyboard_key(text, clipboardKey, [a, b](CKeyInfo& key) {
    if (key.value == a) key.value = static_cast<WORD>(b);
    else if (key.value == b) key.value = static_cast<WORD>(a);
  });
  if (currentKeyboard == a) currentKeyboard = b;
  else if (currentKeyboard == b) currentKeyboard = a;
  Changed();
}

// Also counts keys on keyboard d itself that lead back to it.
int CBrantomeDoc::KeysLeadingTo(int d) const {
  int count = 0;
  for (const CKeyboardInfo& board : text.keyboards)
    for (const CKeyInfo& key : board.keys) count += key.type == 1 && key.value == d;
  return count;
}

// `target` counts in the numbering after the removal, which is how the list in OnDeleteKeyboard is
// built.
void CBrantomeDoc::RemoveKeyboard(int d, KbDeletedTargetKeys answer, int target) {
  if (d < 0 || d >= static_cast<int>(text.keyboards.size())) return;
  text.keyboards.erase(text.keyboards.begin() + d);
  const int left = static_cast<int>(text.keyboards.size());
  // A target outside the remaining keyboards, as when none is left, cannot be assigned, so those
  // keys are emptied instead.
  if (answer == KbDeletedTargetKeys::kAssign && (target < 0 || target >= left)) answer = KbDeletedTargetKeys::kEmpty;
  for (CKeyboardInfo& board : text.keyboards) {
    std::erase_if(board.keys, [&](const CKeyInfo& key) {
      return answer == KbDeletedTargetKeys::kRemove && key.type == 1 && key.value == d;
    });
  }
  // Each key is visited once, so an assigned target is not shifted again. With d = 1 and target =
  // 1, a value of 3 becomes 2, 2 becomes 1, and 1 becomes the target 1, which is the old keyboard
  // 2.
  For_each_keyboard_key(text, clipboardKey, [&](CKeyInfo& key) {
    if (key.value > d) {
      key.value = static_cast<WORD>(key.value - 1);
    } else if (key.value == d) {
      if (answer == KbDeletedTargetKeys::kAssign) {
        key.value = static_cast<WORD>(target);
      } else {  // only the clipboard's key is left here after a removal
        key.type = 0;
        key.value = 0;
      }
    }
  });
  currentKey = -1;
  currentKeyboard = left > 0 ? 0 : -1;
  Changed();
}

// Ignores case, so "Alpha" and "ALPHA" count as the same name. `except` leaves out one index, and
// -1 leaves out none.
int CBrantomeDoc::FindKeyboard(const std::string& name, int except) const {
  for (size_t i = 0; i < text.keyboards.size(); ++i)
    if (static_cast<int>(i) != except && strcasecmp(text.keyboards[i].name.c_str(), name.c_str()) == 0)
      return static_cast<int>(i);
  return -1;
}

bool CBrantomeDoc::IsBuiltInFile() const {
  return Find_builtin_keyboard_file(GetTitle().GetString()) != nullptr;
}

void CBrantomeDoc::OnEditCopy() {
  if (CKeyInfo* key = CurrentKey()) clipboardKey = *key;
}

void CBrantomeDoc::OnEditCut() {
  if (!CurrentKey()) return;
  // The copy has to come first, because the removal clears currentKey.
  OnEditCopy();
  OnRemoveKey();
}

void CBrantomeDoc::OnEditPaste() {
  if (clipboardKey && CurrentKeyboard()) AppendKey(*clipboardKey);
}

void CBrantomeDoc::OnAddKey() {
  CKeyboardInfo* board = CurrentKeyboard();
  if (!board) return;
  CKeyInfo key;
  if (const CKeyInfo* current = CurrentKey()) {
    key.row = current->row;
    key.width = current->width;
    key.height = current->height;
    // The new key goes to the right of the current one with the same size. One that would reach
    // the keyboard's width moves to column 0 of the next row: at width 40, a key of width 10 after
    // column 20 would span 30 to 40, so it wraps. A row that would reach the height goes back to
    // 0.
    key.col = static_cast<WORD>(current->col + current->width);
    if (key.col + key.width >= board->width) {
      key.col = 0;
      key.row = static_cast<WORD>(current->row + current->height);
      if (key.row + key.height >= board->height) key.row = 0;
    }
  } else {
    // Without a current key the height stays one below the keyboard's, at most 14: a new keyboard
    // of 15 rows gives 14.
    key.height = static_cast<WORD>(std::clamp(board->height - 1, 0, 14));
  }
  AppendKey(key);
}

void CBrantomeDoc::OnRemoveKey() {
  CKeyboardInfo* board = CurrentKeyboard();
  if (!CurrentKey()) return;
  board->keys.erase(board->keys.begin() + currentKey);
  currentKey = -1;
  Changed();
}

void CBrantomeDoc::OnNextKey() {
  CKeyboardInfo* board = CurrentKeyboard();
  if (!board) return;
  const int count = static_cast<int>(board->keys.size());
  // "No key" is one stop of the round: with 3 keys the selection goes -1, 0, 1, 2 and back to -1.
  currentKey = currentKey < 0 ? (count > 0 ? 0 : -1) : (currentKey + 1 < count ? currentKey + 1 : -1);
  UpdateAllViews(nullptr);
}

void CBrantomeDoc::OnPreviousKey() {
  CKeyboardInfo* board = CurrentKeyboard();
  if (!board) return;
  // Runs the same round backwards. From -1 it goes to the last key, which on a keyboard without
  // keys is again -1.
  currentKey = currentKey < 0 ? static_cast<int>(board->keys.size()) - 1 : currentKey - 1;
  UpdateAllViews(nullptr);
}

// False both on cancel and when the name is taken. In the second case the keyboard that holds the
// name becomes the current one, shown before the message. `name` may have been written even when
// the result is false.
bool CBrantomeDoc::AskFreeName(const std::string& initial, int except, std::string* name) {
  if (!Ask_keyboard_name(initial, name)) return false;
  const int match = FindKeyboard(*name, except);
  if (match < 0) return true;
  currentKeyboard = match;
  currentKey = -1;
  UpdateAllViews(nullptr);
  Ask("Sorry, that name is all ready being used by another keyboard.", MB_OK);
  return false;
}

void CBrantomeDoc::OnNewKeyboard() {
  std::string name;
  if (AskFreeName("", -1, &name)) AppendKeyboard(name);
}

void CBrantomeDoc::OnRenameKeyboard() {
  CKeyboardInfo* board = CurrentKeyboard();
  if (!board) return;
  std::string name;
  // The keyboard's own index is left out of the search, so a change of case alone is allowed.
  if (!AskFreeName(board->name, currentKeyboard, &name)) return;
  board->name = name;
  Changed();
}

void CBrantomeDoc::OnDeleteKeyboard() {
  CKeyboardInfo* board = CurrentKeyboard();
  if (!board) return;
  const int d = currentKeyboard;
  const int c = KeysLeadingTo(d);
  const std::string question = "Are you sure that you want to delete the " + board->name +
                               " keyboard?\nThere are " + std::to_string(c) + " key(s) pointing to this keyboard.";
  if (Ask(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  KbDeletedTargetKeys answer = KbDeletedTargetKeys::kRemove;
  int target = 0;
  if (c > 0) {
    // Leaving out keyboard d makes each position in this list equal to the index that keyboard has
    // once d is gone. With no keys leading to d the question is skipped, and kRemove finds nothing
    // to remove.
    std::vector<std::string> others;
    for (size_t i = 0; i < text.keyboards.size(); ++i)
      if (static_cast<int>(i) != d) others.push_back(text.keyboards[i].name);
    if (!Ask_deleted_target_keys(others, &answer, &target)) return;
  }
  RemoveKeyboard(d, answer, target);
}

void CBrantomeDoc::OnReorderKeys() {
  CKeyboardInfo* board = CurrentKeyboard();
  if (!board) return;
  CWaitCursor wait;
  // Top to bottom, then left to right. The sort is not stable, so keys at the same place may
  // change their order. The old index no longer names the same key, hence the selection is
  // cleared.
  std::sort(board->keys.begin(), board->keys.end(), [](const CKeyInfo& a, const CKeyInfo& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  currentKey = -1;
  Changed();
}

void CBrantomeDoc::OnDefaultAlpha() {
  // Keyboard 0 is the alpha default and keyboard 1 the numeric one, so making a keyboard the
  // default means exchanging it with the one in that place. Keyboard 0 itself needs no exchange.
  if (currentKeyboard > 0) {
    ExchangeKeyboards(currentKeyboard, 0);
    currentKeyboard = 0;
  }
}

void CBrantomeDoc::OnDefaultNumeric() {
  if (text.keyboards.size() >= 2 && currentKeyboard >= 0 && currentKeyboard != 1) {
    ExchangeKeyboards(currentKeyboard, 1);
    currentKeyboard = 1;
  }
}

void CBrantomeDoc::OnResetFile() {
  // The title decides which built-in text applies, while the document's full path decides where it
  // is written.
  const KbBuiltinFile* builtin = Find_builtin_keyboard_file(GetTitle().GetString());
  if (!builtin) return;
  if (Ask("Are you sure you want to reset the keyboard?", MB_YESNO | MB_ICONQUESTION, u"Reset Verify") != IDYES)
    return;
  const std::u16string path = GetPathName().GetString();
  Write_builtin_keyboard_file(*builtin, path.c_str());
  // Unsaved edits are given up here: the flag is cleared before the file is loaded again over the
  // contents in memory.
  SetModifiedFlag(FALSE);
  OnOpenDocument(path.c_str());
  UpdateAllViews(nullptr);
}

void CBrantomeDoc::OnUpdateNeedsKey(CCmdUI* ui) { ui->Enable(CurrentKey() != nullptr); }
void CBrantomeDoc::OnUpdateNeedsKeyboard(CCmdUI* ui) { ui->Enable(CurrentKeyboard() != nullptr); }
void CBrantomeDoc::OnUpdatePaste(CCmdUI* ui) { ui->Enable(clipboardKey && CurrentKeyboard()); }
void CBrantomeDoc::OnUpdateAlways(CCmdUI* ui) { ui->Enable(TRUE); }

// The tick shows whether the current keyboard already holds the place.
void CBrantomeDoc::OnUpdateDefaultAlpha(CCmdUI* ui) {
  ui->Enable(CurrentKeyboard() != nullptr);
  ui->SetCheck(currentKeyboard == 0);
}

void CBrantomeDoc::OnUpdateDefaultNumeric(CCmdUI* ui) {
  ui->Enable(CurrentKeyboard() != nullptr);
  ui->SetCheck(currentKeyboard == 1);
}

void CBrantomeDoc::OnUpdateResetFile(CCmdUI* ui) { ui->Enable(IsBuiltInFile()); }
