// Data collection files: what is read back, and where reading stops.
#include "shared/collection/data_collection.h"

#include <gtest/gtest.h>

namespace {

// Lists the entries as "name=data". The result of the reader goes to `valid` separately, because a
// collection can be accepted and still yield fewer entries than it announces.
std::vector<std::string> Names(std::string_view bytes, bool* valid = nullptr) {
  std::vector<std::string> names;
  const bool ok = Read_data_collection(bytes, [&](const CollectionEntry& entry) {
    names.push_back(std::string(entry.name) + "=" + std::string(entry.data));
  });
  if (valid) *valid = ok;
  return names;
}

TEST(DataCollectionTest, EntriesComeBackAsWritten) {
  const std::string bytes = Write_data_collection({{"YesNoPolite", "x", "yes | no"}, {"Empty", "", ""}});
  // The signature is 24 letters and 4 NULs, so the lengths are passed explicitly. Version 1 and
  // the count 2 follow as 32-bit values, low byte first, and the first entry starts at 36 with its
  // name's length, 11.
  ASSERT_EQ(bytes.substr(0, 28), std::string("Quorvane Data Collection\0\0\0\0", 28));
  EXPECT_EQ(bytes.substr(28, 8), std::string("\x01\0\0\0\x02\0\0\0", 8));
  EXPECT_EQ(bytes.substr(36, 4), std::string("\x0b\0\0\0", 4));
  EXPECT_EQ(Names(bytes), (std::vector<std::string>{"YesNoPolite=yes | no", "Empty="}));
}

TEST(DataCollectionTest, AnEntryCutShortEndsTheReadingWithTheEntriesBeforeIt) {
  const std::string bytes = Write_data_collection({{"one", "", "1"}, {"two", "skip", "22"}});
  // Header 36, then three lengths of 4 bytes with 3, 0 and 1 bytes of text: 52. Cuts at 36 to 51
  // yield nothing, later ones yield "one".
  const size_t firstEnd = 36 + 4 + 3 + 4 + 0 + 4 + 1;
  for (size_t length = 36; length < bytes.size(); ++length) {
    bool valid = false;
    const auto names = Names(std::string_view(bytes).substr(0, length), &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(names.size(), length >= firstEnd ? 1u : 0u) << "cut at " << length;
  }
}

TEST(DataCollectionTest, ANameOfAThousandBytesOrACountBelowTheEntriesEndsTheReading) {
  std::string bytes = Write_data_collection({{"one", "", "1"}, {std::string(1000, 'n'), "", "2"}, {"three", "", "3"}});
  EXPECT_EQ(Names(bytes), (std::vector<std::string>{"one=1"}));
  bytes = Write_data_collection({{"one", "", "1"}, {"two", "", "2"}});
  // The low byte of the count. "two" is still in the bytes but is no longer read.
  bytes[32] = 1;
  EXPECT_EQ(Names(bytes), (std::vector<std::string>{"one=1"}));
}

TEST(DataCollectionTest, AnotherSignatureOrVersionIsNoCollection) {
  std::string bytes = Write_data_collection({{"one", "", "1"}});
  // The first and the last byte of the signature, and the version, which turns from 1 into 3.
  for (size_t at : {0u, 27u, 28u}) {
    std::string changed = bytes;
    changed[at] ^= 2;
    bool valid = true;
    EXPECT_TRUE(Names(changed, &valid).empty());
    EXPECT_FALSE(valid) << "byte " << at;
  }
  bool valid = true;
  // One byte short of the 36-byte header.
  Names(bytes.substr(0, 35), &valid);
  EXPECT_FALSE(valid);
}

}  // namespace
