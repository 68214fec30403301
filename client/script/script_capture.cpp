/*
 * Records what a user does in a terminal session as a script. Starting a capture makes a script
 * record and stores it in the session's slot of g_capture. From then on, keys, cursor moves,
 * screen checks and field settings are turned into actions linked at the end of that record. A
 * non-null script in the slot is what marks a capture as running, so the entry points do nothing
 * without one. Stopping takes the record out of the slot, adds the closing actions, runs the
 * editor on it and then either links it into g_pLoadedScripts or discards it.
 */
#include "client/script/script_capture.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/display/screen_view.h"
#include "shared/sip/sip.h"
#include "client/emulation/screen5250.h"
#include "client/emulation/unicode_text.h"
#include "client/net/telnet_session.h"
#include "client/script/script_editor.h"
#include "client/script/script_menu.h"
#include "client/script/script_services.h"
#include "client/script/script_state.h"
#include "client/runtime/active_state.h"
#include "client/runtime/app_messages.h"
#include "client/runtime/dialogs.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/resource_ids.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"
#include "shared/script/action_table.h"
#include "shared/script/script_editor.h"
#include "shared/script/symbology_names.h"
#include "shared/terminal/key_names.h"
#include "shared/text/text.h"

namespace {

// These values go into the same code member as the ACTION_ constants, so a number here must not
// clash with one of those.
enum CaptureCode : uint32_t {
  KEYPRESS_STRING = 19,
  SET_CURSOR_POSITION = 22,
  MESSAGE = 23,
  WAIT_FOR_SCREEN_UPDATE = 26,
  STRING_EQUAL = 44,
  GET_SCREEN_TEXT_LENGTH = 60,
  SET_FIELD_DATA_ID = 121,
  SET_FIELD_SYMBOLOGY_ID = 122,
  SET_FIELD_APPEND_SCAN_DATA = 124,
  SET_FIELD_COM_DATA_FIELD = 125,
  SET_FIELD_PREFIX_SCAN_DATA = 126,
};

// Capture_key_input drops this code before it makes an action.
constexpr WORD kNeverCapturedKey = 0xCC86;
// Compared with the length before the new character is added: a string of 4295 bytes still takes
// one more and may end at 4298.
constexpr int kKeypressAppendLimit = 4296;  // bytes; a character adds at most 3
constexpr int kTestsPerAnd = 5;
constexpr int kPrefixMax = 25;
constexpr int kCaptureButtonKind = 1;
constexpr int kBottomRow = 999;
constexpr int kButtonCount = 4;

struct CaptureState {
  // Owned by the slot while the capture runs; null means that the session is not capturing.
  QX_Macro* script;
  // Set once a screen check has been added. Capture_field_settings asks for confirmation while it
  // is 0. Starting or stopping a capture clears it in all slots, not just in the session's own.
  BYTE verified;
  // Identifiers from add_screen_button; 0 marks a place without a button.
  int buttons[kButtonCount];
};
CaptureState g_capture[kMaxSessions];

bool Valid(int session) { return session >= 0 && session < kMaxSessions; }
// Joins the range check and the question whether a capture runs, so callers need to test just for
// null.
QX_Macro* Script_of(int session) { return Valid(session) ? g_capture[session].script : nullptr; }

void Debug(const char* format, int a = 0, int b = 0) {
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SCRIPT, format, a, b);
}

// ---- building actions at the end of the script

QX_Macro_Action* Last_action(QX_Macro* script) {
  // Walks from the head on each call, so an append costs more as the script grows. A null script
  // and an empty one both give null.
  QX_Macro_Action* last = script ? script->actions : nullptr;
  while (last && last->next) last = last->next;
  return last;
}

// The action belongs to the script as soon as this returns, before its values are set. A caller
// that fails afterwards leaves it in the list, to be released with the script. Last_action follows
// next, so a new action has to arrive with a null next.
QX_Macro_Action* Append(QX_Macro* script, uint32_t code) {
  QX_Macro_Action* action = New_script_action();
  if (!action) return nullptr;
  action->code = code;
  if (QX_Macro_Action* last = Last_action(script)) last->next = action;
  else script->actions = action;
  return action;
}

void Set_number(QX_Macro_Value& value, int32_t number) {
  value.valueKind = VALUE_CONSTANT_NUMBER;
  value.payload.number = number;
}
void Set_boolean(QX_Macro_Value& value, bool on) {
  value.valueKind = VALUE_CONSTANT_BOOLEAN;
  value.payload.boolean = on ? 1 : 0;
}

// Null can also mean that the action was linked but its text could not be stored, so a failure
// here does not leave the script unchanged.
QX_Macro_Action* Append_text(QX_Macro* script, uint32_t code, const char* text) {
  QX_Macro_Action* action = Append(script, code);
  if (action && !Set_script_text_value(&action->values[0], text)) return nullptr;
  return action;
}

// True also when the last action already is a blank line and nothing was added. An empty script
// does get a blank line.
bool Append_blank_line_unless_last(QX_Macro* script) {
  const QX_Macro_Action* last = Last_action(script);
  return (last && last->code == ACTION_BLANK_LINE) || Append(script, ACTION_BLANK_LINE);
}

bool Append_message(QX_Macro* script, const char* text) {
  QX_Macro_Action* action = Append_text(script, MESSAGE, text);
  if (!action) return false;
  Set_number(action->values[1], 3);
  return true;
}

// Takes 0-based positions and stores them 1-based: row 4, column 9 becomes 5, 10. A move to the
// place that the script's last action already sets is dropped; once another action stands between
// them, the same position is written again.
bool Append_cursor_position(QX_Macro* script, int row, int column) {
  const QX_Macro_Action* last = Last_action(script);
  if (last && last->code == SET_CURSOR_POSITION && last->values[0].payload.number == row + 1 &&
      last->values[1].payload.number == column + 1)
    return true;
  QX_Macro_Action* action = Append(script, SET_CURSOR_POSITION);
  if (!action) return false;
  Set_number(action->values[0], row + 1);
  Set_number(action->values[1], column + 1);
  return true;
}

// ---- the screen test

struct ScreenItem {
  int row;     // 1-based
  int column;  // 1-based
  std::string text;  // UTF-8
};

// String_Equal(Get_Screen_Text_Length(row, column, bytes), text, 0, FALSE).
QX_Macro_Action* Text_test(const ScreenItem& item) {
  // The test and the screen read are separate actions until the read is put into the test's first
  // value, so a failure before that has to release both of them.
  QX_Macro_Action* test = New_script_action();
  QX_Macro_Action* screen = New_script_action();
  if (!test || !screen || !Set_script_text_value(&test->values[1], item.text.c_str())) {
    // Either pointer may be null here, depending on which step failed.
    Free_script_action(test, true);
    Free_script_action(screen, true);
    return nullptr;
  }
  screen->code = GET_SCREEN_TEXT_LENGTH;
  Set_number(screen->values[0], item.row);
  Set_number(screen->values[1], item.column);
  // The length is the UTF-8 size, not the number of characters: "Añadir" has 6 characters but
  // gives 7.
  Set_number(screen->values[2], static_cast<int32_t>(item.text.size()));
  test->code = STRING_EQUAL;
  test->values[0].valueKind = VALUE_STRING_ACTION;
  test->values[0].payload.action = screen;
  Set_number(test->values[2], 0);
  Set_boolean(test->values[3], false);
  return test;
}

// Entries may be null: Combine_tests clears the places of tests it has already moved into a group.
void Free_tests(std::vector<QX_Macro_Action*>& tests) {
  for (QX_Macro_Action* test : tests) Free_script_action(test, true);
  tests.clear();
}

// Tests combined five at a time into Boolean_And (the unused places TRUE),
// again and again until one value is left; none when memory runs out.
QX_Macro_Action* Combine_tests(std::vector<QX_Macro_Action*> tests) {
  // With 12 tests the first round makes three groups of 5, 5 and 2, the last one filled up with
  // three TRUE values. The second round joins those three into one group with two TRUE values. A
  // single test skips the loop and comes back without a Boolean_And around it.
  while (tests.size() > 1) {
    std::vector<QX_Macro_Action*> groups;
    for (size_t first = 0; first < tests.size(); first += kTestsPerAnd) {
      QX_Macro_Action* group = New_script_action();
      if (!group) {
        // The finished groups hold the tests moved so far and the vector still holds the rest, so
        // both are released. The caller gave up its tests when it called.
        Free_tests(groups);
        Free_tests(tests);
        return nullptr;
      }
      group->code = ACTION_BOOLEAN_AND;
      for (size_t i = 0; i < kTestsPerAnd; ++i) {
        QX_Macro_Value& value = group->values[i];
        if (first + i < tests.size()) {
          value.valueKind = VALUE_BOOLEAN_ACTION;
          value.payload.action = tests[first + i];
          // The group owns the test now. Without clearing this place, the failure path above would
          // release the same test twice.
          tests[first + i] = nullptr;
        } else {
          Set_boolean(value, true);
        }
      }
      groups.push_back(group);
    }
    tests.swap(groups);
  }
  return tests.empty() ? nullptr : tests[0];
}

// The check after the script's last action: at the start of a capture the
// script ends on another screen; later it waits for the screen.
bool Append_screen_check(QX_Macro* script, const std::vector<ScreenItem>& items, bool atStart) {
  // The whole condition is built before the script is touched, so running out of memory in this
  // part leaves the script as it was.
  std::vector<QX_Macro_Action*> tests;
  for (const ScreenItem& item : items) {
    QX_Macro_Action* test = Text_test(item);
    if (!test) {
      Free_tests(tests);
      return false;
    }
    tests.push_back(test);
  }
  QX_Macro_Action* test = Combine_tests(std::move(tests));
  if (!test) return false;
  // At the start the script gets the comment, If_Not with the test, Return, End_If, the cursor
  // position and a blank line. Later it gets the comment, While_Not with the test, the wait for a
  // screen update, End_While and a blank line, with a blank line ahead of the comment unless one
  // is already there.
  QX_Macro_Action* condition = nullptr;
  if (atStart) {
    condition = Append_text(script, ACTION_COMMENT, "Verify that this is the desired screen.")
                    ? Append(script, ACTION_IF_NOT)
                    : nullptr;
  } else if (Append_blank_line_unless_last(script) &&
             Append_text(script, ACTION_COMMENT, "Wait for the desired screen.")) {
    condition = Append(script, ACTION_WHILE_NOT);
  }
  // The test is not attached to an action yet, so releasing the script later would not reach it.
  if (!condition) {
    Free_script_action(test, true);
    return false;
  }
  // From here on the script owns the test through its condition, and the failures below must not
  // free it.
  condition->values[0].valueKind = VALUE_BOOLEAN_ACTION;
  condition->values[0].payload.action = test;
  if (atStart) {
    // The cursor is read when the user confirms the check. Without a view the script gets row 1,
    // column 1.
    const CScreenView* view = g_pActiveView;
    return Append(script, ACTION_RETURN) && Append(script, ACTION_END_IF) &&
           Append_cursor_position(script, view ? view->GetCursorRow() : 0, view ? view->GetCursorColumn() : 0) &&
           Append(script, ACTION_BLANK_LINE);
  }
  return Append(script, WAIT_FOR_SCREEN_UPDATE) && Append(script, ACTION_END_WHILE) &&
         Append(script, ACTION_BLANK_LINE);
}

// A period or colon ends an item just under the further conditions in Cut_row, such as a space
// after it.
bool Is_item_end_mark(WCHAR c) { return c == u'.' || c == u':'; }
// An item is kept if at least one of its characters passes this test, so rows of dashes or other
// ASCII rules do not reach the list.
bool Is_listed_character(WCHAR c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c > 127;
}

// One row's text cut into items; columns are the cells' (a wide
// character's second half and combining characters take none).
void Cut_row(int row, int columns, std::vector<ScreenItem>& items) {
  // Items end at two spaces, at a space that closes the row, or after a period or colon that
  // finishes a label. "Name:  BOB" gives "Name:" at column 1 and "BOB" at column 8.
  std::u16string text;
  std::vector<int> columnOf;
  for (int c = 0; c < columns; ++c) {
    WCHAR cell[8] = {};
    // Read cell by cell, because a cell may give no code unit or several. Each unit notes its cell
    // in columnOf, so an index into the text can be turned back into a screen column.
    const int length = Script_services().copy_screen_text(row, c, c, cell, 8);
    for (int i = 0; i < length; ++i) {
      text.push_back(cell[i]);
      columnOf.push_back(c);
    }
  }
  const size_t size = text.size();
  size_t at = 0;
  while (at < size) {
    if (text[at] == u' ') {
      ++at;
      continue;
    }
    const size_t first = at;
    size_t end = at;
    while (end < size) {
      // A single space between words stays inside the item.
      if (text[end] == u' ' && (end + 1 == size || text[end + 1] == u' ')) break;
      // The mark must be followed by a space, have at least two characters before it in the item
      // and not come right after a digit. So "1. Sign off" stays one item, as the period follows a
      // digit.
      if (Is_item_end_mark(text[end]) && end + 1 < size && text[end + 1] == u' ' && end > first &&
          !(text[end - 1] >= u'0' && text[end - 1] <= u'9') && end - first >= 2) {
        ++end;
        break;
      }
      // The first character of an item gets here in each case: it is not a space, and a mark needs
      // characters before it. So end passes first and the outer loop moves on.
      ++end;
    }
    std::u16string item = text.substr(first, end - first);
    while (!item.empty() && item.back() == u' ') item.pop_back();
    // Takes the first dot of a dot leader off the label: "User . . ." is cut after its first dot
    // as "User ." and becomes "User". The dots that follow form items without a letter or digit
    // and are dropped.
    if (item.size() >= 2 && item.compare(item.size() - 2, 2, u" .") == 0) item.resize(item.size() - 2);
    bool listed = false;
    for (WCHAR c : item) listed |= Is_listed_character(c);
    if (listed) {
      char utf8[kScriptTextBufferSize];
      const int length = Utf16_to_utf8(utf8, sizeof utf8, item.c_str(), static_cast<int>(item.size()));
      // The column comes from columnOf and not from the index in the text, since the two differ
      // once a cell has given no unit or more than one. Text that cannot be converted is stored
      // empty.
      items.push_back(ScreenItem{row + 1, columnOf[first] + 1, std::string(utf8, length > 0 ? length : 0)});
    }
    at = end;
  }
}

// ---- the screen-check dialog (template 234)

struct ScreenCheckContext {
  // Lives on the stack of Run_screen_check, which does not return before the dialog has ended. The
  // dialog uses the script but does not own it.
  QX_Macro* script;
  bool atStart;
  std::vector<ScreenItem> items;
  // Place i means the same item here, in items and in the list box. The list box therefore has to
  // keep the order in which the lines were added.
  std::vector<BYTE> chosen;  // the dialog's own record of the chosen items
};

constexpr const WCHAR* kMacroProperty = u"QX_Macro";
constexpr const WCHAR* kLastActionProperty = u"LastAction";
// Holds the pointer to the whole ScreenCheckContext, which Check_context reads back.
constexpr const WCHAR* kSelectionProperty = u"SelectionArray";

// Null until WM_INITDIALOG has set the property and again after WM_DESTROY has removed it, so
// callers must test the result.
ScreenCheckContext* Check_context(HWND dialog) {
  return static_cast<ScreenCheckContext*>(GetPropW(dialog, kSelectionProperty));
}

void Fill_screen_texts(HWND dialog, ScreenCheckContext& context) {
  HWND list = GetDlgItem(dialog, IDC_CAPTURE_SCREEN_TEXTS);
  int rows = 0, columns = 0;
  Script_services().get_session_screen_size(g_nActiveSession, &rows, &columns);
  // When there is a view, its size replaces the one the session service gave.
  const CScreenView* view = g_pActiveView;
  if (view) {
    rows = view->GetRows();
    columns = view->GetColumns();
  }
  for (int row = 0; row < rows; ++row) Cut_row(row, columns, context.items);
  for (const ScreenItem& item : context.items) {
    WCHAR line[kScriptTextBufferSize + 16];
    // The position takes at most 15 characters and the terminator. If it cannot be formatted, the
    // prefix counts as 0 and the item's text starts the line.
    const int prefix = StringCchPrintfW(line, 16, u"%d,%d\t", item.row, item.column) == S_OK
                           ? static_cast<int>(std::char_traits<char16_t>::length(line))
                           : 0;
    Utf8_to_utf16(line + prefix, static_cast<int>(std::size(line)) - prefix, item.text.c_str(), -1);
    const LRESULT index = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    // The item data holds the row in the low 16 bits and the column above them: row 5, column 10
    // gives 655365.
    if (index >= 0)
      SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(index),
                   static_cast<LPARAM>(item.row | item.column << 16));
  }
  // Sized to the items, so the dialog can index both vectors with the same number.
  context.chosen.assign(context.items.size(), 0);
}

// A tap chooses or unchooses one item and keeps the others as they were.
void Selection_changed(HWND dialog, ScreenCheckContext& context) {
  HWND list = GetDlgItem(dialog, IDC_CAPTURE_SCREEN_TEXTS);
  const LRESULT tapped = SendMessageW(list, LB_GETCARETINDEX, 0, 0);
  const bool tappedWasChosen =
      tapped >= 0 && static_cast<size_t>(tapped) < context.chosen.size() && context.chosen[tapped];
  // Has to be read before the loop below, which selects lines again and so changes the count.
  const bool onlyTapped = SendMessageW(list, LB_GETSELCOUNT, 0, 0) == 1 &&
                          tapped >= 0 && SendMessageW(list, LB_GETSEL, static_cast<WPARAM>(tapped), 0) > 0;
  for (size_t i = 0; i < context.chosen.size(); ++i)
    if (context.chosen[i] && SendMessageW(list, LB_GETSEL, i, 0) <= 0) SendMessageW(list, LB_SETSEL, TRUE, i);
  // A chosen line that was tapped and is now the one selected line means that the user wants it
  // off. This comes after the loop, which would otherwise leave it selected.
  if (tappedWasChosen && onlyTapped) SendMessageW(list, LB_SETSEL, FALSE, static_cast<LPARAM>(tapped));
  // The list box now shows the final choice; the record is taken from it for the next tap and for
  // OK.
  for (size_t i = 0; i < context.chosen.size(); ++i)
    context.chosen[i] = SendMessageW(list, LB_GETSEL, i, 0) > 0 ? 1 : 0;
  EnableWindow(GetDlgItem(dialog, IDOK), SendMessageW(list, LB_GETSELCOUNT, 0, 0) > 0);
}

INT_PTR CALLBACK Screen_check_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* context = reinterpret_cast<ScreenCheckContext*>(lParam);
      SetPropW(dialog, kMacroProperty, context->script);
      SetPropW(dialog, kLastActionProperty, Last_action(context->script));
      SetPropW(dialog, kSelectionProperty, context);
      Fill_screen_texts(dialog, *context);
      EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
      Center_window(dialog, GetParent(dialog));
      return TRUE;
    }
    case WM_COMMAND: {
      ScreenCheckContext* context = Check_context(dialog);
      if (!context) return FALSE;
      const WORD id = LOWORD(wParam);
      if (id == IDC_CAPTURE_SCREEN_TEXTS && HIWORD(wParam) == LBN_SELCHANGE) {
        Selection_changed(dialog, *context);
        return TRUE;
      }
      if (id == IDOK) {
        std::vector<ScreenItem> chosen;
        for (size_t i = 0; i < context->items.size(); ++i)
          if (context->chosen[i]) chosen.push_back(context->items[i]);
        // Keeps the dialog open, as a check without items would have no condition to test.
        if (chosen.empty()) return TRUE;
        // Running out of memory ends the dialog like Cancel, so the caller sees one kind of
        // failure.
        EndDialog(dialog, Append_screen_check(context->script, chosen, context->atStart) ? IDOK : IDCANCEL);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    // Window properties have to be removed before the window is gone.
    case WM_DESTROY:
      RemovePropW(dialog, kMacroProperty);
      RemovePropW(dialog, kLastActionProperty);
      RemovePropW(dialog, kSelectionProperty);
      return FALSE;
    default:
      return FALSE;
  }
}

// True means that the check is already in the script: the dialog procedure adds it on OK, before
// the dialog closes. Without an owner the main window is used.
bool Run_screen_check(QX_Macro* script, bool atStart, HWND owner = nullptr) {
  ScreenCheckContext context{script, atStart, {}, {}};
  return DialogBoxParamW(Get_resource_module(), MAKEINTRESOURCEW(IDD_CAPTURE_SCREEN_CHECK),
                         owner ? owner : Get_main_window(),
                         Screen_check_proc, reinterpret_cast<LPARAM>(&context)) == IDOK;
}

// ---- the field-settings dialog (template 285)

struct FieldSettings {
  bool prefixOn = false;
  // Counts just when prefixOn is set; otherwise an empty prefix is written.
  std::string prefix;
  bool comData = false;
  bool appendScan = false;
  // When empty, one Data ID action with an empty text is still written.
  std::vector<std::string> dataIds;
  // When empty, one action for "ANY" is written.
  std::vector<std::string> symbologies;
  // Written into each symbology action, not once for the field.
  bool andWithDataId = false;
};

// Kept on the stack of Capture_field_settings while its modal dialog runs.
struct FieldContext {
  QX_Macro* script;
  int fieldIndex;
  FieldSettings settings;
};

// Text that cannot be converted, or does not fit the buffer, may come back empty; callers get no
// separate error.
std::string Utf8_of(const WCHAR* text) {
  char bytes[kScriptTextBufferSize];
  const int length = Utf16_to_utf8(bytes, sizeof bytes, text, -1);
  return std::string(bytes, length > 0 ? length : 0);
}

// Longer text is cut to the buffer, with room kept for the terminator.
std::u16string Control_text(HWND dialog, int id) {
  WCHAR text[kScriptNameSize * 2] = {};
  GetDlgItemTextW(dialog, id, text, static_cast<int>(std::size(text)));
  return text;
}

// Skips empty text and text already listed. LB_FINDSTRINGEXACT ignores case, so "abc" is not added
// next to "ABC".
void Add_unique(HWND list, const WCHAR* text, LPARAM data) {
  if (!*text || SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)) >= 0)
    return;
  const LRESULT index = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  if (index >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(index), data);
}

void Remove_selected(HWND list) {
  const LRESULT index = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (index < 0) return;
  SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  if (count > 0) SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index > 0 ? index - 1 : 0), 0);
}

std::vector<std::string> List_texts(HWND list) {
  std::vector<std::string> texts;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    WCHAR text[kScriptNameSize * 2] = {};
    // LB_GETTEXT is given no buffer size, so a line that would not fit with its terminator is left
    // out instead of being read.
    if (SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) >= static_cast<LRESULT>(std::size(text))) continue;
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    texts.push_back(Utf8_of(text));
  }
  return texts;
}

// Lists "ANY" and then one name for each symbology value. When several names share a value, the
// first one in the table is used.
void Fill_symbologies(HWND combo) {
  int count = 0;
  const SymbologyName* names = Symbology_name_table(&count);
  const LRESULT any = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"ANY"));
  SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(any), 0);
  std::vector<int> seen;
  for (int i = 0; i < count; ++i) {
    bool listed = false;
    for (int value : seen) listed |= value == names[i].value;
    // An entry without a name is passed over before its value is noted, so a later entry with the
    // same value can still be listed.
    if (listed || !names[i].name) continue;
    seen.push_back(names[i].value);
    WCHAR wide[kScriptNameSize];
    Utf8_to_utf16(wide, kScriptNameSize, names[i].name, -1);
    const LRESULT index = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide));
    if (index >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), names[i].value);
  }
  // "ANY" is looked up again because a sorting combo box may have moved it from the place where it
  // was added.
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                                    reinterpret_cast<LPARAM>(u"ANY"))),
               0);
}

// Declared ahead because the dialog procedure calls it on OK.
bool Append_field_settings(QX_Macro* script, int fieldIndex, const FieldSettings& settings);

INT_PTR CALLBACK Field_settings_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null for messages that arrive before WM_INITDIALOG has stored the context.
  auto* context = static_cast<FieldContext*>(GetPropW(dialog, u"MacroProp"));
  switch (message) {
    case WM_INITDIALOG:
      context = reinterpret_cast<FieldContext*>(lParam);
      SetPropW(dialog, u"MacroProp", context);
      SetPropW(dialog, kLastActionProperty, Last_action(context->script));
      // Stored plus one, so that field 0 does not become a null handle, which would look like a
      // missing property.
      SetPropW(dialog, u"FieldIndex", reinterpret_cast<HANDLE>(static_cast<intptr_t>(context->fieldIndex + 1)));
      SendDlgItemMessageW(dialog, IDC_CAPTURE_PREFIX_TEXT, EM_LIMITTEXT, kPrefixMax, 0);
      SendDlgItemMessageW(dialog, IDC_CAPTURE_DATA_ID_TEXT, EM_LIMITTEXT, kScriptNameMax, 0);
      Fill_symbologies(GetDlgItem(dialog, IDC_CAPTURE_SYMBOLOGY_CHOICE));
      return TRUE;  // at the top: the input panel takes the bottom
    case WM_COMMAND: {
      if (!context) return FALSE;
      HWND dataIds = GetDlgItem(dialog, IDC_CAPTURE_DATA_ID_LIST);
      HWND symbologies = GetDlgItem(dialog, IDC_CAPTURE_SYMBOLOGY_LIST);
      switch (LOWORD(wParam)) {
        case IDC_CAPTURE_DATA_ID_ADD:
          Add_unique(dataIds, Control_text(dialog, IDC_CAPTURE_DATA_ID_TEXT).c_str(), 0);
          SetDlgItemTextW(dialog, IDC_CAPTURE_DATA_ID_TEXT, u"");
          return TRUE;
        case IDC_CAPTURE_DATA_ID_REMOVE:
          Remove_selected(dataIds);
          return TRUE;
        case IDC_CAPTURE_SYMBOLOGY_ADD: {
          HWND combo = GetDlgItem(dialog, IDC_CAPTURE_SYMBOLOGY_CHOICE);
          const LRESULT chosen = SendMessageW(combo, CB_GETCURSEL, 0, 0);
          WCHAR name[kScriptNameSize] = {};
          // CB_GETLBTEXT has no size argument either. A length equal to the buffer is refused too,
          // since the terminator would not fit.
          if (chosen < 0 || SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(chosen), 0) >= kScriptNameSize)
            return TRUE;
          SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(chosen), reinterpret_cast<LPARAM>(name));
          Add_unique(symbologies, name, SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(chosen), 0));
          return TRUE;
        }
        case IDC_CAPTURE_SYMBOLOGY_REMOVE:
          Remove_selected(symbologies);
          return TRUE;
        case IDOK: {
          FieldSettings& s = context->settings;
          s.prefixOn = IsDlgButtonChecked(dialog, IDC_CAPTURE_PREFIX_ON) == BST_CHECKED;
          s.prefix = Utf8_of(Control_text(dialog, IDC_CAPTURE_PREFIX_TEXT).c_str());
          s.comData = IsDlgButtonChecked(dialog, IDC_CAPTURE_COM_DATA) == BST_CHECKED;
          s.appendScan = IsDlgButtonChecked(dialog, IDC_CAPTURE_APPEND_SCAN) == BST_CHECKED;
          s.andWithDataId = IsDlgButtonChecked(dialog, IDC_CAPTURE_AND_DATA_ID) == BST_CHECKED;
          s.dataIds = List_texts(dataIds);
          // An ID that was typed but not added still counts when the list is empty. With IDs in
          // the list, the text left in the box is ignored.
          if (s.dataIds.empty()) {
            const std::string typed = Utf8_of(Control_text(dialog, IDC_CAPTURE_DATA_ID_TEXT).c_str());
            if (!typed.empty()) s.dataIds.push_back(typed);
          }
          s.symbologies = List_texts(symbologies);
          // The actions are written while the dialog is still open, and its result tells whether
          // that worked.
          EndDialog(dialog, Append_field_settings(context->script, context->fieldIndex, s) ? IDOK : IDCANCEL);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_DESTROY:
      RemovePropW(dialog, u"MacroProp");
      RemovePropW(dialog, kLastActionProperty);
      RemovePropW(dialog, u"FieldIndex");
      return FALSE;
    default:
      return FALSE;
  }
}

// Gives the script's one "return_ok" variable, so several rounds of field settings share it. The
// name has to match exactly, which is why the result of Find_script_variable is compared again and
// the list then searched.
QX_Macro_Variable* Return_ok_variable(QX_Macro* script) {
  if (QX_Macro_Variable* found = Find_script_variable(script->booleans, "return_ok")) {
    if (std::strcmp(found->name, "return_ok") == 0) return found;
  }
  for (QX_Macro_Variable* v = script->booleans; v; v = v->next)
    if (std::strcmp(v->name, "return_ok") == 0) return v;
  // calloc leaves the members not set below at zero.
  auto* variable = static_cast<QX_Macro_Variable*>(calloc(1, sizeof(QX_Macro_Variable)));
  if (!variable) return nullptr;
  variable->kind = SCRIPT_NODE_BOOLEAN_VARIABLE;
  Copy_script_name(variable->name, "return_ok");
  variable->next = script->booleans;
  script->booleans = variable;
  return variable;
}

// Puts the field index in the first value, as all five field actions need it there, and names the
// variable that takes the action's result.
QX_Macro_Action* Append_field_action(QX_Macro* script, uint32_t code, int fieldIndex, QX_Macro_Variable* result) {
  QX_Macro_Action* action = Append(script, code);
  if (!action) return nullptr;
  Set_number(action->values[0], fieldIndex);
  action->assigned = result;
  return action;
}

// Writes prefix, COM data, append scan, Data IDs and symbologies in that order, including the ones
// switched off. Two Data IDs and no symbology give 3 + 2 + 1 = 6 actions. If memory runs out
// midway, the actions written so far stay in the script.
bool Append_field_settings(QX_Macro* script, int fieldIndex, const FieldSettings& settings) {
  // Field settings address fields by index: cursor moves go.
  for (QX_Macro_Action* action = script->actions; action; action = action->next) {
    if (action->code != SET_CURSOR_POSITION) continue;
    // The values are cleared before the code changes, and the action stays linked as a blank line,
    // so the list needs no relinking. A cursor move at the very end thereby serves as the blank
    // line asked for below.
    for (QX_Macro_Value& value : action->values) Clear_script_value(&value);
    action->code = ACTION_BLANK_LINE;
  }
  if (!Append_blank_line_unless_last(script) || !Append_text(script, ACTION_COMMENT, "Set the Field Data ID."))
    return false;
  QX_Macro_Variable* result = Return_ok_variable(script);
  if (!result) return false;
  QX_Macro_Action* action = Append_field_action(script, SET_FIELD_PREFIX_SCAN_DATA, fieldIndex, result);
  if (!action || !Set_script_text_value(&action->values[1],
                                        settings.prefixOn && !settings.prefix.empty() ? settings.prefix.c_str() : ""))
    return false;
  if (!(action = Append_field_action(script, SET_FIELD_COM_DATA_FIELD, fieldIndex, result))) return false;
  Set_boolean(action->values[1], settings.comData);
  if (!(action = Append_field_action(script, SET_FIELD_APPEND_SCAN_DATA, fieldIndex, result))) return false;
  Set_boolean(action->values[1], settings.appendScan);
  std::vector<std::string> dataIds = settings.dataIds;
  if (dataIds.empty()) dataIds.emplace_back();
  for (const std::string& id : dataIds) {
    if (!(action = Append_field_action(script, SET_FIELD_DATA_ID, fieldIndex, result)) ||
        !Set_script_text_value(&action->values[1], id.c_str()))
      return false;
  }
  std::vector<std::string> symbologies = settings.symbologies;
  if (symbologies.empty()) symbologies.emplace_back("ANY");
  for (const std::string& name : symbologies) {
    if (!(action = Append_field_action(script, SET_FIELD_SYMBOLOGY_ID, fieldIndex, result)) ||
        !Set_script_text_value(&action->values[1], name.c_str()))
      return false;
    Set_boolean(action->values[2], settings.andWithDataId);
  }
  return true;
}

// ---- the capture buttons

void Button_pressed(int, DWORD_PTR command) {
  // Posted, not sent: the button callback returns at once, and the command is handled later from
  // the main window's message queue.
  PostMessageW(Get_main_window(), WM_COMMAND, static_cast<WPARAM>(command), 0);
}

// Identifiers go back to 0, so a second call removes nothing twice. The session is not checked
// here; callers pass one that is in range.
void Remove_capture_buttons(int session) {
  for (int& identifier : g_capture[session].buttons) {
    if (identifier) Script_services().remove_screen_button(identifier);
    identifier = 0;
  }
}

// Stop_script_capture uses this to add the "Done" label just to scripts that contain a Goto.
bool Script_has_goto(const QX_Macro* script) {
  for (const QX_Macro_Action* action = script->actions; action; action = action->next)
    if (action->code == ACTION_GOTO) return true;
  return false;
}

// The key as the script names it: a key name of the session's terminal
// type when the type has one for the code.
int32_t Key_value(int session, WORD key) {
  const TelnetSession* telnet = Get_telnet_session(session);
  const int type = telnet ? telnet->terminal_type_index : -1;
  const KeyNameList* list = type >= 0 ? Key_name_list_for_terminal_type(type) : nullptr;
  const KeyNameEntry* entry = list ? Find_key_name_by_code(*list, key) : nullptr;
  if (!entry || !entry->id) return key;
  // The terminal type goes into the top byte, above the key's identifier: type 2 with identifier
  // 0x15 gives 0x02000015. An identifier must fit into the lower 24 bits. Without a named key the
  // plain key code is used.
  return static_cast<int32_t>(entry->id | static_cast<DWORD>(type) << 24);
}

// Looks for the written escape, a backslash, 0 and D or A in either case, not for the control byte
// itself. Capture_key_input begins a new string after such an ending.
bool Ends_with_line_end(const char* text) {
  const size_t length = std::strlen(text);
  if (length < 3) return false;
  const char* tail = text + length - 3;
  return tail[0] == '\\' && tail[1] == '0' && (tail[2] == 'D' || tail[2] == 'd' || tail[2] == 'A' || tail[2] == 'a');
}

}  // namespace

// The record stays with the capture, which may release it when it ends, so the pointer should not
// be kept.
const QX_Macro* Captured_script(int session) { return Script_of(session); }

int Script_capture_active(int session) { return Script_of(session) ? 1 : 0; }

void Add_capture_buttons(int session) {
  if (!Valid(session)) return;
  // Buttons from an earlier call are removed first; otherwise their identifiers would be
  // overwritten and the buttons could not be removed any more.
  Remove_capture_buttons(session);
  // Each button starts one column after the end of the one before: 0 + 6 + 1 = 7, 7 + 6 + 1 = 14,
  // 14 + 2 + 1 = 17.
  struct Button {
    const char* caption;
    int column;
    int width;
    int mode;
    WORD command;
  } constexpr kButtons[kButtonCount] = {{"Screen", 0, 6, 2, kCmdCaptureVerification},
                                        {"Cursor", 7, 6, 2, kCmdCaptureCursor},
                                        {"ID", 14, 2, 2, kCmdCaptureFields},
                                        {"Stop", 17, 0, 3, kCmdStopCapture}};
  for (int i = 0; i < kButtonCount; ++i) {
    const Button& b = kButtons[i];
    g_capture[session].buttons[i] = Script_services().add_screen_button(
        session, kCaptureButtonKind, b.mode, b.caption, kBottomRow, b.column, b.width, Button_pressed, b.command);
  }
}

// Does nothing while the script editor is busy, without a connection, while scripts run in the
// session, or when the session is already capturing.
void Start_script_capture(int session) {
  if (!Valid(session) || g_bScriptEditorBusy || !g_abSessionConnected[session] ||
      Session_has_running_scripts(session) || Script_of(session))
    return;
  for (CaptureState& state : g_capture) state.verified = 0;
  // The record stays local until its opening actions are in place. Script_of gives null meanwhile,
  // so input that arrives while the dialogs are open is not captured.
  QX_Macro* script = New_script_record();
  if (!script) return;
  HWND owner = Get_main_window();
  if (Message_box(owner, u"Do you want the script to verify the current screen text?", u"Script Capturing Initialization",
                  MB_YESNO | MB_ICONQUESTION) == IDYES) {
    ShowSIP(0);
    // False stands for Cancel as well as for a failed append; both discard the record.
    if (!Run_screen_check(script, true)) {
      Message_box(owner, u"Script capturing has been cancelled.", u"Script Capturing", MB_OK);
      Clear_script_record(script, true);
      return;
    }
    g_capture[session].verified = 1;
    // Set just for scripts that open with a screen check, which returns at once when another
    // screen is shown.
    script->runOnScreenUpdate = 1;
  }
  if (!Append_message(script, "Starting Script") || !Append(script, ACTION_BLANK_LINE)) {
    Clear_script_record(script, true);
    return;
  }
  // The capture counts as running from here, and the slot takes over the record.
  g_capture[session].script = script;
  Script_services().refresh_active_session(session);
  Add_capture_buttons(session);
}

void Stop_script_capture(int session) {
  QX_Macro* script = Script_of(session);
  if (!script) return;
  for (CaptureState& state : g_capture) state.verified = 0;
  Remove_capture_buttons(session);
  // Emptied before the editor runs: keys typed from now on are no longer captured, and a second
  // stop finds nothing to do. The local pointer owns the record until it is linked or cleared.
  g_capture[session].script = nullptr;
  Script_services().refresh_active_session(session);
  // The chain stops at the first append that fails. That is logged, and the editor still opens
  // with what was captured.
  if (!Append_blank_line_unless_last(script) || (Script_has_goto(script) && !Append_text(script, ACTION_LABEL, "Done")) ||
      !Append_message(script, "Script Done") || !Append(script, ACTION_RETURN)) {
    if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_SCRIPT, "Script capture: out of memory at the end");
  }
  HWND owner = Get_main_window();
  // The old value is put back on both ways out, so a block that was already set stays set. While
  // it is set, Start_script_capture refuses to begin.
  const BYTE previousBlock = g_bScriptEditorBusy;
  g_bScriptEditorBusy = 1;
  Prepare_script_editor_services();
  for (;;) {
    // Leaving the editor without accepting asks before the work is lost. Any answer but Yes opens
    // the editor again on the same record.
    if (Edit_script_dialog(script, owner)) break;
    if (Message_box(owner, u"Are you sure you want to discard the captured script?", u"Script Capture",
                    MB_YESNO | MB_ICONQUESTION) == IDYES) {
      Clear_script_record(script, true);
      g_bScriptEditorBusy = previousBlock;
      return;
    }
  }
  // Placed at the head of the loaded scripts, and that list owns the record from here on.
  script->next = g_pLoadedScripts;
  g_pLoadedScripts = script;
  // A failed save is told and leaves the script loaded; the monitor gets
  // the file only when it was written.
  Save_scripts_file(owner);
  g_bScriptEditorBusy = previousBlock;
  Script_services().refresh_active_session(session);
}

void Capture_screen_verification(int session, HWND owner) {
  QX_Macro* script = Script_of(session);
  if (!script || !script->actions) return;
  ShowSIP(0);
  // The mark is set just after the check was really added; a cancelled dialog leaves it as it was.
  if (Run_screen_check(script, false, owner)) g_capture[session].verified = 1;
}

// Row and column count from 0, in the log line as well; Append_cursor_position adds the 1.
void Capture_cursor_move(int session, int row, int column) {
  QX_Macro* script = Script_of(session);
  if (!script) return;
  Debug("Capturing Mouse Move Cursor to Row %d, Column %d", row, column);
  Append_cursor_position(script, row, column);
}

// The position comes from the active view, whichever session is passed, so the call is meant for
// the session on display.
void Capture_current_cursor_position(int session, HWND) {
  const CScreenView* view = g_pActiveView;
  if (Script_of(session) && view) Capture_cursor_move(session, view->GetCursorRow(), view->GetCursorColumn());
}

void Capture_key_input(int session, WORD key) {
  QX_Macro* script = Script_of(session);
  if (!script || key == kNeverCapturedKey) return;
  // Codes from 32 to 255 are display bytes and become text; the others are recorded as key presses
  // with a key value.
  if (key < 32 || key > 255) {
    Debug("Capturing Key Input: 0x%04X", key);
    if (QX_Macro_Action* action = Append(script, ACTION_KEYPRESS_KEY)) Set_number(action->values[0], Key_value(session, key));
    return;
  }
  // The character itself, from the session's display code page, so that
  // Keypress_String types it again.
  char text[8] = {};
  const BYTE byte = static_cast<BYTE>(key);
  // Bytes below 0x80 are taken as they are, with length 1 from the comma expression. Higher ones
  // depend on the session's code page and may need several UTF-8 bytes.
  const int length = byte < 0x80 ? (text[0] = static_cast<char>(byte), 1) : Display_to_utf8(session, text, sizeof text, &byte, 1);
  if (length <= 0) {
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_SCRIPT, "Script capture: display byte 0x%02X has no character", unsigned(byte));
    return;
  }
  QX_Macro_Action* last = Last_action(script);
  // Characters typed one after another gather in one action: A and then B give a single "AB".
  // Another action in between, a line end or the length limit starts a new one.
  if (last && last->code == KEYPRESS_STRING && last->values[0].valueKind == VALUE_CONSTANT_STRING) {
    const char* old = last->values[0].payload.text;
    const size_t oldLength = std::strlen(old);
    if (oldLength < kKeypressAppendLimit && !Ends_with_line_end(old)) {
      // Joined in a separate copy, since old points at the text that Set_script_text_value is
      // about to replace.
      std::string joined(old, oldLength);
      joined.append(text, static_cast<size_t>(length));
      Set_script_text_value(&last->values[0], joined.c_str());
      return;
    }
  }
  if (QX_Macro_Action* action = Append(script, KEYPRESS_STRING)) {
    if (!Set_script_text_value(&action->values[0], text, length) && Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_SCRIPT, "Script capture: out of memory");
  }
}

void Capture_field_settings(int session) {
  QX_Macro* script = Script_of(session);
  if (!script) return;
  HWND owner = Get_main_window();
  // Field settings go by field index, which fits just the screen they were made for; hence the
  // question when no check was added.
  if (!g_capture[session].verified &&
      Message_box(owner,
                  u"The script does not verify the current screen contents, \r\n"
                  u"which it should do before setting field data IDs. \r\nContinue anyway?",
                  u"Script Capturing", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  const CScreenView* view = g_pActiveView;
  // The field lookup gets 1-based positions; without a view it gets 0, 0.
  const int row = view ? view->GetCursorRow() + 1 : 0;
  const int column = view ? view->GetCursorColumn() + 1 : 0;
  const int field = Find_5250_field_at(session, row, column);
  if (field < 0) {
    WCHAR text[160];
    StringCchPrintfW(text, std::size(text),
                     u"Cursor is not on a field at row %u, column %u.\r\nPlace the cursor on a field and try again.",
                     unsigned(row), unsigned(column));
    Message_box(owner, text, u"Script Capturing", MB_OK);
    return;
  }
  // The input panel is hidden afterwards just when it was opened here, so a panel the user had
  // open stays.
  const bool showPanel = !IsSIPVisible();
  if (showPanel) ShowSIP(1);
  FieldContext context{script, field, {}};
  DialogBoxParamW(Get_resource_module(), MAKEINTRESOURCEW(IDD_CAPTURE_FIELD_SETTINGS), owner, Field_settings_proc,
                  reinterpret_cast<LPARAM>(&context));
  if (showPanel) ShowSIP(0);
}

// Releases the records and forgets the button identifiers without removing the buttons or
// refreshing a session. Abandon_script_captures does the same with both of these steps.
void Drop_script_captures() {
  for (int session = 0; session < kMaxSessions; ++session) {
    CaptureState& state = g_capture[session];
    if (!state.script) continue;
    Clear_script_record(state.script, true);
    state = CaptureState{};
  }
}

void Abandon_script_captures() {
  for (int session = 0; session < kMaxSessions; ++session) {
    CaptureState& state = g_capture[session];
    if (!state.script) continue;
    // Has to come before the slot is reset, which wipes the identifiers needed to remove the
    // buttons.
    Remove_capture_buttons(session);
    Clear_script_record(state.script, true);
    state = CaptureState{};
    Script_services().refresh_active_session(session);
  }
}

// The connection closed: the capture ends as Stop ends it, after the user
// was told why.
void End_capture_at_disconnect(int session) {
  // The box's own loop may see the session close again: that ends nothing
  // twice and shows no second box.
  static bool s_abortRunning[kMaxSessions] = {};
  if (!Script_of(session) || s_abortRunning[session]) return;
  s_abortRunning[session] = true;
  Message_box(Get_main_window(), u"The script capturing has been aborted.", u"Session Disconnected", MB_OK);
  // Returns at once if the capture already ended while the box was open. The guard stays set until
  // the editor inside this call has closed too.
  Stop_script_capture(session);
  s_abortRunning[session] = false;
}
