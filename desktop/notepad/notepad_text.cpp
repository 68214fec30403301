/*
 * Decodes the raw bytes of a file to UTF-16 and then normalises its line ends. Notepad_text_of
 * picks the decoder from the byte-order mark; without one it tries strict UTF-8 and falls back to
 * code page 1252. Each decoder takes an offset, so the mark is skipped and does not show up as
 * text.
 */
#include "desktop/notepad/notepad_text.h"

#include "platform/windows.h"

namespace {

std::u16string Utf16(const std::string& bytes, size_t from, bool bigEndian) {
  std::u16string text;
  size_t at = from;
  for (; at + 1 < bytes.size(); at += 2) {
    const unsigned char first = static_cast<unsigned char>(bytes[at]);
    const unsigned char second = static_cast<unsigned char>(bytes[at + 1]);
    // Bytes 41 00 read low byte first give (0x00 << 8) | 0x41, the letter A.
    text += static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
  if (at < bytes.size()) text += u'\uFFFD';  // half a unit at the end is shown, not dropped
  return text;
}

// The bytes as UTF-8 when they are that; false when they are not.
bool Utf8(const std::string& bytes, size_t from, std::u16string& text) {
  // MultiByteToWideChar fails on a zero length, so an empty text has to be accepted here.
  if (from == bytes.size()) return true;
  const char* start = bytes.data() + from;
  const int length = static_cast<int>(bytes.size() - from);
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, start, length, nullptr, 0);
  if (units <= 0) return false;
  text.resize(static_cast<size_t>(units));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, start, length, text.data(), units) == units;
}

// Code page 1252 byte by byte, so a zero byte cannot end the text.
std::u16string Cp1252(const std::string& bytes, size_t from) {
  std::u16string text;
  for (size_t i = from; i < bytes.size(); ++i) {
    const char one[2] = {bytes[i], 0};
    text += bytes[i] == 0 ? std::u16string(1, u'\0') : qx::Widen(one, 1252);
  }
  return text;
}

std::u16string WithCrLf(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone line feed gains a carriage return and an existing pair stays as it is: "a\nb\r\n"
    // becomes "a\r\nb\r\n".
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) out += u'\r';
    out += text[i];
  }
  return out;
}

}  // namespace

std::u16string Notepad_text_of(const std::string& bytes) {
  auto starts = [&](const char* mark, size_t length) { return bytes.compare(0, length, mark, length) == 0; };
  std::u16string text;
  if (bytes.size() >= 2 && starts("\xFF\xFE", 2)) {
    text = Utf16(bytes, 2, false);
  } else if (bytes.size() >= 2 && starts("\xFE\xFF", 2)) {
    text = Utf16(bytes, 2, true);
  } else if (bytes.size() >= 3 && starts("\xEF\xBB\xBF", 3)) {
    // The mark does not prove the rest valid, so code page 1252 is the fallback here too.
    if (!Utf8(bytes, 3, text)) text = Cp1252(bytes, 3);
  } else if (!Utf8(bytes, 0, text)) {
    text = Cp1252(bytes, 0);
  }
  return WithCrLf(text);
}
