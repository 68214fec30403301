// Writes a record's little-endian image field by field from its owner's
// field table (entries with a name, an offset and a size): the session
// monitor sends records in these images, never as memory.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/windows.h"

// One field of an image: its place is computed from the sizes and
// alignments of the fields before it (Place_image_fields), as the device
// lays the record out; a field given with an offset stays there.
struct ImageField {
  const char* name;
  uint16_t size;
  uint16_t align;
  uint16_t offset;
};

template <size_t N>
constexpr std::array<ImageField, N> Place_image_fields(std::array<ImageField, N> fields) {
  uint32_t at = 0;
  for (ImageField& field : fields) {
    at = field.offset ? field.offset : (at + field.align - 1) / field.align * field.align;
    field.offset = uint16_t(at);
    at += field.size;
  }
  return fields;
}

// The end of the last field of a placed table.
template <size_t N>
constexpr uint32_t Image_fields_end(const std::array<ImageField, N>& fields) {
  return uint32_t(fields.back().offset) + fields.back().size;
}

// The table entry of that name; a name the table lacks does not compile.
template <class Table>
consteval auto Image_field(const Table& table, std::string_view name) {
  size_t i = 0;
  while (std::string_view(table[i].name) != name) ++i;  // runs past the end: not a constant
  return table[i];
}

class RecordImage {
 public:
  RecordImage(BYTE* bytes, DWORD size) : bytes_(bytes), size_(size) { memset(bytes, 0, size); }

  // The image of a record nested in `field`, written with its own table:
  // element `index` of `each` bytes when the field is an array of records.
  // Nothing of it lies outside the field or this image.
  template <class Field>
  RecordImage Inner(const Field& field, DWORD index = 0, DWORD each = 0) const {
    const DWORD start = DWORD(field.offset) + index * each;
    const DWORD length = each ? each : field.size;
    if (start > size_ || length > size_ - start || (each && (index + 1) * each > field.size)) return RecordImage(bytes_, 0, 0);
    return RecordImage(bytes_ + start, length, 0);
  }

  // A number in the field's size, little-endian.
  template <class Field>
  void Put(const Field& field, uint64_t value) {
    for (DWORD i = 0; i < field.size && i < 8 && Inside(field, i); ++i) bytes_[field.offset + i] = BYTE(value >> (8 * i));
  }
  // A pointer as its low 32 bits (0 for none): the console only learns
  // whether it is set.
  template <class Field>
  void Put_pointer(const Field& field, const void* pointer) {
    Put(field, uint32_t(reinterpret_cast<uintptr_t>(pointer)));
  }
  // Bytes, at most the field's size.
  template <class Field>
  void Put_bytes(const Field& field, const void* data, DWORD length) {
    if (!data) return;
    const DWORD take = length < field.size ? length : field.size;
    if (field.offset + take <= size_) memcpy(bytes_ + field.offset, data, take);
  }
  // Numbers of `each` bytes one after another.
  template <class Field, class T>
  void Put_array(const Field& field, const T* values, DWORD count, DWORD each) {
    for (DWORD n = 0; n < count && (n + 1) * each <= field.size; ++n) {
      for (DWORD i = 0; i < each && i < 8; ++i) {
        if (field.offset + n * each + i < size_) bytes_[field.offset + n * each + i] = BYTE(uint64_t(values[n]) >> (8 * i));
      }
    }
  }

 private:
  RecordImage(BYTE* bytes, DWORD size, int) : bytes_(bytes), size_(size) {}  // kept as it is

  template <class Field>
  bool Inside(const Field& field, DWORD i) const { return field.offset + i < size_; }

  BYTE* bytes_;
  DWORD size_;
};

// No field placed before the end of the one in front of it.
template <size_t N>
constexpr bool Image_fields_ordered(const std::array<ImageField, N>& fields) {
  for (size_t i = 1; i < N; ++i) {
    if (fields[i].offset < fields[i - 1].offset + fields[i - 1].size) return false;
  }
  return true;
}
