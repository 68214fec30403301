// Full host forms for the parse and whole-road benchmarks: every row a
// label and an input field holding text, at 24 x 80 or 27 x 132. Forms of
// another variant differ in every character of their text.
#pragma once

#include <cstdint>
#include <vector>

#include "client/emulation/ds5250.h"
#include "client/emulation/session3270.h"

namespace qx::bench {

// An Erase/Write (of the alternate size for 27 x 132): every row a
// protected label and an input field holding text.
inline std::vector<BYTE> Form_3270_record(bool wide, int variant = 0) {
  const int rows = wide ? 27 : 24;
  const int columns = wide ? 132 : 80;
  std::vector<BYTE> record = {static_cast<BYTE>(wide ? 0x7E : 0xF5), 0xC3};
  for (int row = 0; row < rows; ++row) {
    BYTE address[2];
    Encode_3270_address(row * columns, address, 0);
    record.insert(record.end(), {0x11, address[0], address[1], 0x1D, 0x60});
    for (int i = 0; i < 20; ++i) record.push_back(static_cast<BYTE>(0xC1 + (i + variant) % 9));
    record.insert(record.end(), {0x29, 0x02, 0xC0, 0x41, 0x42, 0xF4});
    for (int i = 0; i < columns - 23; ++i) record.push_back(static_cast<BYTE>(0xF0 + (i + variant) % 10));
  }
  return record;
}

// A 5250 data stream record around `body`: the record length, the
// header and the Put/Get operation.
inline std::vector<uint8_t> Framed_5250_record(const std::vector<uint8_t>& body) {
  const size_t total = body.size() + 10;
  std::vector<uint8_t> record;
  record.reserve(total);
  record.insert(record.end(), {static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total), 0x12, 0xA0, 0, 0, 4, 0, 0,
                               OPCODE_PUT_GET});
  record.insert(record.end(), body.begin(), body.end());
  return record;
}

// One Put/Get record: Clear Unit (Alternate for 27 x 132), then Write to
// Display with, on every row, a highlighted label and an input field
// holding text, as an entry screen has them; with `invite`, Read MDT
// Fields behind it, as a host asks for the entry.
inline std::vector<uint8_t> Form_5250_record(bool wide, int variant = 0, bool invite = false) {
  const int rows = wide ? 27 : 24;
  const int columns = wide ? 132 : 80;
  std::vector<uint8_t> body = {0x04, static_cast<uint8_t>(wide ? 0x20 : 0x40), 0x04, 0x11, 0x00, 0x08};
  for (int row = 1; row <= rows; ++row) {
    body.insert(body.end(), {0x11, static_cast<uint8_t>(row), 1, 0x22});
    for (int i = 0; i < 18; ++i) body.push_back(static_cast<uint8_t>(0xC1 + (i + variant) % 9));
    body.push_back(0x20);
    const int length = columns - 26;
    body.insert(body.end(), {0x11, static_cast<uint8_t>(row), 24, 0x1D, 0x40, 0x00, 0x24, 0x00,
                             static_cast<uint8_t>(length)});
    for (int i = 0; i < length; ++i) body.push_back(static_cast<uint8_t>(0xF0 + (i + variant) % 10));
  }
  if (invite) body.insert(body.end(), {0x04, 0x52, 0x00, 0x00});
  return Framed_5250_record(body);
}

// A Write (no erase) that puts new text on three rows of the form, at
// its top, middle and bottom: a host's small change. Variants differ in
// every character written.
inline std::vector<BYTE> Three_rows_3270_record(bool wide, int variant) {
  const int rows = wide ? 27 : 24;
  const int columns = wide ? 132 : 80;
  std::vector<BYTE> record = {0xF1, 0xC2};
  for (const int row : {1, rows / 2, rows - 2}) {
    BYTE address[2];
    Encode_3270_address(row * columns + 23, address, 0);
    record.insert(record.end(), {0x11, address[0], address[1]});
    for (int i = 0; i < columns - 23; ++i) record.push_back(static_cast<BYTE>(0xC1 + (i + variant) % 9));
  }
  return record;
}

// A Write to Display that puts new text into the input fields of three
// rows of the 5250 form, at its top, middle and bottom.
inline std::vector<uint8_t> Three_rows_5250_record(bool wide, int variant) {
  const int rows = wide ? 27 : 24;
  const int columns = wide ? 132 : 80;
  std::vector<uint8_t> body = {0x04, 0x11, 0x00, 0x08};
  for (const int row : {2, rows / 2, rows - 1}) {
    body.insert(body.end(), {0x11, static_cast<uint8_t>(row), 25});
    for (int i = 0; i < columns - 26; ++i) body.push_back(static_cast<uint8_t>(0xC1 + (i + variant) % 9));
  }
  return Framed_5250_record(body);
}

}  // namespace qx::bench
