/*
 * Moves the data of one configuration record into a structure through a table of rows, and fills
 * the same structure with the rows' defaults. Apply_config_field finds the row by subcommand, has
 * Config_data_fits compare the data length with what the row's kind needs, then converts and
 * stores. Text kinds go through Copy_config_text, which bounds itself by the field. Stores rely on
 * the row's offset and kind without checking the field's width, so a table has to be consistent
 * before it is used here.
 */
#include "client/config/config_fields.h"

#include <cstdlib>
#include <cstring>

#include "client/config/terminal_config.h"
#include "shared/log/logging.h"

namespace {

// The width written is that of T, not field.size, so the caller picks T to suit the field; memcpy
// works at any alignment.
template <typename T>
void Store(BYTE* base, const ConfigField& field, T value) {
  memcpy(base + field.offset, &value, sizeof value);
}

// The first match wins, so a second row with the same subcommand would never be reached by a
// record.
const ConfigField* Find_row(const ConfigField* fields, int count, BYTE subcommand) {
  for (int i = 0; i < count; ++i) {
    if (fields[i].subcommand == subcommand) return &fields[i];
  }
  return nullptr;
}

}  // namespace

bool Config_data_fits(BYTE command, BYTE subcommand, int length, int needed) {
  if (length >= needed) return true;
  if (Log_enabled(LOG_WARNING)) {
    Log_line(LOG_WARNING, kLogConfigMask,
             "Config command '%02X:%02X' has %d data bytes, %d needed: not applied", command,
             subcommand, length < 0 ? 0 : length, needed);
  }
  return false;
}

int Copy_config_text(char* field, int size, const BYTE* data, int length, bool toZero,
                     BYTE command, BYTE subcommand) {
  if (!field || size <= 0) return 0;
  int n = (data && length > 0) ? length : 0;
  // With toZero the bytes 41 42 00 43 keep "AB"; without it all four are copied, the zero among
  // them.
  if (toZero && n > 0) {
    const void* zero = memchr(data, 0, static_cast<size_t>(n));
    if (zero) n = static_cast<int>(static_cast<const BYTE*>(zero) - data);
  }
  // A text sent in its "s" form carries its terminator in the data.
  while (n > 0 && data[n - 1] == 0) --n;
  // One byte is reserved for the terminator: a field of 5 keeps "ABCD" of "ABCDEF".
  if (n > size - 1) {
    if (Log_enabled(LOG_WARNING)) {
      Log_line(LOG_WARNING, kLogConfigMask,
               "Config command '%02X:%02X' text of %d bytes cut to %d", command, subcommand, n,
               size - 1);
    }
    n = size - 1;
  }
  if (n > 0) memcpy(field, data, static_cast<size_t>(n));
  field[n] = '\0';
  return n;
}

// Null means only that the allocation failed; missing or empty data gives an empty string.
char* Duplicate_config_text(const BYTE* data, int length) {
  int n = (data && length > 0) ? length : 0;
  char* copy = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
  if (!copy) return nullptr;
  if (n > 0) memcpy(copy, data, static_cast<size_t>(n));
  copy[n] = '\0';
  return copy;
}

int Apply_config_field(void* record, const ConfigField* fields, int count, BYTE command,
                       BYTE subcommand, const BYTE* data, int length) {
  const ConfigField* row = Find_row(fields, count, subcommand);
  if (!row) return 0;
  // Null data counts as length 0: fixed-width kinds are refused, while text kinds need 0 bytes and
  // store an empty text.
  if (!Config_data_fits(command, subcommand, data ? length : 0,
                        Config_field_data_width(row->kind))) {
    return 1;
  }
  BYTE* base = static_cast<BYTE*>(record);
  switch (row->kind) {
    case CFG_U8:
      Store<BYTE>(base, *row, data[0]);
      break;
    case CFG_U8_TO_U16:
      Store<WORD>(base, *row, data[0]);
      break;
    case CFG_U8_TO_U32:
      Store<DWORD>(base, *row, data[0]);
      break;
    case CFG_U16:
      Store<WORD>(base, *row, Config_u16(data));
      break;
    case CFG_U16_HIGH_FIRST:
      // 12 34 stores 0x1234 here, where CFG_U16 would store 0x3412.
      Store<WORD>(base, *row, static_cast<WORD>(data[0] << 8 | data[1]));
      break;
    case CFG_U32:
      Store<DWORD>(base, *row, Config_u32(data));
      break;
    case CFG_U8_MINUS_1:
      Store<BYTE>(base, *row, static_cast<BYTE>(data[0] - 1));
      break;
    case CFG_U8_NOT:
      Store<BYTE>(base, *row, data[0] == 0 ? 1 : 0);
      break;
    case CFG_TEXT:
    case CFG_TEXT_LENGTH:
    case CFG_TEXT_TO_ZERO: {
      int kept = Copy_config_text(reinterpret_cast<char*>(base + row->offset),
                                  static_cast<int>(row->size), data, length,
                                  row->kind == CFG_TEXT_TO_ZERO, command, subcommand);
      if (row->kind == CFG_TEXT_LENGTH) base[row->lengthOffset] = static_cast<BYTE>(kept);
      break;
    }
  }
  return 1;
}

void Set_config_field_defaults(void* record, const ConfigField* fields, int count) {
  BYTE* base = static_cast<BYTE*>(record);
  for (int i = 0; i < count; ++i) {
    const ConfigField& row = fields[i];
    if (row.kept) continue;
    switch (row.kind) {
      case CFG_TEXT:
      case CFG_TEXT_LENGTH:
      case CFG_TEXT_TO_ZERO: {
        const char* text = row.defaultText ? row.defaultText : "";
        size_t n = strlen(text);
        if (n > row.size - 1) n = row.size - 1;
        // Clearing the whole field removes the rest of a longer earlier text and supplies the
        // terminator, as n stays below row.size.
        memset(base + row.offset, 0, row.size);
        memcpy(base + row.offset, text, n);
        if (row.kind == CFG_TEXT_LENGTH) base[row.lengthOffset] = static_cast<BYTE>(n);
        break;
      }
      // Numeric defaults are stored by field size with no conversion: a CFG_U8_MINUS_1 default of
      // 0 equals a data byte of 1.
      default:
        if (row.size == 1) Store<BYTE>(base, row, static_cast<BYTE>(row.defaultValue));
        if (row.size == 2) Store<WORD>(base, row, static_cast<WORD>(row.defaultValue));
        if (row.size == 4) Store<DWORD>(base, row, static_cast<DWORD>(row.defaultValue));
        break;
    }
  }
}
