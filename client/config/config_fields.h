// Table-driven storing of configuration records: most settings are one
// value of a fixed width at a fixed place of a record, so each group lists
// its settings once (subcommand, field, conversion, default) and the same
// row serves the record reader and the defaults.
//
// Every copy is bounded by the field and by the record's data length; data
// shorter than its setting's width is refused, never read past its end.
#pragma once

#include <cstddef>

#include "platform/windows.h"

enum ConfigFieldKind : BYTE {
  CFG_U8,              // the first data byte
  CFG_U8_TO_U16,       // the first data byte into a 16-bit field
  CFG_U8_TO_U32,       // the first data byte into a 32-bit field
  CFG_U16,             // two bytes, low first
  CFG_U16_HIGH_FIRST,  // two bytes, high first
  CFG_U32,             // four bytes, low first
  CFG_U8_MINUS_1,      // the byte less one (the file counts from 1)
  CFG_U8_NOT,          // 1 when the byte is 0, else 0
  CFG_TEXT,            // the data, cut to the field and terminated
  CFG_TEXT_LENGTH,     // the same, with the copied length in the byte at lengthOffset
  CFG_TEXT_TO_ZERO,    // the data up to its first zero byte, cut to the field
};

struct ConfigField {
  BYTE subcommand;
  BYTE kind;
  bool kept;              // the defaults leave the field alone
  uint32_t offset;
  uint32_t size;          // bytes of the field; texts: capacity with the terminator
  uint32_t lengthOffset;  // CFG_TEXT_LENGTH only
  int64_t defaultValue;
  const char* defaultText;
};

#define QX_CFG(Record, sub, kind, field, def) \
  ConfigField { sub, kind, false, offsetof(Record, field), sizeof(Record::field), 0, def, nullptr }
#define QX_CFG_KEPT(Record, sub, kind, field) \
  ConfigField { sub, kind, true, offsetof(Record, field), sizeof(Record::field), 0, 0, nullptr }
#define QX_CFG_TEXT(Record, sub, kind, field, text) \
  ConfigField { sub, kind, false, offsetof(Record, field), sizeof(Record::field), 0, 0, text }
#define QX_CFG_TEXT_LENGTH(Record, sub, field, text)                                       \
  ConfigField {                                                                            \
    sub, CFG_TEXT_LENGTH, false, offsetof(Record, field), sizeof(Record::field),           \
        offsetof(Record, field##Length), 0, text                                           \
  }

// Width of the data a row needs.
constexpr int Config_field_data_width(BYTE kind) {
  switch (kind) {
    case CFG_U16:
    case CFG_U16_HIGH_FIRST:
      return 2;
    case CFG_U32:
      return 4;
    case CFG_TEXT:
    case CFG_TEXT_LENGTH:
    case CFG_TEXT_TO_ZERO:
      return 0;
    default:
      return 1;
  }
}

// The field of each row has the width its conversion writes.
template <size_t N>
constexpr bool Config_fields_are_consistent(const ConfigField (&fields)[N]) {
  for (const ConfigField& f : fields) {
    switch (f.kind) {
      case CFG_U8:
      case CFG_U8_MINUS_1:
      case CFG_U8_NOT:
        if (f.size != 1) return false;
        break;
      case CFG_U8_TO_U16:
      case CFG_U16:
      case CFG_U16_HIGH_FIRST:
        if (f.size != 2) return false;
        break;
      case CFG_U8_TO_U32:
      case CFG_U32:
        if (f.size != 4) return false;
        break;
      default:
        if (f.size < 2 || f.size > 256 + 1) return false;
    }
  }
  return true;
}

template <size_t N>
constexpr int Config_field_count(const ConfigField (&)[N]) {
  return static_cast<int>(N);
}

// Stores one record into the row of its subcommand. 1 when the table has
// the subcommand (also when the data was refused as too short), else 0.
int Apply_config_field(void* record, const ConfigField* fields, int count, BYTE command,
                       BYTE subcommand, const BYTE* data, int length);
// Every row's default, except the kept ones.
void Set_config_field_defaults(void* record, const ConfigField* fields, int count);

// Copies a text record into a field of `size` bytes and terminates it;
// `toZero` stops at the data's first zero byte. Returns the bytes kept,
// without the terminating zero that a text sent as "s" text carries. Longer
// data is cut to the field, with a log line naming the record.
int Copy_config_text(char* field, int size, const BYTE* data, int length, bool toZero,
                     BYTE command, BYTE subcommand);
// A heap copy of the data with a terminator (free()), or null.
char* Duplicate_config_text(const BYTE* data, int length);
// True when the record carries at least `needed` data bytes; logs otherwise.
bool Config_data_fits(BYTE command, BYTE subcommand, int length, int needed);

inline WORD Config_u16(const BYTE* data) {
  return static_cast<WORD>(data[0] | data[1] << 8);
}
inline DWORD Config_u32(const BYTE* data) {
  return static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 |
         static_cast<DWORD>(data[2]) << 16 | static_cast<DWORD>(data[3]) << 24;
}
