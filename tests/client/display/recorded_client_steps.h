// A client's records against those of a recorded client, field by field:
// the steps replay.py reports ("C< got" ours, "   want" the recorded
// one), split into named fields, equal except for the differences listed
// with their reasons.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "tests/peers/peer_process.h"
#include "tests/tools/qxreplay/trace.h"

namespace qx::test::recorded {

// A record split into named fields, each as hexadecimal bytes.
using Fields = std::map<std::string, std::string>;

inline std::vector<uint8_t> Bytes_of_hex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Bytes [from, to) in hexadecimal (upper case).
inline std::string Hex(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  to = std::min(to, bytes.size());
  return from < to ? qx::replay::Hex_text(bytes.data() + from, to - from) : "";
}

// One telnet record of a client: the end-of-record mark taken off,
// doubled 0xFF bytes made single.
inline std::vector<uint8_t> Telnet_record(const std::string& hex, Fields* fields) {
  std::vector<uint8_t> raw = Bytes_of_hex(hex);
  if (raw.size() >= 2 && raw[raw.size() - 2] == 0xFF && raw.back() == 0xEF) {
    (*fields)["telnet end of record"] = "FFEF";
    raw.resize(raw.size() - 2);
  }
  std::vector<uint8_t> record;
  for (size_t i = 0; i < raw.size(); ++i) {
    record.push_back(raw[i]);
    if (raw[i] == 0xFF && i + 1 < raw.size() && raw[i + 1] == 0xFF) ++i;
  }
  return record;
}

// The modified fields of a reply from `at` on, each as 0x11, its two
// address bytes (5250: row and column; 3270: the buffer address) and its
// data, named "field at " and the address in hexadecimal.
inline void Split_modified_fields(const std::vector<uint8_t>& record, size_t at, Fields* fields) {
  while (at < record.size()) {
    if (record[at] != 0x11 || at + 3 > record.size()) {
      (*fields)["unparsed"] = Hex(record, at, record.size());
      return;
    }
    size_t end = at + 3;
    while (end < record.size() && record[end] != 0x11) ++end;
    (*fields)["field at " + Hex(record, at + 1, at + 3)] = Hex(record, at + 3, end);
    at = end;
  }
}

// A named run of bytes [from, to) of a record.
struct Part {
  const char* name;
  size_t from, to;
};

inline void Add_parts(const std::vector<uint8_t>& record, size_t base, std::initializer_list<Part> parts, Fields* fields) {
  for (const Part& part : parts) (*fields)[part.name] = Hex(record, base + part.from, base + part.to);
}

// A 5250 record: its header fields, and the record.
inline std::vector<uint8_t> Record_5250(const std::string& hex, Fields* fields) {
  const std::vector<uint8_t> record = Telnet_record(hex, fields);
  Add_parts(record, 0,
            {{"record length", 0, 2}, {"record type", 2, 4}, {"reserved", 4, 6}, {"variable header length", 6, 7},
             {"flags", 7, 9}, {"opcode", 9, 10}},
            fields);
  return record;
}

// A 5250 AID reply: header, cursor, AID, then the modified fields.
inline Fields Aid_reply_fields(const std::string& hex) {
  Fields fields;
  const std::vector<uint8_t> record = Record_5250(hex, &fields);
  Add_parts(record, 10, {{"cursor row", 0, 1}, {"cursor column", 1, 2}, {"AID", 2, 3}}, &fields);
  Split_modified_fields(record, 13, &fields);
  return fields;
}

// A 3270 reply to an attention key: AID, cursor address, then the
// modified fields.
inline Fields Aid_reply_3270_fields(const std::string& hex) {
  Fields fields;
  const std::vector<uint8_t> record = Telnet_record(hex, &fields);
  Add_parts(record, 0, {{"AID", 0, 1}, {"cursor address", 1, 3}}, &fields);
  Split_modified_fields(record, 3, &fields);
  return fields;
}

// The 5250 query reply, by the fields of its fixed layout.
inline Fields Query_reply_fields(const std::string& hex) {
  Fields fields;
  const std::vector<uint8_t> record = Record_5250(hex, &fields);
  Add_parts(record, 10,
            {{"cursor", 0, 2},
             {"AID", 2, 3},
             {"field length", 3, 5},
             {"class", 5, 6},
             {"type", 6, 7},
             {"flag", 7, 8},
             {"controller hardware class", 8, 10},
             {"client version", 10, 13},
             {"reserved 13-28", 13, 29},
             {"device kind", 29, 30},
             {"device type and model", 30, 37},
             {"keyboard", 37, 40},
             {"display serial number", 40, 44},
             {"maximum input fields", 44, 46},
             {"reserved 46-48", 46, 49},
             {"bytes 49-50", 49, 51},
             {"reserved 51-60", 51, 61}},
            &fields);
  if (record.size() > 71) fields["unparsed"] = Hex(record, 71, record.size());
  return fields;
}

// A field in which our record may differ from the recorded client's, with
// both values and the reason.
struct Difference {
  const char* field;
  const char* ours;
  const char* recorded;
  const char* reason;
};

// Every field of both records: equal, or different as listed.
inline void Expect_same_fields(const Fields& ours, const Fields& recorded, const std::vector<Difference>& differences) {
  std::map<std::string, const Difference*> listed;
  for (const Difference& difference : differences) listed[difference.field] = &difference;
  std::vector<std::string> names;
  for (const auto& [name, value] : ours) names.push_back(name);
  for (const auto& [name, value] : recorded) {
    if (!ours.count(name)) names.push_back(name);
  }
  for (const std::string& name : names) {
    const std::string mine = ours.count(name) ? ours.at(name) : "(missing)";
    const std::string theirs = recorded.count(name) ? recorded.at(name) : "(missing)";
    const auto found = listed.find(name);
    if (found == listed.end()) {
      EXPECT_EQ(mine, theirs) << name;
    } else {
      EXPECT_EQ(mine, found->second->ours) << name << ": " << found->second->reason;
      EXPECT_EQ(theirs, found->second->recorded) << name << ": " << found->second->reason;
    }
  }
}

// Client step `step` of the peer's report, ours against the recorded one.
inline void Expect_step_as_recorded(const std::string& report, size_t step, Fields (*split)(const std::string&),
                                    const std::vector<Difference>& differences) {
  const std::vector<std::string> ours = Replay_client_steps(report, "C< got");
  const std::vector<std::string> recorded = Replay_client_steps(report, "   want");
  ASSERT_LT(step, ours.size()) << report;
  ASSERT_LT(step, recorded.size()) << report;
  Expect_same_fields(split(ours[step]), split(recorded[step]), differences);
}

}  // namespace qx::test::recorded
