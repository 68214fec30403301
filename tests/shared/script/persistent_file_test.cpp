/*
 * Checks the byte format that persistent variables are saved in, both in memory and through files
 * on the test device. The tests fill a set of lists with the Add functions or start from given
 * bytes, then write, parse and look the variables up again. A parse answers 1 when the file is
 * read to its end byte and 0 otherwise, and records read before a failure stay in the lists. The
 * device test adds the rules for files: a failed write leaves the earlier file, and a missing file
 * leaves the lists alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shared/script/persistent_file.h"
#include "tests/support/device_test.h"
#include "tests/support/hex_file.h"

namespace {

// Frees the lists when the scope ends, also when a failed ASSERT returns from the test early.
struct ListsOwner {
  PersistentLists lists;
  ~ListsOwner() { Free_persistent_lists(lists); }
};

QX_Macro_Variable Variable(const char* name) {
  QX_Macro_Variable variable = {};
  std::strcpy(variable.name, name);
  return variable;
}

// The length travels with the pointer, so zero bytes inside the data do not end it.
int Parse(const std::string& bytes, PersistentLists& lists) {
  return Parse_persistent_variables(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(),
                                    lists);
}

TEST(PersistentFile, AnEmptyStringReadsBackAndTheRecordsAfterItLoad) {
  bool ok = false;
  const std::string bytes = qx::test::Read_hex_file(
      std::string(QX_SOURCE_DIR) + "/tests/fixtures/scripts/persistent_empty_string.hex", &ok);
  ASSERT_TRUE(ok);
  ListsOwner read;
  EXPECT_EQ(Parse(bytes, read.lists), 1);
  PersistentString* name = Find_persistent_string(read.lists, "NAME");
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name->value, "");
  EXPECT_EQ(name->variable.kind, SCRIPT_NODE_STRING_VARIABLE);
  EXPECT_EQ(name->variable.persistent, 1);
  ASSERT_NE(Find_persistent_number(read.lists, "count"), nullptr);
  EXPECT_EQ(Find_persistent_number(read.lists, "count")->value, 42);
  ASSERT_NE(Find_persistent_boolean(read.lists, "Flag"), nullptr);
  EXPECT_EQ(Find_persistent_boolean(read.lists, "Flag")->value, 1);
  // Our writer gives the same bytes back.
  std::string written;
  ASSERT_TRUE(Build_persistent_file(read.lists, written));
  EXPECT_EQ(written, bytes);
}

TEST(PersistentFile, StringsThenNumbersThenBooleansEachFromTheHead) {
  ListsOwner set;
  Add_persistent_boolean(set.lists, Variable("B"))->value = 1;
  Add_persistent_number(set.lists, Variable("N1"))->value = -2;
  Add_persistent_number(set.lists, Variable("N2"))->value = 0x01020304;
  std::strcpy(Add_persistent_string(set.lists, Variable("S"))->value, "hi");
  std::string bytes;
  ASSERT_TRUE(Build_persistent_file(set.lists, bytes));
  // After the format byte 1, a record is kind, name length, name, value length and value; a 0 ends
  // the file. Numbers are low byte first, so 0x01020304 is 04 03 02 01. N2 precedes N1 because Add
  // puts a variable at the head. The B stands in its own literal, or it would be read as a hex
  // digit of \x01. The length 31 keeps the final zero byte.
  EXPECT_EQ(bytes, std::string("\x01"
                               "\x01\x01S\x02hi"
                               "\x02\x02N2\x04\x04\x03\x02\x01"
                               "\x02\x02N1\x04\xFE\xFF\xFF\xFF"
                               "\x03\x01" "B\x01\x01"
                               "\x00",
                               31));
  // Loading puts each record at the head: the order of each list turns.
  ListsOwner read;
  EXPECT_EQ(Parse(bytes, read.lists), 1);
  ASSERT_NE(read.lists.numbers, nullptr);
  EXPECT_STREQ(read.lists.numbers->variable.name, "N1");
  EXPECT_STREQ(read.lists.numbers->next->variable.name, "N2");
}

TEST(PersistentFile, ALongStringIsCutTo255BytesAtACharacterBoundary) {
  ListsOwner set;
  std::string value(254, 'x');
  // The two-byte character would fill bytes 255 and 256. Cutting at 255 would halve it, so it is
  // dropped whole and 254 bytes remain.
  value += "\xC3\xA9 and more";
  std::strcpy(Add_persistent_string(set.lists, Variable("Long"))->value, value.c_str());
  std::string bytes;
  ASSERT_TRUE(Build_persistent_file(set.lists, bytes));
  ListsOwner read;
  EXPECT_EQ(Parse(bytes, read.lists), 1);
  EXPECT_EQ(std::string(read.lists.strings->value), std::string(254, 'x'));
}

TEST(PersistentFile, AFailingRecordEndsTheLoadKeepingTheEarlierOnes) {
  const std::string good("\x01\x03\x01" "A\x01\x01", 6);  // format, boolean A = TRUE
  struct Case {
    const char* name;
    // Follows the good record. Where it holds zero bytes, the string is built with an explicit
    // length so they are kept.
    std::string rest;
  } cases[] = {
      {"no end byte", ""},
      {"an unknown kind", std::string("\x04\x01" "X\x01\x01\x00", 6)},
      {"a name of 0 bytes", std::string("\x02\x00\x04\x01\x00\x00\x00\x00", 8)},
      {"a name of 100 bytes", std::string("\x02\x64", 2) + std::string(100, 'n') + "\x04"},
      {"a number of 2 bytes", std::string("\x02\x01N\x02\x01\x00\x00", 7)},
      {"a boolean of 4 bytes", std::string("\x03\x01" "F\x04\x01\x00\x00\x00\x00", 9)},
      {"a string cut short", std::string("\x01\x01S\x05" "ab", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListsOwner read;
    EXPECT_EQ(Parse(good + c.rest, read.lists), 0);
    ASSERT_NE(Find_persistent_boolean(read.lists, "A"), nullptr);
    EXPECT_EQ(read.lists.numbers, nullptr);
    EXPECT_EQ(read.lists.strings, nullptr);
  }
  ListsOwner none;
  EXPECT_EQ(Parse(std::string("\x02\x00", 2), none.lists), 0);  // another format
  EXPECT_EQ(Parse("", none.lists), 0);
  EXPECT_EQ(none.lists.booleans, nullptr);
}

class PersistentFileOnDevice : public qx::test::DeviceTest {};

TEST_F(PersistentFileOnDevice, AFailedWriteKeepsTheOldFile) {
  ListsOwner set;
  Add_persistent_number(set.lists, Variable("Count"))->value = 1;
  ASSERT_EQ(Write_persistent_file(u"\\Temp\\PersistentVars.bin", set.lists), 1);
  const std::string old = ReadDeviceFile(u"\\Temp\\PersistentVars.bin");
  set.lists.numbers->value = 2;
  // Makes the second write fail partway. The limit is lifted again with -1 before anything else
  // uses the files.
  qx::fs::SetWriteLimit(5);
  EXPECT_EQ(Write_persistent_file(u"\\Temp\\PersistentVars.bin", set.lists), 0);
  qx::fs::SetWriteLimit(-1);
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\PersistentVars.bin"), old);
  // The new content is written under this name first, and a failed write must not leave it behind.
  EXPECT_FALSE(DeviceFileExists(u"\\Temp\\PersistentVars.bin.new"));

  ListsOwner read;
  bool opened = false;
  EXPECT_EQ(Read_persistent_file(u"\\Temp\\PersistentVars.bin", read.lists, &opened), 1);
  EXPECT_TRUE(opened);
  EXPECT_EQ(read.lists.numbers->value, 1);
  // Both a missing file and a bad one answer 0; opened tells them apart.
  EXPECT_EQ(Read_persistent_file(u"\\Temp\\none.bin", read.lists, &opened), 0);
  EXPECT_FALSE(opened);
  EXPECT_EQ(read.lists.numbers->value, 1);  // the lists as they were
}

}  // namespace
