// The framework's strings: CString (UTF-16) and CStringA (8-bit text in
// code page 1252). Conversions between them go through code page 1252.
// Positions and counts out of range are clamped, never read past the text.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/windows.h"

namespace qx::mfc {
// Code page 1252 both ways; the case changes of each unit.
std::u16string ConvertText(const char* text, size_t length);
std::string ConvertText(const char16_t* text, size_t length);
void ChangeCase(std::u16string& text, bool upper);
void ChangeCase(std::string& text, bool upper);
}  // namespace qx::mfc

template <typename Ch>
class CStringT {
 public:
  using XCHAR = Ch;
  using PCXSTR = const Ch*;
  using YCHAR = std::conditional_t<std::is_same_v<Ch, char>, char16_t, char>;

  CStringT() = default;
  CStringT(const Ch* text) : text_(text != nullptr ? text : std::basic_string<Ch>()) {}
  CStringT(const Ch* text, int length) {
    if (text != nullptr && length > 0) text_.assign(text, static_cast<size_t>(length));
  }
  CStringT(Ch c, int repeat = 1) {
    if (repeat > 0) text_.assign(static_cast<size_t>(repeat), c);
  }
  CStringT(const YCHAR* text) {
    if (text != nullptr) text_ = qx::mfc::ConvertText(text, std::char_traits<YCHAR>::length(text));
  }
  CStringT(const CStringT<YCHAR>& other)
      : text_(qx::mfc::ConvertText(other.GetString(), static_cast<size_t>(other.GetLength()))) {}
  CStringT(const std::basic_string<Ch>& text) : text_(text) {}

  int GetLength() const { return static_cast<int>(text_.size()); }
  BOOL IsEmpty() const { return text_.empty(); }
  void Empty() { text_.clear(); }
  Ch GetAt(int index) const;
  void SetAt(int index, Ch c);
  Ch operator[](int index) const { return GetAt(index); }
  operator const Ch*() const { return text_.c_str(); }
  const Ch* GetString() const { return text_.c_str(); }
  const std::basic_string<Ch>& Str() const { return text_; }

  CStringT& operator=(const Ch* text) {
    text_ = text != nullptr ? text : std::basic_string<Ch>();
    return *this;
  }
  CStringT& operator=(Ch c) {
    text_.assign(1, c);
    return *this;
  }
  CStringT& operator=(const YCHAR* text) { return *this = CStringT(text); }
  CStringT& operator+=(const CStringT& other) {
    text_ += other.text_;
    return *this;
  }
  CStringT& operator+=(const Ch* text) {
    if (text != nullptr) text_ += text;
    return *this;
  }
  CStringT& operator+=(Ch c) {
    text_ += c;
    return *this;
  }
  void Append(const Ch* text, int length) {
    if (text != nullptr && length > 0) text_.append(text, static_cast<size_t>(length));
  }
  void AppendChar(Ch c) { text_ += c; }

  friend CStringT operator+(const CStringT& a, const CStringT& b) {
    CStringT r(a);
    r += b;
    return r;
  }
  friend CStringT operator+(const CStringT& a, const Ch* b) {
    CStringT r(a);
    r += b;
    return r;
  }
  friend CStringT operator+(const Ch* a, const CStringT& b) {
    CStringT r(a);
    r += b;
    return r;
  }
  friend CStringT operator+(const CStringT& a, Ch b) {
    CStringT r(a);
    r += b;
    return r;
  }
  friend bool operator==(const CStringT& a, const CStringT& b) { return a.text_ == b.text_; }
  friend bool operator==(const CStringT& a, const Ch* b) { return a.Compare(b) == 0; }
  friend bool operator!=(const CStringT& a, const CStringT& b) { return !(a == b); }
  friend bool operator!=(const CStringT& a, const Ch* b) { return !(a == b); }
  friend bool operator<(const CStringT& a, const CStringT& b) { return a.text_ < b.text_; }

  // By unit; CompareNoCase folds each unit first (the one sort order of
  // names). Results are negative, 0 or positive.
  int Compare(const Ch* text) const;
  int CompareNoCase(const Ch* text) const;

  CStringT Mid(int first) const { return Mid(first, GetLength()); }
  CStringT Mid(int first, int count) const;
  CStringT Left(int count) const { return Mid(0, count); }
  CStringT Right(int count) const;
  CStringT SpanIncluding(const Ch* set) const;
  CStringT SpanExcluding(const Ch* set) const;

  // -1 when not found.
  int Find(Ch c, int start = 0) const;
  int Find(const Ch* text, int start = 0) const;
  int ReverseFind(Ch c) const;
  int FindOneOf(const Ch* set) const;

  CStringT& MakeUpper() {
    qx::mfc::ChangeCase(text_, true);
    return *this;
  }
  CStringT& MakeLower() {
    qx::mfc::ChangeCase(text_, false);
    return *this;
  }
  CStringT& MakeReverse();
  CStringT& Trim() { return TrimRight().TrimLeft(); }
  CStringT& Trim(const Ch* set) { return TrimRight(set).TrimLeft(set); }
  CStringT& TrimLeft();
  CStringT& TrimLeft(const Ch* set);
  CStringT& TrimLeft(Ch c);
  CStringT& TrimRight();
  CStringT& TrimRight(const Ch* set);
  CStringT& TrimRight(Ch c);

  // Counts of replaced, removed; the new length for Insert and Delete.
  int Replace(Ch from, Ch to);
  int Replace(const Ch* from, const Ch* to);
  int Remove(Ch c);
  int Insert(int index, const Ch* text);
  int Insert(int index, Ch c);
  int Delete(int index, int count = 1);
  // The next token after `start` separated by any of `set`; `start` becomes
  // -1 and the result empty at the end.
  CStringT Tokenize(const Ch* set, int& start) const;

  // Direct access: room for `minLength` units plus a terminator. After
  // writing, ReleaseBuffer sets the length (-1: up to the first 0 within the
  // buffer).
  Ch* GetBuffer(int minLength = 0);
  Ch* GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);
  void Truncate(int length) {
    if (length >= 0 && length < GetLength()) text_.resize(static_cast<size_t>(length));
  }

  // printf-style through the platform's formatter (its conversions and
  // sizes). A malformed format leaves the string empty.
  void Format(const Ch* format, ...);
  void FormatV(const Ch* format, va_list args);
  void AppendFormat(const Ch* format, ...);
  // The format of string `id` of the resource handle.
  void Format(UINT id, ...);
  // Inserts %1 to %9 (a text each, or "%n!conv!" with a printf conversion
  // for that insert); "%%" is "%", "%n" alone a line break. Anything else
  // after "%" is kept as written: "%10" is insert 1 and then "0", a lone "%"
  // at the end stays.
  void FormatMessage(const Ch* format, ...);
  void FormatMessage(UINT id, ...);
  void FormatMessageV(const Ch* format, va_list args);

  // String `id` of the resource handle (or of `module`); FALSE and the
  // string left empty when there is none.
  BOOL LoadString(UINT id);
  BOOL LoadString(HINSTANCE module, UINT id);

 private:
  std::basic_string<Ch> text_;
};

using CString = CStringT<char16_t>;
using CStringA = CStringT<char>;
using CStringW = CString;

extern template class CStringT<char16_t>;
extern template class CStringT<char>;

