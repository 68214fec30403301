/*
 * Lets a person edit one script as text, in a dialog with a text box above a build log, and enters
 * the result into the loaded scripts when the dialog finishes with it. A build reads the file and
 * not the box, so typed text is saved first, and Build_text_with_log leaves the parsed script in
 * the dialog's state. Format, the action editor and the sheets work on that built script, write it
 * to the file as text and build again to refill the box. Finish_script stands before Close, Open
 * and New: it asks about unsaved text, builds the file and lets Commit copy the script into the
 * store. Flags kept as window properties separate typing from changes the program makes.
 */
#include "desktop/scriptedit/script_text_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "desktop/common/files.h"
#include "desktop/scriptedit/main_dialog.h"
#include "desktop/scriptedit/quillet_ids.h"
#include "desktop/scriptedit/script_text_form.h"
#include "platform/display/display.h"
#include "shared/script/action_table.h"
#include "shared/script/script_editor.h"
#include "shared/script/script_export.h"
#include "shared/script/scripts_file.h"
#include "shared/text/text.h"

namespace {

using Text = std::u16string;

constexpr UINT_PTR kHelpTimer = 1;
// Longer than the 500 ms that Windows takes by default for a double-click, so the second press can
// kill the timer before help appears.
constexpr UINT kHelpDelayMs = 550;
// Tell_no_free_name spells this limit out in its message, so the two must change together.
constexpr int kMaxScriptFiles = 4095;

// What the dialog keeps beside its window properties.
struct TextDialog {
  // Belongs to the caller of Run_script_text_dialog and outlives the dialog, which is modal.
  ScriptTextContext* context = nullptr;
  Text path;
  // Owned here: Keep_built releases it when another build replaces it, and Destroy_dialog releases
  // the last one.
  QX_Macro* built = nullptr;  // the last build's script
  HWND toolbar = nullptr;
  // Sizes in pixels, measured once by Store_layout from the dialog as its template laid it out. A
  // logHeight of 0 means they are not measured yet.
  int logHeight = 0, lineWidth = 0, lineHeight = 0, margin = 0, gap = 0;
};

// Null until Init_dialog has stored the state and again once Destroy_dialog has cleared it, so
// code reached by early or late messages must check.
TextDialog* State(HWND dialog) { return reinterpret_cast<TextDialog*>(GetWindowLongPtrW(dialog, DWLP_USER)); }
HWND Text_box(HWND dialog) { return GetDlgItem(dialog, IDC_TX_TEXT); }
HWND Log_box(HWND dialog) { return GetDlgItem(dialog, IDC_TX_LOG); }

// A property holding 0 and a missing property read alike through Flag, so an unset flag counts as
// off. A name added here also belongs in the list that Destroy_dialog removes.
void Set_flag(HWND dialog, const char16_t* name, intptr_t value) {
  SetPropW(dialog, name, reinterpret_cast<HANDLE>(value));
}
intptr_t Flag(HWND dialog, const char16_t* name) { return reinterpret_cast<intptr_t>(GetPropW(dialog, name)); }

Text Window_text(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One unit more than the length, because GetWindowTextW also writes a terminating null.
  std::vector<WCHAR> text(static_cast<size_t>(std::max(length, 0)) + 1, 0);
  const int got = GetWindowTextW(window, text.data(), length + 1);
  // Built from the count really copied, which excludes the null and may be smaller than the length
  // announced.
  return Text(text.data(), static_cast<size_t>(std::max(got, 0)));
}

Text Number(unsigned long value) {
  const std::string digits = std::to_string(value);
  return Text(digits.begin(), digits.end());
}

Text File_name_of(const Text& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == Text::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot only: "a.b.qxt" gives "a.b", and a name without a dot comes back whole.
Text Without_extension(const Text& name) {
  const size_t dot = name.find_last_of(u'.');
  return dot == Text::npos ? name : name.substr(0, dot);
}

// Trailing separators are dropped so that the result can be compared with the part of a path
// before its last separator, and joined to a name with one backslash.
Text Current_folder() {
  WCHAR current[MAX_PATH] = {};
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
  Text folder(current, std::min<DWORD>(length, MAX_PATH));
  while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
  return folder;
}

// True for a leading separator, as in "\Temp\a.qxt", and for a colon in second place, as in
// "C:\a.qxt". Other paths depend on the current folder.
bool Is_full_path(const Text& path) {
  return !path.empty() && (path[0] == u'\\' || path[0] == u'/' || (path.size() > 1 && path[1] == u':'));
}

// A file of the current folder is named by its name alone.
Text Relative_to_current(const Text& path) {
  const size_t slash = path.find_last_of(u"\\/");
  if (slash == Text::npos) return path;
  // The folders are compared exactly. One spelled in another case keeps its full path, which still
  // names the same file.
  return path.substr(0, slash) == Current_folder() ? path.substr(slash + 1) : path;
}

// A folder of that name counts too, and when the attributes cannot be read the file counts as
// absent.
bool File_exists(const Text& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The temporary folder, made the current folder, with its separator.
Text Temporary_folder() {
  WCHAR buffer[MAX_PATH] = {};
  const DWORD length = GetTempPathW(MAX_PATH, buffer);
  // GetTempPathW gives 0 on failure and the size it needs when the buffer is too small. Both cases
  // fall back to "\Temp\", so the folder is never empty and back() below is valid.
  Text folder = length && length < MAX_PATH ? Text(buffer, length) : Text(u"\\Temp\\");
  if (folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
  // The current folder belongs to the whole process. Run_script_text_dialog puts the earlier one
  // back after the dialog closes.
  SetCurrentDirectoryW(folder.c_str());
  return folder;
}

int Ask(HWND owner, const Text& text, const Text& caption, UINT style) {
  return MessageBoxW(owner, text.c_str(), caption.c_str(), style);
}

// ---------------------------------------------------------------- the boxes

void Update_title(HWND dialog) {
  const TextDialog* state = State(dialog);
  Text title = state ? File_name_of(state->path) : Text();
  if (Flag(dialog, u"TextChanged")) title += u" *";
  SetWindowTextW(dialog, title.c_str());
}

void Set_changed(HWND dialog, bool changed) {
  // The flag must be set before the title is written, because Update_title reads it to decide on
  // the " *".
  Set_flag(dialog, u"TextChanged", changed ? 1 : 0);
  Update_title(dialog);
}

// Fills the text box as the program, not as a change of the person's.
void Fill_text(HWND dialog, const Text& text) {
  // The earlier value is put back, not simply 1: Init_dialog and Build_text_with_log call this
  // with the flag already off and need it to stay off until they are done.
  const intptr_t check = Flag(dialog, u"CheckChanges");
  Set_flag(dialog, u"CheckChanges", 0);
  SetWindowTextW(Text_box(dialog), text.c_str());
  Set_flag(dialog, u"CheckChanges", check);
}

void Clear_boxes(HWND dialog) {
  Fill_text(dialog, u"");
  SetWindowTextW(Log_box(dialog), u"");
}

void Log(HWND dialog, const Text& text) {
  HWND log = Log_box(dialog);
  const LRESULT end = GetWindowTextLengthW(log);
  // An empty selection at the end makes EM_REPLACESEL append. It also leaves the log's caret
  // there, and Current_log_line reads the caret's line. The text must bring its own line breaks.
  SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(end), end);
  SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

// Passing -1 asks for the line holding the caret, or the start of the selection. The result counts
// from 0, while the indicator and lineNumber count from 1.
int Caret_line(HWND box) { return static_cast<int>(SendMessageW(box, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0)); }

Text Line_text(HWND box, int line) {
  const Text whole = Window_text(box);
  // EM_LINEINDEX turns a line number into a character index and gives -1 for a line past the end,
  // which yields an empty text here.
  const LRESULT start = SendMessageW(box, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
  if (start < 0 || static_cast<size_t>(start) > whole.size()) return {};
  // EM_LINELENGTH takes a character index, not a line number, so it must be given the start just
  // found.
  const LRESULT length = SendMessageW(box, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
  return whole.substr(static_cast<size_t>(start), static_cast<size_t>(std::max<LRESULT>(length, 0)));
}

void Update_line_indicator(HWND dialog) {
  const Text text = u"Line " + Number(static_cast<unsigned long>(Caret_line(Text_box(dialog)) + 1));
  SetDlgItemTextW(dialog, IDC_TX_LINE, text.c_str());
}

// Puts the caret at the start of `line` (0-based) or selects it whole.
void Go_to_line(HWND dialog, int line, bool select) {
  HWND box = Text_box(dialog);
  // A negative line would mean the caret's own line to EM_LINEINDEX, so it is raised to 0. For a
  // line past the end the caret and the focus stay where they are.
  const LRESULT start = SendMessageW(box, EM_LINEINDEX, static_cast<WPARAM>(std::max(line, 0)), 0);
  if (start < 0) return;
  const LRESULT length = select ? SendMessageW(box, EM_LINELENGTH, static_cast<WPARAM>(start), 0) : 0;
  SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(start), start + length);
  SendMessageW(box, EM_SCROLLCARET, 0, 0);
  SetFocus(box);
  Update_line_indicator(dialog);
}

// ---------------------------------------------------------------- building

void Keep_built(HWND dialog, QX_Macro* script) {
  // Takes ownership of the script; null just drops the earlier one. A pointer kept from an earlier
  // build must not be used after this, and that includes the script handed to Write_back, which
  // builds again.
  TextDialog* state = State(dialog);
  if (state->built && state->built != script) Clear_script_record(state->built, true);
  state->built = script;
}

// Looks for the number as part of the messages of the latest build, which Script_text_build holds
// until the next one.
bool Has_message(const char16_t* number) {
  for (const Text& message : Script_text_build().messages)
    if (message.find(number) != Text::npos) return true;
  return false;
}

Text Time_stamp() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // The stamp has 23 characters and a line break, far below 64, and is plain ASCII, so widening it
  // character by character is enough.
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u\r\n", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond, now.wMilliseconds);
  return Text(text, text + std::strlen(text));
}

// ---------------------------------------------------------------- saving

// The editor's text into the file, through a temporary file that takes
// its place only when it was written whole.
// The editor's text as its file holds it: UTF-16 with its byte order mark.
std::string Text_bytes(HWND dialog) {
  const Text text = Window_text(Text_box(dialog));
  std::string bytes("\xFF\xFE", 2);
  bytes.reserve(2 + text.size() * 2);
  // The low byte goes first, the order that the mark FF FE announces: U+20AC becomes AC 20.
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// True only when the whole text reached the file. TextChanged is cleared only then, so after a
// failure the text still counts as unsaved and callers stop before a build would read the older
// file.
bool Save_text(HWND dialog) {
  TextDialog* state = State(dialog);
  SetWindowTextW(Log_box(dialog), u"");
  if (state->path.empty()) {
    Log(dialog, u"Error opening the file\r\n");
    return false;
  }
  const std::string bytes = Text_bytes(dialog);
  FileReplaceFailure failure;
  if (!Write_file_replacing(state->path.c_str(), bytes, nullptr, &failure)) {
    Log(dialog, u"Error - could not save: " + state->path + u"\r\n" + Save_reason_text(failure.error) + u"\r\n");
    return false;
  }
  Set_changed(dialog, false);
  Log(dialog, u"Saved: " + File_name_of(state->path) + u"\r\n");
  return true;
}

// True as well when there was nothing to save.
bool Save_if_changed(HWND dialog) { return !Flag(dialog, u"TextChanged") || Save_text(dialog); }

// ---------------------------------------------------------------- opening

// A new script: a free ScriptN.qxt of the temporary folder and its first
// lines in the box, the name selected.
bool Start_new_script(HWND dialog) {
  TextDialog* state = State(dialog);
  const Text file = Free_script_file_name(Temporary_folder());
  if (file.empty()) return false;
  state->path = file;
  // The text exists only in the box so far; no file has been made. The mark makes the next build
  // save it first, and a close ask about it.
  Set_flag(dialog, u"TextChanged", 1);
  const Text name = Without_extension(File_name_of(file));
  Log(dialog, u"New file: " + File_name_of(file) + u"\r\n");
  Fill_text(dialog, u"Script( " + name + u" )\r\n\r\n    Return");
  // "Script( " has 8 characters, so the name begins at index 8. For Script1 the selection runs
  // from 8 to 15, ready to be typed over.
  SendMessageW(Text_box(dialog), EM_SETSEL, 8, static_cast<LPARAM>(8 + name.size()));
  Update_title(dialog);
  return true;
}

void Tell_no_free_name(HWND owner) {
  Ask(owner,
      u"A new script file cannot be made: Script1.qxt to Script4095.qxt are all taken in the temporary folder.\r\n\r\n"
      u"Remove some of them and try again.",
      u"Edit Script Text", MB_OK | MB_ICONWARNING);
}

// The caret at the first action's line of the built script.
void Caret_to_first_action(HWND dialog) {
  const TextDialog* state = State(dialog);
  // Focus is set here for a script without actions or line numbers; otherwise Go_to_line sets it
  // again after moving the caret.
  SetFocus(Text_box(dialog));
  if (state->built && state->built->actions && state->built->actions->lineNumber > 0)
    Go_to_line(dialog, static_cast<int>(state->built->actions->lineNumber) - 1, false);
  Update_line_indicator(dialog);
}

// ---------------------------------------------------------------- closing

std::mutex g_scriptsFileLock;

// Compares addresses, not names: it tells whether this very record is still loaded.
bool In_list(const QX_Macro* list, const QX_Macro* script) {
  for (const QX_Macro* at = list; at; at = at->next)
    if (at == script) return true;
  return false;
}

// Names are compared without case, so "Login" and "LOGIN" count as one script.
QX_Macro* Loaded_named(QX_Macro* list, const char* name) {
  for (QX_Macro* at = list; at; at = at->next)
    if (Compare_no_case(at->name, name) == 0) return at;
  return nullptr;
}

void Unlink(QX_Macro** list, QX_Macro* script) {
  // Walks the links themselves, so removing the head needs no special case. The record is only
  // taken out, not released, and its next is cleared so that it no longer leads into the list.
  for (QX_Macro** link = list; *link; link = &(*link)->next)
    if (*link == script) {
      *link = script->next;
      script->next = nullptr;
      return;
    }
}

// The built script enters the loaded scripts: in place of a script of the
// same name (its record keeps its place, so every item showing it stays
// good), or at the head. The edited script leaves the list only when the
// built one took another name. SCRIPTS.BIN is then written at once.
void Commit(HWND dialog, QX_Macro* built) {
  TextDialog* state = State(dialog);
  ScriptTextContext& context = *state->context;
  ScriptStore& store = *context.store;
  QX_Macro* entered = Loaded_named(store.scripts, built->name);
  if (entered) {
    // The contents are copied. The built script stays with the dialog, which releases it later.
    Copy_script_record(entered, built);
  } else {
    entered = New_script_record();
    // Without memory for a record the list and the file stay as they were.
    if (!entered) return;
    Copy_script_record(entered, built);
    entered->next = store.scripts;
    store.scripts = entered;
  }
  QX_Macro* removed = nullptr;
  // If script "A" was opened and its text now names it "B", the record for B was entered above and
  // A leaves here. Under an unchanged name entered is context.script itself and must stay.
  if (context.script && context.script != entered && In_list(store.scripts, context.script)) {
    removed = context.script;
    Unlink(&store.scripts, removed);
  }
  // The dialog may stay open after a commit, for instance when the file choice of Open is
  // cancelled. The next commit then starts from this record.
  context.script = entered;
  context.entered = entered;
  // The callback receives the removed record after it has left the list; only when there is no
  // callback is the record released here.
  if (context.committed) context.committed(removed, entered);
  else if (removed) Clear_script_record(removed, true);
  // With no scripts file loaded, the change lives in memory only.
  if (store.scriptsPath.empty()) return;
  SaveFailure failure;
  int saved = 0;
  {
    // The lock covers the save alone, so it is not held while the error message waits for an
    // answer.
    std::lock_guard<std::mutex> hold(g_scriptsFileLock);
    saved = Save_scripts_file(store, &failure);
  }
  if (!saved) Ask(dialog, Save_failure_message(failure), u"Save Error", MB_OK | MB_ICONERROR);
}

// Close, OK and Cancel, and Open and New before they start another file:
// false keeps the dialog as it is.
// What a close whose file does not build tells: only what happened to the
// list and to the file (it said the script was saved to a file after the
// person had answered No, and that a script still listed would not be).
Text Build_error_text(const TextDialog& state, bool declined) {
  Text where = state.path;
  // After a file dialog the path may be a bare name, so the folder is put in front to tell the
  // person where the file lies.
  if (!Is_full_path(where)) where = Current_folder() + u"\\" + where;
  const ScriptTextContext& context = *state.context;
  const bool listed = context.script && In_list(context.store->scripts, context.script);
  Text text = listed ? u"The script does not build correctly, so the Script Editor list keeps it as it was."
                     : u"The script does not build correctly, so it is not added to the Script Editor list.";
  text += declined ? u"\r\n\r\nYour changes are not saved. The file keeps the text saved last:\r\n    "
                   : u"\r\n\r\nIts text is saved in:\r\n    ";
  return text + where + u"\r\n\r\nSelect Cancel to correct the errors, or OK to close.";
}

// Ended with nobody to answer: the text typed goes beside SCRIPTS.BIN as
// "<file name>.recovered" (told at the next start), its file as it was.
void Keep_text_recovery_copy(HWND dialog) {
  TextDialog* state = State(dialog);
  // With no configuration folder known this stays empty, and the copy goes to the current folder.
  Text folder = state->context->store->configurationFolder;
  if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
  const Text name = File_name_of(state->path.empty() ? Text(u"Script.qxt") : state->path);
  const std::u16string recovered = Recovery_path(folder + name);
  Note_recovery_copy(recovered, Write_file_replacing(recovered.c_str(), Text_bytes(dialog)) != 0);
}

// True lets the caller go on to close or to start another file. The questions come in a fixed
// order: unsaved text, then build errors, then a name in use. Commit runs only after all of them,
// so a Cancel on the way leaves the loaded scripts untouched.
bool Finish_script(HWND dialog) {
  TextDialog* state = State(dialog);
  // No message box could be answered now. Typed text is kept as a recovery copy, and nothing is
  // built or committed.
  if (qx::display::EndingUnattended()) {
    if (Flag(dialog, u"TextChanged")) Keep_text_recovery_copy(dialog);
    return true;
  }
  bool declined = false;
  if (Flag(dialog, u"TextChanged")) {
    const Text question = u"Save changes to " + File_name_of(state->path) + u"?";
    const int answer = Ask(dialog, question, u"Save Changes?", MB_YESNOCANCEL | MB_ICONWARNING);
    if (answer == IDCANCEL) return false;
    // A failed save is in the log; the text stays for another try.
    if (answer == IDYES && !Save_text(dialog)) return false;
    // Only changes the wording of a later build error; the close itself goes on.
    declined = answer == IDNO;
  }
  // A new script whose saving was declined has no file. There is nothing to build, so it closes
  // without entering the list.
  if (state->path.empty() || !File_exists(state->path)) return true;
  // The file is built, not the box. After an answer of No, the text saved last is what enters the
  // list.
  if (!Build_text_with_log(dialog, state->path.c_str(), false, false) || !state->built)
    return Ask(dialog, Build_error_text(*state, declined), u"Script Build Error", MB_OKCANCEL | MB_DEFBUTTON2) == IDOK;
  QX_Macro* built = state->built;
  ScriptStore& store = *state->context->store;
  QX_Macro* same = Loaded_named(store.scripts, built->name);
  // Asked only when the flag is set, as Open, New and a successful Save As do, and when the loaded
  // script of that name really differs. An equal one is replaced without a question.
  if (Flag(dialog, u"CheckMacroOverwrite") && same && !Scripts_equal(same, built) &&
      Ask(dialog,
          u"The script name is already in use by another script.\r\n\r\nSelect OK to overwrite the existing "
          u"script\r\nor select Cancel and change the name of the script.",
          u"Script Name In Use", MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONWARNING) != IDOK)
    return false;
  Commit(dialog, built);
  return true;
}

// ---------------------------------------------------------------- commands

// Builds after saving what was typed (a build reads the file); the built
// script, or none with "Script Build Errors" told.
QX_Macro* Build_for_editing(HWND dialog, bool keepInvalid) {
  // The script returned still belongs to the dialog and is valid until the next build. With
  // keepInvalid a script that has errors is accepted too, which Format and the action commands
  // use.
  TextDialog* state = State(dialog);
  if (!Save_if_changed(dialog)) return nullptr;
  SetWindowTextW(Log_box(dialog), u"");
  const int built = Build_text_with_log(dialog, state->path.c_str(), false, keepInvalid);
  if (!state->built || (!keepInvalid && !built)) {
    Ask(dialog, u"Fix the build error(s), then try again.", u"Script Build Errors", MB_OK | MB_ICONERROR);
    return nullptr;
  }
  return state->built;
}

// The script written back as text and shown built again.
void Write_back(HWND dialog, QX_Macro* script) {
  TextDialog* state = State(dialog);
  // When writing fails the box keeps its text and the log shows why.
  if (!Write_script_text(script, state->path.c_str())) {
    SetWindowTextW(Log_box(dialog), u"");
    for (const Text& message : Script_text_build().messages) Log(dialog, message + u"\r\n");
    return;
  }
  Clear_boxes(dialog);
  // Cleared before the build because the box is about to be filled from the file just written. A
  // failed build sets the mark again, so closing asks about saving.
  Set_changed(dialog, false);
  if (!Build_text_with_log(dialog, state->path.c_str(), true, false)) Set_changed(dialog, true);
}

void Command_build(HWND dialog) {
  TextDialog* state = State(dialog);
  // Without a successful save the build would read the older file, so it does not start.
  if (Flag(dialog, u"TextChanged") && !Save_text(dialog)) return;
  SetWindowTextW(Log_box(dialog), u"");
  if (!Build_text_with_log(dialog, state->path.c_str(), false, false)) Set_changed(dialog, true);
}

void Command_format(HWND dialog) {
  // Noted before the build, because Write_back replaces the whole text and with it the scroll
  // position and the caret.
  const int top = static_cast<int>(SendMessageW(Text_box(dialog), EM_GETFIRSTVISIBLELINE, 0, 0));
  const int line = Caret_line(Text_box(dialog));
  if (QX_Macro* script = Build_for_editing(dialog, true)) Write_back(dialog, script);
  SendMessageW(Text_box(dialog), EM_LINESCROLL, 0, top);
  Go_to_line(dialog, line, false);
}

void Command_sheet(HWND dialog, ScriptPageSet set) {
  QX_Macro* script = Build_for_editing(dialog, false);
  if (!script) return;
  // The script's path can be a bare name that depends on the current folder, so this folder is
  // made current again for later saves and builds.
  const Text folder = Current_folder();
  const int line = Caret_line(Text_box(dialog));
  if (Edit_script_pages(script, dialog, set)) Write_back(dialog, script);
  SetCurrentDirectoryW(folder.c_str());
  Go_to_line(dialog, line, false);
}

void Command_action(HWND dialog, bool insert) {
  HWND box = Text_box(dialog);
  const int top = static_cast<int>(SendMessageW(box, EM_GETFIRSTVISIBLELINE, 0, 0));
  // Counts from 1 to match the lineNumber of the actions.
  const uint32_t line = static_cast<uint32_t>(Caret_line(box) + 1);
  const Text lineText = Line_text(box, static_cast<int>(line) - 1);
  QX_Macro* script = Build_for_editing(dialog, true);
  if (!script) return;
  QX_Macro_Action* found = nullptr;
  QX_Macro_Action* before = nullptr;  // the action before `found`
  for (QX_Macro_Action* action = script->actions; action; before = action, action = action->next)
    if (action->lineNumber >= line) {
      found = action;
      break;
    }
  bool inserted = false;
  QX_Macro_Action* target = nullptr;
  if (insert) {
    target = New_script_action();
    if (!target) return;
    // The new action starts as a blank line and is linked into the script before the editor opens
    // on it.
    target->code = ACTION_BLANK_LINE;
    // After the action of the caret's line, at the start above the first.
    QX_Macro_Action* after = found && found->lineNumber == line ? found : before;
    // Below the last action the new one goes to the end. In a script without actions after stays
    // null, and the new one becomes the first.
    if (!found) {
      after = script->actions;
      while (after && after->next) after = after->next;
    }
    if (after) {
      target->next = after->next;
      after->next = target;
    } else {
      target->next = script->actions;
      script->actions = target;
    }
  } else if (found && found->lineNumber == line) {
    target = found;
  } else {
    // A declaration line opens the sheet of what it declares.
    if (lineText.find(u"Comment") != Text::npos) return;
    // The first word that matches decides, so a line containing both "Profile" and "String" opens
    // the host profiles. Command_sheet builds again and replaces the script held here, so nothing
    // may follow it.
    if (lineText.find(u"Profile") != Text::npos) return Command_sheet(dialog, ScriptPageSet::HostProfiles);
    if (lineText.find(u"Activate") != Text::npos) return Command_sheet(dialog, ScriptPageSet::Activations);
    if (lineText.find(u"String") != Text::npos || lineText.find(u"Boolean") != Text::npos ||
        lineText.find(u"Number") != Text::npos)
      return Command_sheet(dialog, ScriptPageSet::Variables);
    return;
  }
  const int accepted = Run_action_editor(script, target, dialog, false, true);
  // A cancelled insert takes the action out of the list again before releasing it; otherwise
  // Write_back would follow a dead link.
  if (insert && !accepted) {
    for (QX_Macro_Action** link = &script->actions; *link; link = &(*link)->next)
      if (*link == target) {
        *link = target->next;
        break;
      }
    target->next = nullptr;
    Free_script_action(target, true);
    target = nullptr;
  } else if (insert) {
    // A block opened by an insert gets its end at once: an If put before action A gives If, End
    // If, A. If memory for the end runs out, only the end is left out.
    uint32_t closing = 0;
    if (target->code == ACTION_IF || target->code == ACTION_IF_NOT) closing = ACTION_END_IF;
    if (target->code == ACTION_WHILE || target->code == ACTION_WHILE_NOT) closing = ACTION_END_WHILE;
    if (closing) {
      if (QX_Macro_Action* end = New_script_action()) {
        end->code = closing;
        end->next = target->next;
        target->next = end;
      }
    }
    inserted = true;
  }
  // Script and target must not be used below this line, because the rebuild replaces the script
  // they belong to.
  Write_back(dialog, script);
  SendMessageW(box, EM_LINESCROLL, 0, top);
  Go_to_line(dialog, static_cast<int>(line) - 1 + (inserted ? 1 : 0), false);
}

// The lines of the text box as a list, and back.
std::vector<Text> Split_lines(const Text& text) {
  // Text with n line breaks gives n + 1 lines: "a\r\nb\r\n" gives "a", "b" and an empty one, and
  // empty text gives one empty line. Join_lines therefore restores the text exactly.
  std::vector<Text> lines;
  size_t from = 0;
  for (;;) {
    const size_t end = text.find(u"\r\n", from);
    if (end == Text::npos) {
      lines.push_back(text.substr(from));
      return lines;
    }
    lines.push_back(text.substr(from, end - from));
    from = end + 2;
  }
}

Text Join_lines(const std::vector<Text>& lines) {
  Text text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? u"\r\n" : u"") + lines[i];
  return text;
}

void Command_line_edit(HWND dialog, int id) {
  HWND box = Text_box(dialog);
  std::vector<Text> lines = Split_lines(Window_text(box));
  const int top = static_cast<int>(SendMessageW(box, EM_GETFIRSTVISIBLELINE, 0, 0));
  // The control's line number serves as an index into the split lines. This holds while the box
  // does not wrap, because a control that wraps counts each wrapped piece as a line.
  const size_t line = static_cast<size_t>(std::max(Caret_line(box), 0));
  if (line >= lines.size()) return;
  size_t caret = line;
  if (id == IDM_TX_DELETE_LINE) {
    lines.erase(lines.begin() + static_cast<ptrdiff_t>(line));
    // Deleting the only line leaves one empty line, so size() - 1 below cannot wrap around.
    if (lines.empty()) lines.emplace_back();
    caret = std::min(line, lines.size() - 1);
  } else if (id == IDM_TX_MOVE_UP) {
    if (line == 0) return;
    std::swap(lines[line - 1], lines[line]);
    // The caret moves along with the line, so repeating the command carries the same line further.
    caret = line - 1;
  } else {
    if (line + 1 >= lines.size()) return;
    std::swap(lines[line], lines[line + 1]);
    caret = line + 1;
  }
  Fill_text(dialog, Join_lines(lines));
  // Fill_text hides its change from the EN_CHANGE handling, so this edit must be marked by hand.
  Set_changed(dialog, true);
  // EM_LINESCROLL moves by a number of lines from the present position. The refilled box shows its
  // first line, so moving by top brings the earlier view back.
  SendMessageW(box, EM_LINESCROLL, 0, top);
  Go_to_line(dialog, static_cast<int>(caret), false);
}

Text Chosen_path(HWND dialog, bool save) {
  WCHAR file[MAX_PATH] = {};
  OPENFILENAMEW open{};
  open.lStructSize = sizeof open;
  open.hwndOwner = dialog;
  open.lpstrFile = file;
  open.nMaxFile = MAX_PATH;
  const Text folder = Current_folder();
  // The structure only points at this text, so folder has to live until the file dialog returns.
  open.lpstrInitialDir = folder.c_str();
  if (save) {
    // A filter list ends with two nulls: the one written here and the one that closes the literal.
    open.lpstrFilter = u"Script Text Files (*.qxt)\0*.qxt\0";
    open.lpstrTitle = u"Save the Script File";
    open.lpstrDefExt = u"qxt";
    open.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameW(&open)) return {};
  } else {
    open.lpstrFilter = u"Script Text Files (*.qxt;*.txt)\0*.qxt;*.txt\0";
    open.lpstrTitle = u"Select the Script File";
    open.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    if (!GetOpenFileNameW(&open)) return {};
  }
  // Without OFN_NOCHANGEDIR the file dialog can make the chosen folder current, and the path then
  // shrinks to the bare name. An empty result means that nothing was chosen.
  return Relative_to_current(file);
}

void Command_save_as(HWND dialog) {
  const Text path = Chosen_path(dialog, true);
  if (path.empty()) return;
  // The new path holds even when saving fails, so the title is updated in either case.
  State(dialog)->path = path;
  if (Save_text(dialog)) Set_flag(dialog, u"CheckMacroOverwrite", 1);
  Update_title(dialog);
}

void Command_open(HWND dialog) {
  // The script at hand is finished and committed before the file is chosen. Cancelling the choice
  // afterwards simply keeps it on show.
  if (!Finish_script(dialog)) return;
  const Text path = Chosen_path(dialog, false);
  if (path.empty()) return;
  TextDialog* state = State(dialog);
  // The opened file is not an edit of the earlier script. Were the pointer kept, Commit would
  // remove that script from the list as if it had been renamed.
  state->context->script = nullptr;
  state->path = path;
  Clear_boxes(dialog);
  Set_flag(dialog, u"CheckMacroOverwrite", 1);
  Set_changed(dialog, false);
  Build_text_with_log(dialog, path.c_str(), true, false);
  Caret_to_first_action(dialog);
}

void Command_new(HWND dialog) {
  if (!Finish_script(dialog)) return;
  // Checked before anything is cleared, so when every name is taken the present text stays in the
  // box.
  if (Free_script_file_name(Temporary_folder()).empty()) {
    Tell_no_free_name(dialog);
    return;
  }
  State(dialog)->context->script = nullptr;
  // A new script is not built yet, so the script of the previous file must not remain as the
  // current build.
  Keep_built(dialog, nullptr);
  Clear_boxes(dialog);
  Set_flag(dialog, u"CheckMacroOverwrite", 1);
  Start_new_script(dialog);
  SetFocus(Text_box(dialog));
}

void Command_close(HWND dialog) {
  if (Finish_script(dialog)) EndDialog(dialog, IDOK);
}

// ---------------------------------------------------------------- the log

// The line of the text box a log line names: "name(7) : ..." gives 7.
int Log_line_target(const Text& line) {
  // Gives 0 when the first parentheses are missing, empty or hold anything but digits. Text lines
  // count from 1, so 0 can stand for no target.
  const size_t open = line.find(u'(');
  const size_t close = open == Text::npos ? Text::npos : line.find(u')', open);
  if (close == Text::npos || close == open + 1) return 0;
  unsigned long number = 0;
  for (size_t i = open + 1; i < close; ++i) {
    // The limit is checked before the multiplication, so the largest result is 10000000 * 10 + 9 =
    // 100000009, which fits an int.
    if (line[i] < u'0' || line[i] > u'9' || number > 10000000) return 0;
    number = number * 10 + (line[i] - u'0');
  }
  return static_cast<int>(number);
}

unsigned Log_line_message(const Text& line) {
  // "error QX2033" gives 2033, and 0 means that the line names no message. Errors are looked for
  // before warnings.
  for (const char16_t* mark : {u"error QX", u"warning QX"}) {
    const size_t at = line.find(mark);
    if (at == Text::npos) continue;
    unsigned number = 0;
    // Further digits are passed over once the number reaches 100000, so it cannot overflow.
    for (size_t i = at + std::char_traits<char16_t>::length(mark); i < line.size() && line[i] >= u'0' && line[i] <= u'9';
         ++i)
      if (number < 100000) number = number * 10 + (line[i] - u'0');
    return number;
  }
  return 0;
}

Text Current_log_line(HWND dialog) {
  HWND log = Log_box(dialog);
  return Line_text(log, Caret_line(log));
}

void Go_to_log_line(HWND dialog) {
  const int target = Log_line_target(Current_log_line(dialog));
  if (target > 0) Go_to_line(dialog, target - 1, true);
}

void Fit_scroll_bar(HWND box) {
  RECT inside{};
  GetClientRect(box, &inside);
  HDC dc = GetDC(box);
  // Text is measured in the box's own font, since a fresh device context has another one selected.
  // The previous object goes back before the context is released.
  HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(box, WM_GETFONT, 0, 0)));
  TEXTMETRICW metric{};
  GetTextMetricsW(dc, &metric);
  SelectObject(dc, previous);
  ReleaseDC(box, dc);
  const LRESULT lines = SendMessageW(box, EM_GETLINECOUNT, 0, 0);
  const LONG height = std::max<LONG>(1, metric.tmHeight);
  // With 10 lines of 13 pixels, 130 exceeds the 118 left in a box 120 high, and the bar is shown.
  // Shorter text hides it.
  ShowScrollBar(box, SB_VERT, lines * height > inside.bottom - inside.top - 2);
}

INT_PTR CALLBACK Error_help_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      Editor_center(dialog, GetParent(dialog));
      const auto number = static_cast<unsigned>(lParam);
      SetDlgItemTextW(dialog, IDC_EH_NUMBER, (u"QX" + Number(number) + u":").c_str());
      // Null for a number without help: the dialog then says so in the short text and leaves the
      // other boxes empty.
      const BuildMessageHelp* help = Find_build_message_help(number);
      SetDlgItemTextW(dialog, IDC_EH_SHORT, help ? help->shortText : u"Unknown error.");
      const struct {
        int id;
        const char16_t* text;
      } boxes[] = {{IDC_EH_DESCRIPTION, help ? help->description : u""},
                   {IDC_EH_HOW_TO_FIX, help ? help->howToFix : u""},
                   {IDC_EH_EXAMPLE, help ? help->example : u""},
                   {IDC_EH_FIXED, help ? help->fixedExample : u""}};
      for (const auto& box : boxes) {
        SetDlgItemTextW(dialog, box.id, box.text);
        Fit_scroll_bar(GetDlgItem(dialog, box.id));
      }
      // Set on the text dialog, not on this one; Show_error_help removes it once the help has
      // closed.
      SetPropW(GetParent(dialog), u"TextErrorShowing", reinterpret_cast<HANDLE>(static_cast<uintptr_t>(number)));
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    case WM_CLOSE:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

void Show_error_help(HWND dialog) {
  // Read before the help opens. The jump to the text line comes after it has closed, so the focus
  // ends in the text box.
  const Text line = Current_log_line(dialog);
  const unsigned number = Log_line_message(line);
  if (number) {
    DialogBoxParamW(State(dialog)->context->resources, MAKEINTRESOURCEW(IDD_ERROR_HELP), dialog, Error_help_proc,
                    static_cast<LPARAM>(number));
    RemovePropW(dialog, u"TextErrorShowing");
  }
  Go_to_log_line(dialog);
}

// The earlier window procedures are kept as properties of the dialog, so each box must be its
// direct child. When the property is missing the message gets the system's default handling.
LRESULT Call_previous(HWND box, const char16_t* property, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND dialog = GetParent(box);
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(dialog, property));
  return previous ? CallWindowProcW(previous, box, message, wParam, lParam) : DefWindowProcW(box, message, wParam, lParam);
}

// With WM_GETDLGCODE, lParam points to the key message being asked about, or is null when the
// dialog asks in general.
bool Key_of_message(LPARAM lParam, WPARAM key) {
  const MSG* msg = reinterpret_cast<const MSG*>(lParam);
  return msg && msg->message == WM_KEYDOWN && msg->wParam == key;
}

LRESULT CALLBACK Log_proc(HWND log, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND dialog = GetParent(log);
  switch (message) {
    case WM_GETDLGCODE: {
      const LRESULT code = Call_previous(log, u"OldEditResults", message, wParam, lParam);
      // Claims the Return key alone, so the dialog does not take it for its default button while
      // Tab still moves between the controls.
      return Key_of_message(lParam, VK_RETURN) ? code | DLGC_WANTALLKEYS : code;
    }
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) {
        Go_to_log_line(dialog);
        return 0;
      }
      if (wParam == VK_F1) {
        // A click may have started the timer already; left running, it would open the help a
        // second time.
        KillTimer(dialog, kHelpTimer);
        Show_error_help(dialog);
        return 0;
      }
      break;
    case WM_CHAR:
      // The Return handled on WM_KEYDOWN still produces a WM_CHAR, which is dropped here.
      if (wParam == u'\r') return 0;
      break;
    case WM_LBUTTONDOWN:
      Set_flag(dialog, u"LogDoubleClicked", 0);
      break;
    case WM_LBUTTONDBLCLK:
      // A double-click arrives as down, up, double-click, up. The first up starts the timer, this
      // message kills it and sets the flag, and the last up sees the flag and starts no new timer.
      KillTimer(dialog, kHelpTimer);
      Set_flag(dialog, u"LogDoubleClicked", 1);
      Go_to_log_line(dialog);
      return 0;
    case WM_LBUTTONUP: {
      const LRESULT result = Call_previous(log, u"OldEditResults", message, wParam, lParam);
      // The up of a double-click's second press starts no help.
      if (Flag(dialog, u"LogDoubleClicked")) Set_flag(dialog, u"LogDoubleClicked", 0);
      else SetTimer(dialog, kHelpTimer, kHelpDelayMs, nullptr);
      return result;
    }
    default:
      break;
  }
  return Call_previous(log, u"OldEditResults", message, wParam, lParam);
}

LRESULT CALLBACK Text_proc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND dialog = GetParent(box);
  switch (message) {
    case WM_GETDLGCODE: {
      const LRESULT code = Call_previous(box, u"OldEditText", message, wParam, lParam);
      return Key_of_message(lParam, VK_TAB) ? code | DLGC_WANTALLKEYS : code;
    }
    case WM_KEYDOWN:
      if (wParam == VK_TAB) {
        // Inserted as an undoable edit of four spaces. The control reports it with EN_CHANGE like
        // typing, so the text becomes marked as changed.
        SendMessageW(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"    "));
        return 0;
      }
      if (wParam == VK_F1) {
        // Posted and not sent, so this key message is finished before the action editor opens.
        PostMessageW(dialog, WM_COMMAND, IDM_TX_EDIT_ACTION, 0);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == u'\t') return 0;
      break;
    default:
      break;
  }
  // The box handles the message first, because only then does the caret stand where the line
  // indicator should read it.
  const LRESULT result = Call_previous(box, u"OldEditText", message, wParam, lParam);
  if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP ||
      message == WM_CHAR || message == EM_SETSEL)
    Update_line_indicator(dialog);
  return result;
}

// ---------------------------------------------------------------- the frame

HMENU Make_menu() {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, IDM_TX_NEW, u"&New");
  AppendMenuW(file, MF_STRING, IDM_TX_OPEN, u"&Open...");
  AppendMenuW(file, MF_STRING, IDM_TX_SAVE, u"&Save");
  AppendMenuW(file, MF_STRING, IDM_TX_SAVE_AS, u"Save &As...");
  AppendMenuW(file, MF_STRING, IDM_TX_CLOSE, u"&Close");
  HMENU edit = CreatePopupMenu();
  AppendMenuW(edit, MF_STRING, IDM_TX_INSERT_ACTION, u"&Insert Action...");
  AppendMenuW(edit, MF_STRING, IDM_TX_EDIT_ACTION, u"&Edit Action...");
  AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(edit, MF_STRING, IDM_TX_DELETE_LINE, u"&Delete Line");
  AppendMenuW(edit, MF_STRING, IDM_TX_MOVE_UP, u"Move Line &Up");
  AppendMenuW(edit, MF_STRING, IDM_TX_MOVE_DOWN, u"Move Line D&own");
  AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(edit, MF_STRING, IDM_TX_VARIABLES, u"&Variables...");
  AppendMenuW(edit, MF_STRING, IDM_TX_ACTIVATIONS, u"&Activations...");
  AppendMenuW(edit, MF_STRING, IDM_TX_HOST_PROFILES, u"&Host Profiles...");
  AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(edit, MF_STRING, IDM_TX_FORMAT, u"&Format Script");
  // Once appended, the submenus belong to the bar, so Destroy_dialog has only the bar to destroy.
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), u"&Edit");
  AppendMenuW(bar, MF_STRING, IDM_TX_BUILD, u"&Build");
  return bar;
}

struct ToolTip {
  int command;
  const char16_t* text;
};
constexpr ToolTip kTips[] = {
    {IDM_TX_NEW, u"New Script File"},       {IDM_TX_OPEN, u"Open Script File"},
    {IDM_TX_SAVE, u"Save Script File"},     {IDM_TX_BUILD, u"Build the script"},
    {IDM_TX_INSERT_ACTION, u"Insert Action"}, {IDM_TX_EDIT_ACTION, u"Edit Action"},
    {IDM_TX_DELETE_LINE, u"Delete Line"},   {IDM_TX_MOVE_UP, u"Move Line Up"},
    {IDM_TX_MOVE_DOWN, u"Move Line Down"},  {IDM_TX_VARIABLES, u"Variables"},
    {IDM_TX_ACTIVATIONS, u"Activations"},   {IDM_TX_HOST_PROFILES, u"Host Profiles"},
    {IDM_TX_FORMAT, u"Format Script"},
};

HWND Make_toolbar(HWND dialog, HINSTANCE resources) {
  HWND toolbar = CreateToolbarEx(dialog, WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS, IDC_TX_TOOLBAR,
                                 15, HINST_COMMCTRL, IDB_STD_SMALL_COLOR, nullptr, 0, 0, 0, 16, 16,
                                 sizeof(TBBUTTON));
  if (!toolbar) return nullptr;
  TBADDBITMAP ours{resources, IDB_SCRIPT_TEXT_TOOLS};
  // TB_ADDBITMAP gives the index of the first of the nine added images. The buttons below use own
  // + 0 to own + 8, so their order must follow the pictures in the bitmap.
  const int first = static_cast<int>(SendMessageW(toolbar, TB_ADDBITMAP, 9, reinterpret_cast<LPARAM>(&ours)));
  const auto button = [](int image, int command) {
    TBBUTTON b{};
    b.iBitmap = image;
    b.idCommand = command;
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = TBSTYLE_BUTTON;
    return b;
  };
  TBBUTTON separator{};
  separator.fsStyle = TBSTYLE_SEP;
  const int own = std::max(first, 0);
  const TBBUTTON buttons[] = {
      button(STD_FILENEW, IDM_TX_NEW),          button(STD_FILEOPEN, IDM_TX_OPEN),
      button(STD_FILESAVE, IDM_TX_SAVE),        separator,
      button(own + 0, IDM_TX_BUILD),            button(own + 1, IDM_TX_INSERT_ACTION),
      button(own + 2, IDM_TX_EDIT_ACTION),      button(STD_DELETE, IDM_TX_DELETE_LINE),
      button(own + 3, IDM_TX_MOVE_UP),          button(own + 4, IDM_TX_MOVE_DOWN),
      button(own + 5, IDM_TX_VARIABLES),        button(own + 6, IDM_TX_ACTIVATIONS),
      button(own + 7, IDM_TX_HOST_PROFILES),    button(own + 8, IDM_TX_FORMAT),
      separator,
  };
  SendMessageW(toolbar, TB_ADDBUTTONSW, std::size(buttons), reinterpret_cast<LPARAM>(buttons));
  SendMessageW(toolbar, TB_AUTOSIZE, 0, 0);
  return toolbar;
}

RECT Rect_in(HWND dialog, HWND control) { return Rect_in_parent(dialog, control); }

void Store_layout(HWND dialog) {
  TextDialog* state = State(dialog);
  const RECT log = Rect_in(dialog, Log_box(dialog));
  const RECT line = Rect_in(dialog, GetDlgItem(dialog, IDC_TX_LINE));
  const RECT text = Rect_in(dialog, Text_box(dialog));
  // Must run before the first Apply_layout, while the controls still lie as the template placed
  // them.
  state->logHeight = log.bottom - log.top;
  state->lineWidth = line.right - line.left;
  state->lineHeight = line.bottom - line.top;
  state->margin = text.left;
  state->gap = log.top - text.bottom;
  // The smallest size is in dialog units, which MapDialogRect turns into pixels for the dialog's
  // font.
  RECT minimum{0, 0, 205, 210};
  MapDialogRect(dialog, &minimum);
  Set_flag(dialog, u"MinWidth", minimum.right);
  Set_flag(dialog, u"MinHeight", minimum.bottom);
}

void Apply_layout(HWND dialog) {
  const TextDialog* state = State(dialog);
  // WM_SIZE can arrive before the sizes are measured; the controls then stay where they are.
  if (!state || !state->logHeight) return;
  RECT client{};
  GetClientRect(dialog, &client);
  int top = state->margin;
  if (state->toolbar) {
    SendMessageW(state->toolbar, TB_AUTOSIZE, 0, 0);
    top += Rect_in(dialog, state->toolbar).bottom;
  }
  const int width = std::max(0, static_cast<int>(client.right) - 2 * state->margin);
  // Placed from the bottom up, and the text box takes what is left. With a client height of 400,
  // margin 7, line height 10, gap 5 and log height 80, lineTop is 383 and logTop 298. Under a
  // toolbar ending at 28 the text box starts at 35 and is 258 high.
  const int lineTop = client.bottom - state->margin - state->lineHeight;
  const int logTop = lineTop - state->gap - state->logHeight;
  MoveWindow(GetDlgItem(dialog, IDC_TX_LINE), client.right - state->margin - state->lineWidth, lineTop,
             state->lineWidth, state->lineHeight, TRUE);
  MoveWindow(Log_box(dialog), state->margin, logTop, width, state->logHeight, TRUE);
  MoveWindow(Text_box(dialog), state->margin, top, width, std::max(0, logTop - state->gap - top), TRUE);
}

BOOL Init_dialog(HWND dialog, ScriptTextContext* context) {
  auto* state = new TextDialog;
  state->context = context;
  // Stored before anything else, because the helpers below reach the dialog's data through State.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
  SetPropW(dialog, u"ScriptInfo", context);
  Editor_center(dialog, GetParent(dialog));
  // Loaded once and shared by later dialogs, so Destroy_dialog must not destroy the icons.
  static const HANDLE big = LoadImageW(context->resources, MAKEINTRESOURCEW(IDI_QUILLET), IMAGE_ICON, 32, 32, 0);
  static const HANDLE small = LoadImageW(context->resources, MAKEINTRESOURCEW(IDI_QUILLET), IMAGE_ICON, 16, 16, 0);
  if (big) SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  if (small) SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  if (HMENU system = GetSystemMenu(dialog, FALSE)) {
    AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(system, MF_STRING, IDD_QUILLET_ABOUT, u"&About Script Editor...");
  }
  SetMenu(dialog, Make_menu());
  state->toolbar = Make_toolbar(dialog, context->resources);
  const struct {
    int id;
    const char16_t* property;
    WNDPROC proc;
  } subclasses[] = {{IDC_TX_TEXT, u"OldEditText", Text_proc}, {IDC_TX_LOG, u"OldEditResults", Log_proc}};
  for (const auto& subclass : subclasses) {
    HWND box = GetDlgItem(dialog, subclass.id);
    // The earlier procedure is stored before the new one is set, because the new one looks it up
    // from its first message on.
    SetPropW(dialog, subclass.property, reinterpret_cast<HANDLE>(GetWindowLongPtrW(box, GWLP_WNDPROC)));
    SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclass.proc));
  }
  // A limit of 0 lifts the edit control's default limit to the largest it supports.
  SendMessageW(Text_box(dialog), EM_LIMITTEXT, 0, 0);
  SendMessageW(Log_box(dialog), EM_LIMITTEXT, 0, 0);
  for (const char16_t* flag : {u"TextChanged", u"CheckChanges", u"CheckMacroOverwrite", u"LogDoubleClicked"})
    Set_flag(dialog, flag, 0);
  Store_layout(dialog);
  Apply_layout(dialog);

  // There are three ways to start: a loaded script is written out as text first, a path alone is
  // opened as a file, and with neither a new script begins.
  state->path = context->path;
  if (context->script) {
    if (state->path.empty()) {
      const Text proposed = Proposed_export_name(context->script->name);
      // Without a path of its own the script gets a file in the temporary folder, named after it
      // with the extension .qxt.
      state->path = Temporary_folder() + Without_extension(proposed) + u".qxt";
    }
    if (!Write_script_text(context->script, state->path.c_str())) {
      for (const Text& message : Script_text_build().messages) Log(dialog, message + u"\r\n");
    } else {
      Build_text_with_log(dialog, state->path.c_str(), true, false);
    }
  } else if (!state->path.empty()) {
    Set_flag(dialog, u"CheckMacroOverwrite", 1);
    Build_text_with_log(dialog, state->path.c_str(), true, false);
  } else {
    Start_new_script(dialog);
  }
  // Typing counts from here on. Build_text_with_log also turns the flag on, but a new script or a
  // failed write does not pass through it.
  Set_flag(dialog, u"CheckChanges", 1);
  Update_title(dialog);
  if (context->script || !context->path.empty()) Caret_to_first_action(dialog);
  else SetFocus(Text_box(dialog));
  Update_line_indicator(dialog);
  // FALSE tells the system that the focus has been set here and must not go to the first control.
  return FALSE;
}

void Destroy_dialog(HWND dialog) {
  KillTimer(dialog, kHelpTimer);
  // The boxes still exist during the dialog's WM_DESTROY. They get their earlier procedures back
  // before the properties holding these are removed.
  for (const auto& [id, property] : {std::pair{IDC_TX_TEXT, u"OldEditText"}, std::pair{IDC_TX_LOG, u"OldEditResults"}}) {
    if (auto previous = reinterpret_cast<LONG_PTR>(GetPropW(dialog, property)))
      SetWindowLongPtrW(GetDlgItem(dialog, id), GWLP_WNDPROC, previous);
  }
  for (const char16_t* name : {u"ScriptInfo", u"TextChanged", u"CheckChanges", u"CheckMacroOverwrite", u"MinWidth",
                               u"MinHeight", u"OldEditText", u"OldEditResults", u"TextErrorShowing",
                               u"LogDoubleClicked"})
    RemovePropW(dialog, name);
  if (HMENU menu = GetMenu(dialog)) {
    SetMenu(dialog, nullptr);
    DestroyMenu(menu);
  }
  TextDialog* state = State(dialog);
  // Cleared before the state is deleted, so a message that still arrives finds null and not a dead
  // pointer.
  SetWindowLongPtrW(dialog, DWLP_USER, 0);
  if (state) {
    // Commit copied what it needed, so no loaded script depends on this record.
    if (state->built) Clear_script_record(state->built, true);
    delete state;
  }
}

}  // namespace

std::u16string Free_script_file_name(const std::u16string& folder) {
  // The folder must end with a separator. With Script1.qxt and Script2.qxt present the result is
  // Script3.qxt, and empty means that all names are taken. The name is only found, not reserved.
  for (int n = 1; n <= kMaxScriptFiles; ++n) {
    const Text path = folder + u"Script" + Number(static_cast<unsigned long>(n)) + u".qxt";
    if (!File_exists(path)) return path;
  }
  return {};
}

int Build_text_with_log(HWND dialog, const WCHAR* path, bool loadText, bool keepInvalid) {
  TextDialog* state = State(dialog);
  // Off for the whole build, so that filling the box is not taken for typing; both ways out turn
  // it on again.
  Set_flag(dialog, u"CheckChanges", 0);
  if (!path || !*path) {
    Log(dialog, u"Error opening file\r\n");
    Set_flag(dialog, u"CheckChanges", 1);
    return 0;
  }
  Text text;
  // Also hands back the file's text, which is shown below even when the build failed, so the
  // errors can be corrected.
  QX_Macro* script = Build_script_text_keeping(path, keepInvalid, &text);
  const ScriptTextBuild& build = Script_text_build();
  int succeeded = 0;
  // These two messages get a line of their own, and only when neither a script nor text came back.
  // Otherwise the full log with its totals is written.
  if (!script && text.empty() && Has_message(u"QX2033")) {
    Log(dialog, u"Error - could not open file: " + Text(path) + u"\r\n");
  } else if (!script && text.empty() && Has_message(u"QX2034")) {
    Log(dialog, Text(path) + u"(1): error: No text in script.\r\n");
  } else {
    Text log = u"Building...\r\n";
    unsigned long errors = 0, warnings = 0;
    for (const Text& message : build.messages) {
      log += message + u"\r\n";
      // Counted by the words in the message; one that contains both counts as an error only.
      if (message.find(u"error") != Text::npos) ++errors;
      else if (message.find(u"warning") != Text::npos) ++warnings;
    }
    log += build.fileLabel + u" - " + Number(errors) + u" error(s), " + Number(warnings) + u" warning(s)\r\n" +
           Time_stamp();
    Log(dialog, log);
    // A script with 2 errors gives 0 normally and 1 with keepInvalid. Without a script the result
    // is 0 either way.
    succeeded = script && (keepInvalid || errors == 0) ? 1 : 0;
  }
  // A build without a script replaces the earlier one too, so state->built never outlasts the
  // build it came from.
  if (state) Keep_built(dialog, script);
  else if (script) Clear_script_record(script, true);
  if (loadText) Fill_text(dialog, text);
  Set_flag(dialog, u"CheckChanges", 1);
  return succeeded;
}

INT_PTR CALLBACK Script_text_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return Init_dialog(dialog, reinterpret_cast<ScriptTextContext*>(lParam));
    case WM_SIZE:
      Apply_layout(dialog);
      return TRUE;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      // Zero until Store_layout has run, and the system's own minimum applies until then.
      if (Flag(dialog, u"MinWidth")) {
        RECT frame{0, 0, static_cast<LONG>(Flag(dialog, u"MinWidth")), static_cast<LONG>(Flag(dialog, u"MinHeight"))};
        info->ptMinTrackSize.x = frame.right;
        info->ptMinTrackSize.y = frame.bottom;
      }
      return TRUE;
    }
    case WM_TIMER:
      if (wParam == kHelpTimer) {
        // Windows timers repeat, and the help dialog runs its own message loop, so the timer must
        // stop before the help opens.
        KillTimer(dialog, kHelpTimer);
        Show_error_help(dialog);
      }
      return TRUE;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header->code != TTN_GETDISPINFOW) return FALSE;
      auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
      for (const ToolTip& tip : kTips)
        if (static_cast<UINT_PTR>(tip.command) == header->idFrom) info->lpszText = const_cast<WCHAR*>(tip.text);
      return TRUE;
    }
    case WM_SYSCOMMAND:
      // The system uses the low four bits of wParam in WM_SYSCOMMAND itself, so they are masked
      // off for the comparison.
      if ((wParam & 0xFFF0) == IDD_QUILLET_ABOUT || wParam == IDD_QUILLET_ABOUT) {
        Show_about_box(dialog, State(dialog)->context->resources);
        return TRUE;
      }
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDC_TX_TEXT) {
        // Only the first typed change sets the mark; later ones would just write the same title
        // again.
        if (HIWORD(wParam) == EN_CHANGE && Flag(dialog, u"CheckChanges") && !Flag(dialog, u"TextChanged"))
          Set_changed(dialog, true);
        return TRUE;
      }
      switch (id) {
        case IDM_TX_SAVE: Save_text(dialog); return TRUE;
        case IDM_TX_SAVE_AS: Command_save_as(dialog); return TRUE;
        case IDM_TX_OPEN: Command_open(dialog); return TRUE;
        case IDM_TX_NEW: Command_new(dialog); return TRUE;
        case IDM_TX_BUILD: Command_build(dialog); return TRUE;
        case IDM_TX_FORMAT: Command_format(dialog); return TRUE;
        case IDM_TX_INSERT_ACTION: Command_action(dialog, true); return TRUE;
        case IDM_TX_EDIT_ACTION: Command_action(dialog, false); return TRUE;
        case IDM_TX_VARIABLES: Command_sheet(dialog, ScriptPageSet::Variables); return TRUE;
        case IDM_TX_ACTIVATIONS: Command_sheet(dialog, ScriptPageSet::Activations); return TRUE;
        case IDM_TX_HOST_PROFILES: Command_sheet(dialog, ScriptPageSet::HostProfiles); return TRUE;
        case IDM_TX_DELETE_LINE:
        case IDM_TX_MOVE_UP:
        case IDM_TX_MOVE_DOWN: Command_line_edit(dialog, id); return TRUE;
        // Escape and the Close command share this path, so both go through the questions of
        // Finish_script.
        case IDM_TX_CLOSE:
        case IDOK:
        case IDCANCEL: Command_close(dialog); return TRUE;
        default: return FALSE;
      }
    }
    case WM_CLOSE:
      Command_close(dialog);
      return TRUE;
    case WM_DESTROY:
      Destroy_dialog(dialog);
      return FALSE;
    default:
      return FALSE;
  }
}

INT_PTR Run_script_text_dialog(HWND owner, ScriptTextContext& context) {
  // Checked before the dialog opens, so that a new script is certain to be offered a name or the
  // person is told why not. Looking makes the temporary folder current, so the earlier folder is
  // put back at once.
  if (!context.script && context.path.empty()) {
    const Text previous = Current_folder();
    const bool free = !Free_script_file_name(Temporary_folder()).empty();
    SetCurrentDirectoryW(previous.c_str());
    if (!free) {
      Tell_no_free_name(owner);
      return 0;
    }
  }
  // The editor works in the temporary folder; the folder Quillet works in is
  // current again once it closes, so that Export, Import and the other file
  // dialogs of the main dialog open there, not in the temporary folder.
  const Text working = Current_folder();
  const INT_PTR result = DialogBoxParamW(context.resources, MAKEINTRESOURCEW(IDD_SCRIPT_TEXT), owner,
                                         Script_text_dialog_proc, reinterpret_cast<LPARAM>(&context));
  if (!working.empty()) SetCurrentDirectoryW(working.c_str());
  // Gives 0 when the dialog could not be opened and 1 once it has closed, whether or not a script
  // was committed; context.entered tells that.
  return result == -1 ? 0 : 1;
}
