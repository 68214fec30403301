// Little-endian fields of resource modules and templates, read with a
// bounds check on every access and written by appending. Internal to the
// loader's resource files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"

namespace qx::resource::bytes {

// A window on bytes; every read names its offset and fails (false) rather
// than reach past the end.
class Reader {
 public:
  Reader(const BYTE* data, size_t size) : data_(data), size_(size) {}

  size_t Size() const { return size_; }
  const BYTE* At(size_t offset) const { return data_ + offset; }
  bool Has(size_t offset, size_t count) const {
    return offset <= size_ && count <= size_ - offset;
  }
  bool U8(size_t offset, BYTE& value) const {
    if (!Has(offset, 1)) return false;
    value = data_[offset];
    return true;
  }
  bool U16(size_t offset, WORD& value) const {
    if (!Has(offset, 2)) return false;
    value = static_cast<WORD>(data_[offset] | data_[offset + 1] << 8);
    return true;
  }
  bool U32(size_t offset, DWORD& value) const {
    if (!Has(offset, 4)) return false;
    value = static_cast<DWORD>(data_[offset]) | static_cast<DWORD>(data_[offset + 1]) << 8 |
            static_cast<DWORD>(data_[offset + 2]) << 16 |
            static_cast<DWORD>(data_[offset + 3]) << 24;
    return true;
  }
  bool S16(size_t offset, SHORT& value) const {
    WORD raw;
    if (!U16(offset, raw)) return false;
    value = static_cast<SHORT>(raw);
    return true;
  }
  // `count` UTF-16 units at `offset`.
  bool Units(size_t offset, size_t count, std::u16string& text) const {
    if (count > size_ / 2 || !Has(offset, count * 2)) return false;
    text.resize(count);
    for (size_t i = 0; i < count; ++i)
      text[i] = static_cast<char16_t>(data_[offset + 2 * i] | data_[offset + 2 * i + 1] << 8);
    return true;
  }
  // A NUL-terminated UTF-16 text at `offset`; `next` is the offset after
  // its terminator. False when the terminator is missing.
  bool Text(size_t offset, std::u16string& text, size_t& next) const {
    text.clear();
    for (size_t at = offset;; at += 2) {
      WORD unit;
      if (!U16(at, unit)) return false;
      if (!unit) {
        next = at + 2;
        return true;
      }
      text.push_back(static_cast<char16_t>(unit));
    }
  }

 private:
  const BYTE* data_;
  size_t size_;
};

inline void Put8(std::vector<BYTE>& out, BYTE value) { out.push_back(value); }
inline void Put16(std::vector<BYTE>& out, WORD value) {
  out.push_back(static_cast<BYTE>(value));
  out.push_back(static_cast<BYTE>(value >> 8));
}
inline void Put32(std::vector<BYTE>& out, DWORD value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<BYTE>(value >> shift));
}
inline void Set16(std::vector<BYTE>& out, size_t offset, WORD value) {
  out[offset] = static_cast<BYTE>(value);
  out[offset + 1] = static_cast<BYTE>(value >> 8);
}
inline void Set32(std::vector<BYTE>& out, size_t offset, DWORD value) {
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<BYTE>(value >> (8 * i));
}
inline void PutUnits(std::vector<BYTE>& out, const std::u16string& text) {
  for (char16_t unit : text) Put16(out, static_cast<WORD>(unit));
}
inline void PutText(std::vector<BYTE>& out, const std::u16string& text) {
  PutUnits(out, text);
  Put16(out, 0);
}
inline void PadTo(std::vector<BYTE>& out, size_t alignment) {
  while (out.size() % alignment) out.push_back(0);
}
inline size_t AlignUp(size_t value, size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

}  // namespace qx::resource::bytes
