// Booleans, strings, numbers and bits. Texts are UTF-8; the actions that
// count characters work on UTF-16 units. Numbers are 32 bits and wrap.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "client/script/script_actions.h"
#include "client/script/script_executor.h"
#include "client/script/script_log.h"
#include "platform/windows.h"
#include "shared/text/text.h"

namespace {

// The numbers are the action codes found in a script, so a name may not be moved or inserted
// within a run. The six string comparisons, 42 to 47, are also used as an index into a result
// table in String_action.
enum ValueCode : uint32_t {
  BOOLEAN_SET = 35, BOOLEAN_NOT, BOOLEAN_AND, BOOLEAN_OR, BOOLEAN_EQUAL, BOOLEAN_NOT_EQUAL,
  STRING_EMPTY, STRING_LESS_THAN, STRING_LESS_THAN_OR_EQUAL, STRING_EQUAL,
  STRING_GREATER_THAN_OR_EQUAL, STRING_GREATER_THAN, STRING_NOT_EQUAL,
  NUMBER_LESS_THAN, NUMBER_LESS_THAN_OR_EQUAL, NUMBER_EQUAL, NUMBER_GREATER_THAN_OR_EQUAL,
  NUMBER_GREATER_THAN, NUMBER_NOT_EQUAL,
  STRING_SET = 65, STRING_COMBINE, STRING_LEFT, STRING_RIGHT, STRING_MIDDLE, STRING_UPPER,
  STRING_LOWER, STRING_REPLACE, STRING_ONLY_CHARACTERS, STRING_STRIP_CHARACTERS,
  STRING_TRIM_START, STRING_TRIM_END, TO_STRING_BINARY, TO_STRING_OCTAL, TO_STRING_DECIMAL,
  TO_STRING_HEX_LOWER, TO_STRING_HEX_UPPER,
  NUMBER_TO_CHARACTER = 86,
  STRING_LENGTH = 96, STRING_FIND_FIRST, STRING_FIND_LAST, NUMBER_SET, NUMBER_PLUS, NUMBER_MINUS,
  NUMBER_MULTIPLY, NUMBER_DIVIDE, NUMBER_DIVIDE_REMAINDER, TO_NUMBER_BINARY, TO_NUMBER_OCTAL,
  TO_NUMBER_DECIMAL, TO_NUMBER_HEXADECIMAL,
  CHARACTER_TO_NUMBER = 110,
  BITWISE_AND = 171, BITWISE_OR, BITWISE_XOR, BITWISE_NOT,
};

// A script text as UTF-16 units, on the heap (the frame is deep already).
struct Units {
  // Stays null when memory runs out; Load then fails and the action aborts the script. The index
  // operator checks no bounds, so callers stay below count.
  std::unique_ptr<WCHAR[]> data{new (std::nothrow) WCHAR[kScriptUnitsMax + 1]};
  int count = 0;
  bool Load(const char* text) {
    if (!data) return false;
    count = Script_text_units(text, data.get());
    return true;
  }
  WCHAR operator[](int i) const { return data[i]; }
};

// Folds one unit at a time, so a text keeps its length and positions when case is ignored.
WCHAR Fold(WCHAR unit, bool ignoreCase) { return ignoreCase ? towupper(unit) : unit; }

// The sign of the comparison of the two texts, unit by unit.
int Compare_units(const Units& a, const Units& b, int maximum, bool ignoreCase) {
  // A maximum below 1 means that the whole texts are compared.
  const int limit = maximum >= 1 ? maximum : INT32_MAX;
  for (int i = 0; i < limit; ++i) {
    // Past its end a text reads as 0, so the shorter one sorts first: "ab" against "abc" meets 0
    // and "c" at index 2 and gives -1. The order is that of the unit values, not of a language.
    const WCHAR x = i < a.count ? Fold(a[i], ignoreCase) : 0;
    const WCHAR y = i < b.count ? Fold(b[i], ignoreCase) : 0;
    if (x != y) return x < y ? -1 : 1;
    // Both texts have ended here without a difference, which also ends the loop when no maximum
    // was given.
    if (!x) break;
  }
  return 0;
}

bool Matches_at(const Units& text, int at, const Units& part, bool ignoreCase) {
  // The range check comes first so that the loop never reads past the text. An empty part matches
  // at every position up to and including the end.
  if (at < 0 || at + part.count > text.count) return false;
  for (int i = 0; i < part.count; ++i)
    if (Fold(text[at + i], ignoreCase) != Fold(part[i], ignoreCase)) return false;
  return true;
}

bool Contains(const Units& set, WCHAR unit, bool ignoreCase) {
  for (int i = 0; i < set.count; ++i)
    if (Fold(set[i], ignoreCase) == Fold(unit, ignoreCase)) return true;
  return false;
}

// Space and the control characters from tab to carriage return, independent of the locale.
bool Is_space_byte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The unsigned 32-bit value in base 2 or 8.
void Unsigned_in_base(uint32_t value, int shift, char* out) {
  // Base 2 needs at most 32 digits and base 8 at most 11.
  char digits[40];
  int count = 0;
  const uint32_t mask = (1u << shift) - 1;
  // The body runs at least once, so 0 gives "0". Digits come out lowest first: 10 with shift 1
  // yields 0, 1, 0, 1, which the next loop turns round to "1010".
  do {
    digits[count++] = static_cast<char>('0' + (value & mask));
    value >>= shift;
  } while (value);
  for (int i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  out[count] = 0;
}

// The byte length of the UTF-8 character starting at `text`.
int Character_length(const char* text) {
  // The lead byte alone tells the length; a stray continuation byte counts as a character of one
  // byte.
  const unsigned char lead = static_cast<unsigned char>(*text);
  int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // A text cut in the middle of a character ends early, so the length never reaches past its
  // terminator.
  for (int i = 1; i < length; ++i)
    if (!text[i]) return i;
  return length;
}

int Digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Larger than every base in use, so the caller's single comparison rejects both foreign
  // characters and digits too high for the base.
  return 99;
}

// Sign, then the digits of the base; overflow wraps.
int32_t Read_number(const ScriptActionCall& call, const char* text, int base, const char* baseName) {
  bool negative = false;
  // Only decimal skips leading white space; in the other bases a space is an invalid character and
  // ends the number at once.
  if (base == 10)
    while (Is_space_byte(*text)) ++text;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  // The prefix is looked for after the sign, so "-0x1F" gives -31.
  if (base == 16 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  // Unsigned, because its overflow wraps by definition where a signed one would be undefined.
  uint32_t value = 0;
  // A decimal number past the range stops at its limit, as the usual
  // conversion does; the other bases keep their bit patterns ("FFFFFFFF" is -1).
  const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  bool past = false;
  for (; *text; ++text) {
    const int digit = Digit_value(*text);
    // The digits before the bad character still count: "102" read as binary logs the "2" and gives
    // 2. Decimal passes no base name and stops without a log line.
    if (digit >= base) {
      if (baseName)
        Script_log(call.Log(), call.indent + 1, "Invalid character '%.*s' in %s number string.",
                   Character_length(text), text, baseName);
      break;
    }
    // Computed in 64 bits so that the test itself cannot overflow. Once past the limit the
    // remaining digits are skipped: "99999999999" gives 2147483647.
    if (base == 10 && (past || uint64_t{value} * 10 + static_cast<uint64_t>(digit) > limit)) {
      past = true;
      continue;
    }
    // In the other bases high bits fall off here, so "1FFFFFFFF" in hexadecimal also gives -1.
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
  }
  if (past) value = static_cast<uint32_t>(limit);
  // Negating the unsigned value also works at the lower limit: "-2147483648" holds 2147483648,
  // whose negation is the same bit pattern, INT_MIN.
  return static_cast<int32_t>(negative ? 0u - value : value);
}

// Division that never traps: INT_MIN / -1 wraps to INT_MIN, remainder 0.
int32_t Quotient(int32_t a, int32_t b) { return (a == INT32_MIN && b == -1) ? INT32_MIN : a / b; }
// A divisor of -1 is answered without dividing, since INT_MIN % -1 overflows just as the division
// does. Otherwise the remainder takes the sign of the dividend: -7 and 3 give -1.
int32_t Remainder(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }

// Keeps the low 32 bits: 2147483647 plus 1 comes in as 2147483648 and leaves as -2147483648.
int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// A zero divisor sets no result. The action is performed again while its error box is open: the
// first time it shows the box, then it waits, and once the box is answered the script aborts.
int Divide(ScriptActionCall& call, bool remainder) {
  const int32_t a = call.arguments[0].number;
  const int32_t b = call.arguments[1].number;
  if (b != 0) {
    Set_evaluated_number(call.result, remainder ? Remainder(a, b) : Quotient(a, b));
    return SCRIPT_NEXT;
  }
  // A negative value means that no box has been shown for this action yet, 0 that it is still
  // open. Asking first keeps a repeated call from logging and showing the error again.
  if (const int answered = Take_action_box_answer(call, nullptr); answered >= 0)
    return answered ? SCRIPT_ABORT : SCRIPT_WAIT;
  WCHAR text[300];
  StringCchPrintfW(text, std::size(text),
                   remainder ? u"Script \"%ls\" had a division (remainder) by 0 error."
                             : u"Script \"%ls\" had a division by 0 error.",
                   Script_wide_text1(call.instance->script->name));
  Script_log(call.Log(), call.indent + 1,
             remainder ? "Division (Remainder) by 0 Detected - Aborting!" : "Division by 0 Detected - Aborting!");
  return Show_action_box(call, text, u"Script Error", MB_OK);
}

// Declared ahead because Perform_value_action falls through to it, while its body follows further
// down.
int String_action(ScriptActionCall& call);

}  // namespace

// Performs one action on arguments that are already evaluated and returns what the executor does
// next. Actions that need no character buffers finish here; every other code goes on to
// String_action.
int Perform_value_action(ScriptActionCall& call) {
  const ScriptEvaluatedValue* a = call.arguments;
  const uint32_t code = call.action->code;
  ScriptEvaluatedValue* result = call.result;
  switch (code) {
    case BOOLEAN_SET: Set_evaluated_boolean(result, a[0].boolean); return SCRIPT_NEXT;
    case BOOLEAN_NOT: Set_evaluated_boolean(result, !a[0].boolean); return SCRIPT_NEXT;
    case BOOLEAN_AND:
    case BOOLEAN_OR: {
      int all = 1, any = 0;
      for (int i = 0; i < 5; ++i) {
        // Each value is reduced to 0 or 1 before the bitwise step, since a true value of 2 would
        // otherwise turn 1 & 2 into 0. All five arguments take part.
        all &= a[i].boolean ? 1 : 0;
        any |= a[i].boolean ? 1 : 0;
      }
      Set_evaluated_boolean(result, code == BOOLEAN_AND ? all : any);
      return SCRIPT_NEXT;
    }
    // The negations make any two nonzero values count as equal, so 1 and 2 are both simply true.
    case BOOLEAN_EQUAL: Set_evaluated_boolean(result, !a[0].boolean == !a[1].boolean); return SCRIPT_NEXT;
    case BOOLEAN_NOT_EQUAL: Set_evaluated_boolean(result, !a[0].boolean != !a[1].boolean); return SCRIPT_NEXT;
    case STRING_EMPTY: Set_evaluated_boolean(result, a[0].text[0] == 0); return SCRIPT_NEXT;
    case NUMBER_LESS_THAN: Set_evaluated_boolean(result, a[0].number < a[1].number); return SCRIPT_NEXT;
    case NUMBER_LESS_THAN_OR_EQUAL: Set_evaluated_boolean(result, a[0].number <= a[1].number); return SCRIPT_NEXT;
    case NUMBER_EQUAL: Set_evaluated_boolean(result, a[0].number == a[1].number); return SCRIPT_NEXT;
    case NUMBER_GREATER_THAN_OR_EQUAL: Set_evaluated_boolean(result, a[0].number >= a[1].number); return SCRIPT_NEXT;
    case NUMBER_GREATER_THAN: Set_evaluated_boolean(result, a[0].number > a[1].number); return SCRIPT_NEXT;
    case NUMBER_NOT_EQUAL: Set_evaluated_boolean(result, a[0].number != a[1].number); return SCRIPT_NEXT;
    case TO_STRING_BINARY:
    case TO_STRING_OCTAL: {
      char text[40];
      // The bit pattern is converted, so -1 in binary is 32 ones and no minus sign appears.
      Unsigned_in_base(static_cast<uint32_t>(a[0].number), code == TO_STRING_BINARY ? 1 : 3, text);
      Set_evaluated_text(result, text);
      return SCRIPT_NEXT;
    }
    case TO_STRING_DECIMAL:
    case TO_STRING_HEX_LOWER:
    case TO_STRING_HEX_UPPER: {
      char text[16];
      const char* format = code == TO_STRING_DECIMAL ? "%d" : code == TO_STRING_HEX_LOWER ? "%x" : "%X";
      // Decimal alone keeps the sign: -1 gives "-1" here and "ffffffff" in lower-case hexadecimal.
      if (code == TO_STRING_DECIMAL) std::snprintf(text, sizeof text, format, a[0].number);
      else std::snprintf(text, sizeof text, format, static_cast<uint32_t>(a[0].number));
      Set_evaluated_text(result, text);
      return SCRIPT_NEXT;
    }
    case NUMBER_TO_CHARACTER: {
      // Only the low 16 bits count, so 65601 (0x10041) gives "A". A unit of 0 gives an empty text,
      // as it would end the string anyway.
      const WCHAR unit = static_cast<WCHAR>(a[0].number & 0xFFFF);
      Set_result_units(call, &unit, unit ? 1 : 0);
      return SCRIPT_NEXT;
    }
    case NUMBER_SET: Set_evaluated_number(result, a[0].number); return SCRIPT_NEXT;
    // One operand is widened first so that the sum is exact in 64 bits and only Wrap cuts it; the
    // difference and the product below work the same way.
    case NUMBER_PLUS: Set_evaluated_number(result, Wrap(int64_t{a[0].number} + a[1].number)); return SCRIPT_NEXT;
    case NUMBER_MINUS: Set_evaluated_number(result, Wrap(int64_t{a[0].number} - a[1].number)); return SCRIPT_NEXT;
    case NUMBER_MULTIPLY: Set_evaluated_number(result, Wrap(int64_t{a[0].number} * a[1].number)); return SCRIPT_NEXT;
    case NUMBER_DIVIDE: return Divide(call, false);
    case NUMBER_DIVIDE_REMAINDER: return Divide(call, true);
    case TO_NUMBER_BINARY: Set_evaluated_number(result, Read_number(call, a[0].text, 2, "binary")); return SCRIPT_NEXT;
    case TO_NUMBER_OCTAL: Set_evaluated_number(result, Read_number(call, a[0].text, 8, "octal")); return SCRIPT_NEXT;
    case TO_NUMBER_DECIMAL: Set_evaluated_number(result, Read_number(call, a[0].text, 10, nullptr)); return SCRIPT_NEXT;
    case TO_NUMBER_HEXADECIMAL:
      Set_evaluated_number(result, Read_number(call, a[0].text, 16, "hexadecimal"));
      return SCRIPT_NEXT;
    case BITWISE_AND: Set_evaluated_number(result, a[0].number & a[1].number); return SCRIPT_NEXT;
    case BITWISE_OR: Set_evaluated_number(result, a[0].number | a[1].number); return SCRIPT_NEXT;
    case BITWISE_XOR: Set_evaluated_number(result, a[0].number ^ a[1].number); return SCRIPT_NEXT;
    case BITWISE_NOT: Set_evaluated_number(result, ~a[0].number); return SCRIPT_NEXT;
    default: return String_action(call);
  }
}

namespace {

// The actions that look at the characters of their texts.
int String_action(ScriptActionCall& call) {
  const ScriptEvaluatedValue* a = call.arguments;
  const uint32_t code = call.action->code;
  ScriptEvaluatedValue* result = call.result;
  switch (code) {
    case STRING_SET: Set_evaluated_text(result, a[0].text); return SCRIPT_NEXT;
    case STRING_COMBINE: {
      // The lengths are added up first so that the buffer fits all five texts, even when their sum
      // is over the limit for a script text.
      size_t full = 0;
      for (int i = 0; i < 5; ++i) full += std::strlen(a[i].text);
      std::unique_ptr<char[]> joined(new (std::nothrow) char[full + 1]);
      if (!joined) {
        Script_log(call.Log(), call.indent + 1, "Out of memory!");
        return SCRIPT_ABORT;
      }
      size_t used = 0;
      for (int i = 0; i < 5; ++i) {
        const size_t length = std::strlen(a[i].text);
        std::memcpy(joined.get() + used, a[i].text, length);
        used += length;
      }
      joined[used] = 0;
      // Too long a text is only logged; the script goes on with the shortened one.
      if (full > static_cast<size_t>(kScriptTextMax))
        Script_log(call.Log(), call.indent + 1,
                   "Combined string was %d characters long.  Maximum string length is %d characters.",
                   static_cast<int>(full), kScriptTextMax);
      Set_evaluated_text(result, joined.get(), static_cast<int>(used));  // cut at a character
      return SCRIPT_NEXT;
    }
    case STRING_TRIM_START: {
      // Bytes are enough for trimming, since every byte of a multi-byte UTF-8 character is 0x80 or
      // higher and cannot pass for a space.
      const char* text = a[0].text;
      while (Is_space_byte(*text)) ++text;
      Set_evaluated_text(result, text);
      return SCRIPT_NEXT;
    }
    case STRING_TRIM_END: {
      int length = static_cast<int>(std::strlen(a[0].text));
      while (length > 0 && Is_space_byte(a[0].text[length - 1])) --length;
      Set_evaluated_text(result, a[0].text, length);
      return SCRIPT_NEXT;
    }
    default:
      break;
  }

  Units text, other, third;
  std::unique_ptr<WCHAR[]> out(new (std::nothrow) WCHAR[kScriptUnitsMax + 1]);
  // Arguments 1 and 2 are numbers or booleans in some actions, such as the count of STRING_LEFT,
  // so they are read as text only when their type says so and otherwise load as empty.
  if (!out || !text.Load(a[0].text) || !other.Load(a[1].type == kEvaluatedString ? a[1].text : "") ||
      !third.Load(a[2].type == kEvaluatedString ? a[2].text : "")) {
    Script_log(call.Log(), call.indent + 1, "Out of memory!");
    return SCRIPT_ABORT;
  }
  const int length = text.count;
  switch (code) {
    case STRING_LESS_THAN:
    case STRING_LESS_THAN_OR_EQUAL:
    case STRING_EQUAL:
    case STRING_GREATER_THAN_OR_EQUAL:
    case STRING_GREATER_THAN:
    case STRING_NOT_EQUAL: {
      // Argument 2 limits how many units are compared and argument 3 ignores case.
      const int order = Compare_units(text, other, a[2].number, a[3].boolean != 0);
      // The entries follow the order of the six codes, so STRING_EQUAL, two after
      // STRING_LESS_THAN, picks index 2.
      const bool results[] = {order < 0, order <= 0, order == 0, order >= 0, order > 0, order != 0};
      Set_evaluated_boolean(result, results[code - STRING_LESS_THAN]);
      return SCRIPT_NEXT;
    }
    case STRING_LEFT: {
      const int n = a[1].number;
      // A negative or too large count takes the whole text: from "HELLO" 2 gives "HE" and -1 gives
      // "HELLO".
      Set_result_units(call, text.data.get(), (n < 0 || n > kScriptTextMax || n > length) ? length : n);
      return SCRIPT_NEXT;
    }
    case STRING_RIGHT: {
      const int n = a[1].number;
      // From "HELLO" a count of 2 starts at offset 3 and gives "LO"; 0 starts at the end and gives
      // an empty text.
      if (n < 0 || n >= length) Set_result_units(call, text.data.get(), length);
      else Set_result_units(call, text.data.get() + length - n, n);
      return SCRIPT_NEXT;
    }
    case STRING_MIDDLE: {
      const int start = a[1].number;
      const int n = a[2].number;
      // A negative start returns the whole text and ignores the count, while a start at or past
      // the end gives an empty one.
      if (start < 0) {
        Set_result_units(call, text.data.get(), length);
      } else if (start >= length) {
        Set_result_units(call, text.data.get(), 0);
      } else {
        // From "HELLO" with start 1 there are 4 units left, so a count of 3 gives "ELL" and 9 is
        // cut to "ELLO".
        const int rest = length - start;
        Set_result_units(call, text.data.get() + start, (n < 0 || n > kScriptTextMax || n > rest) ? rest : n);
      }
      return SCRIPT_NEXT;
    }
    case STRING_UPPER:
    case STRING_LOWER:
      for (int i = 0; i < length; ++i) out[i] = code == STRING_UPPER ? towupper(text[i]) : towlower(text[i]);
      Set_result_units(call, out.get(), length);
      return SCRIPT_NEXT;
    case STRING_REPLACE: {
      // An empty search text would match everywhere without moving the position on, so the text is
      // returned unchanged.
      if (other.count == 0) {
        Set_evaluated_text(result, a[0].text);
        return SCRIPT_NEXT;
      }
      const bool ignoreCase = a[3].boolean != 0;
      int used = 0;
      // One pass from left to right that never searches inserted text again: replacing "aa" with
      // "a" in "aaa" gives "aa". Both loops stop at the buffer's limit, as a longer replacement
      // can outgrow it.
      for (int i = 0; i < length && used < kScriptUnitsMax;) {
        if (Matches_at(text, i, other, ignoreCase)) {
          for (int k = 0; k < third.count && used < kScriptUnitsMax; ++k) out[used++] = third[k];
          i += other.count;
        } else {
          out[used++] = text[i++];
        }
      }
      Set_result_units(call, out.get(), used);
      return SCRIPT_NEXT;
    }
    case STRING_ONLY_CHARACTERS:
    case STRING_STRIP_CHARACTERS: {
      const bool keepListed = code == STRING_ONLY_CHARACTERS;
      // At most one unit is written for each one read, so the output cannot outgrow the buffer.
      int used = 0;
      // One test serves both actions: with "123" listed, "abc123" keeps "123" in the first and
      // "abc" in the second.
      for (int i = 0; i < length; ++i)
        if (Contains(other, text[i], a[2].boolean != 0) == keepListed) out[used++] = text[i];
      Set_result_units(call, out.get(), used);
      return SCRIPT_NEXT;
    }
    case STRING_LENGTH: Set_evaluated_number(result, length); return SCRIPT_NEXT;
    case STRING_FIND_FIRST:
    case STRING_FIND_LAST: {
      const bool ignoreCase = a[2].boolean != 0;
      // Positions count from 0 and -1 means not found, which is also the answer when the part is
      // longer than the text.
      int found = -1;
      if (other.count <= length) {
        if (code == STRING_FIND_FIRST) {
          // An empty part is found at position 0.
          for (int i = 0; i + other.count <= length && found < 0; ++i)
            if (Matches_at(text, i, other, ignoreCase)) found = i;
        } else {
          // Runs backwards from the last place the part fits: "bc" in "abcabc" starts at 6 - 2 = 4
          // and is found there, where the forward search gives 1. An empty part is found at the
          // text's length.
          for (int i = length - other.count; i >= 0 && found < 0; --i)
            if (Matches_at(text, i, other, ignoreCase)) found = i;
        }
      }
      Set_evaluated_number(result, found);
      return SCRIPT_NEXT;
    }
    case CHARACTER_TO_NUMBER: {
      const int index = a[1].number;
      // Gives the value of one UTF-16 unit, 65 for "A", and 0 for an index outside the text.
      Set_evaluated_number(result, (index < 0 || index >= length) ? 0 : text[index]);
      return SCRIPT_NEXT;
    }
    default:
      // Reached by a code that none of the switches handles.
      return Perform_unknown_action(call);
  }
}

}  // namespace
