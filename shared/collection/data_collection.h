// "Quorvane Data Collection" files: a signature, a version and a list of
// named entries. The speech-to-text engine's grammar collection
// (grammar.gcf) and the voice engine's SDK package (sdkfiles.bin) both have
// this form; all numbers are 32-bit little-endian.
//
//   0   28  "Quorvane Data Collection" and four zero bytes
//   28  4   version, 1
//   32  4   number of entries
//   36      entries: name length (below 1000), name (no terminator),
//           length and bytes of a field its readers skip, data length, data
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct CollectionEntry {
  std::string_view name;
  std::string_view skipped;
  std::string_view data;
};

// Reports the entries in order, up to the count of the header and no
// further than the first entry that is cut short or whose name is 1000
// bytes or more. False (nothing reported) when the bytes do not begin with
// the signature and version 1.
bool Read_data_collection(std::string_view bytes, const std::function<void(const CollectionEntry&)>& each);

// The bytes of a collection of these entries.
std::string Write_data_collection(const std::vector<CollectionEntry>& entries);
