// sessions.dat images built field by field, for the resume tests.
#pragma once

#include <cstdint>
#include <string>

#include "client/net/session_resume.h"

namespace qx::test {

// A sessions.dat record, field by field.
inline std::string Resume_record(const std::u16string& key, int serverEntry, const std::string& id, int mode,
                                 int live) {
  std::string record(kResumeRecordSize, '\0');
  for (size_t i = 0; i < key.size() && i < 60; ++i) {
    record[2 * i] = char(key[i] & 0xFF);
    record[2 * i + 1] = char(key[i] >> 8);
  }
  for (int i = 0; i < 4; ++i) record[size_t(120 + i)] = char(uint32_t(serverEntry) >> (8 * i));
  record.replace(124, id.size() < 257 ? id.size() : 257, id.substr(0, 257));
  record[381] = char(mode);
  record[382] = char(live);
  return record;
}

// A sessions.dat image: the record size, the save time and the count
// (given, or that of the records).
inline std::string Sessions_file(uint64_t savedAt, const std::string& records, int count = -1,
                                 int recordSize = kResumeRecordSize) {
  if (count < 0) count = int(records.size() / kResumeRecordSize);
  std::string image;
  image += char(recordSize & 0xFF);
  image += char(recordSize >> 8);
  for (int i = 0; i < 8; ++i) image += char(savedAt >> (8 * i));
  image += char(count & 0xFF);
  image += char(count >> 8);
  return image + records;
}

}  // namespace qx::test
