/*
 * Checks the block-list code by running it on real files in the test device's file system and
 * comparing bytes, list nodes, return codes and log text. A test builds its input with Block_file,
 * calls one operation, then reads back either the shared list_ through Blobs or the written file
 * through Read. Successful loads and saves return a record count, the other file operations return
 * 0, and failures have distinct negative codes. The last test stands apart: it exercises the
 * linked collection of callback values and touches neither files nor the fixture.
 */
#include "client/runtime/block_list.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "client/shell/callback_list.h"
#include "shared/log/logging.h"
#include "tests/client/shell/block_bytes.h"
#include "tests/support/device_test.h"

namespace {

using ::testing::HasSubstr;
using qx::test::Block_file;

// Gives each test an empty list and its own log file. Tests load into list_ repeatedly and leave
// it filled, because TearDown frees it.
class BlockListTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Reset_logging_state();
    Set_log_options(LOG_INFO, kLogOff, "\\blocks-test.log", 1 << 20, 1);
  }
  void TearDown() override {
    Free_block_list(&list_);
    Reset_logging_state();
    DeviceTest::TearDown();
  }
  void Write(const char16_t* path, const std::string& bytes) { WriteDeviceFile(path, bytes); }
  std::string Read(const char16_t* path) { return ReadDeviceFile(path); }
  // Flattens the list into strings in node order. A node without data becomes an empty string,
  // since a string must not be built from a null pointer.
  std::vector<std::string> Blobs() const {
    std::vector<std::string> blobs;
    for (const BlockNode* node = list_.head; node; node = node->next)
      blobs.emplace_back(node->data ? reinterpret_cast<const char*>(node->data) : "",
                         node->data ? node->length : 0);
    return blobs;
  }
  std::string Log() { return ReadDeviceFile(u"\\blocks-test.log"); }

  BlockList list_ = {};
};

TEST_F(BlockListTest, LoadsAndSavesByteForByte) {
  // An empty blob still takes its two length bytes, so this file is 4 + 2 + 5 = 11 bytes long and
  // holds three records.
  const std::string file = Block_file({"ab", "", "cde"});
  Write(u"\\Temp\\blocks.bin", file);
  EXPECT_EQ(Load_block_list("\\Temp\\blocks.bin", &list_), 3);
  EXPECT_EQ(Blobs(), (std::vector<std::string>{"ab", "", "cde"}));
  // A record of length zero keeps its place in the list, but its node carries a null pointer; code
  // that walks the list must test data before using it.
  EXPECT_EQ(list_.head->next->data, nullptr);
  EXPECT_EQ(Save_list_to_file("\\Temp\\copy.bin", &list_), 3);
  EXPECT_EQ(Read(u"\\Temp\\copy.bin"), file);

  Write(u"\\Temp\\empty.bin", "");
  // The list still holds three nodes here. Loading replaces them instead of appending, so an empty
  // file leaves a null head.
  EXPECT_EQ(Load_block_list("\\Temp\\empty.bin", &list_), 0);
  EXPECT_EQ(list_.head, nullptr);
  // A missing file gives the same 0 as an empty one, so the count alone cannot tell the two apart.
  EXPECT_EQ(Load_block_list("\\Temp\\missing.bin", &list_), 0);
  EXPECT_EQ(Save_list_to_file("\\Temp\\none.bin", nullptr), 0);
  EXPECT_EQ(Save_list_to_file("\\Temp\\empty-list.bin", &list_), 0);
  EXPECT_EQ(Read(u"\\Temp\\empty-list.bin"), "");
  EXPECT_EQ(Save_list_to_file("\\No Folder\\x.bin", &list_), -3);
}

TEST_F(BlockListTest, ShortReadEndsLoadingAndDropsTheCutRecord) {
  // The whole file is nine bytes: 2 + 2 for "ab" and 2 + 3 for "cde". Keeping six leaves the
  // second length, 3, with none of its bytes, so only the first record counts.
  Write(u"\\Temp\\cut.bin", Block_file({"ab", "cde"}).substr(0, 6));
  EXPECT_EQ(Load_block_list("\\Temp\\cut.bin", &list_), 1);
  EXPECT_EQ(Blobs(), (std::vector<std::string>{"ab"}));
}

TEST_F(BlockListTest, LoadFileIntoListSelectsOrAppendsOneNode) {
  Write(u"\\Temp\\blocks.bin", Block_file({"a", "b", "c"}));
  Write(u"\\Temp\\blob.bin", "new blob");
  Load_block_list("\\Temp\\blocks.bin", &list_);
  // Index 5 lies past the three nodes, yet just one node is appended, at index 3, with no padding
  // up to 5. A null file name leaves that node empty.
  EXPECT_EQ(Load_file_into_list(&list_, 5, nullptr), 0);
  EXPECT_EQ(Blobs(), (std::vector<std::string>{"a", "b", "c", ""}));
  EXPECT_EQ(Load_file_into_list(&list_, 1, "\\Temp\\blob.bin"), 0);
  EXPECT_EQ(Blobs(), (std::vector<std::string>{"a", "new blob", "c", ""}));
  // The failure is not without effect: node 0 loses its old blob "a" and stays in the list as an
  // empty record.
  EXPECT_EQ(Load_file_into_list(&list_, 0, "\\Temp\\missing.bin"), -4);
  EXPECT_EQ(Blobs(), (std::vector<std::string>{"", "new blob", "c", ""}));
  EXPECT_EQ(Load_file_into_list(nullptr, 0, nullptr), -6);
}

// The length field has 16 bits, so 65535 is the largest block; 65536 would be stored as 0 and the
// file could no longer be split into its records.
TEST_F(BlockListTest, BlocksOverTheLengthFieldAreRefusedNotWrapped) {
  Load_file_into_list(&list_, 0, nullptr);
  Write(u"\\Temp\\max.bin", std::string(65535, 'm'));
  Write(u"\\Temp\\over.bin", std::string(65536, 'o'));
  EXPECT_EQ(Load_file_into_list(&list_, 0, "\\Temp\\max.bin"), 0);
  EXPECT_EQ(list_.head->length, 65535);
  // Index 1 is past the single node, so a node is appended before the file is refused. It remains
  // with length 0, which is why the save below counts two records.
  EXPECT_EQ(Load_file_into_list(&list_, 1, "\\Temp\\over.bin"), -5);
  EXPECT_EQ(list_.head->next->length, 0);
  EXPECT_THAT(Log(), HasSubstr("over.bin holds 65536 bytes; a block holds at most 65535"));
  EXPECT_EQ(Save_list_to_file("\\Temp\\saved.bin", &list_), 2);
  EXPECT_EQ(Read(u"\\Temp\\saved.bin"), Block_file({std::string(65535, 'm'), ""}));
}

// The appended record is two zero bytes, a length of 0 without a blob. A missing file is reported
// and not created.
TEST_F(BlockListTest, TouchAppendsAnEmptyRecordToAnExistingFile) {
  Write(u"\\Temp\\blocks.bin", Block_file({"a", "bc"}));
  EXPECT_EQ(Touch_block_file("\\Temp\\blocks.bin"), 0);
  EXPECT_EQ(Read(u"\\Temp\\blocks.bin"), Block_file({"a", "bc", ""}));
  EXPECT_EQ(Touch_block_file("\\Temp\\missing.bin"), -1);
  EXPECT_FALSE(DeviceFileExists(u"\\Temp\\missing.bin"));
}

TEST_F(BlockListTest, CopyBlockFileDropsOneRecordAndReplacesAtomically) {
  const std::string abc = Block_file({"A", "BB", "CCC"});
  struct Case {
    int n;
    // Records count from 0, so 1 drops "BB". Indexes 7 and -1 match no record: the file keeps all
    // its bytes and the call still returns 0.
    std::string expected;
  } cases[] = {{1, Block_file({"A", "CCC"})}, {0, Block_file({"BB", "CCC"})}, {7, abc}, {-1, abc}};
  for (const Case& test : cases) {
    Write(u"\\Temp\\blocks.bin", abc);
    EXPECT_EQ(Copy_block_file("\\Temp\\blocks.bin", test.n, "\\Temp\\HostTemp.bin"), 0) << test.n;
    EXPECT_EQ(Read(u"\\Temp\\blocks.bin"), test.expected) << test.n;
    EXPECT_FALSE(DeviceFileExists(u"\\Temp\\HostTemp.bin"));
  }
}

TEST_F(BlockListTest, CopyBlockFileLeavesTheSourceWhenAnythingFails) {
  // Five of the seven bytes remain: all of "A" and the length of "BB". Although block 0 itself is
  // complete, the copy must fail, since replacing the source would lose what follows the cut.
  const std::string cut = Block_file({"A", "BB"}).substr(0, 5);
  Write(u"\\Temp\\cut.bin", cut);
  EXPECT_EQ(Copy_block_file("\\Temp\\cut.bin", 0, "\\Temp\\HostTemp.bin"), -3);
  EXPECT_EQ(Read(u"\\Temp\\cut.bin"), cut);
  EXPECT_FALSE(DeviceFileExists(u"\\Temp\\HostTemp.bin"));
  EXPECT_THAT(Log(), HasSubstr("block 0 not removed (the file cannot be read to its end)"));

  EXPECT_EQ(Copy_block_file("\\Temp\\missing.bin", 0, "\\Temp\\HostTemp.bin"), -1);
  Write(u"\\Temp\\blocks.bin", Block_file({"A"}));
  EXPECT_EQ(Copy_block_file("\\Temp\\blocks.bin", 0, "\\No Folder\\HostTemp.bin"), -2);
  EXPECT_EQ(Read(u"\\Temp\\blocks.bin"), Block_file({"A"}));

  // A source that may not be replaced keeps its content; no copy is left.
  ASSERT_TRUE(SetFileAttributesW(u"\\Temp\\blocks.bin", FILE_ATTRIBUTE_READONLY));
  // The copy is complete by now and only the replacement is refused, so this result differs from
  // the read failure (-3) and the uncreatable copy (-2).
  EXPECT_EQ(Copy_block_file("\\Temp\\blocks.bin", 0, "\\Temp\\HostTemp.bin"), -4);
  EXPECT_EQ(Read(u"\\Temp\\blocks.bin"), Block_file({"A"}));
  EXPECT_FALSE(DeviceFileExists(u"\\Temp\\HostTemp.bin"));
}

TEST_F(BlockListTest, ExtractWritesOneBlobAsTheWholeFile) {
  Write(u"\\Temp\\blocks.bin", Block_file({"first", "", "third"}));
  struct Case {
    int n;
    int result;
    // Output "" appears both for the real empty record 1 and for the failures; only the result
    // separates them. For index 3 the file held "third" from the pass before, so a failed extract
    // also clears the old output.
    std::string output;
  } cases[] = {{0, 0, "first"}, {1, 0, ""}, {2, 0, "third"}, {3, -3, ""}, {-1, -3, ""}};
  for (const Case& test : cases) {
    EXPECT_EQ(Extract_host_record("\\Temp\\blocks.bin", test.n, "\\Temp\\one.bin"), test.result)
        << test.n;
    EXPECT_EQ(Read(u"\\Temp\\one.bin"), test.output) << test.n;
  }
  Write(u"\\Temp\\two.bin", Block_file({"a", "b"}));
  EXPECT_EQ(Extract_host_record("\\Temp\\two.bin", 2, "\\Temp\\one.bin"), -3);
  // The length says 6 but only three bytes follow, so the record is refused instead of being
  // written short.
  Write(u"\\Temp\\cut.bin", Block_file({"abcdef"}).substr(0, 5));
  EXPECT_EQ(Extract_host_record("\\Temp\\cut.bin", 0, "\\Temp\\one.bin"), -3);
  EXPECT_EQ(Extract_host_record("\\Temp\\missing.bin", 0, "\\Temp\\one.bin"), -1);
  EXPECT_EQ(Extract_host_record("\\Temp\\two.bin", 0, "\\No Folder\\one.bin"), -2);
}

// Insert puts the new value at the head, so inserting c, b, a gives the order a, b, c. Removing b
// must join a directly to c.
TEST(CallbackList, FindsRemovesAndHandsOutValues) {
  int a = 1, b = 2, c = 3;
  auto* collection = new CCollection;
  EXPECT_EQ(collection->word0, 0xFFFFFFFFu);
  EXPECT_EQ(collection->word1, 0u);
  EXPECT_EQ(Get_callback_list_head(collection), nullptr);
  ASSERT_TRUE(collection->Insert(&c, &c));
  ASSERT_TRUE(collection->Insert(&b, &b));
  ASSERT_TRUE(collection->Insert(&a, &a));
  EXPECT_EQ(Get_callback_list_head(collection), &a);
  EXPECT_EQ(collection->FindNext(&a), &b);
  EXPECT_EQ(collection->FindNext(&c), nullptr);
  // The address of the local pointer was never inserted; an unknown value gives null, just as the
  // last one does.
  EXPECT_EQ(collection->FindNext(&collection), nullptr);
  void* value = nullptr;
  EXPECT_EQ(collection->Remove(&b, &value), 1);
  EXPECT_EQ(value, &b);
  EXPECT_EQ(collection->FindNext(&a), &c);
  EXPECT_EQ(collection->Remove(&b, nullptr), 0);
  while (void* head = Get_callback_list_head(collection)) collection->Remove(head, nullptr);
  collection->Destroy(1);
}

}  // namespace
