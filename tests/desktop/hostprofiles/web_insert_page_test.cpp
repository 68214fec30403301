// The page inserts page: adding from a file with its proposals, editing
// (a description cut to what the file holds), the inserts following their
// host's alias and deletion, .wif export and import, and the working copy
// that OK puts in place and Cancel drops.
#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>

#include "platform/core/world.h"
#include "platform/fs/fs.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/messagebox.h"
#include "tests/desktop/hostprofiles/yarrowby_fixture.h"

namespace yarrowby::test {
namespace {

using qx::ui::ClickButton;
using qx::ui::ControlEnabled;
using qx::ui::ControlText;
using qx::ui::ItemCount;
using qx::ui::ItemText;

// The location defaults to the top of the body, and the URL and page conditions stay empty, so
// tests that need those set them through the insert dialog. In the files the four places count as
// 1 and 2 for the top and bottom of the head, 3 and 4 for the top and bottom of the body.
WebInsertItem Insert(const char16_t* host, const char* text, const char16_t* description, DWORD location = WIL_BODY_TOP) {
  WebInsertItem item;
  item.hostName = host;
  item.description = description;
  item.insertText = text;
  item.location = location;
  return item;
}

class WebInsertPageTest : public YarrowbyTest {
 protected:
  // The items pass through a WebInsertSet first, so the file has the set's order and not the
  // vector's, and a repeated insert would be written once.
  void WriteWebdata(const std::vector<WebInsertItem>& items) {
    WebInsertSet set;
    for (const WebInsertItem& item : items) set.Add(item);
    const std::vector<BYTE> bytes = Encode_web_inserts(set);
    WriteHostFile(CurrentFile("WEBDATA.BIN"), std::string(bytes.begin(), bytes.end()));
  }
  // host: description@location=text, in the file's order.
  std::vector<std::string> Webdata(const char* name = "WEBDATA.BIN") {
    const std::string bytes = ReadHostFile(CurrentFile(name));
    WebInsertSet set;
    // The count that the decoder returns is ignored: a file that it gives up on shows as a shorter
    // list. The extra text is not part of the lines built below, so a test that sets it must check
    // it on the page.
    Decode_web_inserts(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), set);
    std::vector<std::string> out;
    for (const auto& item : set.Items())
      out.push_back(qx::NarrowUtf8(item->hostName) + ": " + qx::NarrowUtf8(item->description) + "@" +
                    std::to_string(item->location) + "=" + item->insertText +
                    (item->matchText.empty() ? "" : " match=" + item->matchText));
    return out;
  }
  // Shows the inserts page of host `index`.
  static HWND InsertsOf(HWND dialog, CYarrowbyDlg& dlg, int index) {
    // The host comes first, because the page shows the inserts of the selected host. Tests call
    // this again after a change of host and use the window it returns instead of the one they had.
    qx::ui::ChooseItem(dialog, kHostList, index);
    EXPECT_TRUE(dlg.m_sheet.SetActivePage(&dlg.m_pageWebInsert));
    return PageWindow(dialog);
  }
  static std::vector<std::u16string> Row(HWND page, int row) {
    std::vector<std::u16string> texts;
    // The columns are description, place, URL condition, page condition and the size of the insert
    // text in UTF-8 bytes.
    for (int column = 0; column < 5; ++column) texts.push_back(ItemText(page, 1143, row, column));
    return texts;
  }
  // Clicks `button` of the page with `file` queued for its file dialog and
  // `drive` for the insert dialog it may open.
  static void WithFile(HWND page, int button, const std::u16string& file,
                       const std::function<void(HWND insert)>& drive = nullptr) {
    // Both answers must be waiting before the click, since the click itself runs the file dialog
    // and then the insert dialog. Without `drive` no handler is registered, which suits export,
    // import and files that are refused before the insert dialog opens.
    if (drive) qx::ui::OnDialog(qx::ui::ByTemplate(142), drive);
    qx::ui::QueueFileDialogAnswer(file);
    ClickButton(page, button);
  }
};

TEST_F(WebInsertPageTest, ABigEndianFileBecomesAUtf8InsertWithTheProposedPlace) {
  AddWebHost(u"Shop");
  // "  <meta name="viewport">" CR LF "<p>ü😀</p>" in UTF-16BE with its mark.
  const std::u16string text = u"  <meta name=\"viewport\">\r\n<p>\u00FC\U0001F600</p>";
  std::string be = "\xFE\xFF";
  // Each UTF-16 unit is written high byte first, so U+00FC becomes 00 FC, and the emoji, a
  // surrogate pair, becomes D8 3D DE 00.
  for (char16_t unit : text) be += {char(unit >> 8), char(unit & 0xFF)};
  WriteHostFile(CurrentFile("meta.txt"), be);
  WriteHostFile(CurrentFile("empty.txt"), "");
  WriteHostFile(CurrentFile("mark.txt"), "\xEF\xBB\xBF");
  // The stored text keeps its leading blanks and its line break; only the proposed description is
  // trimmed. It is 24 bytes for the first line, 2 for CR LF and 13 for the paragraph, so the size
  // column must read 39.
  const std::string utf8 = "  <meta name=\"viewport\">\r\n<p>\xC3\xBC\xF0\x9F\x98\x80</p>";
  RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
    HWND page = InsertsOf(dialog, dlg, 0);
    EXPECT_EQ(ItemCount(page, 1143), 0);
    // Edit, delete and export act on a selected insert, so they stay disabled while the list is
    // empty.
    for (int id : {1145, 1084, 1152}) EXPECT_FALSE(ControlEnabled(page, id)) << id;
    WithFile(page, 1083, DevicePath(u"empty.txt"));
    WithFile(page, 1083, DevicePath(u"mark.txt"));
    // A file of no bytes and a file holding only a UTF-8 mark fail at different points, hence two
    // messages. Passing true to Boxes puts each box's title before its text, and reading the boxes
    // also empties them for the next check.
    EXPECT_THAT(Boxes(true), ::testing::ElementsAre(u"Page Insert: The file cannot be read, or it is empty.",
                                                    u"Page Insert: The file holds no text."));
    WithFile(page, 1083, DevicePath(u"meta.txt"), [&](HWND insert) {
      // The description is proposed from the first line without its blanks, and the place is the
      // bottom of the head because that line starts with a meta tag.
      EXPECT_EQ(ControlText(insert, 1146), u"<meta name=\"viewport\">");
      EXPECT_EQ(ControlText(insert, 1148), u"Bottom of the head");
      qx::ui::SetControlText(insert, 1149, u"/shop");
      ClickButton(insert, IDOK);
    });
    const auto titles = qx::ui::TakeFileDialogs();
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back().title, u"Add Insert from File");
    ASSERT_EQ(ItemCount(page, 1143), 1);
    EXPECT_EQ(Row(page, 0), (std::vector<std::u16string>{u"<meta name=\"viewport\">", u"Bottom of the head", u"/shop",
                                                         u"", qx::WidenUtf8(std::to_string(utf8.size()))}));
    EXPECT_EQ(qx::ui::SelectedItem(page, 1143), 0);
    for (int id : {1145, 1084, 1152}) EXPECT_TRUE(ControlEnabled(page, id)) << id;
    ClickButton(dialog, kOkButton);
  });
  EXPECT_THAT(Webdata(), ::testing::ElementsAre("Shop: <meta name=\"viewport\">@2=" + utf8 + " match=/shop"));
  EXPECT_FALSE(std::filesystem::exists(CurrentFile("Temp_WEBDATA.BIN")));
}

TEST_F(WebInsertPageTest, InsertsFollowTheirHostsAliasAndLeaveWithTheHost) {
  // The set orders host names with case, so "SHOP" comes before "Shop" and its insert "two" is
  // listed first. The page matches the alias without case, which is why both belong to host 0.
  WriteWebdata({Insert(u"Shop", "<b>1</b>", u"one"), Insert(u"SHOP", "<b>2</b>", u"two", WIL_HEAD_TOP),
                Insert(u"Other", "<b>3</b>", u"three")});
  AddWebHost(u"Shop");
  AddWebHost(u"Other");
  AddHost(u"vt", u"VT220");
  RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
    HWND page = InsertsOf(dialog, dlg, 0);
    ASSERT_EQ(ItemCount(page, 1143), 2);
    EXPECT_EQ(Row(page, 0)[0], u"two");  // the set's order: host name first
    EXPECT_EQ(Row(page, 1)[1], u"Top of the body");
    ASSERT_TRUE(dlg.m_sheet.SetActivePage(&dlg.m_pageHostWeb));
    qx::ui::SetControlText(PageWindow(dialog), 1020, u"Store");
    // Leaving the host stores its page, and that is the moment its inserts take the new alias
    // "Store". Host 1 is then shown with its own single insert.
    page = InsertsOf(dialog, dlg, 1);  // storing the renamed host
    EXPECT_EQ(ItemCount(page, 1143), 1);
    // The selected host is "Other", so its insert "three" has to go with it.
    ClickButton(dialog, kDeleteButton);
    EXPECT_EQ(Aliases(hosts_), u"Store,vt,");
    ClickButton(dialog, kOkButton);
  });
  // Both inserts now have the same host name "Store", so the insert text decides the order: "one"
  // with <b>1</b> comes before "two", the reverse of the list seen before the renaming.
  EXPECT_THAT(Webdata(), ::testing::ElementsAre("Store: one@3=<b>1</b>", "Store: two@1=<b>2</b>"));
}

TEST_F(WebInsertPageTest, AnExportedInsertIsImportedUnderTheImportingHost) {
  WriteWebdata({Insert(u"Shop", "<script>go()</script>", u"Start script", WIL_HEAD_TOP)});
  AddWebHost(u"Shop");
  AddWebHost(u"Other");
  // The file is 604 bytes, longer than the 524-byte header, so its size alone does not refuse it.
  // Every length field reads 0x01010101, far past the end of the file.
  WriteHostFile(CurrentFile("bad.wif"), std::string("\x7C\x80\x01\x00", 4) + std::string(600, '\x01'));
  RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
    HWND page = InsertsOf(dialog, dlg, 0);
    WithFile(page, 1152, DevicePath(u"one"));  // ".wif" is added
    // An import goes to the host shown at that time, whatever host name the insert had when it was
    // exported.
    page = InsertsOf(dialog, dlg, 1);
    WithFile(page, 1151, DevicePath(u"bad.wif"));
    EXPECT_EQ(ItemCount(page, 1143), 0);
    WithFile(page, 1151, DevicePath(u"one.wif"));
    ASSERT_EQ(ItemCount(page, 1143), 1);
    EXPECT_EQ(Row(page, 0)[0], u"Start script");
    ClickButton(dialog, kOkButton);
  });
  // The path as it is typed on this machine.
  EXPECT_THAT(Boxes(true),
              ::testing::ElementsAre(u"Import Error: The file '" + qx::platform::PathsAsTyped(DevicePath(u"bad.wif")) +
                                     u"' is not a valid Web Insert import file"));
  // The import adds a copy under "Other" and leaves the insert of "Shop" as it was. Place and text
  // come through the file unchanged.
  EXPECT_THAT(Webdata(), ::testing::ElementsAre("Other: Start script@1=<script>go()</script>",
                                                "Shop: Start script@1=<script>go()</script>"));
}

TEST_F(WebInsertPageTest, EditingKeepsThePlaceAndSaysWhenTheDescriptionWasCut) {
  WriteWebdata({Insert(u"Shop", "<b>1</b>", u"one")});
  AddWebHost(u"Shop");
  // 100 euro signs are 300 bytes in UTF-8: 66 of them and the NUL fit.
  const std::u16string euros(100, u'\u20AC');
  RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
    HWND page = InsertsOf(dialog, dlg, 0);
    qx::ui::OnDialog(qx::ui::ByTemplate(142), [&](HWND insert) {
      EXPECT_EQ(ControlText(insert, 1146), u"one");
      EXPECT_EQ(ControlText(insert, 1148), u"Top of the body");
      qx::ui::SetControlText(insert, 1146, euros);
      // The entries of the place list follow the stored values less one: index 3 is the bottom of
      // the body, stored as 4.
      qx::ui::ChooseItem(insert, 1148, 3);
      qx::ui::SetControlText(insert, 1150, u"Basket");
      ClickButton(insert, IDOK);
    });
    ClickButton(page, 1145);
    // The row shows the description already cut, so the user sees what will be stored. The size
    // stays 8, the bytes of <b>1</b>, because the edit did not touch the text.
    EXPECT_EQ(Row(page, 0), (std::vector<std::u16string>{std::u16string(66, u'\u20AC'), u"Bottom of the body", u"",
                                                         u"Basket", u"8"}));
    ClickButton(dialog, kOkButton);
  });
  EXPECT_THAT(Boxes(), ::testing::ElementsAre(u"The description is longer than the insert file can hold; it has been "
                                              u"cut to its first 66 characters."));
  const auto items = Webdata();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0], "Shop: " + qx::NarrowUtf8(std::u16string(66, u'\u20AC')) + "@4=<b>1</b>");
}

TEST_F(WebInsertPageTest, CancelKeepsWebdataAndRemovesTheWorkingCopy) {
  WriteWebdata({Insert(u"Shop", "<b>1</b>", u"one")});
  const std::string before = ReadHostFile(CurrentFile("WEBDATA.BIN"));
  AddWebHost(u"Shop");
  AddHost(u"vt", u"VT220");
  RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
    HWND page = InsertsOf(dialog, dlg, 0);
    ClickButton(page, 1084);
    EXPECT_EQ(ItemCount(page, 1143), 0);
    EXPECT_FALSE(ControlEnabled(page, 1145));
    // Moving to another host writes the deletion to Temp_WEBDATA.BIN only; WEBDATA.BIN itself is
    // not changed until OK.
    qx::ui::ChooseItem(dialog, kHostList, 1);  // stores the page
    EXPECT_TRUE(std::filesystem::exists(CurrentFile("Temp_WEBDATA.BIN")));
    EXPECT_TRUE(Webdata("Temp_WEBDATA.BIN").empty());
    ClickButton(dialog, IDCANCEL);
  });
  // The comparison is byte for byte, so even a rewrite with the same inserts in another form would
  // show.
  EXPECT_EQ(ReadHostFile(CurrentFile("WEBDATA.BIN")), before);
  EXPECT_FALSE(std::filesystem::exists(CurrentFile("Temp_WEBDATA.BIN")));
}

TEST_F(WebInsertPageTest, FilesThatCannotBeWrittenOrOpenedLoseNothing) {
  WriteWebdata({Insert(u"Shop", "<b>1</b>", u"one"), Insert(u"Shop", "<b>2</b>", u"two")});
  const std::string before = ReadHostFile(CurrentFile("WEBDATA.BIN"));
  AddWebHost(u"Shop");
  AddHost(u"vt", u"VT220");
  RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
    HWND page = InsertsOf(dialog, dlg, 0);
    // From here until the limit is lifted no write succeeds: neither the export nor the store of
    // the working copy.
    qx::fs::SetWriteLimit(0);
    WithFile(page, 1152, DevicePath(u"out.wif"));
    ClickButton(page, 1084);
    qx::ui::ChooseItem(dialog, kHostList, 1);  // the working copy cannot be written
    qx::fs::SetWriteLimit(-1);
    // A failed store must not leave the working copy cut short or empty. It still holds both
    // inserts, while the deletion lives on in the dialog until OK stores it.
    EXPECT_EQ(ReadHostFile(CurrentFile("Temp_WEBDATA.BIN")), before);
    ClickButton(dialog, kOkButton);  // the next store writes it
  });
  // Only the export reports its failure; the failed store of the working copy shows no box.
  EXPECT_THAT(Boxes(true), ::testing::ElementsAre(u"Export Error: Unable to write to file"));
  EXPECT_FALSE(std::filesystem::exists(CurrentFile("out.wif")));
  EXPECT_THAT(Webdata(), ::testing::ElementsAre("Shop: two@3=<b>2</b>"));
  // Called outside the dialog, the import of a missing file returns null and shows its own
  // message.
  EXPECT_EQ(ImportWebInsert(DevicePath(u"missing.wif").c_str()), nullptr);
  EXPECT_THAT(Boxes(true), ::testing::ElementsAre(u"Import Error: Failed to open file for reading"));
}

TEST_F(WebInsertPageTest, AnAliasLongerThanTheFileHoldsIsCutAndTheUserTold) {
  // 30 two-byte letters: 24 of them and the NUL fit the file's 50 bytes.
  const std::u16string alias(30, u'\u00E9');
  AddWebHost(alias.c_str());
  WriteHostFile(CurrentFile("p.txt"), "<p>x</p>");
  RunDialog([&](HWND dialog, CYarrowbyDlg& dlg) {
    HWND page = InsertsOf(dialog, dlg, 0);
    WithFile(page, 1083, DevicePath(u"p.txt"), [](HWND insert) { ClickButton(insert, IDOK); });
    EXPECT_EQ(ItemCount(page, 1143), 1);
    // The working copy holds the insert under 24 letters while the host's alias has 30, so the
    // page must look for the cut alias or the insert would vanish here.
    qx::ui::ChooseItem(dialog, kHostList, 0);
    page = InsertsOf(dialog, dlg, 0);  // read back from the working copy
    EXPECT_EQ(ItemCount(page, 1143), 1);
    ClickButton(dialog, kOkButton);
  });
  // Exactly one box is expected for the whole run of the dialog, so choosing the host again and
  // pressing OK do not repeat the message.
  EXPECT_THAT(Boxes(), ::testing::ElementsAre(u"The host's alias is longer than the insert file can hold; its inserts "
                                              u"are kept under its first 24 characters."));
  EXPECT_THAT(Webdata(), ::testing::ElementsAre(qx::NarrowUtf8(std::u16string(24, u'\u00E9')) + ": <p>x</p>@4=<p>x</p>"));
}

}  // namespace
}  // namespace yarrowby::test
