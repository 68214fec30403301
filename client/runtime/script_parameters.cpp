/*
 * Builds a script's argument text by walking a comma-separated list and the script's declared
 * parameters side by side, and separately replaces text in UTF-8 input. Read_value cuts off one
 * value at a time, the type checks judge it, and the first refusal is shown by Show_error and ends
 * the build. The output then still holds the items appended before it, so it is usable only when
 * the result is 1.
 */
#include "client/runtime/script_parameters.h"

#include <cstring>
#include <iterator>
#include <string>

#include "client/runtime/message_box.h"
#include "client/runtime/startup_state.h"
#include "shared/text/text.h"

namespace {

constexpr int kReplaceSourceMax = 2000;

bool Is_blank(char c) { return c == ' ' || c == '\t'; }
bool Is_digit(char c) { return c >= '0' && c <= '9'; }
// Setting bit 0x20 folds 'A' to 'F' onto 'a' to 'f'.
bool Is_hex_digit(char c) { return Is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// Whether the text at `at` begins with `search` (never read past its end).
bool Starts_with(const WCHAR* at, const WCHAR* search) {
  for (; *search; ++at, ++search)
    if (*at != *search) return false;
  return true;
}

// A nonzero `limit` fills a third place in the format, after the number and the script's name.
void Show_error(const QX_Macro* script, const WCHAR* format, int number, int limit = 0) {
  WCHAR text[400];
  if (limit) {
    StringCchPrintfW(text, std::size(text), format, number, script->name, limit);
  } else {
    StringCchPrintfW(text, std::size(text), format, number, script->name);
  }
  Message_box(Get_main_window(), text, u"Scripting Error", MB_OK | MB_ICONSTOP);
}

// A number parameter: an optional '-' and decimal digits, or "0x" and
// hexadecimal digits. The message that refuses it, or none.
const WCHAR* Number_error(const std::string& value) {
  if (value.size() >= 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
    if (value.size() == 2) return u"Parameter %d for script \"%hs\" is not a valid hexadecimal number.";
    for (size_t i = 2; i < value.size(); ++i)
      if (!Is_hex_digit(value[i])) return u"Parameter %d for script \"%hs\" is not a valid hexadecimal number.";
    return nullptr;
  }
  // The sign belongs to decimal numbers only: "-12" passes, "-" has no digits left, and "-0x1F" is
  // refused at its 'x'.
  const size_t first = value[0] == '-' ? 1 : 0;
  if (first == value.size()) return u"Parameter %d for script \"%hs\" is not a valid integer.";
  for (size_t i = first; i < value.size(); ++i)
    if (!Is_digit(value[i])) return u"Parameter %d for script \"%hs\" is not a valid integer.";
  return nullptr;
}

// Reads the value at *at (blanks around it skipped, quotes taken off) and
// moves past its comma; false when anything but blanks follows it.
bool Read_value(const char** at, std::string* value) {
  const char* cursor = *at;
  while (Is_blank(*cursor)) ++cursor;
  // Inside quotes, commas and blanks belong to the value, and the other kind of quote is plain
  // text; there is no escape for the same kind.
  if (*cursor == '"' || *cursor == '\'') {
    const char quote = *cursor++;
    const char* end = std::strchr(cursor, quote);
    if (!end) return false;
    value->assign(cursor, end);
    cursor = end + 1;
    while (Is_blank(*cursor)) ++cursor;
  } else {
    const char* end = cursor;
    while (*end && *end != ',') ++end;
    const char* last = end;
    while (last > cursor && Is_blank(last[-1])) --last;
    value->assign(cursor, last);
    cursor = end;
  }
  // Text after a closing quote, as in "a"b, is refused with *at unmoved. At the end of the list
  // *at rests on the terminator, which ends the caller's loop.
  if (*cursor && *cursor != ',') return false;
  *at = *cursor ? cursor + 1 : cursor;
  return true;
}

}  // namespace

int Start_script_with_parameters(const QX_Macro* script, const char* arguments, const char* parameters,
                                 std::string* output) {
  output->assign(arguments ? arguments : "");
  if (!script || !parameters || !*parameters) return 1;
  int declared = 0;
  for (const QX_Macro_Parameter* parameter = script->parameters; parameter; parameter = parameter->next) ++declared;
  const QX_Macro_Parameter* parameter = script->parameters;
  const char* at = parameters;
  std::string value;
  for (int position = 1;; ++position) {
    if (!Read_value(&at, &value)) {
      Show_error(script, u"Parameter %d for script \"%hs\" has an invalid value format.", position);
      return 0;
    }
    // Too many values are refused, even an empty one; too few are accepted, and the remaining
    // parameters get no item.
    if (!parameter) {
      Show_error(script, u"There are more than %d parameters for script \"%hs\".", declared);
      return 0;
    }
    // An empty value adds no item but uses up its position: "1,,3" sets the first and third
    // parameters.
    if (!value.empty()) {
      const WCHAR* error = nullptr;
      if (parameter->typeCharacter == kParameterNumber) {
        error = Number_error(value);
      } else if (parameter->typeCharacter == kParameterBoolean) {
        // Clearing bit 0x20 makes the letter upper case. Only the first letter decides, and the
        // value is passed on as typed.
        const char first = static_cast<char>(value[0] & ~0x20);
        if (first != 'T' && first != 'F' && first != 'Y' && first != 'N')
          error = u"Parameter %d for script \"%hs\" must be TRUE, FALSE, YES, or NO.";
      } else if (value.size() >= kScriptParameterValueMax) {
        // The size counts bytes, so 4299 is the longest accepted. This message needs the limit as
        // well, so it does not go through `error`.
        Show_error(script, u"Parameter %d for script \"%hs\" must be less than %d characters long.", position,
                   kScriptParameterValueMax);
        return 0;
      }
      // A value holding both kinds of quote has no quoting that keeps it
      // whole in the argument text.
      const bool doubleQuote = value.find('"') != std::string::npos;
      if (!error && doubleQuote && value.find('\'') != std::string::npos)
        error = u"Parameter %d for script \"%hs\" has an invalid value format.";
      if (error) {
        Show_error(script, error, position);
        return 0;
      }
      const char quote = doubleQuote ? '\'' : '"';
      if (!output->empty()) output->append(", ");
      output->append(parameter->name).append(1, '=').append(1, quote).append(value).append(1, quote);
    }
    parameter = parameter->next;
    // Read_value has already passed a closing comma, so "1," ends here without a second value.
    if (!*at) break;
  }
  return 1;
}

int Replace_in_text(WCHAR* output, int outputSize, const char* text, int length, const WCHAR* search,
                    const WCHAR* replacement) {
  if (!output || outputSize <= 0) return 0;
  // Cleared before `text` is tested, so a null text leaves an empty string.
  output[0] = 0;
  if (!text) return 0;
  WCHAR source[kReplaceSourceMax + 1];
  Utf8_to_utf16(source, kReplaceSourceMax + 1, text, length);
  const size_t searchLength = search ? std::char_traits<WCHAR>::length(search) : 0;
  const size_t replacementLength = replacement ? std::char_traits<WCHAR>::length(replacement) : 0;
  int written = 0;
  auto put = [&](const WCHAR* units, size_t count) {
    // Output that does not fit is dropped; one unit stays free for the terminator, so a size of 4
    // takes 3 units.
    for (size_t i = 0; i < count && written + 1 < outputSize; ++i) output[written++] = units[i];
  };
  for (const WCHAR* at = source; *at;) {
    // An empty search must not match, or `at` would never advance. The scan goes on behind the
    // match in the source, so replacements are not searched again: "aaa" with "aa" replaced by "b"
    // gives "ba".
    if (searchLength && Starts_with(at, search)) {
      put(replacement, replacementLength);
      at += searchLength;
    } else {
      put(at++, 1);
    }
  }
  output[written] = 0;
  return written;
}
