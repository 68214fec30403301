/*
 * Shared helpers behind the reformatter's items: log formatting, bounded text copies, cell access
 * to a screen plane, and calls to optional services. The text copies cut to the capacity given and
 * terminate the result. The plane accessors share one index calculation and return a null pointer
 * for a range outside the plane or an array that is absent. The service wrappers answer 0 when the
 * services or the particular callback are not set, so callers need no test of their own.
 */
#include "shared/reformat/reformat_internal.h"

#include <cstdarg>
#include <cstring>

#include "platform/core/format.h"
#include "shared/text/text.h"

void Append_log(std::string* log, const char* format, ...) {
  if (!log) return;
  va_list args;
  va_start(args, format);
  char line[512];
  va_list copy;
  // Formatting consumes a va_list, so the first attempt works on a copy and `args` stays fresh for
  // a second pass.
  va_copy(copy, args);
  const int length = qx_vsnprintf(line, sizeof line, format, copy);
  va_end(copy);
  if (length >= 0 && static_cast<size_t>(length) < sizeof line) {
    log->append(line, static_cast<size_t>(length));
  } else if (length > 0) {
    const size_t at = log->size();
    // Room for the terminator that the formatter writes; the second resize drops it again, so the
    // log holds no stray zero.
    log->resize(at + static_cast<size_t>(length) + 1);
    qx_vsnprintf(log->data() + at, static_cast<size_t>(length) + 1, format, args);
    log->resize(at + static_cast<size_t>(length));
  }
  va_end(args);
}

void Screen_text(const WORD* chars, const ScriptingChars* scripting, int count, WCHAR* out,
                 int capacity) {
  if (capacity <= 0) return;
  int at = 0;
  auto put = [&](WCHAR unit) {
    // Keeps the last unit for the terminator. Units beyond that are dropped silently while the
    // loop runs on.
    if (at < capacity - 1) out[at++] = unit;
  };
  for (int i = 0; i < count; ++i) {
    if (chars[i] < 32) continue;
    put(static_cast<WCHAR>(chars[i]));
    if (scripting[i].first) {
      put(static_cast<WCHAR>(scripting[i].first));
      if (scripting[i].second) put(static_cast<WCHAR>(scripting[i].second));
    }
  }
  out[at] = 0;
}

void Copy_narrow(char* field, int size, const char* text) {
  if (size <= 0) return;
  // A null text counts as empty, leaving just the terminator in the field.
  const int length = text ? Utf8_fit_length(text, static_cast<int>(strlen(text)), size - 1) : 0;
  if (length) memcpy(field, text, static_cast<size_t>(length));
  field[length] = 0;
}

// A null text gives an empty field. With size 3 and a text of one plain letter and a surrogate
// pair, the loop stops at 2 units, the second being a high surrogate, so only the letter is kept.
void Copy_wide(WCHAR* field, int size, const WCHAR* text) {
  if (size <= 0) return;
  int length = 0;
  while (text && text[length] && length < size - 1) ++length;
  // Never half a surrogate pair.
  if (length && length == size - 1 && text[length] && text[length - 1] >= 0xD800 &&
      text[length - 1] <= 0xDBFF)
    --length;
  for (int i = 0; i < length; ++i) field[i] = text[i];
  field[length] = 0;
}

bool Same_wide(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  // The loop ends at the first difference or at the end of `a`; the texts match only if both stand
  // at their 0 here.
  return *a == *b;
}

long ReformatPlaneCells::Index(int row, int column, int count) const {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_ || count < 0) return -1;
  // Each row takes columns_ + 1 cells. With 80 columns, row 1, column 0 is index 81.
  const long index = static_cast<long>(row) * (columns_ + 1) + column;
  // A range may run on past its row but not past the plane: 24 rows of 80 columns make 1944 cells,
  // so from row 23, column 0 (1863) at most 81 cells are allowed.
  if (index + count > static_cast<long>(rows_) * (columns_ + 1)) return -1;
  return index;
}

const WORD* ReformatPlaneCells::Chars(int row, int column, int count) {
  const long index = Index(row, column, count);
  return chars_ && index >= 0 ? chars_ + index : nullptr;
}

const ScriptingChars* ReformatPlaneCells::Scripting(int row, int column, int count) {
  const long index = Index(row, column, count);
  return scripting_ && index >= 0 ? scripting_ + index : nullptr;
}

const DisplayAttribute* ReformatPlaneCells::Attributes(int row, int column, int count) {
  const long index = Index(row, column, count);
  return attributes_ && index >= 0 ? attributes_ + index : nullptr;
}

bool ReformatPlaneCells::Cursor(int* row, int* column) {
  *row = cursorRow_;
  *column = cursorColumn_;
  return true;
}

int Reformat_find_variable(const ReformatServices* services, int kind, const char* name,
                           ReformatVariable* value) {
  return services && services->findVariable && name
             ? services->findVariable(services->context, kind, name, value)
             : 0;
}

int Reformat_is_wide(const ReformatServices* services, WCHAR character) {
  return services && services->isWideCharacter ? services->isWideCharacter(services->context, character)
                                               : 0;
}

int Reformat_is_thai_consonant(const ReformatServices* services, WCHAR character) {
  return services && services->isThaiConsonant ? services->isThaiConsonant(services->context, character)
                                               : 0;
}

int Reformat_is_thai_cell(const ReformatServices* services, const WCHAR* characters, int count) {
  return services && services->isThaiCellSequence
             ? services->isThaiCellSequence(services->context, characters, count)
             : 0;
}
