/*
 * Serializes keyboard records into one byte vector, little-endian throughout. Limits are checked
 * first, then each record is appended while its start goes into the offset table. Picture offsets
 * are unknown at that point, so zeros hold their place until a second pass appends the pictures
 * and patches them.
 */
#include "shared/keyboard/kbb_writer.h"

#include <cstring>
#include <strings.h>

namespace {

void Put_u16(std::vector<BYTE>& out, size_t at, unsigned value) {
  out[at] = static_cast<BYTE>(value);
  out[at + 1] = static_cast<BYTE>(value >> 8);
}

void Append_u16(std::vector<BYTE>& out, unsigned value) {
  out.push_back(static_cast<BYTE>(value));
  out.push_back(static_cast<BYTE>(value >> 8));
}

void Append_u32(std::vector<BYTE>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// Keeps at most field - 1 bytes and fills the rest with zeros, so the field is always terminated:
// a 12-byte label holds 11 characters.
void Append_text(std::vector<BYTE>& out, const std::string& text, size_t field) {
  const size_t keep = std::min(text.size(), field - 1);
  for (size_t i = 0; i < field; ++i) out.push_back(i < keep ? static_cast<BYTE>(text[i]) : 0);
}

}  // namespace

bool Write_kbb_bytes(const std::vector<KbbKeyboardRecord>& keyboards, std::vector<BYTE>* out) {
  if (!out) return false;
  out->clear();
  if (keyboards.size() > kKbbWriterMaxKeyboards) return false;
  for (const KbbKeyboardRecord& keyboard : keyboards)
    if (keyboard.keys.size() > kKbbWriterMaxKeys) return false;
  std::vector<BYTE> bytes = {0, 2, 0, 0, static_cast<BYTE>(keyboards.size())};
  // Reserves the offset table, so two keyboards put the first record at byte 9.
  bytes.resize(5 + 2 * keyboards.size(), 0);
  std::vector<size_t> placeholders(keyboards.size(), 0);
  for (size_t k = 0; k < keyboards.size(); ++k) {
    const KbbKeyboardRecord& keyboard = keyboards[k];
    // The table entry is 16 bits wide; a later start would be cut to its low half.
    if (bytes.size() > 0xFFFF) return false;
    Put_u16(bytes, 5 + 2 * k, static_cast<unsigned>(bytes.size()));
    Append_text(bytes, keyboard.name, 20);
    bytes.push_back(static_cast<BYTE>(keyboard.keys.size()));
    bytes.push_back(keyboard.temporary);
    for (const KbbKeyRecord& key : keyboard.keys) {
      Append_text(bytes, key.label, 12);
      Append_u16(bytes, key.col);
      Append_u16(bytes, key.row);
      Append_u16(bytes, key.width);
      Append_u16(bytes, key.height);
      bytes.push_back(key.type);
      bytes.push_back(key.reverse);
      Append_u16(bytes, key.value);
    }
    if (!keyboard.picture.empty()) {
      bytes.push_back(1);
      // Zero can mean "no picture" here, since every real position lies past the header.
      placeholders[k] = bytes.size();
      Append_u32(bytes, 0);
    }
    if (keyboard.sizeWidth && keyboard.sizeHeight) {
      bytes.push_back(2);
      Append_u16(bytes, keyboard.sizeWidth);
      Append_u16(bytes, keyboard.sizeHeight);
    }
    const std::string font = keyboard.font.substr(0, 31);
    if (!font.empty() && strcasecmp(font.c_str(), "Arial") != 0) {
      bytes.push_back(3);
      // The size is taken before the four offset bytes go in: with the field at 100, the name
      // starts at 105, after the field and the end tag.
      Append_u32(bytes, static_cast<uint32_t>(bytes.size() + 5));
      bytes.push_back(0);
      bytes.insert(bytes.end(), font.begin(), font.end());
      bytes.push_back(0);
    } else {
      bytes.push_back(0);
    }
  }
  // Records are addressed by 16-bit offsets.
  if (bytes.size() > 0x10000) return false;
  // Pictures come after the size check because their 32-bit offsets may pass 64 KiB.
  for (size_t k = 0; k < keyboards.size(); ++k) {
    if (!placeholders[k]) continue;
    const uint32_t at = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) bytes[placeholders[k] + i] = static_cast<BYTE>(at >> (8 * i));
    Append_u32(bytes, static_cast<uint32_t>(keyboards[k].picture.size()));
    bytes.insert(bytes.end(), keyboards[k].picture.begin(), keyboards[k].picture.end());
  }
  *out = std::move(bytes);
  return true;
}
