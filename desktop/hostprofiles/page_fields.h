// How the pages put what was typed into a host's fields: wide texts cut to
// the field without splitting a surrogate pair, narrow texts through code
// page 1252 with "?" for a character it has not (one "?" for a pair).
#pragma once

#include <cstddef>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/mfc/afx.h"

namespace yarrowby {

// The length of `text` cut to at most `limit` units, never inside a pair.
inline size_t Cut_length(const WCHAR* text, size_t length, size_t limit) {
  if (length <= limit) return length;
  if (limit > 0 && text[limit - 1] >= 0xD800 && text[limit - 1] <= 0xDBFF) return limit - 1;
  return limit;
}

// Clears the field and copies at most `limit` units (the field's width
// when 0) of `text`.
template <size_t N>
void Store_text(WCHAR (&field)[N], const WCHAR* text, size_t limit = N - 1) {
  std::memset(field, 0, sizeof field);
  if (!text) return;
  if (limit > N - 1) limit = N - 1;
  const size_t length = Cut_length(text, std::char_traits<WCHAR>::length(text), limit);
  std::memcpy(field, text, length * sizeof(WCHAR));
}
template <size_t N>
void Store_text(WCHAR (&field)[N], const CString& text, size_t limit = N - 1) {
  Store_text(field, text.GetString(), limit);
}

// Clears the field and writes at most `limit` characters of `text` in
// code page 1252.
template <size_t N>
void Store_narrow(char (&field)[N], const CString& text, size_t limit = N - 1) {
  std::memset(field, 0, N);
  if (limit > N - 1) limit = N - 1;
  const WCHAR* in = text.GetString();
  size_t out = 0;
  for (size_t k = 0; in[k] && out < limit; ++k) {
    const bool pair = in[k] >= 0xD800 && in[k] <= 0xDBFF && in[k + 1] >= 0xDC00 && in[k + 1] <= 0xDFFF;
    if (pair || !qx::WideToCp1252(in[k], &field[out])) field[out] = '?';
    ++out;
    if (pair) ++k;
  }
}

// A narrow field as the pages show it.
template <size_t N>
CString Shown_narrow(const char (&field)[N]) {
  std::u16string text;
  for (size_t k = 0; k < N && field[k]; ++k) text += qx::Cp1252ToWide(static_cast<unsigned char>(field[k]));
  return CString(text.c_str());
}

}  // namespace yarrowby

namespace yarrowby {

// Deletes a left-over `working` file of the current folder, copies `file`
// to it in chunks of 8000 bytes when it can be read, and answers the
// working file's full path. A copy that fails is deleted and remembered.
std::u16string Make_working_copy(const char16_t* file, const char16_t* working);

struct WorkingCopyFailure {
  std::u16string file, working;
  DWORD error = 0;
};
// The working copies whose last making failed: OK keeps their files.
const std::vector<WorkingCopyFailure>& Working_copy_failures();

}  // namespace yarrowby

namespace yarrowby {

// `text` begins with `prefix`, compared without case.
inline bool Begins_without_case(const std::u16string& text, const std::u16string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k)
    if (std::towlower(text[k]) != std::towlower(prefix[k])) return false;
  return true;
}

// An edit's text exchanged with the edit limited to `limit` characters.
inline void Exchange_text(CDataExchange* dx, int id, CString& text, int limit) {
  DDX_Text(dx, id, text);
  DDV_MaxChars(dx, text, limit);
}

}  // namespace yarrowby
