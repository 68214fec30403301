// Screen, keys, fields, buttons and the device: what connects a script to
// its session. Rows and columns are 1-based in scripts and clamped before
// the screen is touched; texts go to the emulation in the session's display
// code page and come back as UTF-8.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "client/display/scan_data_entry.h"
#include "client/display/terminal_display.h"
#include "client/emulation/field_scan_ids.h"
#include "client/emulation/screen5250.h"
#include "client/emulation/typed_text.h"
#include "client/emulation/unicode_text.h"
#include "client/emulation/vt_vendor.h"
#include "client/net/monitor_notify.h"
#include "client/net/monitor_server.h"
#include "client/net/net_identity.h"
#include "client/net/network_status.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/script/hot_key_scripts.h"
#include "client/script/script_actions.h"
#include "client/script/script_executor.h"
#include "client/script/script_log.h"
#include "client/script/script_services.h"
#include "client/script/script_texts.h"
#include "client/script/script_triggers.h"
#include "client/runtime/device_property_file.h"
#include "client/runtime/session.h"
#include "platform/core/codepage.h"
#include "platform/core/sysinfo.h"
#include "shared/script/action_table.h"
#include "shared/script/symbology_names.h"
#include "shared/terminal/key_names.h"
#include "shared/terminal/terminal_types.h"
#include "shared/text/text.h"

namespace {

// Action codes handled here; Perform_device_action compares them with the code stored in the
// script's action, so the numbers must keep matching stored scripts. The unbroken run from
// GET_NUM_FIELDS (111) to GET_FIELD_SYMBOLOGY_ID (130) is also tested as a range, so a code put
// inside it goes to Field_action.
enum DeviceCode : uint32_t {
  KEYPRESS_STRING = 19, KEYPRESS_KEY, SCAN_STRING, SET_CURSOR_POSITION,
  BUTTON_CREATE_EMULATION = 31, BUTTON_CREATE_VIEW, BUTTON_REMOVE, BUTTON_REMOVE_ALL,
  SEARCH_SCREEN = 56, GET_MAC_ADDRESS, GET_IP_ADDRESS, GET_SCREEN_TEXT, GET_SCREEN_TEXT_LENGTH,
  GET_SCREEN_TEXT_COLUMNS, GET_WORKSTATION_ID, GET_SCAN_TYPE_NAME, ESCAPE_SEQUENCE,
  GET_SCREEN_COLUMNS = 87, GET_SCREEN_ROWS, GET_POSITION_COLUMN, GET_POSITION_ROW,
  GET_SESSION_NUMBER, GET_TIME, GET_TIME_SINCE_RESET, GET_SCAN_TYPE_VALUE,
  GET_NUM_FIELDS = 111, GET_FIELD_INDEX, GET_FIELD_INDEX_ROW_TEXT, GET_FIELD_INDEX_COLUMN_TEXT,
  GET_FIELD_ROW, GET_FIELD_COLUMN, GET_FIELD_LENGTH, GET_NUM_FIELD_DATA_IDS,
  GET_NUM_FIELD_SYMBOLOGY_IDS, GET_FIELD_COM_DATA_FIELD, SET_FIELD_DATA_ID,
  SET_FIELD_SYMBOLOGY_ID, GET_FIELD_SYMBOLOGY_OPERATOR, SET_FIELD_APPEND_SCAN_DATA,
  SET_FIELD_COM_DATA_FIELD, SET_FIELD_PREFIX_SCAN_DATA, GET_FIELD_APPEND_SCAN_DATA,
  GET_FIELD_DATA_ID, GET_FIELD_PREFIX_SCAN_DATA, GET_FIELD_SYMBOLOGY_ID,
  BUTTON_BITMAP_CREATE_EMULATION = 132, BUTTON_BITMAP_CREATE_VIEW, REBOOT, SUSPEND,
  GET_OSKERWIND_PROPERTY_VALUE = 159,
  KEYPRESS_CAPTURE = 161, KEYPRESS_CAPTURE_STOP, KEYPRESS_CAPTURE_STOP_ALL, KEYBOARD_DISABLE,
  GET_MEMORY_LOAD = 180,
};

// The one owner number used when a button is added, removed by its caption and reported to the
// monitor.
constexpr int kScriptButtonOwner = 1;
// Stands in for a scan type outside 48..255 in SCAN_STRING.
constexpr int kUnknownScanType = 242;
// Seconds from 1970 to the start of 2000, UTC. GET_TIME counts from 2000, which lets its signed
// 32-bit result last until 2068.
constexpr int64_t kUnixTimeOf2000 = 946684800;

// A session without a socket record counts as not being a WEB session.
bool Is_web_session(int session) {
  const TcpSocketRecord* record = Get_socket_record(session);
  return record && record->web_session;
}

// `value` limited to 1..count (values of 1 or less give 1).
int Clamp(int value, int count) { return value < 1 ? 1 : value > count ? count : value; }

// Part of a screen row (0-based, `last` included) as the action's string.
void Set_screen_text(ScriptActionCall& call, int row, int first, int last, int byteLimit) {
  // A failed allocation gives the script an empty string instead of an exception.
  std::unique_ptr<WCHAR[]> units(new (std::nothrow) WCHAR[kScriptUnitsMax + 1]);
  if (!units) return Set_evaluated_text(call.result, "");
  const int count = Script_services().copy_screen_text(row, first, last, units.get(), kScriptUnitsMax + 1);
  char text[kScriptTextBufferSize];
  int length = Utf16_to_utf8(text, kScriptTextBufferSize, units.get(), count);
  // The limit counts UTF-8 bytes, not characters, so an accented letter of two bytes uses up two
  // of it. A negative limit means none.
  if (byteLimit >= 0 && byteLimit < length) length = Utf8_fit_length(text, length, byteLimit);
  Set_evaluated_text(call.result, text, length);
}

// The screen-text actions; FALSE or empty in a WEB session or outside the
// screen.
int Screen_action(ScriptActionCall& call) {
  const ScriptEvaluatedValue* a = call.arguments;
  const uint32_t code = call.action->code;
  const int rows = Script_services().get_screen_rows(call.session);
  const int columns = Script_services().get_screen_columns(call.session);
  const bool web = Is_web_session(call.session);
  if (code == SEARCH_SCREEN) {
    // FALSE is stored first, so each early return and a search that runs to its end without a hit
    // need no further step.
    Set_evaluated_boolean(call.result, 0);
    if (web || rows < 1 || columns < 1) return SCRIPT_NEXT;
    WCHAR wanted[kScriptUnitsMax + 1];
    const int length = Script_text_units(a[0].text, wanted);
    // An empty search text counts as found, but only after the WEB and screen size checks above,
    // which still give FALSE.
    if (length == 0) {
      Set_evaluated_boolean(call.result, 1);
      return SCRIPT_NEXT;
    }
    const bool ignoreCase = a[3].boolean != 0;
    const int top = a[1].number < 1 ? 1 : a[1].number;
    // A last row below 1 or past the screen means the bottom row: on 24 rows, 0 and 0 search rows
    // 1 to 24. If the first row is greater than the last, the loop does not run and the result
    // stays FALSE.
    const int bottom = (a[2].number < 1 || a[2].number > rows) ? rows : a[2].number;
    // Sized for up to four UTF-16 units per cell plus one: 80 columns give 321 units. The buffer
    // is reused for each row.
    std::u16string line(static_cast<size_t>(columns) * 4 + 1, 0);
    for (int row = top; row <= bottom; ++row) {
      const int count =
          Script_services().copy_screen_text(row - 1, 0, columns - 1, line.data(), static_cast<int>(line.size()));
      // Tries each start at which the whole text still fits: with 80 units and a text of 5, starts
      // 0 to 75. Rows are compared one at a time, so a text that runs over a row's end is not
      // found.
      for (int at = 0; at + length <= count; ++at) {
        int i = 0;
        // Compares unit by unit. When case is ignored both sides are raised to upper case, so
        // neither the screen line nor the wanted text is changed.
        while (i < length && (ignoreCase ? towupper(line[at + i]) == towupper(wanted[i]) : line[at + i] == wanted[i]))
          ++i;
        if (i < length) continue;
        Script_log(call.Log(), call.indent + 1, "Text detected at column %d, row %d.", at + 1, row);
        Set_evaluated_boolean(call.result, 1);
        // Stops at the first hit, searching from the top row down and from left to right.
        return SCRIPT_NEXT;
      }
    }
    return SCRIPT_NEXT;
  }
  // From here on the result is a text, and it stays empty unless one of the cases below fills it.
  Set_evaluated_text(call.result, "");
  const int row = a[0].number < 1 ? 1 : a[0].number;
  const int column = a[1].number < 1 ? 1 : a[1].number;
  // Positions below 1 were raised to 1, but those past the right or bottom edge are not pulled
  // back: they give the empty text.
  if (web || row > rows || column > columns) return SCRIPT_NEXT;
  switch (code) {
    case GET_SCREEN_TEXT:
      Set_screen_text(call, row - 1, column - 1, columns - 1, -1);
      break;
    case GET_SCREEN_TEXT_LENGTH:
      // A length of 0 gives an empty text. A negative one, or one of kScriptTextMax or more, means
      // no limit, and the text runs to the end of the row.
      Set_screen_text(call, row - 1, column - 1, columns - 1,
                      (a[2].number < 0 || a[2].number >= kScriptTextMax) ? -1 : a[2].number);
      break;
    case GET_SCREEN_TEXT_COLUMNS:
      if (a[2].number >= 1) {
        // `last` is the 1-based last column. On 80 columns from column 78, a count of 2 gives 79,
        // and a count of 5 exceeds the 2 left and gives 80. Comparing with the difference keeps a
        // huge count from overflowing the sum.
        const int last = a[2].number > columns - column ? columns : column - 1 + a[2].number;
        Set_screen_text(call, row - 1, column - 1, last - 1, -1);
      }
      break;
    default:
      break;
  }
  return SCRIPT_NEXT;
}

// The 5250 field actions; other sessions get 0, -1, FALSE or an empty text.
int Field_action(ScriptActionCall& call) {
  const ScriptEvaluatedValue* a = call.arguments;
  const uint32_t code = call.action->code;
  const int session = call.session;
  const bool is5250 = Is_5250_emulation(Session_emulation_type(session));
  // The action table's result type decides which kind of "nothing" a session other than 5250 gets,
  // so the script still receives a value of the type it expects.
  const uint32_t type = Get_action_result_type(code) & VALUE_TYPE_MASK;
  if (!is5250) {
    // Only the field count answers 0; the other number actions answer -1, which cannot be mistaken
    // for a real count or position.
    if (type == VALUE_TYPE_NUMBER) Set_evaluated_number(call.result, code == GET_NUM_FIELDS ? 0 : -1);
    if (type == VALUE_TYPE_BOOLEAN) Set_evaluated_boolean(call.result, 0);
    if (type == VALUE_TYPE_STRING) Set_evaluated_text(call.result, "");
    return SCRIPT_NEXT;
  }
  // Read for every action, though those that take a row or a text first do not use it as an index.
  const int index = a[0].number;
  // Converted only when the second argument is a string; for a number or boolean there its text is
  // not touched and "" is used.
  const char* display = a[1].type == kEvaluatedString ? Script_display_text1(session, a[1].text) : "";
  char buffer[kScriptTextBufferSize];
  switch (code) {
    case GET_NUM_FIELDS: Set_evaluated_number(call.result, Get_5250_field_count(session)); break;
    case GET_FIELD_INDEX: Set_evaluated_number(call.result, Find_5250_field_at(session, a[0].number, a[1].number)); break;
    case GET_FIELD_INDEX_ROW_TEXT:
    case GET_FIELD_INDEX_COLUMN_TEXT: {
      const char* text = Script_display_text1(session, a[0].text);
      // Both searches take the same arguments and differ only in whether the text is looked for
      // along the row or the column.
      Set_evaluated_number(call.result, code == GET_FIELD_INDEX_ROW_TEXT
                                            ? Find_5250_field_by_row_text(session, text, a[1].boolean, a[2].boolean)
                                            : Find_5250_field_by_column_text(session, text, a[1].boolean, a[2].boolean));
      break;
    }
    case GET_FIELD_ROW: Set_evaluated_number(call.result, Get_5250_field_row(session, index)); break;
    case GET_FIELD_COLUMN: Set_evaluated_number(call.result, Get_5250_field_column(session, index)); break;
    case GET_FIELD_LENGTH: Set_evaluated_number(call.result, Get_5250_field_length(session, index)); break;
    case GET_NUM_FIELD_DATA_IDS: Set_evaluated_number(call.result, Get_5250_field_data_id_count(session, index)); break;
    case GET_NUM_FIELD_SYMBOLOGY_IDS: Set_evaluated_number(call.result, Get_5250_field_symbology_count(session, index)); break;
    case GET_FIELD_COM_DATA_FIELD: Set_evaluated_number(call.result, Get_5250_com_data_field(session)); break;
    // Only a return of exactly 1 becomes TRUE, here and in the other boolean cases, so a negative
    // error code is not taken for success.
    case SET_FIELD_DATA_ID: Set_evaluated_boolean(call.result, Set_5250_field_data_id(session, index, display) == 1); break;
    case SET_FIELD_SYMBOLOGY_ID:
      Set_evaluated_boolean(call.result, Set_5250_field_symbology_id(session, index, display, a[2].boolean) == 1);
      break;
    case GET_FIELD_SYMBOLOGY_OPERATOR: Set_evaluated_boolean(call.result, Get_5250_field_id_and_or(session, index) == 1); break;
    case SET_FIELD_APPEND_SCAN_DATA:
      Set_evaluated_boolean(call.result, Set_5250_field_append_scan(session, index, a[1].boolean) == 1);
      break;
    case SET_FIELD_COM_DATA_FIELD:
      Set_evaluated_boolean(call.result, Set_5250_com_data_field(session, index, a[1].boolean) == 1);
      break;
    case SET_FIELD_PREFIX_SCAN_DATA:
      Set_evaluated_boolean(call.result, Set_5250_field_scan_prefix(session, index, display) == 1);
      break;
    case GET_FIELD_APPEND_SCAN_DATA: Set_evaluated_boolean(call.result, Get_5250_field_append_scan(session, index) == 1); break;
    case GET_FIELD_DATA_ID: {
      // `buffer` is not initialised, so a zero or negative length must become 0; the result is
      // then empty and no stale bytes are read.
      const int length = Get_5250_field_data_id(session, index, a[1].number, buffer, kScriptTextBufferSize);
      Set_result_display_text(call, buffer, length > 0 ? length : 0);
      break;
    }
    case GET_FIELD_PREFIX_SCAN_DATA: {
      const int length = Get_5250_field_scan_prefix(session, index, buffer, kScriptTextBufferSize);
      Set_result_display_text(call, buffer, length > 0 ? length : 0);
      break;
    }
    case GET_FIELD_SYMBOLOGY_ID: {
      const int length = Get_5250_field_symbology_id(session, index, a[1].number, buffer, kScriptTextBufferSize);
      // Stored directly, unlike the data id and the prefix, which go through
      // Set_result_display_text.
      Set_evaluated_text(call.result, buffer, length > 0 ? length : 0);
      break;
    }
    default:
      // Each code from 111 to 130 has a case above, so this is reached only if a code is added to
      // the range without one.
      return Perform_unknown_action(call);
  }
  return SCRIPT_NEXT;
}

// Sends one key given in either of two forms: a value below 0x10000 is the key code itself, a
// larger one names a key in a terminal type's list. Either way the script goes on, even when the
// key is unknown.
int Keypress_key(ScriptActionCall& call) {
  // Unsigned, so the shift below yields 0 to 255 and a negative number cannot become a negative
  // terminal type.
  const uint32_t value = static_cast<uint32_t>(call.arguments[0].number);
  if (value < 0x10000) {
    // Zero sends no key, though the log line is still written.
    if (value) Script_services().put_script_key(call.session, static_cast<WORD>(value));
    Script_log(call.Log(), call.indent + 1, "Keypress key value (0x%04X) used without conversion.", value);
    return SCRIPT_NEXT;
  }
  // The top byte is the terminal type and the low 17 bits are the key's id: 0x02010005 gives type
  // 2 and id 0x10005. The seven bits between them are ignored.
  const uint32_t terminalType = value >> 24;
  const KeyNameList* list = terminalType < kTerminalTypeCount
                                ? Key_name_list_for_terminal_type(static_cast<int>(terminalType))
                                : nullptr;
  const KeyNameEntry* entry = list ? Find_key_name_by_id(*list, value & 0x1FFFF) : nullptr;
  if (!entry) {
    Script_log(call.Log(), call.indent + 1, "Keypress key value (0x%08X) is not recognized.  No action taken.", value);
    return SCRIPT_NEXT;
  }
  Script_services().put_script_key(call.session, entry->code);
  Script_log(call.Log(), call.indent + 1, "Keypress key is \"%s\" (Value 0x%04X)", entry->name, entry->code);
  return SCRIPT_NEXT;
}

// Only the first letter counts, in either case, so "Ctrl" and "c" give the same value. An empty or
// other text gives 0, meaning no modifier.
BYTE Capture_modifier(const char* text) {
  switch (text[0]) {
    case 'c': case 'C': return 17;
    case 'a': case 'A': return 18;
    case 's': case 'S': return 16;
    default: return 0;
  }
}

// Removes the instance's captures of that key and modifier (all of them
// for `all`).
void Remove_captures(QX_Macro_Instance* instance, bool all, WORD key, BYTE modifier) {
  // `link` points at the pointer that leads to the current entry, so the head and later entries
  // are unlinked the same way. After a removal it stays put, because it already leads to the next
  // entry.
  ScriptKeyCapture** link = &instance->keyCaptures;
  while (*link) {
    ScriptKeyCapture* capture = *link;
    if (all || (capture->key == key && capture->modifier == modifier)) {
      *link = capture->next;
      free(capture);
    } else {
      link = &capture->next;
    }
  }
}

// Keeps the instance's list of captured keys, in which a key and modifier pair occurs at most
// once. Stopping a pair that was not captured does nothing.
int Key_capture(ScriptActionCall& call) {
  QX_Macro_Instance* instance = call.instance;
  const WORD key = static_cast<WORD>(call.arguments[0].number);
  if (call.action->code == KEYPRESS_CAPTURE_STOP_ALL) {
    Remove_captures(instance, true, 0, 0);
    return SCRIPT_NEXT;
  }
  const BYTE modifier = Capture_modifier(call.arguments[1].text);
  if (call.action->code == KEYPRESS_CAPTURE_STOP) {
    Remove_captures(instance, false, key, modifier);
    return SCRIPT_NEXT;
  }
  // The capture needs the variable itself, to be set later, so its slot comes from the action's
  // stored value and not from the evaluated argument.
  ScriptBooleanValue* variable = Find_boolean_slot(instance, call.action->values[2].payload.variable);
  for (ScriptKeyCapture* capture = instance->keyCaptures; capture; capture = capture->next) {
    if (capture->key == key && capture->modifier == modifier) {
      // Capturing the same pair again only points it at the new variable; a second entry would
      // leave two variables for one key.
      capture->variable = variable;
      return SCRIPT_NEXT;
    }
  }
  auto* capture = static_cast<ScriptKeyCapture*>(calloc(1, sizeof(ScriptKeyCapture)));
  if (!capture) {
    // The script carries on without the capture.
    Script_log(call.Log(), call.indent + 1, "Out of memory!");
    return SCRIPT_NEXT;
  }
  *capture = {key, modifier, variable, instance->keyCaptures};
  instance->keyCaptures = capture;
  return SCRIPT_NEXT;
}

// Creates and removes the script's screen buttons and keeps the instance's list, the screen and
// the monitor in step. Each entry belongs to the instance's list and is freed when its button is
// removed.
int Button_action(ScriptActionCall& call) {
  QX_Macro_Instance* instance = call.instance;
  const uint32_t code = call.action->code;
  const ScriptEvaluatedValue* a = call.arguments;
  if (code == BUTTON_REMOVE_ALL) {
    while (ScriptButtonEntry* button = instance->buttons) {
      // The head moves on before the entry is freed, so the list never leads to freed memory. The
      // screen button goes first too, because it holds the entry's address.
      instance->buttons = button->next;
      Script_services().remove_screen_button(button->identifier);
      Monitor_notify_button_removed(button->identifier);
      free(button);
    }
    return SCRIPT_NEXT;
  }
  const char* caption = Script_display_text1(call.session, a[0].text);
  if (code == BUTTON_REMOVE) {
    // Returns the removed button's identifier, or 0 if no button has that caption; then neither
    // the monitor nor the list is touched.
    const int identifier = Script_services().remove_screen_button_by_text(caption, call.session, kScriptButtonOwner);
    if (!identifier) return SCRIPT_NEXT;
    Monitor_notify_button_removed(identifier);
    // Drops the entry with that identifier, if this instance has one.
    for (ScriptButtonEntry** link = &instance->buttons; *link;) {
      ScriptButtonEntry* button = *link;
      if (button->identifier == identifier) {
        *link = button->next;
        free(button);
      } else {
        link = &button->next;
      }
    }
    return SCRIPT_NEXT;
  }
  const bool bitmap = code == BUTTON_BITMAP_CREATE_EMULATION || code == BUTTON_BITMAP_CREATE_VIEW;
  const int view = (code == BUTTON_CREATE_VIEW || code == BUTTON_BITMAP_CREATE_VIEW) ? 1 : 0;
  // Scripts count from 1 and the services from 0, so row 1, column 1 becomes 0, 0.
  const int row = a[1].number - 1;
  const int column = a[2].number - 1;
  const int width = bitmap ? 0 : a[3].number;
  auto* entry = static_cast<ScriptButtonEntry*>(calloc(1, sizeof(ScriptButtonEntry)));
  if (!entry) {
    Script_log(call.Log(), call.indent + 1, "Out of memory!");
    return SCRIPT_NEXT;
  }
  entry->session = call.session;
  // The bitmap form has no width argument, so its variable is the fourth value instead of the
  // fifth. As with key captures, the slot is kept so that a later press can set it.
  entry->pressed = Find_boolean_slot(instance, call.action->values[bitmap ? 3 : 4].payload.variable);
  entry->identifier =
      bitmap ? Script_services().add_bitmap_screen_button(call.session, kScriptButtonOwner, view, caption, row,
                                                          column, Script_button_pressed,
                                                          reinterpret_cast<DWORD_PTR>(entry))
             : Script_services().add_screen_button(call.session, kScriptButtonOwner, view, caption, row, column,
                                                   width, Script_button_pressed, reinterpret_cast<DWORD_PTR>(entry));
  if (!entry->identifier) {  // no view to put it on
    // The entry is linked only once its button exists, so here it can be freed without touching
    // the list.
    free(entry);
    return SCRIPT_NEXT;
  }
  entry->next = instance->buttons;
  instance->buttons = entry;
  // Sent last, since the identifier is known only after the button was added. Bitmap buttons
  // report a width of 0.
  Monitor_notify_button_added(entry->identifier, call.session, kScriptButtonOwner, view, caption, row,
                              column, width);
  return SCRIPT_NEXT;
}

// Gives the device name, with a letter added when the name's counter is 2 or more. The result is
// empty without a telnet session and socket record, or with a terminal type index outside 0 to 17.
void Set_workstation_id(ScriptActionCall& call) {
  Set_evaluated_text(call.result, "");
  const TelnetSession* telnet = Get_telnet_session(call.session);
  const TcpSocketRecord* record = Get_socket_record(call.session);
  if (!telnet || !record || telnet->terminal_type_index < 0 || telnet->terminal_type_index > 17) return;
  char text[16];
  const int counter = record->device_name_counter;
  // Counter 2 adds 'A', 3 adds 'B', and 63 adds '~', the last printable ASCII character; any other
  // counter leaves the name bare. With at most ten characters of name, the result fits the 16
  // bytes.
  if (counter >= 2 && counter + 63 < 127)
    std::snprintf(text, sizeof text, "%.10s%c", record->device_name, static_cast<char>(counter + 63));
  else
    std::snprintf(text, sizeof text, "%.10s", record->device_name);
  Set_evaluated_text(call.result, text);
}

// Looks a property up by name in the device's property file, which is loaded anew for each call.
// An empty name, a failed load or a missing property leaves the result empty.
void Set_property_value(ScriptActionCall& call) {
  Set_evaluated_text(call.result, "");
  if (!call.arguments[0].text[0]) return;
  DevicePropertyFile* file = DevicePropertyFile::Create();
  if (!file) return;
  if (Load_device_property_file(file, nullptr, 0) >= 0) {
    WCHAR name[kScriptTextBufferSize];
    Utf8_to_utf16(name, kScriptTextBufferSize, call.arguments[0].text, -1);
    if (const WCHAR* value = Get_device_property(file, name)) {
      char text[kScriptTextBufferSize];
      // The value is converted and stored while the file is still held, as the release below ends
      // its use.
      Set_evaluated_text(call.result, text, Utf16_to_utf8(text, kScriptTextBufferSize, value, -1));
    }
  }
  // Reached after a failed load as well, so the file object is released on both paths.
  Release_device_property_file(file);
}

// Runs a vendor sequence locally and gives its reply to the script. A sequence that is not
// accepted is logged and leaves the result empty.
int Escape_sequence(ScriptActionCall& call) {
  std::unique_ptr<char[]> reply(new (std::nothrow) char[kScriptTextBufferSize]);
  Set_evaluated_text(call.result, "");
  if (!reply) return SCRIPT_NEXT;
  const char* sequence = Script_display_text1(call.session, call.arguments[0].text);
  if (!Run_local_vendor_command(call.session, sequence, reply.get(), kScriptTextBufferSize)) {
    Script_log(call.Log(), call.indent + 1, "The ESC Sequence is not valid.  No action taken.");
    return SCRIPT_NEXT;
  }
  const char* text = reply.get();
  // The reply's leading ESC is left out, so ESC followed by "[1" reaches the script as "[1".
  if (*text == 0x1B) ++text;
  Set_result_display_text(call, text, static_cast<int>(std::strlen(text)));
  return SCRIPT_NEXT;
}

}  // namespace

// Runs one action, writing any result into call.result. An action that cannot be done still
// returns SCRIPT_NEXT, so scripts learn of failure only from the result or the log; a code without
// a case goes to Perform_unknown_action.
int Perform_device_action(ScriptActionCall& call) {
  const ScriptEvaluatedValue* a = call.arguments;
  const uint32_t code = call.action->code;
  const int session = call.session;
  // Has to come before the switch, which has no cases for the field codes.
  if (code >= GET_NUM_FIELDS && code <= GET_FIELD_SYMBOLOGY_ID) return Field_action(call);
  switch (code) {
    case KEYPRESS_STRING: {
      // Typed as keys are: each character in the host's code page, and
      // none of the text when that page lacks one of its characters.
      const std::u16string text = qx::WidenUtf8(a[0].text);
      std::string keys;
      char32_t refused = 0;
      if (!Session_text_as_keys(session, text.data(), static_cast<int>(text.size()), &keys, &refused)) {
        Script_log(call.Log(), call.indent + 1, "Keypress_String not typed: the host's code page lacks U+%04X.",
                   static_cast<unsigned>(refused));
        Refuse_character_for_host(session, refused);
        return SCRIPT_NEXT;
      }
      // The cast to BYTE keeps codes of 0x80 and above from being sign-extended: 0xE9 goes out as
      // 0x00E9, not 0xFFE9.
      for (char byte : keys) Script_services().put_script_key(session, static_cast<BYTE>(byte));
      return SCRIPT_NEXT;
    }
    case KEYPRESS_KEY:
      return Keypress_key(call);
    case SCAN_STRING: {
      const char* data = Script_display_text1(session, a[0].text);
      // A type of 47 or 256 is replaced, while 48 and 255 are passed on as given.
      const int type = (a[1].number < 48 || a[1].number > 255) ? kUnknownScanType : a[1].number;
      Dispatch_scan_data(data, static_cast<int>(std::strlen(data)), type);
      return SCRIPT_NEXT;
    }
    case SET_CURSOR_POSITION: {
      const int rows = Script_services().get_screen_rows(session);
      const int columns = Script_services().get_screen_columns(session);
      // Clamp needs a count of at least 1: with 0 rows, a row of 5 would become 0 and then -1
      // below.
      if (rows < 1 || columns < 1) return SCRIPT_NEXT;
      // On a 24-row screen, row 30 becomes 24 and so 23 from 0, and row 0 becomes the top row.
      const int row = Clamp(a[0].number, rows) - 1;
      const int column = Clamp(a[1].number, columns) - 1;
      Move_session_cursor(row, column);
      // Follows the cursor move, so the view goes to the new position and not the old one.
      Script_services().move_screen_to_cursor();
      Monitor_notify_cursor(session, row, column);
      return SCRIPT_NEXT;
    }
    case SEARCH_SCREEN:
    case GET_SCREEN_TEXT:
    case GET_SCREEN_TEXT_LENGTH:
    case GET_SCREEN_TEXT_COLUMNS:
      return Screen_action(call);
    case BUTTON_CREATE_EMULATION:
    case BUTTON_CREATE_VIEW:
    case BUTTON_REMOVE:
    case BUTTON_REMOVE_ALL:
    case BUTTON_BITMAP_CREATE_EMULATION:
    case BUTTON_BITMAP_CREATE_VIEW:
      return Button_action(call);
    case GET_MAC_ADDRESS: {
      BYTE mac[6] = {};
      // A return of 0 means the address was read; otherwise the script gets an empty text.
      Set_evaluated_text(call.result, Read_mac_address(mac, 6) == 0 ? Mac_to_hex(mac) : "");
      return SCRIPT_NEXT;
    }
    case GET_IP_ADDRESS: {
      const DWORD address = Read_ip_address();  // network order
      // Network order puts the first octet at the lowest address, so reading byte by byte needs no
      // swap on a little-endian processor.
      const BYTE* bytes = reinterpret_cast<const BYTE*>(&address);
      char text[20];
      std::snprintf(text, sizeof text, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
      Set_evaluated_text(call.result, text);
      return SCRIPT_NEXT;
    }
    case GET_WORKSTATION_ID:
      Set_workstation_id(call);
      return SCRIPT_NEXT;
    case GET_SCAN_TYPE_NAME: {
      const char* name = Symbology_name_from_value(a[0].number);
      Set_evaluated_text(call.result, name ? name : "");
      return SCRIPT_NEXT;
    }
    case GET_SCAN_TYPE_VALUE:
      Set_evaluated_number(call.result, Symbology_value_from_name(a[0].text));
      return SCRIPT_NEXT;
    case ESCAPE_SEQUENCE:
      return Escape_sequence(call);
    case GET_SCREEN_COLUMNS:
      Set_evaluated_number(call.result, Script_services().get_screen_columns(session));
      return SCRIPT_NEXT;
    case GET_SCREEN_ROWS:
      Set_evaluated_number(call.result, Script_services().get_screen_rows(session));
      return SCRIPT_NEXT;
    case GET_POSITION_COLUMN:
    case GET_POSITION_ROW: {
      int row = 0, column = 0;
      Script_services().get_window_cursor(&row, &column);
      // The cursor is reported from 0, so the top left cell gives 1 for both row and column.
      Set_evaluated_number(call.result, (code == GET_POSITION_ROW ? row : column) + 1);
      return SCRIPT_NEXT;
    }
    case GET_SESSION_NUMBER: Set_evaluated_number(call.result, session + 1); return SCRIPT_NEXT;
    case GET_TIME: {
      FILETIME now;
      GetSystemTimeAsFileTime(&now);
      const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
      // FILETIME counts 100-nanosecond steps from 1601: dividing by ten million gives seconds, and
      // 11644473600 is the number of seconds from 1601 to 1970.
      const int64_t unix = static_cast<int64_t>(ticks / 10000000ull) - 11644473600ll;
      const int64_t since = unix - kUnixTimeOf2000;
      // One day into 2000 gives 86400; a clock set before 2000 gives 0 instead of a negative
      // number.
      Set_evaluated_number(call.result, since > 0 ? static_cast<int32_t>(since) : 0);
      return SCRIPT_NEXT;
    }
    // Milliseconds since the device started, held as a signed 32-bit number: past about 24.8 days
    // it reads negative, and after about 49.7 days it starts again from 0.
    case GET_TIME_SINCE_RESET: Set_evaluated_number(call.result, static_cast<int32_t>(GetTickCount())); return SCRIPT_NEXT;
    case GET_MEMORY_LOAD: {
      MEMORYSTATUS status{};
      // GlobalMemoryStatus expects the structure's size to be filled in. The load it returns is a
      // percentage from 0 to 100.
      status.dwLength = sizeof status;
      GlobalMemoryStatus(&status);
      Set_evaluated_number(call.result, static_cast<int32_t>(status.dwMemoryLoad));
      return SCRIPT_NEXT;
    }
    case GET_OSKERWIND_PROPERTY_VALUE:
      Set_property_value(call);
      return SCRIPT_NEXT;
    case REBOOT:
      // TRUE asks for a cold boot, FALSE for a warm one.
      if (a[0].boolean) Script_services().cold_boot_device(1);
      else Script_services().warm_boot_device(1);
      return SCRIPT_NEXT;
    case SUSPEND:
      Set_evaluated_boolean(call.result, Script_services().suspend_device(1, a[0].boolean, a[1].boolean) != 0);
      return SCRIPT_NEXT;
    case KEYPRESS_CAPTURE:
    case KEYPRESS_CAPTURE_STOP:
    case KEYPRESS_CAPTURE_STOP_ALL:
      return Key_capture(call);
    case KEYBOARD_DISABLE:
      // The session indexes the array, so it is checked first; a number out of range changes no
      // flag, though the log line is still written.
      if (session >= 0 && session < kMaxSessions) g_abKeyboardDisabledByScripts[session] = a[0].boolean ? 1 : 0;
      Script_log(call.Log(), call.indent + 1, "Keyboard is %s.", a[0].boolean ? "Disabled" : "Enabled");
      return SCRIPT_NEXT;
    default:
      return Perform_unknown_action(call);
  }
}
