// Writes compiled keyboards (.KBB, version 2) as the designer lays them
// out: the mark 00 02 00 00, the count, the offset table, each keyboard
// record directly after the previous one (name, key count, temporary flag,
// 24-byte keys, option records), then the pictures in keyboard order.
#pragma once

#include <string>
#include <vector>

#include "platform/windows.h"

constexpr int kKbbWriterMaxKeyboards = 25;
constexpr int kKbbWriterMaxKeys = 255;

struct KbbKeyRecord {
  std::string label;  // at most 11 characters are kept
  WORD col = 0, row = 0, width = 0, height = 0;
  BYTE type = 0;  // 0 send the value, 1 switch to keyboard `value`, 2 hide
  BYTE reverse = 0;
  WORD value = 0;
};

struct KbbKeyboardRecord {
  std::string name;  // at most 19 characters are kept
  BYTE temporary = 0;
  std::vector<KbbKeyRecord> keys;
  WORD sizeWidth = 0, sizeHeight = 0;  // written when both are not 0
  std::string font;                     // written unless empty or "Arial"
  std::vector<BYTE> picture;            // a .bmp file image, or empty
};

// The file's bytes in *out; false (nothing in *out) with more keyboards or
// keys than the format holds, or keyboard records past 64 KiB.
bool Write_kbb_bytes(const std::vector<KbbKeyboardRecord>& keyboards, std::vector<BYTE>* out);
