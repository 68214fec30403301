/*
 * Checks reading, writing and renaming in WEBDATA.BIN files against bytes put together by hand.
 * WebDataImage builds both the input files, whole or broken, and the bytes expected from the code
 * under test. Read and Rename turn such a string into the input object, run one operation and hand
 * back its status with the result. That way whole files can be compared, not only single fields.
 * The tests share no state; each builds its own images and outputs.
 */
#include "shared/web/webdata_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// WEBDATA.BIN bytes built field by field, as the layout says.
class WebDataImage {
 public:
  // The version goes out at once, so the first 4 bytes of an image are its version. Tests that
  // need a record without it cut them off with substr(4).
  explicit WebDataImage(DWORD version) : version_(version) { U32(version); }
  WebDataImage& U32(DWORD value) {
    // Lowest byte first: 51 becomes 33 00 00 00.
    for (int i = 0; i < 4; ++i) bytes_.push_back(char(value >> (8 * i)));
    return *this;
  }
  // The length counts exactly the bytes given and no ending zero is added. A name that needs one
  // is passed through Z, so Z("A") is an item of 2 bytes.
  WebDataImage& Item(const std::string& text) {
    U32(DWORD(text.size()));
    bytes_ += text;
    return *this;
  }
  // The order of the fields is the file's order and must not change. Description and page pattern
  // are fixed, as the tests do not vary them; the page text follows only in version 2, so the same
  // call fits both versions.
  WebDataImage& Record(const std::string& name, const std::string& insert, const std::string& page = "p",
                       DWORD position = WIL_BODY_TOP) {
    U32(kWebDataRecordKind).Item(name).Item("about it" + std::string(1, '\0')).Item(insert).U32(position).Item("*.asp");
    if (version_ == kWebDataVersion2) Item(page);
    return *this;
  }
  // Only writes the mark; bytes can still be added after it, which the test of copying past the
  // end relies on.
  WebDataImage& End() { return U32(kWebDataEndKind); }
  // Adds bytes without a length, for joining a broken tail or loose bytes to an image.
  WebDataImage& Raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  DWORD version_;
  std::string bytes_;
};

// The zero is added as a single character because one inside a literal would be lost when a string
// is made from it.
std::string Z(const char* name) { return std::string(name) + '\0'; }

WebDataStatus Read(const std::string& bytes, std::vector<WebInsertRecord>& records, DWORD* version = nullptr) {
  WebDataBytes input(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
  return Read_webdata(input, version, records);
}

// An output that remembers its largest single write.
class PieceOutput : public WebDataBuffer {
 public:
  // Notes the size and then lets the base class store the bytes, so the output stays complete
  // while its pieces are measured.
  bool Write(const BYTE* data, size_t count) override {
    largest = std::max(largest, count);
    return WebDataBuffer::Write(data, count);
  }
  size_t largest = 0;
};

WebDataStatus Rename(const std::string& bytes, std::string& out, const char* from, const char* to,
                     int* renamed = nullptr, size_t* largest = nullptr) {
  WebDataBytes input(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
  PieceOutput output;
  const WebDataStatus status = Copy_webdata_renaming(input, output, from, to, renamed);
  // The output is handed over whatever the status is, so after a failure it may hold part of a
  // file; check the status first.
  out.assign(output.bytes.begin(), output.bytes.end());
  if (largest) *largest = output.largest;
  return status;
}

TEST(WebDataFile, WrittenRecordsReadBackInOrderAsVersion2) {
  std::vector<WebInsertRecord> records(2);
  records[0] = {Z("Orders"), Z("first"), "<script>a()</script>", WIL_HEAD_BOTTOM, "orders", "Order No"};
  // Description and both page fields may be empty. The insert text may not, as the test of faults
  // shows.
  records[1] = {Z("Stock"), "", "<meta x>", WIL_BODY_BOTTOM, "", ""};
  WebDataBuffer output;
  ASSERT_TRUE(Write_webdata(output, records));
  const std::string bytes(output.bytes.begin(), output.bytes.end());
  // Written out field by field with plain numbers, 2 and 4 for the two positions, so that a
  // changed constant or a swapped field shows up as different bytes.
  EXPECT_EQ(bytes, WebDataImage(2)
                       .U32(1).Item(Z("Orders")).Item(Z("first")).Item("<script>a()</script>").U32(2).Item("orders").Item("Order No")
                       .U32(1).Item(Z("Stock")).Item("").Item("<meta x>").U32(4).Item("").Item("")
                       .End().Bytes());
  std::vector<WebInsertRecord> back;
  DWORD version = 0;
  ASSERT_EQ(Read(bytes, back, &version), WebDataStatus::Ok);
  EXPECT_EQ(version, kWebDataVersion2);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].hostName, Z("Orders"));
  EXPECT_EQ(back[0].pageText, "Order No");
  EXPECT_EQ(back[1].position, DWORD(WIL_BODY_BOTTOM));
  // The comparison ignores case and the stored ending zero, but the whole name must agree: "Order"
  // is only the start of "Orders".
  EXPECT_TRUE(Webdata_name_matches(back[0].hostName, "ORDERS"));
  EXPECT_FALSE(Webdata_name_matches(back[0].hostName, "Order"));
}

TEST(WebDataFile, AVersion1FileHasNoPageTexts) {
  std::vector<WebInsertRecord> records;
  // The page text "p" that Record takes by default is not written for version 1, so the reader has
  // to leave that field empty.
  ASSERT_EQ(Read(WebDataImage(1).Record(Z("A"), "x").Record(Z("B"), "y").End().Bytes(), records), WebDataStatus::Ok);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].insertText, "y");
  EXPECT_EQ(records[1].pageText, "");
}

TEST(WebDataFile, ReadingStopsAtTheFirstFaultAndKeepsWhatCameBefore) {
  struct Case {
    const char* what;
    std::string tail;
    WebDataStatus status;
  };
  // Each tail is a record without the version, ready to follow a good one. Names may have 1 to 50
  // bytes. The cut record keeps 30 bytes: 4 for the kind, 6 for the name, 13 for the description
  // and 7 for the insert text, so it ends just before the position.
  const Case cases[] = {
      {"an empty insert text", WebDataImage(2).Record(Z("B"), "").Bytes().substr(4), WebDataStatus::BadInsertText},
      {"a name of 51 bytes", WebDataImage(2).Record(std::string(51, 'n'), "x").Bytes().substr(4), WebDataStatus::BadNameLength},
      {"a name of no bytes", WebDataImage(2).U32(1).U32(0).Bytes().substr(4), WebDataStatus::BadNameLength},
      {"position 5", WebDataImage(2).Record(Z("B"), "x", "p", 5).Bytes().substr(4), WebDataStatus::BadPosition},
      {"a kind of 2", WebDataImage(2).U32(2).Bytes().substr(4), WebDataStatus::BadKind},
      {"no end mark", "", WebDataStatus::Truncated},
      {"a record cut short", WebDataImage(2).Record(Z("B"), "xyz").Bytes().substr(4, 30), WebDataStatus::Truncated},
  };
  for (const Case& c : cases) {
    std::vector<WebInsertRecord> records;
    EXPECT_EQ(Read(WebDataImage(2).Record(Z("A"), "kept").Raw(c.tail).Bytes(), records), c.status) << c.what;
    // The faulty record is not added, not even the fields read before its fault.
    ASSERT_EQ(records.size(), 1u) << c.what;
    EXPECT_EQ(records[0].insertText, "kept");
  }
  std::vector<WebInsertRecord> records;
  EXPECT_EQ(Read(WebDataImage(3).End().Bytes(), records), WebDataStatus::BadVersion);
  // An empty file has no version to read, so it counts as a bad version and not as a truncated
  // file.
  EXPECT_EQ(Read("", records), WebDataStatus::BadVersion);
}

TEST(WebDataFile, RenamingChangesOnlyTheNamesOfTheOldAlias) {
  // Both versions are needed because the extra page text changes how far the copy must go to reach
  // the next record.
  for (DWORD version : {kWebDataVersion1, kWebDataVersion2}) {
    const std::string before = WebDataImage(version)
                                   .Record(Z("Orders"), "one")
                                   .Record(Z("Stock"), "two")
                                   .Record(Z("ORDERS"), "three")
                                   .End()
                                   .Bytes();
    std::string after;
    int renamed = 0;
    ASSERT_EQ(Rename(before, after, "orders", "Picking", &renamed), WebDataStatus::Ok) << version;
    // "Orders" and "ORDERS" both match "orders". The new name is one byte longer, so the item's
    // length has to be written anew, while "Stock" stays as it was.
    EXPECT_EQ(renamed, 2);
    EXPECT_EQ(after, WebDataImage(version)
                         .Record(Z("Picking"), "one")
                         .Record(Z("Stock"), "two")
                         .Record(Z("Picking"), "three")
                         .End()
                         .Bytes())
        << version;
  }
}

TEST(WebDataFile, RenamingKeepsANameWithoutItsZeroAndCutsALongAliasToFit) {
  std::string after;
  // This name is stored without an ending zero, so its 6 bytes must become the 4 of "Pick" with no
  // zero added.
  ASSERT_EQ(Rename(WebDataImage(2).Record("Orders", "x").End().Bytes(), after, "Orders", "Pick"), WebDataStatus::Ok);
  EXPECT_EQ(after, WebDataImage(2).Record("Pick", "x").End().Bytes());
  // With its zero this alias would take 51 bytes, one more than a reader accepts. It is cut to 49
  // letters and the zero, exactly 50.
  const std::string alias(50, 'a');
  ASSERT_EQ(Rename(WebDataImage(2).Record(Z("Orders"), "x").End().Bytes(), after, "Orders", alias.c_str()),
            WebDataStatus::Ok);
  EXPECT_EQ(after, WebDataImage(2).Record(std::string(49, 'a') + '\0', "x").End().Bytes());
  std::vector<WebInsertRecord> records;
  EXPECT_EQ(Read(after, records), WebDataStatus::Ok) << "a reader still takes the renamed record";
}

TEST(WebDataFile, RenamingCopiesLargeItemsInPiecesAndBytesAfterTheEnd) {
  // No record is named "B", so the copy must equal the input byte for byte, including "tail"
  // behind the end mark. The two long texts are there to show an item written in one go instead of
  // in pieces.
  const std::string insert(4500, 'i');
  const std::string before = WebDataImage(2).Record(Z("A"), insert, std::string(2100, 'p')).End().Raw("tail").Bytes();
  std::string after;
  size_t largest = 0;
  ASSERT_EQ(Rename(before, after, "B", "C", nullptr, &largest), WebDataStatus::Ok);
  EXPECT_EQ(after, before);
  EXPECT_LE(largest, kWebDataCopyPiece);
}

TEST(WebDataFile, RenamingRefusesAFileItCannotWalk) {
  struct Case {
    const char* what;
    std::string bytes;
    WebDataStatus status;
  };
  // Versions 0 and 3 lie on either side of the two accepted ones. The length 0xFFFFFFF0 is only 16
  // short of 2 to the 32nd, so adding it to a 32-bit position would wrap to a small number; it has
  // to be found too long all the same.
  const Case cases[] = {
      {"version 0", WebDataImage(0).End().Bytes(), WebDataStatus::BadVersion},
      {"version 3", WebDataImage(3).End().Bytes(), WebDataStatus::BadVersion},
      {"kind 7", WebDataImage(2).U32(7).Bytes(), WebDataStatus::BadKind},
      {"name length 0", WebDataImage(2).U32(1).U32(0).Bytes(), WebDataStatus::BadNameLength},
      {"name length 51", WebDataImage(2).Record(std::string(51, 'x'), "y").End().Bytes(), WebDataStatus::BadNameLength},
      {"no end mark", WebDataImage(2).Record(Z("A"), "y").Bytes(), WebDataStatus::Truncated},
      {"an item longer than the file", WebDataImage(2).U32(1).Item(Z("A")).U32(0xFFFFFFF0).Bytes(),
       WebDataStatus::Truncated},
      {"empty", "", WebDataStatus::BadVersion},
  };
  for (const Case& c : cases) {
    std::string after;
    EXPECT_EQ(Rename(c.bytes, after, "A", "B"), c.status) << c.what;
  }
}

}  // namespace
