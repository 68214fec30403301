/*
 * Tests loading one profile's records from WEBDATA.BIN into a linked list. The fixture class
 * points the global config folder at its own buffer; a test then writes a file, loads it and
 * compares the list through Items(), which copies it into plain values. The bytes come from hex
 * fixtures, from shortened copies of one, or from Write_webdata. Loading appends, so a test that
 * needs a fresh list frees the old one first.
 */
#include "client/web/insert_items.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/runtime/runtime_folders.h"
#include "platform/windows.h"
#include "tests/support/device_test.h"
#include "shared/web/webdata_file.h"
#include "tests/support/hex_file.h"

namespace {

// The same path is spelled out as wide literals wherever folders or files are made, so change them
// together.
constexpr char kConfigFolder[] = "\\Sablirox\\Config";

struct Expected {
  std::string text;
  DWORD position;
  // Empty also when the item has no URL pattern, since Items() turns a null pointer into an empty
  // string; content works the same way.
  std::u16string url;
  std::string content;
};

class InsertItemsTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    saved_ = g_pszConfigFolder;
    g_pszConfigFolder = folder_;
    std::strcpy(folder_, kConfigFolder);
    // The parent comes first because CreateDirectoryW creates only the last folder of a path.
    CreateDirectoryW(u"\\Sablirox", nullptr);
    CreateDirectoryW(u"\\Sablirox\\Config", nullptr);
  }
  void TearDown() override {
    Free_insert_items(&items_);
    // The global points into this object's folder_, so it has to be put back before the object is
    // destroyed.
    g_pszConfigFolder = saved_;
    DeviceTest::TearDown();
  }
  void UseFixture(const char* name) {
    bool ok = false;
    const std::string bytes = qx::test::Read_hex_file(std::string(QX_FIXTURES_DIR) + "/web/" + name, &ok);
    ASSERT_TRUE(ok) << name;
    WriteDeviceFile(u"\\Sablirox\\Config\\WEBDATA.BIN", bytes);
  }
  std::vector<Expected> Items() const {
    std::vector<Expected> out;
    for (const InsertItem* item = items_; item; item = item->next) {
      // Text is counted by textLength, yet must also end in a zero just past that count.
      EXPECT_EQ(item->text[item->textLength], 0);
      out.push_back({std::string(item->text, item->textLength), item->position,
                     item->urlMatch ? std::u16string(item->urlMatch, item->urlMatchLength) : u"",
                     item->contentMatch ? std::string(item->contentMatch, item->contentMatchLength) : ""});
    }
    return out;
  }
  InsertItem* items_ = nullptr;
  char folder_[260] = {};
  char* saved_ = nullptr;
};

// Lets EXPECT_EQ compare items, and whole vectors of them, by value.
bool operator==(const Expected& a, const Expected& b) {
  return a.text == b.text && a.position == b.position && a.url == b.url && a.content == b.content;
}

struct FixtureCase {
  const char* file;
  std::vector<Expected> items;
};

TEST_F(InsertItemsTest, FixturesForOrders) {
  const FixtureCase cases[] = {
      {"v2_two_orders.hex", {{"<a>", 2, u"/app", "Sign"}, {"<c>", 4, u"", ""}}},
      {"v1_one_record.hex", {{"v1", 1, u"x", ""}}},
      {"zero_insert_length.hex", {{"<a>", 3, u"", ""}}},
      {"name_length_51.hex", {}},
      {"length_past_end.hex", {{"<a>", 2, u"", ""}}},
      {"bad_version.hex", {}},
      {"position_5.hex", {}},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.file);
    Free_insert_items(&items_);
    UseFixture(c.file);
    LoadWebInsertItems(&items_, "ORDERS");
    EXPECT_EQ(Items(), c.items);
  }
}

TEST_F(InsertItemsTest, OtherProfilesAndAppending) {
  UseFixture("v2_two_orders.hex");
  LoadWebInsertItems(&items_, "stock");
  ASSERT_EQ(Items().size(), 1u);
  EXPECT_EQ(Items()[0], (Expected{"<b>", 1, u"", ""}));
  // Adds two to the one already there. "Orders" finds the records that "ORDERS" finds, so case is
  // ignored, while "Order" below adds nothing because the whole name must match.
  LoadWebInsertItems(&items_, "Orders");
  EXPECT_EQ(Items().size(), 3u) << "appended after the items already there";
  LoadWebInsertItems(&items_, "Order");
  EXPECT_EQ(Items().size(), 3u);
}

TEST_F(InsertItemsTest, EveryCutOfAFileKeepsTheRecordsBeforeIt) {
  bool ok = false;
  const std::string bytes = qx::test::Read_hex_file(std::string(QX_FIXTURES_DIR) + "/web/v2_two_orders.hex", &ok);
  ASSERT_TRUE(ok);
  size_t lastCount = 0;
  // Runs from an empty file up to and including the full size, so the last pass reads the whole
  // file and must find both records. A longer prefix may never yield fewer items than a shorter
  // one.
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    Free_insert_items(&items_);
    WriteDeviceFile(u"\\Sablirox\\Config\\WEBDATA.BIN", bytes.substr(0, cut));
    LoadWebInsertItems(&items_, "ORDERS");
    const size_t count = Items().size();
    EXPECT_GE(count, lastCount) << "cut at " << cut;
    lastCount = count;
  }
  EXPECT_EQ(lastCount, 2u);
}

// The codec the desktop editor writes with, read back as the session does.
TEST_F(InsertItemsTest, WhatTheEditorsWriterWritesIsReadBack) {
  std::vector<WebInsertRecord> records(3);
  // The count of 7 takes in the literal's closing zero, so the stored name is six letters and a
  // zero byte.
  records[0].hostName = std::string("Orders", 7);
  records[0].insertText = "<script>go()</script>";
  records[0].position = WIL_BODY_BOTTOM;
  // The two bytes C3 A9 are UTF-8 for U+00E9, which the loaded pattern holds as a single UTF-16
  // unit.
  records[0].urlPattern = "/pick/\xC3\xA9";
  records[0].pageText = "Pick list";
  records[1].hostName = std::string("Other", 6);
  records[1].insertText = "x";
  records[2].hostName = std::string("ORDERS", 7);
  records[2].description = std::string("second", 7);
  records[2].insertText = "<style>b{}</style>";
  records[2].position = WIL_HEAD_BOTTOM;
  WebDataBuffer written;
  ASSERT_TRUE(Write_webdata(written, records));
  WriteDeviceFile(u"\\Sablirox\\Config\\WEBDATA.BIN", std::string(written.bytes.begin(), written.bytes.end()));
  // Matches the first and third records in file order and skips "Other" between them.
  LoadWebInsertItems(&items_, "orders");
  EXPECT_EQ(Items(), (std::vector<Expected>{{"<script>go()</script>", 4, u"/pick/\u00E9", "Pick list"},
                                            {"<style>b{}</style>", 2, u"", ""}}));
}

TEST_F(InsertItemsTest, WithoutAFileThereAreNoItems) {
  LoadWebInsertItems(&items_, "ORDERS");
  EXPECT_EQ(items_, nullptr);
}

}  // namespace
