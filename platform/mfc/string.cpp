/*
 * Implements wide and 8-bit strings as one template over std::basic_string. The unit type picks
 * the helper overloads for blanks, conversion and formatting, so a member body is written once for
 * both. Text that crosses between the two goes through Convert, and caseless comparison and case
 * changes of 8-bit text go by way of UTF-16. The printf-style members end in FormatToString, which
 * FormatMessageV also uses for inserts that state a conversion.
 */
#include "platform/mfc/string.h"

#include <algorithm>
#include <vector>

#include "platform/mfc/app.h"

namespace {

constexpr UINT kTextCodePage = 1252;

// Asks for the size first, then converts into a buffer of that size. The early return is needed
// because the system call treats a length of 0 as an error. Since the length is passed outright,
// zero units inside the text survive and no terminator is counted.
std::u16string Convert(const char* text, size_t length) {
  if (length == 0) return {};
  int count = MultiByteToWideChar(kTextCodePage, 0, text, static_cast<int>(length), nullptr, 0);
  if (count <= 0) return {};
  std::u16string out(static_cast<size_t>(count), u'\0');
  MultiByteToWideChar(kTextCodePage, 0, text, static_cast<int>(length), out.data(), count);
  return out;
}

// With no flags and no default character given, a unit that the code page lacks becomes a near
// match or the system's substitute, so a round trip can lose text.
std::string Convert(const char16_t* text, size_t length) {
  if (length == 0) return {};
  int count = WideCharToMultiByte(kTextCodePage, 0, text, static_cast<int>(length), nullptr, 0,
                                  nullptr, nullptr);
  if (count <= 0) return {};
  std::string out(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(kTextCodePage, 0, text, static_cast<int>(length), out.data(), count, nullptr,
                      nullptr);
  return out;
}


bool IsBlank(char16_t c) { return iswspace(c) != 0; }
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char16_t Fold(char16_t c) { return qx::FoldUnit(c); }

int Vformat(char* buffer, size_t size, const char* format, va_list args) {
  return qx_vsnprintf(buffer, size, format, args);
}
int Vformat(char16_t* buffer, size_t size, const char16_t* format, va_list args) {
  return qx_vsnwprintf(buffer, size, format, args);
}

// Formats once without a buffer to measure and once to write, with a fresh copy of the arguments
// for each pass, because a va_list cannot be read again after use. For "%d" with 42 the measure is
// 2, the buffer has 3 units for the terminator, and the last resize brings it back to 2.
template <typename Ch>
std::basic_string<Ch> FormatToString(const Ch* format, va_list args) {
  if (format == nullptr) return {};
  va_list measure;
  va_copy(measure, args);
  int length = Vformat(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return {};
  std::basic_string<Ch> out(static_cast<size_t>(length) + 1, Ch(0));
  va_list write;
  va_copy(write, args);
  Vformat(out.data(), out.size(), format, write);
  va_end(write);
  out.resize(static_cast<size_t>(length));
  return out;
}

template <typename Ch>
std::basic_string<Ch> FormatOne(const std::basic_string<Ch>& conversion, ...) {
  va_list args;
  va_start(args, conversion);
  std::basic_string<Ch> out = FormatToString(conversion.c_str(), args);
  va_end(args);
  return out;
}

// LoadStringW cuts a long string without reporting it, so a result that fills the buffer is
// fetched again: 255 units from a buffer of 256 leads to one of 1024, and so on up to 65536, where
// the result is taken as it is. A missing id gives an empty string.
std::u16string LoadTableString(HINSTANCE module, UINT id) {
  std::vector<WCHAR> buffer(256);
  for (;;) {
    int length = LoadStringW(module, id, buffer.data(), static_cast<int>(buffer.size()));
    if (length <= 0) return {};
    // A string that fills the buffer may have been cut: try again larger.
    if (static_cast<size_t>(length) + 1 < buffer.size() || buffer.size() >= 65536) {
      return std::u16string(buffer.data(), static_cast<size_t>(length));
    }
    buffer.resize(buffer.size() * 4);
  }
}

}  // namespace

namespace qx::mfc {

std::u16string ConvertText(const char* text, size_t length) { return Convert(text, length); }
std::string ConvertText(const char16_t* text, size_t length) { return Convert(text, length); }

void ChangeCase(std::u16string& text, bool upper) {
  for (char16_t& c : text) c = upper ? towupper(c) : towlower(c);
}

// Goes through UTF-16 so that accented letters, which are single bytes above 127 here, follow the
// same case rules as wide text.
void ChangeCase(std::string& text, bool upper) {
  std::u16string wide = Convert(text.data(), text.size());
  ChangeCase(wide, upper);
  text = Convert(wide.data(), wide.size());
}

}  // namespace qx::mfc

template <typename Ch>
Ch CStringT<Ch>::GetAt(int index) const {
  if (index < 0 || index >= GetLength()) return Ch(0);
  return text_[static_cast<size_t>(index)];
}

template <typename Ch>
void CStringT<Ch>::SetAt(int index, Ch c) {
  if (index >= 0 && index < GetLength()) text_[static_cast<size_t>(index)] = c;
}

template <typename Ch>
int CStringT<Ch>::Compare(const Ch* text) const {
  const std::basic_string<Ch> other = text != nullptr ? text : std::basic_string<Ch>();
  int r = text_.compare(other);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Both sides are brought to UTF-16 first, so CString and CStringA order names alike. Where one
// text is the start of the other, the shorter comes first: "ab" against "abc" gives -1. Null
// counts as empty.
template <typename Ch>
int CStringT<Ch>::CompareNoCase(const Ch* text) const {
  CStringT<char16_t> mine(*this);
  CStringT<char16_t> other{CStringT(text)};
  size_t n = std::min(mine.Str().size(), other.Str().size());
  for (size_t i = 0; i < n; ++i) {
    char16_t a = Fold(mine.Str()[i]);
    char16_t b = Fold(other.Str()[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  if (mine.Str().size() == other.Str().size()) return 0;
  return mine.Str().size() < other.Str().size() ? -1 : 1;
}

// A negative start moves to 0 without shortening the count, so Mid(-2, 3) of "abcdef" is "abc".
// The count is capped by length - first, because first + count could overflow for a large count.
template <typename Ch>
CStringT<Ch> CStringT<Ch>::Mid(int first, int count) const {
  int length = GetLength();
  if (first < 0) first = 0;
  if (count < 0 || first >= length) return {};
  count = std::min(count, length - first);
  return CStringT(text_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

template <typename Ch>
CStringT<Ch> CStringT<Ch>::Right(int count) const {
  if (count <= 0) return {};
  int length = GetLength();
  if (count >= length) return *this;
  return Mid(length - count, count);
}

template <typename Ch>
CStringT<Ch> CStringT<Ch>::SpanIncluding(const Ch* set) const {
  if (set == nullptr) return {};
  size_t end = text_.find_first_not_of(set);
  return CStringT(text_.substr(0, end));
}

template <typename Ch>
CStringT<Ch> CStringT<Ch>::SpanExcluding(const Ch* set) const {
  if (set == nullptr) return *this;
  size_t end = text_.find_first_of(set);
  return CStringT(text_.substr(0, end));
}

template <typename Ch>
int CStringT<Ch>::Find(Ch c, int start) const {
  if (start < 0 || start > GetLength()) return -1;
  size_t at = text_.find(c, static_cast<size_t>(start));
  return at == std::basic_string<Ch>::npos ? -1 : static_cast<int>(at);
}

template <typename Ch>
int CStringT<Ch>::Find(const Ch* text, int start) const {
  if (text == nullptr || start < 0 || start > GetLength()) return -1;
  size_t at = text_.find(text, static_cast<size_t>(start));
  return at == std::basic_string<Ch>::npos ? -1 : static_cast<int>(at);
}

template <typename Ch>
int CStringT<Ch>::ReverseFind(Ch c) const {
  size_t at = text_.rfind(c);
  return at == std::basic_string<Ch>::npos ? -1 : static_cast<int>(at);
}

template <typename Ch>
int CStringT<Ch>::FindOneOf(const Ch* set) const {
  if (set == nullptr) return -1;
  size_t at = text_.find_first_of(set);
  return at == std::basic_string<Ch>::npos ? -1 : static_cast<int>(at);
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::MakeReverse() {
  std::reverse(text_.begin(), text_.end());
  return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::TrimLeft() {
  size_t i = 0;
  while (i < text_.size() && IsBlank(text_[i])) ++i;
  text_.erase(0, i);
  return *this;
}
template <typename Ch>
CStringT<Ch>& CStringT<Ch>::TrimLeft(const Ch* set) {
  if (set == nullptr) return *this;
  size_t i = text_.find_first_not_of(set);
  text_.erase(0, i == std::basic_string<Ch>::npos ? text_.size() : i);
  return *this;
}
template <typename Ch>
CStringT<Ch>& CStringT<Ch>::TrimLeft(Ch c) {
  const Ch set[2] = {c, Ch(0)};
  return TrimLeft(set);
}
template <typename Ch>
CStringT<Ch>& CStringT<Ch>::TrimRight() {
  size_t n = text_.size();
  while (n > 0 && IsBlank(text_[n - 1])) --n;
  text_.resize(n);
  return *this;
}
template <typename Ch>
CStringT<Ch>& CStringT<Ch>::TrimRight(const Ch* set) {
  if (set == nullptr) return *this;
  size_t i = text_.find_last_not_of(set);
  text_.resize(i == std::basic_string<Ch>::npos ? 0 : i + 1);
  return *this;
}
template <typename Ch>
CStringT<Ch>& CStringT<Ch>::TrimRight(Ch c) {
  const Ch set[2] = {c, Ch(0)};
  return TrimRight(set);
}

template <typename Ch>
int CStringT<Ch>::Replace(Ch from, Ch to) {
  int count = 0;
  for (Ch& c : text_) {
    if (c == from) {
      c = to;
      ++count;
    }
  }
  return count;
}

template <typename Ch>
int CStringT<Ch>::Replace(const Ch* from, const Ch* to) {
  // An empty pattern would match again at each step, and the loop below would not come to an end.
  if (from == nullptr || *from == 0) return 0;
  // Both texts are copied first, since either may point into this string, which the loop rewrites.
  const std::basic_string<Ch> pattern(from);
  const std::basic_string<Ch> replacement(to != nullptr ? to : std::basic_string<Ch>());
  int count = 0;
  size_t at = 0;
  while ((at = text_.find(pattern, at)) != std::basic_string<Ch>::npos) {
    text_.replace(at, pattern.size(), replacement);
    // Going on after the replacement keeps it from being searched again: "a" to "aa" in "aaa"
    // makes 3 replacements and ends with 6 units.
    at += replacement.size();
    ++count;
  }
  return count;
}

template <typename Ch>
int CStringT<Ch>::Remove(Ch c) {
  size_t before = text_.size();
  text_.erase(std::remove(text_.begin(), text_.end(), c), text_.end());
  return static_cast<int>(before - text_.size());
}

template <typename Ch>
int CStringT<Ch>::Insert(int index, const Ch* text) {
  index = std::clamp(index, 0, GetLength());
  if (text != nullptr) text_.insert(static_cast<size_t>(index), text);
  return GetLength();
}

template <typename Ch>
int CStringT<Ch>::Insert(int index, Ch c) {
  const Ch one[2] = {c, Ch(0)};
  return Insert(index, one);
}

template <typename Ch>
int CStringT<Ch>::Delete(int index, int count) {
  if (index < 0) index = 0;
  if (count > 0 && index < GetLength()) {
    text_.erase(static_cast<size_t>(index), static_cast<size_t>(std::min(count, GetLength() - index)));
  }
  return GetLength();
}

// The caller starts with 0 and hands `start` back as it was left. On "a,,b" with the set ",", the
// first call returns "a" and sets 2, the second skips the other comma, returns "b" and sets 4, and
// the third finds nothing and sets -1. A run of separators thus yields no empty tokens.
template <typename Ch>
CStringT<Ch> CStringT<Ch>::Tokenize(const Ch* set, int& start) const {
  if (start < 0 || set == nullptr) {
    start = -1;
    return {};
  }
  size_t from = text_.find_first_not_of(set, static_cast<size_t>(start));
  if (from == std::basic_string<Ch>::npos || start > GetLength()) {
    start = -1;
    return {};
  }
  size_t end = text_.find_first_of(set, from);
  if (end == std::basic_string<Ch>::npos) end = text_.size();
  start = static_cast<int>(std::min(end + 1, text_.size()));
  if (end == text_.size()) start = static_cast<int>(end);
  return CStringT(text_.substr(from, end - from));
}

// The text itself is grown with zeros, so GetLength reports the larger size until ReleaseBuffer.
// On an empty string, GetBuffer(260) makes the length 260; once "ab" is written, ReleaseBuffer()
// cuts at the first 0 and leaves 2.
template <typename Ch>
Ch* CStringT<Ch>::GetBuffer(int minLength) {
  if (minLength > GetLength()) text_.resize(static_cast<size_t>(minLength), Ch(0));
  return text_.data();
}

template <typename Ch>
Ch* CStringT<Ch>::GetBufferSetLength(int length) {
  text_.resize(static_cast<size_t>(std::max(length, 0)), Ch(0));
  return text_.data();
}

template <typename Ch>
void CStringT<Ch>::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    size_t end = text_.find(Ch(0));
    if (end != std::basic_string<Ch>::npos) text_.resize(end);
  } else if (static_cast<size_t>(newLength) <= text_.size()) {
    text_.resize(static_cast<size_t>(newLength));
  }
}

template <typename Ch>
void CStringT<Ch>::FormatV(const Ch* format, va_list args) {
  // The result is built in full before it replaces the text, so an argument may point at this
  // string's own characters.
  text_ = FormatToString(format, args);
}

template <typename Ch>
void CStringT<Ch>::Format(const Ch* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

template <typename Ch>
void CStringT<Ch>::AppendFormat(const Ch* format, ...) {
  va_list args;
  va_start(args, format);
  text_ += FormatToString(format, args);
  va_end(args);
}

template <typename Ch>
void CStringT<Ch>::Format(UINT id, ...) {
  CStringT format;
  format.LoadString(id);
  va_list args;
  va_start(args, id);
  FormatV(format, args);
  va_end(args);
}

// Works in three passes: collect the conversion of each insert number, fetch and format the
// arguments, then write the text out. "%1!03d! of %2" with 7 and "ten" stores "%03d" for insert 1,
// leaves insert 2 a plain text and gives "007 of ten".
template <typename Ch>
void CStringT<Ch>::FormatMessageV(const Ch* format, va_list args) {
  text_.clear();
  if (format == nullptr) return;
  const std::basic_string<Ch> pattern(format);
  // Each insert's conversion (a text unless "%n!conv!" says otherwise),
  // fetched from the arguments in the order of their numbers.
  std::basic_string<Ch> conversions[10];
  int highest = 0;
  for (size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != Ch('%')) continue;
    Ch next = pattern[i + 1];
    if (next == Ch('%')) {
      ++i;
      continue;
    }
    if (next < Ch('1') || next > Ch('9')) continue;
    int n = next - Ch('0');
    highest = std::max(highest, n);
    if (i + 2 < pattern.size() && pattern[i + 2] == Ch('!')) {
      size_t close = pattern.find(Ch('!'), i + 3);
      if (close != std::basic_string<Ch>::npos && close > i + 3) {
        conversions[n] = Ch('%') + pattern.substr(i + 3, close - i - 3);
      }
    }
  }
  std::basic_string<Ch> inserts[10];
  va_list walk;
  va_copy(walk, args);
  // Arguments can be read in order only, so a number that the format skips is still fetched, as a
  // text. For "%1 %3" the second argument has to be a valid text pointer or null.
  for (int n = 1; n <= highest; ++n) {
    const std::basic_string<Ch>& conv = conversions[n];
    if (conv.empty()) {
      const Ch* text = va_arg(walk, const Ch*);
      inserts[n] = text != nullptr ? text : std::basic_string<Ch>();
      continue;
    }
    Ch last = conv.back();
    // The type fetched must have the size the caller passed, or the arguments after it would be
    // read from the wrong place. "I64d" and "lld" mark 64-bit integers.
    bool wide64 = conv.find(Ch('I')) != std::basic_string<Ch>::npos ||
                  conv.find(std::basic_string<Ch>(2, Ch('l'))) != std::basic_string<Ch>::npos;
    if (last == Ch('s') || last == Ch('S') || last == Ch('p')) {
      inserts[n] = FormatOne<Ch>(conv, va_arg(walk, const void*));
    } else if (last == Ch('e') || last == Ch('f') || last == Ch('g') || last == Ch('E') ||
               last == Ch('G')) {
      inserts[n] = FormatOne<Ch>(conv, va_arg(walk, double));
    } else if (wide64) {
      inserts[n] = FormatOne<Ch>(conv, va_arg(walk, long long));
    } else {
      inserts[n] = FormatOne<Ch>(conv, va_arg(walk, int));
    }
  }
  va_end(walk);

  for (size_t i = 0; i < pattern.size(); ++i) {
    Ch c = pattern[i];
    if (c != Ch('%') || i + 1 >= pattern.size()) {
      text_ += c;
      continue;
    }
    Ch next = pattern[i + 1];
    if (next == Ch('%')) {
      text_ += Ch('%');
      ++i;
    } else if (next >= Ch('1') && next <= Ch('9')) {
      int n = next - Ch('0');
      text_ += inserts[n];
      ++i;
      // Here `i` stands on the digit, so i + 2 is the place the first pass reached as i + 3. The
      // two tests have to agree: a conversion taken there is skipped here, while an empty "!!"
      // stays in the text.
      if (i + 1 < pattern.size() && pattern[i + 1] == Ch('!')) {
        size_t close = pattern.find(Ch('!'), i + 2);
        if (close != std::basic_string<Ch>::npos && close > i + 2) i = close;
      }
    } else if (next == Ch('n')) {
      text_ += Ch('\r');
      text_ += Ch('\n');
      ++i;
    } else {
      text_ += c;
    }
  }
}

template <typename Ch>
void CStringT<Ch>::FormatMessage(const Ch* format, ...) {
  va_list args;
  va_start(args, format);
  FormatMessageV(format, args);
  va_end(args);
}

template <typename Ch>
void CStringT<Ch>::FormatMessage(UINT id, ...) {
  CStringT format;
  format.LoadString(id);
  va_list args;
  va_start(args, id);
  FormatMessageV(format, args);
  va_end(args);
}

// The result is assigned even when nothing was loaded, so a failure clears the old text. An entry
// that exists but is empty also gives FALSE.
template <typename Ch>
BOOL CStringT<Ch>::LoadString(HINSTANCE module, UINT id) {
  std::u16string text = LoadTableString(module, id);
  *this = CStringT(CStringT<char16_t>(text));
  return text.empty() ? FALSE : TRUE;
}

template <typename Ch>
BOOL CStringT<Ch>::LoadString(UINT id) {
  return LoadString(AfxGetResourceHandle(), id);
}

// The larger member bodies are defined here and the header declares these two instances extern, so
// another unit type would need its own line.
template class CStringT<char16_t>;
template class CStringT<char>;
