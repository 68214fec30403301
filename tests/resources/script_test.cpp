/*
 * Compiles small resource scripts and checks the resources or the fault messages that come out. A
 * test first writes the headers, bitmaps or part scripts its script refers to into a scratch
 * folder, then hands over the script itself as text under a path in that folder. To check a
 * success, a test builds the compiled items into a module, reads that module's directory back and
 * parses the bytes it finds, or it compares the raw item bytes with bytes written out by hand. The
 * files have to be in place before the compile, since the compiler reads them while it works
 * through the script.
 */
#include <fstream>

#include "resources/compiler/script.h"
#include "tests/support/device_test.h"

namespace {

using namespace qx::resource;

// The stream is a temporary, so the file is flushed and closed when the statement ends and a
// compile right after it sees all the bytes. Binary mode keeps line ends and NULs as given.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A 1 x 1 bitmap of 24 bits per pixel as a .bmp file.
std::string BmpFile() {
  // The 40-byte info header, little-endian with the high bytes left at 0: its own size, width 1 at
  // offset 4, height 1 at 8, one plane at 12 and 24 bits per pixel at 14.
  std::string dib(40, '\0');
  dib[0] = 40, dib[4] = 1, dib[8] = 1, dib[12] = 1, dib[14] = 24;
  // One pixel takes 3 bytes and a row is padded to a multiple of 4. The length is passed because
  // the padding byte is NUL, where a plain literal would end.
  dib += std::string("\x10\x20\x30\x00", 4);
  std::string head = "BM" + std::string(12, '\0');
  // The file size, 14 + 44 = 58, and below it the offset of the pixels, 14 + 40 = 54. Both fit in
  // the low byte, so the other bytes of the two fields stay 0.
  head[2] = static_cast<char>(14 + dib.size());
  head[10] = 54;
  return head + dib;
}

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = qx::test::MakeScratchFolder("script"); }

  // The text is never written to test.rsc. The path gives faults a name to start with and sets the
  // folder where files named in the script are found, as no search paths are passed.
  bool Compile(const std::string& text, qx::rc::Output& output, std::string& error) {
    return qx::rc::CompileScript(text, folder_ + "/test.rsc", {}, output, error);
  }

  // The compiled items as a module, read back.
  std::vector<BYTE> Module(const qx::rc::Output& output) {
    // A failed build is only recorded, so the caller still gets the image, whatever it holds, and
    // its own checks run on.
    std::vector<BYTE> image;
    std::string error;
    EXPECT_TRUE(BuildResourceModule(output.items, kMachineArm, image, error)) << error;
    return image;
  }

  // Copies out the bytes of the first entry that matches type, name and language. The language
  // counts because one name can occur once per language; 0x0409 is what a script gets when it has
  // no language statement. A missing resource fails the test but returns empty data, so callers go
  // on to their own checks.
  std::vector<BYTE> Data(const std::vector<BYTE>& image, const ResourceName& type,
                         const ResourceName& name, WORD language = 0x0409) {
    std::vector<ResourceEntry> entries;
    DWORD error;
    EXPECT_TRUE(ReadResourceDirectory(image.data(), image.size(), entries, error));
    for (const ResourceEntry& e : entries) {
      if (e.type.Matches(type) && e.name.Matches(name) && e.language == language)
        return {image.begin() + static_cast<ptrdiff_t>(e.fileOffset),
                image.begin() + static_cast<ptrdiff_t>(e.fileOffset + e.size)};
    }
    ADD_FAILURE() << "resource missing";
    return {};
  }

  std::string folder_;
};

TEST_F(ScriptTest, CompilesEveryKindOfResource) {
  WriteFile(folder_ + "/ids.h",
            "// ids\n#pragma once\n#define IDS_HELLO 124\n#define IDD_PAGE 0x105\n"
            "#define NOT_A_NUMBER foo\n#define IDC_TEXT 1235  // the text\n");
  WriteFile(folder_ + "/splash.bmp", BmpFile());
  // Four bytes are enough for a sound, since a data statement takes the file as it is and does not
  // look inside.
  WriteFile(folder_ + "/beep.wav", "RIFF");
  // A raw string, so backslashes reach the script compiler untouched and its own escapes are
  // tested, not those of C++.
  const std::string script = R"(
// A comment.
include "ids.h"
define IDR_MENU 171
strings {
  IDS_HELLO "Software\\Quorvane\\"
  7 "tab\there \"quoted\" \u00e9\x41 caf\xc3\xa9"
}
language 0x0407
strings { 8 "deutsch" }
language 0x0409
menu IDR_MENU {
  popup "&Options" {
    item 40007 "Co&nnect" grayed checked
    separator
    item 40027 "E&xit"
  }
}
dialog IDD_PAGE extended {
  position 0 -1 135 119
  style WS_CHILD | WS_CAPTION
  caption "Language"
  font 8 "Tahoma" 700 1 0
  control IDC_TEXT "Edit" "" 0 0 135 119 style WS_CHILD | ES_MULTILINE exstyle 0x200 help 4
  control 9 "MyView" 120 1 2 3 4
}
bitmap 120 "splash.bmp"
data "WAVE" "Beep" "beep.wav"
data 300 IDS_HELLO "beep.wav"
)";
  // The \xc3\xa9 above is UTF-8 written into the script as bytes.
  std::string text = script;
  // In the raw string these are eight plain characters after "caf". They are swapped for the two
  // real bytes, so the script holds both escaped text and direct UTF-8.
  const std::string escaped = "caf\\xc3\\xa9";
  text.replace(text.find(escaped), escaped.size(), "caf\xc3\xa9");

  qx::rc::Output output;
  std::string error;
  ASSERT_TRUE(Compile(text, output, error)) << error;
  EXPECT_EQ(output.inputs.size(), 4u);  // the header, the bitmap, the sound twice
  const std::vector<BYTE> image = Module(output);

  std::u16string strings[16];
  // Strings are stored in blocks of 16, with the block named id / 16 + 1. For 124 that is 7 + 1 =
  // 8, and the slot is 124 % 16 = 12; id 7 falls in block 1.
  std::vector<BYTE> block = Data(image, ResourceName::Id(6), ResourceName::Id(8));
  ASSERT_TRUE(ParseStringBlock(block.data(), block.size(), strings));
  EXPECT_EQ(strings[124 % 16], u"Software\\Quorvane\\");
  block = Data(image, ResourceName::Id(6), ResourceName::Id(1));
  ASSERT_TRUE(ParseStringBlock(block.data(), block.size(), strings));
  EXPECT_EQ(strings[7], u"tab\there \"quoted\" \u00e9A caf\u00e9");
  // The German string 8 also belongs to block 1, but in a block of its own for 0x0407. The array
  // still holds the English texts from the parse before, so the empty slot 7 shows that parsing
  // clears slots without a string.
  block = Data(image, ResourceName::Id(6), ResourceName::Id(1), 0x0407);
  ASSERT_TRUE(ParseStringBlock(block.data(), block.size(), strings));
  EXPECT_EQ(strings[8], u"deutsch");
  EXPECT_EQ(strings[7], u"");

  std::vector<ResourceEntry> entries;
  DWORD code;
  ASSERT_TRUE(ReadResourceDirectory(image.data(), image.size(), entries, code));
  // Only one entry may be German: the second language statement has to end the effect of the first
  // for the menu, dialog and data after it.
  int german = 0;
  for (const ResourceEntry& e : entries) german += e.language == 0x0407;
  EXPECT_EQ(german, 1);

  MenuTemplate menu;
  // The numeric types are the standard Windows ones: 2 bitmap, 4 menu, 5 dialog, 6 string table, 9
  // accelerators.
  std::vector<BYTE> data = Data(image, ResourceName::Id(4), ResourceName::Id(171));
  ASSERT_TRUE(ParseMenuTemplate(data.data(), data.size(), menu));
  ASSERT_EQ(menu.items.size(), 1u);
  ASSERT_EQ(menu.items[0].children.size(), 3u);
  EXPECT_EQ(menu.items[0].children[0].id, 40007u);
  EXPECT_EQ(menu.items[0].children[0].options, kMenuGrayed | kMenuChecked);
  EXPECT_TRUE(menu.items[0].children[1].separator);
  EXPECT_EQ(menu.items[0].children[2].text, u"E&xit");

  DialogTemplate dialog;
  data = Data(image, ResourceName::Id(5), ResourceName::Id(0x105));
  ASSERT_TRUE(ParseDialogTemplate(data.data(), data.size(), dialog));
  EXPECT_TRUE(dialog.extended);
  // WS_CHILD 0x40000000 and WS_CAPTION 0x00C00000 come from the style line. The font flag is not
  // written in the script; it has to follow from the font statement.
  EXPECT_EQ(dialog.style, 0x40C00000u | kDialogSetFont);
  EXPECT_EQ(dialog.y, -1);
  EXPECT_EQ(dialog.weight, 700);
  EXPECT_EQ(dialog.italic, 1);
  ASSERT_EQ(dialog.controls.size(), 2u);
  EXPECT_EQ(dialog.controls[0].id, 1235u);
  EXPECT_EQ(ControlClassName(dialog.controls[0].windowClass), u"Edit");
  // WS_CHILD with ES_MULTILINE, 4. A style that is given replaces the default, so the visible bit
  // 0x10000000 is absent here.
  EXPECT_EQ(dialog.controls[0].style, 0x40000004u);
  EXPECT_EQ(dialog.controls[0].exStyle, 0x200u);
  EXPECT_EQ(dialog.controls[0].helpId, 4u);
  EXPECT_EQ(dialog.controls[1].style, 0x50000000u);  // child and visible when not given
  EXPECT_EQ(ControlClassName(dialog.controls[1].windowClass), u"MyView");
  // The script gives 120 without quotes, so the title is kept as a number and not as the text
  // "120".
  EXPECT_EQ(dialog.controls[1].title.kind, TemplateName::Ordinal);
  EXPECT_EQ(dialog.controls[1].title.ordinal, 120);

  data = Data(image, ResourceName::Id(2), ResourceName::Id(120));
  // A bitmap resource has no 14-byte file header: of the 58 bytes in the file, 44 remain.
  EXPECT_EQ(data.size(), BmpFile().size() - 14);
  BitmapInfo info;
  EXPECT_TRUE(ParseBitmap(data.data(), data.size(), info));
  // The script wrote "WAVE" and "Beep"; the lookup in other letter case must find the same
  // resource.
  EXPECT_EQ(Data(image, ResourceName::Text(u"wave"), ResourceName::Text(u"BEEP")),
            std::vector<BYTE>({'R', 'I', 'F', 'F'}));
  // IDS_HELLO stands where a name goes and counts as its number, 124, while 300 is a type of the
  // script's own.
  EXPECT_EQ(Data(image, ResourceName::Id(300), ResourceName::Id(124)).size(), 4u);
}

TEST_F(ScriptTest, FaultsNameTheirLine) {
  // Starts with the right two letters but ends long before the headers are complete.
  WriteFile(folder_ + "/not.bmp", "BMxxxx");
  struct Case {
    const char* script;
    // Text the error must contain. With a leading colon it pins the line too, counted from 1. A
    // fault of a whole block, such as an empty menu, is reported at the line where its statement
    // starts, while an unknown word inside a toolbar is reported at its own line.
    const char* message;
  } cases[] = {
      {"strings {\n 1 \"a\"\n 1 \"b\" }", ":3: string 1 given twice"},
      {"strings { 70000 \"a\" }", ":1: string id out of range"},
      {"\n\nwidget 4", ":3: unknown statement widget"},
      {"strings { 1 \"open }", ":1: text without its closing quote"},
      {"strings { 1 \"\\q\" }", ":1: unknown escape \\q"},
      {"strings { 1 \"\\x4\" }", ":1: bad escape in text"},
      {"strings { 1 \"\xff\" }", ":1: text that is not UTF-8"},
      {"strings { NOPE \"a\" }", ":1: unknown name NOPE"},
      {"strings { 12ab \"a\" }", ":1: bad number"},
      {"menu 1 {\n}", ":1: an empty menu"},
      {"menu 1 { item 70000 \"x\" }", ":1: menu item id out of range"},
      {"menu 1 { popup \"p\" { } }", "a pop-up needs at least one item"},
      {"dialog 1 {\n caption \"x\" }", ":1: a dialog needs its position"},
      {"dialog 1 { position 0 0 40000 1 }", ":1: coordinate out of range"},
      {"dialog 1 { position 0 0 1 1 colour 3 }", ":1: unknown dialog statement colour"},
      {"dialog 1 { position 0 0 1 1 control 70000 \"Edit\" \"\" 0 0 1 1 }",
       ":1: control id out of range"},
      {"bitmap 1 \"missing.bmp\"", ":1: cannot read missing.bmp"},
      {"bitmap 1 \"not.bmp\"", "not.bmp is not a bitmap"},
      {"include \"nowhere.h\"", ":1: cannot read nowhere.h"},
      {"data \"\" 1 \"not.bmp\"", ":1: an empty resource name"},
      {"strings { 1 \"a\" @", ":1: unexpected character '@'"},
      {"accelerators 1 {\n}", ":1: an empty accelerator table"},
      {"accelerators 1 {\n \"ab\" 5 }", ":2: an accelerator's key is one character, or ^ and a letter"},
      {"accelerators 1 { \"a\" 5 control }", ":1: shift and control need a virtkey accelerator"},
      {"accelerators 1 { 0x41 5 }", ":1: a key given as a number needs virtkey"},
      {"accelerators 1 { \"a\" 5 ascii virtkey }", ":1: an accelerator is either ascii or virtkey"},
      {"accelerators 1 { VK_F6 70000 virtkey }", ":1: accelerator command out of range"},
      {"toolbar 1 0 15 { button 5 }", ":1: a toolbar's pictures need a size"},
      {"toolbar 1 16 15 {\n button 0 }", ":1: a toolbar button needs a command other than 0"},
      {"toolbar 1 16 15 {\n knob 3 }", ":2: button or separator expected"},
  };
  for (const Case& c : cases) {
    qx::rc::Output output;
    std::string error;
    EXPECT_FALSE(Compile(c.script, output, error)) << c.script;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.script << " gave " << error;
    // Searching backwards from position 0 can match only at the start, so this asks that the error
    // begins with the script's path.
    EXPECT_EQ(error.rfind(folder_ + "/test.rsc", 0), 0u) << error;
  }
}

TEST_F(ScriptTest, AcceleratorTablesAreWrittenEntryByEntry) {
  qx::rc::Output output;
  std::string error;
  ASSERT_TRUE(Compile("define IDM_OPEN 201\n"
                      "accelerators 7 {\n"
                      "  \"o\" IDM_OPEN virtkey control\n"
                      "  VK_F6 204 virtkey\n"
                      "  \"^M\" 207\n"
                      "  VK_DELETE 0x1234 virtkey shift alt noinvert\n"
                      "}\n",
                      output, error))
      << error;
  // Each entry: flags, key, command and a pad, 16 bits each; the last
  // entry's flags carry 0x80.
  const std::vector<BYTE> expected = {
      0x09, 0, 'O', 0, 201, 0, 0, 0,  // Ctrl+O: the letter's key in upper case
      0x01, 0, 0x75, 0, 204, 0, 0, 0,  // F6
      0x00, 0, 0x0D, 0, 207, 0, 0, 0,  // the character Ctrl+M
      0x97, 0, 0x2E, 0, 0x34, 0x12, 0, 0,
  };
  // The flags add up from virtkey 1, noinvert 2, shift 4, control 8 and alt 0x10. Ctrl+O is 1 + 8
  // = 9; the last entry is 1 + 2 + 4 + 0x10 = 0x17, and with the end mark 0x80 it is 0x97. "^M"
  // becomes 'M' - 0x40 = 0x0D without virtkey, and the command 0x1234 is stored low byte first.
  EXPECT_EQ(Data(Module(output), ResourceName::Id(9), ResourceName::Id(7)), expected);
}

TEST_F(ScriptTest, ToolbarsKeepTheirPictureSizeAndCommands) {
  qx::rc::Output output;
  std::string error;
  ASSERT_TRUE(Compile("define ID_SAVE 57603\ntoolbar 128 16 15 { button 57600 separator button ID_SAVE }", output, error))
      << error;
  ASSERT_EQ(output.items.size(), 1u);
  EXPECT_EQ(output.items[0].type.id, kToolbarResourceType);
  // 16-bit values, low byte first: version 1, picture width 16, height 15, a count of 3, then the
  // commands. 57600 is 0xE100 and 57603 is 0xE103.
  const std::vector<BYTE> expected{1, 0, 16, 0, 15, 0, 3, 0, 0x00, 0xE1, 0, 0, 0x03, 0xE1};
  EXPECT_EQ(output.items[0].data, expected);
  ToolbarTemplate parsed;
  ASSERT_TRUE(ParseToolbarTemplate(output.items[0].data.data(), output.items[0].data.size(), parsed));
  // A separator is stored as command 0, which is why a button with command 0 is refused as a
  // fault.
  EXPECT_EQ(parsed.commands, (std::vector<WORD>{57600, 0, 57603}));
  // A count running past the data, or another version, is refused.
  std::vector<BYTE> cut(expected.begin(), expected.end() - 2);
  EXPECT_FALSE(ParseToolbarTemplate(cut.data(), cut.size(), parsed));
  std::vector<BYTE> version = expected;
  version[0] = 2;
  EXPECT_FALSE(ParseToolbarTemplate(version.data(), version.size(), parsed));
}

TEST_F(ScriptTest, SearchPathsFindIncludedHeaders) {
  const std::string other = qx::test::MakeScratchFolder("headers");
  WriteFile(other + "/ids.h", "#define IDS_X 5\n");
  qx::rc::Options options;
  // The header exists only in this second folder, so the include can succeed only through the
  // search path. The fixture's Compile passes no options, hence the direct call below.
  options.searchPaths = {other};
  qx::rc::Output output;
  std::string error;
  ASSERT_TRUE(qx::rc::CompileScript("include \"ids.h\" strings { IDS_X \"x\" }",
                                    folder_ + "/test.rsc", options, output, error))
      << error;
  ASSERT_EQ(output.items.size(), 1u);
  EXPECT_EQ(output.items[0].name.id, 1);  // ids 0-15 are block 1
}

TEST_F(ScriptTest, ScriptsJoinTheModuleAndShareItsStringBlocks) {
  WriteFile(folder_ + "/part.rsc", "language 0x0409\nstrings { 2 \"two\" }\nbitmap 7 \"one.bmp\"\n");
  WriteFile(folder_ + "/one.bmp", BmpFile());
  qx::rc::Output output;
  std::string error;
  // String 1 has no language statement and so gets 0x0409, the language the part sets for string
  // 2. With the same language and the same range of ids, the two must be merged.
  ASSERT_TRUE(Compile("script \"part.rsc\"\nstrings { 1 \"one\" }", output, error)) << error;
  std::vector<BYTE> image = Module(output);
  // Both strings sit in one block (ids 0-15), not in two blocks of the same name.
  size_t blocks = 0;
  for (const auto& item : output.items) blocks += item.type.id == 6 ? 1 : 0;
  EXPECT_EQ(blocks, 1u);
  EXPECT_FALSE(Data(image, ResourceName::Id(2), ResourceName::Id(7)).empty());
  EXPECT_EQ(output.inputs.size(), 2u);  // the part and its bitmap

  // A string given in two scripts, and a fault inside a part, name the part.
  WriteFile(folder_ + "/bad.rsc", "strings {\n 2 \"again\" }\n");
  // The path and line in the message are those of bad.rsc itself, not of the script that pulled it
  // in.
  EXPECT_FALSE(Compile("script \"part.rsc\"\nscript \"bad.rsc\"", output, error));
  EXPECT_NE(error.find("bad.rsc:2: string 2 given twice"), std::string::npos) << error;
  EXPECT_FALSE(Compile("script \"missing.rsc\"", output, error));
  EXPECT_NE(error.find("cannot read missing.rsc"), std::string::npos) << error;
}

}  // namespace
