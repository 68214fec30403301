/*
 * Starts a script in a free slot of a session and fills its variables from a text of assignments.
 * The instance is created first, because the values go into its own variable slots; then
 * Read_activation_assignment hands over one assignment at a time through a moving cursor, and
 * Assign finds the variable and converts the text to its type. The first fault ends the loop and
 * cancels the instance, which still counts as started.
 */
#include "client/script/script_activation.h"

#include <cctype>
#include <cstring>

#include "client/script/script_instance.h"
#include "client/script/script_runtime.h"
#include "client/script/script_services.h"
#include "client/script/script_state.h"
#include "client/script/script_values.h"
#include "client/runtime/message_box.h"
#include "client/runtime/startup_state.h"
#include "shared/text/text.h"

namespace {

// The cast matters for bytes of UTF-8 text above 0x7F, which may be negative as char and are then
// not allowed for isspace.
bool Is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

const char* Skip_blanks(const char* at) {
  while (*at && Is_blank(*at)) ++at;
  return at;
}

// Copies [begin, end) without trailing white space into a field of `size`
// bytes, cut at a character boundary.
void Copy_trimmed(char* field, int size, const char* begin, const char* end) {
  while (end > begin && Is_blank(end[-1])) --end;
  const int kept = Utf8_fit_length(begin, static_cast<int>(end - begin), size - 1);
  std::memcpy(field, begin, static_cast<size_t>(kept));
  field[kept] = 0;
}

// "0x" and hexadecimal digits, else an optional sign and decimal digits;
// 32 bits, wrapping.
int32_t Number_of(const char* text) {
  uint32_t value = 0;
  // The digit check leaves a bare "0x" to the decimal branch, which reads 0. Reading stops at the
  // first other character and unsigned arithmetic wraps: "0xFFFFFFFF" gives -1, "12ab" gives 12
  // and "4294967297" gives 1.
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && std::isxdigit(static_cast<unsigned char>(text[2]))) {
    for (const char* at = text + 2; std::isxdigit(static_cast<unsigned char>(*at)); ++at) {
      const int digit = std::isdigit(static_cast<unsigned char>(*at)) ? *at - '0' : (*at | 0x20) - 'a' + 10;
      value = value * 16 + static_cast<uint32_t>(digit);
    }
    return static_cast<int32_t>(value);
  }
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text)
    value = value * 10 + static_cast<uint32_t>(*text - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

// False when the instance's script has no variable of that name.
bool Assign(QX_Macro_Instance* instance, const ActivationAssignment& assignment) {
  QX_Macro* script = instance->script;
  if (QX_Macro_Variable* variable = Find_script_variable(script->strings, assignment.name)) {
    Set_string_value(Find_string_slot(instance, variable), assignment.value, -1);
    return true;
  }
  if (QX_Macro_Variable* variable = Find_script_variable(script->numbers, assignment.name)) {
    Set_number_value(Find_number_slot(instance, variable), Number_of(assignment.value));
    return true;
  }
  if (QX_Macro_Variable* variable = Find_script_variable(script->booleans, assignment.name)) {
    // Only the first character counts: "yes" and "1" are true, while "on" and an empty value are
    // false.
    const char first = assignment.value[0];
    Set_boolean_value(Find_boolean_slot(instance, variable),
                      first == 'T' || first == 't' || first == 'Y' || first == 'y' || first == '1');
    return true;
  }
  return false;
}

// The format must take two texts when variable is given and one when it is null, as the two calls
// below pass them.
void Show_error(const WCHAR* format, const char* variable, const char* script, UINT style) {
  WCHAR variableText[kScriptNameSize];
  Utf8_to_utf16(variableText, kScriptNameSize, variable ? variable : "", -1);
  WCHAR text[400];
  if (variable) {
    StringCchPrintfW(text, std::size(text), format, variableText, Script_wide_text1(script));
  } else {
    StringCchPrintfW(text, std::size(text), format, Script_wide_text1(script));
  }
  Message_box(Get_terminal_window(), text, variable ? u"Scripting Error" : u"Script Error", style);
}

}  // namespace

// For a=1, b="x,y" the first call gives a and 1 and stops behind the comma, the second gives b and
// x,y, and the third reports the end.
int Read_activation_assignment(const char** cursor, ActivationAssignment* assignment) {
  assignment->name[0] = 0;
  assignment->value[0] = 0;
  const char* at = Skip_blanks(*cursor);
  const char* name = at;
  while (*at && *at != ',' && *at != '=') ++at;
  Copy_trimmed(assignment->name, kScriptNameSize, name, at);
  *cursor = at;
  // A trailing comma is accepted, as nothing follows it; an empty name before another comma is
  // reported as having no value.
  if (!assignment->name[0] && !*at) return ACTIVATION_END;
  if (*at != '=') return ACTIVATION_NO_VALUE;
  at = Skip_blanks(at + 1);
  const char* value = at;
  const char* end;
  // The other kind of quote and commas may stand inside, and there is no escape. Without a closing
  // quote the value runs to the end of the text.
  if (*at == '"' || *at == '\'') {
    const char quote = *at;
    value = ++at;
    while (*at && *at != quote) ++at;
    end = at;
    if (*at) ++at;
  } else {
    while (*at && *at != ',') ++at;
    end = at;
  }
  Copy_trimmed(assignment->value, kScriptTextBufferSize, value, end);
  at = Skip_blanks(at);
  *cursor = at;
  // Reached by text after a closing quote, as in a="1" b=2.
  if (*at && *at != ',') return ACTIVATION_BAD_FORMAT;
  if (*at) *cursor = at + 1;
  return ACTIVATION_ASSIGNMENT;
}

int Activate_script(QX_Macro* script, const char* arguments, int session, int stopOnChange) {
  if (!script || session < 0 || session >= kMaxSessions || g_bScriptEditorBusy) return 0;
  if (!g_abSessionConnected[session]) {
    Show_error(u"Unable to activate the script \"%ls\".  The session is not connected.", nullptr,
               script->name, MB_OK);
    return 0;
  }
  const int slot = Find_free_script_slot(session);
  if (slot < 0) {
    Show_error(u"Unable to activate the script \"%ls\".  Too many scripts are still running.",
               nullptr, script->name, MB_OK);
    return 0;
  }
  QX_Macro_Instance* instance = Start_script_in_slot(session, slot, script, stopOnChange);
  if (!instance) return 0;
  Report_running_scripts(session);
  Script_services().refresh_active_session(session);
  if (!arguments) return 1;
  const WCHAR* error = nullptr;
  ActivationAssignment assignment;
  for (const char* cursor = arguments; !error;) {
    const int read = Read_activation_assignment(&cursor, &assignment);
    if (read == ACTIVATION_END) break;
    if (read == ACTIVATION_NO_VALUE) {
      error = u"The variable \"%ls\" for script \"%ls\" has no value.";
    } else if (read == ACTIVATION_BAD_FORMAT) {
      error = u"The variable \"%ls\" for script \"%ls\" has an invalid value format.";
    } else if (!Assign(instance, assignment)) {
      error = u"The variable \"%ls\" does not exist in script \"%ls\".";
    }
  }
  if (error) {
    // Cancelled before the box is shown, so the script is not left running on half-set variables
    // while the user reads the message.
    Set_script_slot_cancel(Script_slot_index(session, slot), 1);
    Report_running_scripts(session);
    Show_error(error, assignment.name, script->name, MB_OK | MB_ICONEXCLAMATION);
  }
  return 1;
}

int Activate_script_no_arguments(QX_Macro* script, int session) {
  return Activate_script(script, nullptr, session, 0);
}
