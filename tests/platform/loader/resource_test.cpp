/*
 * Builds one set of sample resources in memory, packs it into a resource-only module image, and
 * checks that finding, loading and decoding give back what went in. The Sample functions are both
 * the input of the encoders and the expected values of the tests, so changing one moves both sides
 * together. ResourceTest writes the image as a device file and loads it as data, while the
 * directory tests hand bytes straight to ReadResourceDirectory, often after spoiling one field at
 * a fixed offset. One test compares that reader with llvm-readobj. The last fixture loads modules
 * through LoadLibraryW, where the machine type decides whether they are accepted.
 */
#include <cctype>
#include <cstdio>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/loader/resource_index.h"
#include "platform/loader/resource_writer.h"
#include "tests/support/device_test.h"

namespace {

using namespace qx::resource;

// Copies the characters without a terminator, so the size of a resource equals the length of its
// text: "german" is 6 bytes, which the language test counts on.
std::vector<BYTE> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Takes its arguments by value and moves them in, so a caller can pass a buffer and reuse it for
// the next item. The language defaults to US English, 0x0409; tests that care about language
// choice pass their own.
ResourceItem Item(ResourceName type, ResourceName name, std::vector<BYTE> data,
                  WORD language = 0x0409) {
  ResourceItem item;
  item.type = std::move(type);
  item.name = std::move(name);
  item.language = language;
  item.data = std::move(data);
  return item;
}

// The options argument holds flags of the classic form. State bits of the extended form have no
// argument here and are set on the result, as SampleMenu does.
MenuItem Entry(UINT id, std::u16string text, WORD options = 0) {
  MenuItem item;
  item.id = id;
  item.text = std::move(text);
  item.options = options;
  return item;
}

MenuItem Separator() {
  MenuItem item;
  item.separator = true;
  return item;
}

// The children are held by value, so a change made to a child after this call does not reach the
// popup.
MenuItem Popup(std::u16string text, std::vector<MenuItem> children) {
  MenuItem item;
  item.popup = true;
  item.text = std::move(text);
  item.children = std::move(children);
  return item;
}

// Covers a nested popup, a separator and an item after the nested popup, so a reader that loses
// its level shows up. What differs between the forms is chosen by the flag: help ids and state
// bits are set for the extended form and stay 0 in the classic one, which has no room for them.
MenuTemplate SampleMenu(bool extended) {
  MenuTemplate menu;
  menu.extended = extended;
  menu.helpId = extended ? 77 : 0;
  MenuItem exit = Entry(40027, u"E&xit");
  MenuItem grayed = Entry(40072, u"&Fixed", extended ? 0 : kMenuGrayed | kMenuChecked);
  // Must come before the popup is built, because the braces below copy this item. The classic form
  // expresses the same kind of thing through the options given in the line above.
  if (extended) grayed.state = 0x3 | 0x8;
  MenuItem options = Popup(u"&Options", {Entry(40007, u"Co&nnect"), Separator(), grayed,
                                         Popup(u"More", {Entry(40200, u"Capture")}), exit});
  // Set before menu.items copies the popup; later it would change just the local object.
  if (extended) options.helpId = 5;
  menu.items = {options, Entry(40021, u"&About")};
  return menu;
}

// Mixes each way a template can name something: a menu by ordinal, classes by ordinal and by text,
// and a title that is text, ordinal or absent. Negative values in x and cy check that coordinates
// survive as signed 16-bit numbers. Fields which the classic form cannot hold are set for the
// extended one alone, so the expected value in the classic round trip is the default.
DialogTemplate SampleDialog(bool extended) {
  DialogTemplate dialog;
  dialog.extended = extended;
  dialog.helpId = extended ? 9 : 0;
  dialog.style = 0x80C80080;
  dialog.exStyle = 0x8;
  dialog.x = -3, dialog.y = 4, dialog.cx = 135, dialog.cy = 119;
  dialog.menu.kind = TemplateName::Ordinal;
  dialog.menu.ordinal = 171;
  dialog.windowClass.kind = TemplateName::Text;
  dialog.windowClass.text = u"MyDialog";
  dialog.caption = u"Language";
  // The style above is given without the font flag. The round trip expects it back with
  // kDialogSetFont added, since the flag follows from this field.
  dialog.hasFont = true;
  dialog.pointSize = 8;
  if (extended) dialog.weight = 700, dialog.italic = 1, dialog.charSet = 2;
  dialog.typeface = u"Tahoma";
  DialogControl edit;
  edit.id = 1235;
  edit.style = 0x50A01004;
  edit.x = 0, edit.y = 0, edit.cx = 135, edit.cy = 119;
  edit.windowClass.kind = TemplateName::Ordinal;
  edit.windowClass.ordinal = 0x81;
  edit.title.kind = TemplateName::Text;
  edit.title.text = u"notice";
  DialogControl custom;
  // 70000 does not fit in 16 bits, so it proves that control ids are 32 bits wide in the extended
  // form. The classic form takes a small id, because its encoder refuses 70000.
  custom.id = extended ? 70000 : 7;
  custom.helpId = extended ? 12 : 0;
  custom.style = 0x50000000;
  custom.x = 1, custom.y = 2, custom.cx = 3, custom.cy = -4;
  custom.windowClass.kind = TemplateName::Text;
  custom.windowClass.text = u"SabliroxView";
  custom.title.kind = TemplateName::Ordinal;
  custom.title.ordinal = 120;
  // Three bytes is an odd length on purpose. Controls in a template start on 4-byte boundaries, so
  // the control after this one is read correctly just when the padding behind these bytes is
  // written and skipped.
  custom.creationData = {1, 2, 3};
  // Has no title and no creation data, which covers the empty variants, and stands last so that it
  // depends on the padding after the control before it.
  DialogControl bare;
  bare.id = 8;
  bare.windowClass.kind = TemplateName::Ordinal;
  bare.windowClass.ordinal = 0x80;
  dialog.controls = {edit, custom, bare};
  return dialog;
}

// A 2 x 2 bitmap of 4 bits per pixel with a 16-entry colour table.
std::vector<BYTE> SampleBitmap() {
  std::vector<BYTE> dib;
  // Writes the low byte first, as the bitmap format requires, whatever the byte order of the host.
  auto put32 = [&](DWORD v) {
    for (int i = 0; i < 4; ++i) dib.push_back(static_cast<BYTE>(v >> (8 * i)));
  };
  // The header is 40 bytes: these three fields take 12, the planes and bit count below take 4, and
  // the six fields after them take 24. The 16 in the last group is the number of colours and must
  // match the loop that writes the table.
  put32(40), put32(2), put32(2);
  dib.push_back(1), dib.push_back(0), dib.push_back(4), dib.push_back(0);
  put32(0), put32(8), put32(0), put32(0), put32(16), put32(0);
  // Sixteen entries of 4 bytes make 64 bytes, running from 0x000000 to 15 * 0x111111 = 0xFFFFFF.
  // The pixels therefore start at 40 + 64 = 104.
  for (int i = 0; i < 16; ++i) put32(static_cast<DWORD>(i * 0x111111));
  // Two pixels of 4 bits fill one byte, and rows are padded to 4 bytes, so each row is one byte of
  // pixels and three of padding. The whole bitmap is 104 + 8 = 112 bytes.
  for (BYTE b : {0x12, 0, 0, 0, 0x34, 0, 0, 0}) dib.push_back(b);
  return dib;
}

// The common content of the sample module. Many tests depend on exact ids, languages and sizes
// here, so an item added or changed can alter which resource a lookup picks, and which one is
// listed first.
std::vector<ResourceItem> SampleItems() {
  std::vector<ResourceItem> items;
  std::string error;
  // Strings are stored in blocks of 16, and block number is id / 16 + 1. Ids 0 and 1 share block
  // 1, 17 is slot 1 of block 2, 124 is slot 12 of block 8, and 65535 is the last slot of block
  // 4096. Block 1 thus has empty slots, and block 3 does not exist; the string test uses both.
  EXPECT_TRUE(EncodeStringTable({{0, u"zero"}, {1, u"one"}, {17, u"seventeen"},
                                 {124, u"Software\\Quorvane\\"}, {65535, u"last"}},
                                0x0409, items, error));
  // Each buffer serves two encodings in turn. That works because Item receives a copy, so the
  // bytes of the first template are already stored when the second one is encoded.
  std::vector<BYTE> menu, dialog;
  EXPECT_TRUE(EncodeMenuTemplate(SampleMenu(false), menu, error));
  items.push_back(Item(ResourceName::Id(4), ResourceName::Id(171), menu));
  EXPECT_TRUE(EncodeMenuTemplate(SampleMenu(true), menu, error));
  items.push_back(Item(ResourceName::Id(4), ResourceName::Text(u"ExMenu"), menu));
  EXPECT_TRUE(EncodeDialogTemplate(SampleDialog(false), dialog, error));
  items.push_back(Item(ResourceName::Id(5), ResourceName::Id(261), dialog));
  EXPECT_TRUE(EncodeDialogTemplate(SampleDialog(true), dialog, error));
  items.push_back(Item(ResourceName::Id(5), ResourceName::Id(262), dialog));
  items.push_back(Item(ResourceName::Id(2), ResourceName::Id(120), SampleBitmap()));
  items.push_back(Item(ResourceName::Text(u"WAVE"), ResourceName::Text(u"Beep"),
                       Bytes("RIFF....WAVEfmt ")));
  items.push_back(Item(ResourceName::Id(300), ResourceName::Id(7), Bytes("numbered")));
  // One name in two languages, neither of them neutral.
  items.push_back(Item(ResourceName::Id(10), ResourceName::Id(1), Bytes("german"), 0x0407));
  items.push_back(Item(ResourceName::Id(10), ResourceName::Id(1), Bytes("english"), 0x0409));
  // For this name a neutral version exists and must win over German. The next name has neither a
  // neutral nor a US English version, and its French item is added before the German one, to show
  // that the lowest language id is taken and not the first item added.
  items.push_back(Item(ResourceName::Id(10), ResourceName::Id(2), Bytes("german"), 0x0407));
  items.push_back(Item(ResourceName::Id(10), ResourceName::Id(2), Bytes("neutral"), 0));
  items.push_back(Item(ResourceName::Id(10), ResourceName::Id(3), Bytes("french"), 0x040C));
  items.push_back(Item(ResourceName::Id(10), ResourceName::Id(3), Bytes("german"), 0x0407));
  // A resource of no bytes: it must be found and have size 0, unlike one that is missing.
  items.push_back(Item(ResourceName::Id(10), ResourceName::Id(4), {}));
  return items;
}

// Building goes through the real writer, so the tests that read this image depend on it. A failed
// build is reported here with the writer's message, and the image is returned all the same.
std::vector<BYTE> SampleModule(WORD machine = kMachineArm) {
  std::vector<BYTE> image;
  std::string error;
  EXPECT_TRUE(BuildResourceModule(SampleItems(), machine, image, error)) << error;
  return image;
}

std::string AsString(const std::vector<BYTE>& bytes) { return {bytes.begin(), bytes.end()}; }

// Offsets in the images BuildResourceModule writes.
constexpr size_t kCoff = 0x44;
// The COFF header is 20 bytes and a 32-bit optional header is 224, giving 0x58 for the optional
// header and 0x138 for the section table. The tests that spoil fields add offsets to these, so
// they hold as long as the writer keeps this layout.
constexpr size_t kOptional = kCoff + 20;
constexpr size_t kSectionTable = kOptional + 224;
constexpr size_t kSectionData = 0x200;

// Overwrites four bytes in place, low byte first. The vector is not grown, so offset + 4 must lie
// within it; the region tests resize before they call this.
void Put32(std::vector<BYTE>& image, size_t offset, DWORD value) {
  for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<BYTE>(value >> (8 * i));
}
void Put16(std::vector<BYTE>& image, size_t offset, WORD value) {
  image[offset] = static_cast<BYTE>(value);
  image[offset + 1] = static_cast<BYTE>(value >> 8);
}
DWORD Get32(const std::vector<BYTE>& image, size_t offset) {
  DWORD value = 0;
  // The cast to DWORD comes before the shift, so a top byte of 0x80 or more, as in the offset of a
  // sub-directory, is not shifted into the sign bit of an int.
  for (int i = 0; i < 4; ++i) value |= DWORD(image[offset + i]) << (8 * i);
  return value;
}
// The directory of a module that must read cleanly.
std::vector<ResourceEntry> EntriesOf(const std::vector<BYTE>& image) {
  std::vector<ResourceEntry> entries;
  DWORD error;
  EXPECT_TRUE(ReadResourceDirectory(image.data(), image.size(), entries, error));
  return entries;
}

// Gives each test its own loaded copy of the sample module in a fresh device environment. Tests
// that need a second module use Load and free that handle themselves.
class ResourceTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    // The base must be set up first, since Load writes a device file. If the module does not load,
    // the assertion ends SetUp and the test body is not run.
    DeviceTest::SetUp();
    module_ = Load(u"\\Windows\\sample.sbx", SampleModule());
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    // Done in the reverse order of SetUp, so the module is released while the device environment
    // still exists.
    FreeLibrary(module_);
    DeviceTest::TearDown();
  }
  // The data-file flag means that the bytes are taken without judging them as a program. That lets
  // ResourceTest load an ARM image on any host, and even a cut one.
  HMODULE Load(const char16_t* path, const std::vector<BYTE>& image) {
    WriteDeviceFile(path, AsString(image));
    return LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  }
  // Goes through the whole chain of find, load, lock and size. The argument order is name then
  // type, as in FindResourceW, while FindResourceExW takes the type first. A missing resource
  // gives "<missing>", which keeps it apart from an empty one.
  std::string ResourceText(LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(module_, name, type);
    if (!found) return "<missing>";
    const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(module_, found)));
    return std::string(reinterpret_cast<const char*>(data), SizeofResource(module_, found));
  }

  HMODULE module_ = nullptr;
};

// Text names match in any case, and "#7" means the number 7, so "#7" with "#300" finds the same
// resource as the two integer forms.
TEST_F(ResourceTest, ResourcesAreFoundByNumberTextAndType) {
  EXPECT_TRUE(IsResourceModule(module_));
  EXPECT_EQ(ResourceText(u"Beep", u"WAVE"), "RIFF....WAVEfmt ");
  EXPECT_EQ(ResourceText(u"BEEP", u"wave"), "RIFF....WAVEfmt ");
  EXPECT_EQ(ResourceText(MAKEINTRESOURCE(7), MAKEINTRESOURCE(300)), "numbered");
  EXPECT_EQ(ResourceText(u"#7", u"#300"), "numbered");
  EXPECT_EQ(ResourceText(MAKEINTRESOURCE(120), RT_BITMAP), AsString(SampleBitmap()));

  HRSRC empty = FindResourceW(module_, MAKEINTRESOURCE(4), RT_RCDATA);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SizeofResource(module_, empty), 0u);
}

// The three errors follow the three levels of the directory: type, then name, then language. A
// lookup reports the first level at which it fails, which tells a caller how much of the request
// did exist.
TEST_F(ResourceTest, MissingResourcesSayWhatIsMissing) {
  struct Case {
    LPCWSTR name;
    LPCWSTR type;
    WORD language;
    DWORD error;
  } cases[] = {
      {MAKEINTRESOURCE(7), MAKEINTRESOURCE(301), 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {u"Boop", u"WAVE", 0, ERROR_RESOURCE_NAME_NOT_FOUND},
      {u"7", MAKEINTRESOURCE(300), 0, ERROR_RESOURCE_NAME_NOT_FOUND},  // text, not a number
      {MAKEINTRESOURCE(1), RT_RCDATA, 0x0411, ERROR_RESOURCE_LANG_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // Cleared for each case so that an error left by the previous one cannot pass for the expected
    // one.
    SetLastError(0);
    EXPECT_EQ(FindResourceExW(module_, c.type, c.name, c.language), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Handles that are not resources of this module.
  EXPECT_EQ(LoadResource(module_, nullptr), nullptr);
  // A size of 0 is ambiguous, because an empty resource has it too. The last error is what marks
  // this handle as invalid.
  EXPECT_EQ(SizeofResource(module_, reinterpret_cast<HRSRC>(static_cast<uintptr_t>(0x7777))), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // A null module stands for the program itself, not for the loaded sample. This test program
  // carries no resources, so the search ends before any type is looked at.
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCE(120), RT_BITMAP), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
}

// Name 1 has German and US English, name 2 German and neutral, name 3 French and German. Together
// they exercise each step of the choice, and the last lines show that asking for 0x0407 by id
// bypasses it: 6 bytes is "german", where "english" would be 7.
TEST_F(ResourceTest, TheLanguageIsChosenNeutralThenUsEnglishThenFirst) {
  EXPECT_EQ(ResourceText(MAKEINTRESOURCE(1), RT_RCDATA), "english");
  EXPECT_EQ(ResourceText(MAKEINTRESOURCE(2), RT_RCDATA), "neutral");
  EXPECT_EQ(ResourceText(MAKEINTRESOURCE(3), RT_RCDATA), "german");  // listed first by id
  HRSRC german = FindResourceExW(module_, RT_RCDATA, MAKEINTRESOURCE(1), 0x0407);
  ASSERT_NE(german, nullptr);
  EXPECT_EQ(SizeofResource(module_, german), 6u);
}

// The result counts characters without the terminator. A size of 6 for "seventeen" therefore
// leaves 5 characters and a terminator, and reports ERROR_INSUFFICIENT_BUFFER; a size of 1 leaves
// room for the terminator alone. Id 0x10000 must fail and not be cut to 16 bits, which would turn
// it into id 0 and find "zero".
TEST_F(ResourceTest, LoadStringCopiesCutsAndPoints) {
  struct Case {
    UINT id;
    int size;
    int result;
    std::u16string text;
    DWORD error;
  } cases[] = {
      {1, 100, 3, u"one", ERROR_SUCCESS},
      {17, 100, 9, u"seventeen", ERROR_SUCCESS},
      {65535, 100, 4, u"last", ERROR_SUCCESS},
      {124, 100, 18, u"Software\\Quorvane\\", ERROR_SUCCESS},
      {17, 6, 5, u"seven", ERROR_INSUFFICIENT_BUFFER},
      {17, 1, 0, u"", ERROR_INSUFFICIENT_BUFFER},
      {2, 100, 0, u"", ERROR_RESOURCE_NAME_NOT_FOUND},   // empty slot of a present block
      {40, 100, 0, u"", ERROR_RESOURCE_NAME_NOT_FOUND},  // no block
      {0x10000, 100, 0, u"", ERROR_RESOURCE_NAME_NOT_FOUND},
  };
  for (const Case& c : cases) {
    WCHAR buffer[101];  // one more than any size given, to see a write past it
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // A value that none of the cases expects. Success must replace it with ERROR_SUCCESS, so the
    // call has to set the last error on both outcomes.
    SetLastError(12345);
    EXPECT_EQ(LoadStringW(module_, c.id, buffer, c.size), c.result) << c.id;
    EXPECT_EQ(std::u16string(buffer), c.text) << c.id;
    EXPECT_EQ(GetLastError(), c.error) << c.id;
    // Filled with '#' above, so the element just past the size given shows any overrun. The
    // largest size is 100, which makes index 100 the last one of the buffer.
    EXPECT_EQ(buffer[c.size], u'#') << "wrote past the buffer for " << c.id;
  }
  // Size 0: a pointer to the text in the module.
  const WCHAR* text = nullptr;
  // With size 0 the buffer argument is really the address of a pointer, hence the cast. The text
  // in the module is stored by length and need not end in a zero, so the check below builds its
  // string from the pointer and the returned 9.
  EXPECT_EQ(LoadStringW(module_, 17, reinterpret_cast<LPWSTR>(&text), 0), 9);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text, 9), u"seventeen");

  std::u16string whole;
  EXPECT_TRUE(LoadStringText(module_, 124, whole));
  EXPECT_EQ(whole, u"Software\\Quorvane\\");
  EXPECT_FALSE(LoadStringText(module_, 2, whole));
  EXPECT_EQ(LoadStringW(module_, 1, nullptr, 10), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Recurses through the popups and ends at items without children. The size is asserted before
// indexing; that assertion leaves this call alone, so the caller goes on with its next item and
// the test is still marked as failed.
void ExpectSameItems(const std::vector<MenuItem>& got, const std::vector<MenuItem>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // A separator has no id of its own after a round trip, so 0 is expected for it whatever the
    // wanted item holds.
    EXPECT_EQ(got[i].id, want[i].separator ? 0u : want[i].id);
    EXPECT_EQ(got[i].text, want[i].text);
    EXPECT_EQ(got[i].options, want[i].options);
    EXPECT_EQ(got[i].state, want[i].state);
    EXPECT_EQ(got[i].helpId, want[i].helpId);
    EXPECT_EQ(got[i].popup, want[i].popup);
    EXPECT_EQ(got[i].separator, want[i].separator);
    ExpectSameItems(got[i].children, want[i].children);
  }
}

// Each form is stored under a different kind of name, a number and a text, and the text is asked
// for in lower case. Loading thus checks both the format detection and the name lookup.
TEST_F(ResourceTest, MenusOfBothFormsComeBackAsWritten) {
  struct Case {
    LPCWSTR name;
    bool extended;
  } cases[] = {{MAKEINTRESOURCE(171), false}, {u"exmenu", true}};
  for (const Case& c : cases) {
    HMENU menu = LoadMenuW(module_, c.name);
    ASSERT_NE(menu, nullptr);
    MenuTemplate got;
    ASSERT_TRUE(MenuOf(menu, got));
    const MenuTemplate want = SampleMenu(c.extended);
    EXPECT_EQ(got.extended, c.extended);
    EXPECT_EQ(got.helpId, want.helpId);
    ExpectSameItems(got.items, want.items);
    EXPECT_TRUE(ReleaseMenu(menu));
    // A released handle must stop resolving. Otherwise a caller could go on using a menu that is
    // gone.
    EXPECT_FALSE(MenuOf(menu, got));
  }
  EXPECT_EQ(LoadMenuW(module_, MAKEINTRESOURCE(99)), nullptr);
}

TEST_F(ResourceTest, DialogsOfBothFormsComeBackAsWritten) {
  for (bool extended : {false, true}) {
    DialogTemplate got;
    ASSERT_TRUE(LoadDialogTemplate(module_, MAKEINTRESOURCE(extended ? 262 : 261), got));
    const DialogTemplate want = SampleDialog(extended);
    EXPECT_EQ(got.extended, extended);
    EXPECT_EQ(got.helpId, want.helpId);
    // The flag is expected although SampleDialog does not set it, because a template that carries
    // a font has to announce it in its style.
    EXPECT_EQ(got.style, want.style | kDialogSetFont);
    EXPECT_EQ(got.exStyle, want.exStyle);
    EXPECT_EQ(std::vector<SHORT>({got.x, got.y, got.cx, got.cy}),
              std::vector<SHORT>({-3, 4, 135, 119}));
    EXPECT_EQ(got.menu.kind, TemplateName::Ordinal);
    EXPECT_EQ(got.menu.ordinal, 171);
    EXPECT_EQ(got.windowClass.text, u"MyDialog");
    EXPECT_EQ(got.caption, u"Language");
    EXPECT_TRUE(got.hasFont);
    EXPECT_EQ(got.pointSize, 8);
    EXPECT_EQ(got.weight, want.weight);
    EXPECT_EQ(got.italic, want.italic);
    EXPECT_EQ(got.charSet, want.charSet);
    EXPECT_EQ(got.typeface, u"Tahoma");
    // An assertion, since the loop and the class names below index three controls.
    ASSERT_EQ(got.controls.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      const DialogControl& g = got.controls[i];
      const DialogControl& w = want.controls[i];
      EXPECT_EQ(g.id, w.id);
      EXPECT_EQ(g.helpId, w.helpId);
      EXPECT_EQ(g.style, w.style);
      EXPECT_EQ(std::vector<SHORT>({g.x, g.y, g.cx, g.cy}),
                std::vector<SHORT>({w.x, w.y, w.cx, w.cy}));
      EXPECT_EQ(g.windowClass.kind, w.windowClass.kind);
      EXPECT_EQ(g.title.kind, w.title.kind);
      EXPECT_EQ(g.title.text, w.title.text);
      EXPECT_EQ(g.title.ordinal, w.title.ordinal);
      EXPECT_EQ(g.creationData, w.creationData);
    }
    // Ordinals 0x81 and 0x80 are turned into the class names "Edit" and "Button", while a class
    // given as text comes back unchanged.
    EXPECT_EQ(ControlClassName(got.controls[0].windowClass), u"Edit");
    EXPECT_EQ(ControlClassName(got.controls[1].windowClass), u"SabliroxView");
    EXPECT_EQ(ControlClassName(got.controls[2].windowClass), u"Button");
  }
}

TEST_F(ResourceTest, BitmapsAreTheDeviceIndependentBits) {
  std::vector<BYTE> dib;
  BitmapInfo info;
  ASSERT_TRUE(LoadBitmapBits(module_, MAKEINTRESOURCE(120), dib, info));
  EXPECT_EQ(dib, SampleBitmap());
  EXPECT_EQ(info.width, 2);
  EXPECT_EQ(info.height, 2);
  EXPECT_EQ(info.bitCount, 4);
  EXPECT_EQ(info.colorsUsed, 16u);
  // The pixels follow the 40-byte header and 16 colours of 4 bytes, at 104. The stride is one byte
  // of pixels per row rounded up to 4.
  EXPECT_EQ(info.bitsOffset, 40u + 64u);
  EXPECT_EQ(info.stride, 4u);
  EXPECT_FALSE(LoadBitmapBits(module_, MAKEINTRESOURCE(121), dib, info));
}

// Each case changes one byte of a good bitmap, the low byte of the named field, or keeps that byte
// as it is and cuts the end. In the two cut cases the value 40 is what the header already holds,
// so the cut alone causes the refusal: 109 of 112 bytes in one, 30 of the 40 header bytes in the
// other.
TEST(BitmapParse, RefusesBitmapsThatDoNotHoldTogether) {
  struct Case {
    const char* what;
    size_t offset;
    BYTE value;
    size_t cut;  // bytes kept, 0 for all
  } cases[] = {
      {"header size", 0, 20, 0},
      {"bits per pixel", 14, 5, 0},
      {"planes", 12, 2, 0},
      {"zero width", 4, 0, 0},
      {"colour table larger than the bits allow", 32, 200, 0},
      {"pixels cut short", 0, 40, 40 + 64 + 5},
      {"header cut short", 0, 40, 30},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> dib = SampleBitmap();
    dib[c.offset] = c.value;
    if (c.cut) dib.resize(c.cut);
    BitmapInfo info;
    EXPECT_FALSE(ParseBitmap(dib.data(), dib.size(), info)) << c.what;
  }
  BitmapInfo info;
  std::vector<BYTE> dib = SampleBitmap();
  // The untouched bitmap must parse; without this, the refusals above could come from a sample
  // that was bad to begin with.
  EXPECT_TRUE(ParseBitmap(dib.data(), dib.size(), info));
}

// The data letters reveal the order in which the directory lists the items: text names come before
// numbers at each level, texts are sorted without regard to case and numbers by value. So Alpha/A,
// Alpha/b, zeta, 2, 10 gives d, c, b, e, a.
TEST(ResourceWriter, OrdersTheDirectoryAndRefusesDuplicates) {
  std::vector<ResourceItem> items = {
      Item(ResourceName::Id(10), ResourceName::Id(9), Bytes("a")),
      Item(ResourceName::Text(u"zeta"), ResourceName::Id(1), Bytes("b")),
      Item(ResourceName::Text(u"Alpha"), ResourceName::Text(u"b"), Bytes("c")),
      Item(ResourceName::Text(u"Alpha"), ResourceName::Text(u"A"), Bytes("d")),
      Item(ResourceName::Id(2), ResourceName::Id(1), Bytes("e")),
  };
  std::vector<BYTE> image;
  std::string error;
  ASSERT_TRUE(BuildResourceModule(items, kMachineX86, image, error)) << error;
  std::vector<std::string> order;
  for (const ResourceEntry& e : EntriesOf(image)) {
    order.push_back(std::string(reinterpret_cast<const char*>(image.data() + e.fileOffset),
                                e.size));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"d", "c", "b", "e", "a"}));

  // Differs from the stored Alpha/A in case alone and has the same language. Lookups ignore case,
  // so the two could not be told apart and the writer must refuse them.
  items.push_back(Item(ResourceName::Text(u"ALPHA"), ResourceName::Text(u"a"), Bytes("x")));
  EXPECT_FALSE(BuildResourceModule(items, kMachineX86, image, error));
  EXPECT_NE(error.find("same type"), std::string::npos);
}

// Checks the limits of 16-bit fields. An id of 70000 exceeds 65535 in a classic menu or dialog but
// fits the 32-bit id of an extended menu. Creation data and strings carry a 16-bit length, so
// 0x10000, one more than the maximum, is refused for both.
TEST(ResourceWriter, RefusesWhatATemplateCannotHold) {
  std::vector<BYTE> out;
  std::string error;
  MenuTemplate menu;
  menu.items = {Entry(70000, u"big")};
  EXPECT_FALSE(EncodeMenuTemplate(menu, out, error));
  menu.extended = true;
  EXPECT_TRUE(EncodeMenuTemplate(menu, out, error));

  DialogTemplate dialog = SampleDialog(false);
  dialog.controls[0].id = 70000;
  EXPECT_FALSE(EncodeDialogTemplate(dialog, out, error));
  dialog = SampleDialog(true);
  dialog.controls[0].creationData.resize(0x10000);
  EXPECT_FALSE(EncodeDialogTemplate(dialog, out, error));

  std::vector<ResourceItem> blocks;
  EXPECT_FALSE(EncodeStringTable({{1, std::u16string(0x10000, u'x')}}, 0, blocks, error));
}

// Tries each length from 0 up to the full file. The turning point is the end of the last
// resource's data, not the end of the file, because padding behind it holds nothing the reader
// needs.
TEST(ResourceDirectory, EveryTruncationIsRefusedUntilTheLastByteOfData) {
  const std::vector<BYTE> image = SampleModule();
  const std::vector<ResourceEntry> whole = EntriesOf(image);
  DWORD error;
  size_t end = 0;
  // Directory order need not be file order, so the end is the maximum over the entries and not
  // that of the last one.
  for (const ResourceEntry& e : whole) end = std::max(end, e.fileOffset + e.size);
  for (size_t length = 0; length <= image.size(); ++length) {
    // A copy of exactly `length` bytes, so a read past it is a fault the
    // sanitizers see.
    std::vector<BYTE> cut(image.begin(), image.begin() + static_cast<ptrdiff_t>(length));
    std::vector<ResourceEntry> entries;
    const bool ok = ReadResourceDirectory(cut.data(), cut.size(), entries, error);
    ASSERT_EQ(ok, length >= end) << length;
    if (ok) {
      EXPECT_EQ(entries.size(), whole.size());
    } else {
      EXPECT_EQ(error, static_cast<DWORD>(ERROR_BAD_EXE_FORMAT)) << length;
    }
  }
}

// Each case spoils a single field of a good image, going from the file header inward to the
// directory. An image without a resource entry is a sound module that has none, hence its
// different error; the others count as a bad format.
TEST(ResourceDirectory, MalformedFieldsMakeTheModuleUnreadable) {
  const std::vector<BYTE> good = SampleModule();
  std::vector<ResourceEntry> entries = EntriesOf(good);
  DWORD error;
  // The first type's directory.
  const size_t typeDirectory = kSectionData + (Get32(good, kSectionData + 20) & 0x7FFFFFFF);

  // In the root table, the count of numbered entries is at 14 and the first entry starts at 16:
  // its name, then at 20 its target. The top bit of a target marks a sub-directory and that of a
  // name marks a text; the other bits are an offset from the start of the resources. So 0x80000000
  // is the root itself, and 0x8000FFF0 lies past the end. Clearing the top bit at byte 23 turns a
  // directory into a leaf.
  struct Case {
    const char* what;
    std::function<void(std::vector<BYTE>&)> spoil;
    DWORD error;
  } cases[] = {
      {"no MZ", [](auto& m) { m[1] = 'X'; }, ERROR_BAD_EXE_FORMAT},
      {"PE header beyond the file", [](auto& m) { Put32(m, 0x3C, 0xFFFFFFF0); },
       ERROR_BAD_EXE_FORMAT},
      {"no PE signature", [](auto& m) { m[0x41] = 'X'; }, ERROR_BAD_EXE_FORMAT},
      {"optional header beyond the file", [](auto& m) { Put16(m, kCoff + 16, 0xFFFF); },
       ERROR_BAD_EXE_FORMAT},
      {"unknown optional header", [](auto& m) { Put16(m, kOptional, 0x999); },
       ERROR_BAD_EXE_FORMAT},
      {"too many sections", [](auto& m) { Put16(m, kCoff + 2, 0x2000); }, ERROR_BAD_EXE_FORMAT},
      {"no sections", [](auto& m) { Put16(m, kCoff + 2, 0); }, ERROR_BAD_EXE_FORMAT},
      {"no resources", [](auto& m) { Put32(m, kOptional + 96 + 16, 0); },
       ERROR_RESOURCE_DATA_NOT_FOUND},
      {"resources outside every section", [](auto& m) { Put32(m, kOptional + 96 + 16, 0x9000); },
       ERROR_BAD_EXE_FORMAT},
      {"section data beyond the file", [](auto& m) { Put32(m, kSectionTable + 20, 0x7FFFFF00); },
       ERROR_BAD_EXE_FORMAT},
      {"root claims more entries than it holds",
       [](auto& m) { Put16(m, kSectionData + 14, 0xFFFF); }, ERROR_BAD_EXE_FORMAT},
      {"a type that is no directory",
       [](auto& m) { m[kSectionData + 23] &= 0x7F; }, ERROR_BAD_EXE_FORMAT},
      {"a type that leads back to the root",
       [](auto& m) { Put32(m, kSectionData + 20, 0x80000000); }, ERROR_BAD_EXE_FORMAT},
      {"a name beyond the directory",
       [](auto& m) { Put32(m, kSectionData + 16, 0x8000FFF0); }, ERROR_BAD_EXE_FORMAT},
      {"a number above 16 bits", [](auto& m) { Put32(m, kSectionData + 16, 0x00012345); },
       ERROR_BAD_EXE_FORMAT},
      {"a sub-directory beyond the directory",
       [typeDirectory](auto& m) { Put32(m, typeDirectory + 20, 0x8000FFF0); },
       ERROR_BAD_EXE_FORMAT},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that the faults do not add up and hide which one was
    // detected.
    std::vector<BYTE> image = good;
    c.spoil(image);
    EXPECT_FALSE(ReadResourceDirectory(image.data(), image.size(), entries, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    // The vector still holds the good module's entries when the first case runs, so a failed read
    // must empty what it was given and not merely leave it alone.
    EXPECT_TRUE(entries.empty()) << c.what;
  }
}

TEST(ResourceDirectory, DataOutsideItsSectionIsRefused) {
  const std::vector<BYTE> good = SampleModule();
  std::vector<ResourceEntry> entries = EntriesOf(good);
  DWORD error;
  // Find the data entry of the first leaf by its RVA in the section.
  size_t field = 0;
  // Looks for the value on 4-byte steps, since directory fields are aligned so. Zero doubles as
  // "not found", which is unambiguous because the search begins at 0x200.
  for (size_t at = kSectionData; at + 4 <= good.size() && !field; at += 4)
    if (Get32(good, at) == entries[0].dataRva) field = at;
  ASSERT_NE(field, 0u);
  // The size field follows the RVA, hence field + 4. The last value tests overflow: the first
  // entry is the 16-byte WAVE, and 0xFFFFFFF0 + 16 wraps to 0 in 32 bits, so an end computed in
  // that width would look as if it lay inside the section.
  for (auto spoil : std::vector<std::pair<size_t, DWORD>>{
           {field, 0x50000}, {field + 4, 0x7FFFFFFF}, {field, 0xFFFFFFF0}}) {
    std::vector<BYTE> image = good;
    Put32(image, spoil.first, spoil.second);
    EXPECT_FALSE(ReadResourceDirectory(image.data(), image.size(), entries, error));
  }
}

// A resource region of directory tables: each table's entries are numbered
// from 1 and all point at one target.
class RegionBuilder {
 public:
  // Appends a table; returns its offset.
  DWORD Table(WORD count, DWORD target) {
    const size_t start = region_.size();
    // A table is a 16-byte header followed by 8 bytes per entry. A caller can therefore work out
    // the offsets of later tables in advance, which it must, as a target is written before the
    // table it refers to exists.
    region_.resize(start + 16 + count * 8u, 0);
    region_[start + 14] = static_cast<BYTE>(count), region_[start + 15] = static_cast<BYTE>(count >> 8);
    for (WORD i = 0; i < count; ++i) {
      const size_t e = start + 16 + i * 8u;
      region_[e] = static_cast<BYTE>(i + 1), region_[e + 1] = static_cast<BYTE>((i + 1) >> 8);
      // The target is stored as given. The caller sets the top bit for a sub-directory and leaves
      // it clear for a data entry.
      for (int b = 0; b < 4; ++b) region_[e + 4 + b] = static_cast<BYTE>(target >> (8 * b));
    }
    return static_cast<DWORD>(start);
  }
  // Gives direct access so that a test can append a data entry behind its tables, which Table does
  // not write.
  std::vector<BYTE>& Bytes() { return region_; }
  // The sample module with this region as its whole resource section.
  std::vector<BYTE> Module() const {
    // Keeps the sample's headers and replaces everything from 0x200 on. The file part is padded to
    // a multiple of 0x200, so a region of 7264 bytes takes 7680. The section's virtual size and
    // the resource directory size get the unpadded length, and the raw size the padded one; all
    // three must be updated, or the headers would still describe the old section.
    std::vector<BYTE> image = SampleModule();
    image.resize(kSectionData);
    image.insert(image.end(), region_.begin(), region_.end());
    image.resize(kSectionData + ((region_.size() + 0x1FF) & ~size_t{0x1FF}), 0);
    Put32(image, kSectionTable + 8, static_cast<DWORD>(region_.size()));
    Put32(image, kSectionTable + 16, static_cast<DWORD>(image.size() - kSectionData));
    Put32(image, kOptional + 96 + 20, static_cast<DWORD>(region_.size()));
    return image;
  }

 private:
  std::vector<BYTE> region_;
};

// Three levels of 300 entries that all share one sub-directory would list
// 27 million leaves: refused rather than walked.
TEST(ResourceDirectory, SharedDirectoriesCannotMultiplyTheWalk) {
  RegionBuilder region;
  const WORD n = 300;
  // With 300 entries a table takes 16 + 2400 = 2416 bytes, so the tables sit at 0, 2416 and 4832
  // and the data entry at 7248. These must match the order of the Table calls below.
  const DWORD level2 = 16 + n * 8u, leaf = level2 * 3;
  region.Table(n, 0x80000000u | level2);
  region.Table(n, 0x80000000u | (level2 * 2));
  region.Table(n, leaf);
  region.Bytes().resize(leaf + 16, 0);
  // A data entry begins with the RVA and the size of the data. One byte at 0x1000 lies inside the
  // section, so the leaf itself is valid and the refusal is due to the number of leaves.
  Put32(region.Bytes(), leaf, 0x1000);
  Put32(region.Bytes(), leaf + 4, 1);
  const std::vector<BYTE> image = region.Module();
  std::vector<ResourceEntry> entries;
  DWORD error;
  EXPECT_FALSE(ReadResourceDirectory(image.data(), image.size(), entries, error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
}

// Types that all point at one directory of names, each pointing at one
// empty directory, list no leaf at all but would cost types x names
// directory reads (here 16 million): the walk itself is bounded.
TEST(ResourceDirectory, SharedEmptyDirectoriesCannotMultiplyTheWalk) {
  RegionBuilder region;
  const WORD n = 4000;
  // The tables are at 0, 32016 and 64032. A limit that counted leaves would not notice this shape,
  // since the last table has no entries.
  const DWORD names = 16 + n * 8u, empty = names * 2;
  region.Table(n, 0x80000000u | names);
  region.Table(n, 0x80000000u | empty);
  region.Table(0, 0);
  const std::vector<BYTE> image = region.Module();
  std::vector<ResourceEntry> entries;
  DWORD error;
  EXPECT_FALSE(ReadResourceDirectory(image.data(), image.size(), entries, error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
  EXPECT_TRUE(entries.empty());
}

// The same shapes within the bound read cleanly: a directory of many names
// that each hold one leaf.
TEST(ResourceDirectory, ManyNamesWithinTheBoundAreRead) {
  RegionBuilder region;
  const WORD n = 3000;
  // The tables are at 0, 24 and 24040, and the leaf is at 24064. The walk reads one root, one
  // directory of names and 3000 times the shared language table, so sharing as such is accepted;
  // it is the total that is limited.
  const DWORD names = 16 + 8;
  const DWORD languages = names + 16 + n * 8u;
  const DWORD leaf = languages + 16 + 8;
  region.Table(1, 0x80000000u | names);
  region.Table(n, 0x80000000u | languages);
  region.Table(1, leaf);
  region.Bytes().resize(leaf + 16, 0);
  Put32(region.Bytes(), leaf, 0x1000);
  Put32(region.Bytes(), leaf + 4, 1);
  const std::vector<BYTE> image = region.Module();
  EXPECT_EQ(EntriesOf(image).size(), size_t{n});
}

// The directory is read once, when the module is loaded; finding, loading
// and listing resources afterwards reads it no more.
TEST_F(ResourceTest, TheDirectoryIsReadOnceWhenTheModuleIsLoaded) {
  // Taken after SetUp has loaded its own module, and compared as a difference, because the counter
  // is not reset between tests.
  const size_t before = qx::resource::DirectoryWalks();
  HMODULE again = Load(u"\\Windows\\sample2.sbx", SampleModule());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(qx::resource::DirectoryWalks(), before + 1);
  WCHAR buffer[40];
  for (int i = 0; i < 5; ++i) {
    EXPECT_GT(LoadStringW(again, 17, buffer, 40), 0);
    HRSRC found = FindResourceW(again, MAKEINTRESOURCE(120), RT_BITMAP);
    ASSERT_NE(found, nullptr);
    EXPECT_NE(LoadResource(again, found), nullptr);
    EXPECT_TRUE(IsResourceModule(again));
  }
  EXPECT_EQ(qx::resource::DirectoryWalks(), before + 1);
  FreeLibrary(again);
}

TEST_F(ResourceTest, ABrokenModuleHasNoResources) {
  std::vector<BYTE> image = SampleModule();
  // Leaves the headers whole and 0x100 bytes of the resource section, so the failure comes from
  // the resources and not from the file header.
  image.resize(0x300);
  HMODULE broken = Load(u"\\Windows\\broken.sbx", image);
  ASSERT_NE(broken, nullptr);  // loading a data file reads bytes only
  EXPECT_FALSE(IsResourceModule(broken));
  // Starts with text so that the check below shows the failed call emptied the buffer. A caller
  // that ignores the result then reads an empty string and not old content.
  WCHAR buffer[20] = u"x";
  EXPECT_EQ(LoadStringW(broken, 1, buffer, 20), 0);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
  EXPECT_EQ(FindResourceW(broken, u"Beep", u"WAVE"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
  // A handle found in the good module is refused by the broken one.
  HRSRC found = FindResourceW(module_, MAKEINTRESOURCE(120), RT_BITMAP);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(LoadResource(broken, found), nullptr);
  FreeLibrary(broken);
}

// The outside reader: llvm-readobj from Debian's llvm package.
std::string RunReadobj(const std::string& path, bool& ran) {
  // Stays false when the pipe cannot be opened and becomes true when the command ends with status
  // 0, so empty output from a failure is not taken for a module without resources.
  ran = false;
  std::string command = "llvm-readobj --coff-resources '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string output;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  // The output has been read to its end by now. Closing earlier could make the tool fail on a
  // broken pipe and spoil the status.
  ran = pclose(pipe) == 0;
  return output;
}

// The shell's own "command -v" succeeds when the tool is on the path, which avoids running it just
// to find out.
bool HaveReadobj() { return std::system("command -v llvm-readobj >/dev/null 2>&1") == 0; }

// "Type: WAVE [", "Name: (ID 7) [", "Type: BITMAP (ID 2) [", "Type: ID 300 [".
ResourceName ReadobjName(const std::string& line) {
  // Takes what stands between ": " and the last " [". For "Type: BITMAP (ID 2) [" that is "BITMAP
  // (ID 2)", and the number after "(ID " is used, since the word is just the tool's label for it.
  // "ID 300" gives 300. A value with neither form is a text name.
  const size_t colon = line.find(": ");
  const std::string value = line.substr(colon + 2, line.rfind(" [") - colon - 2);
  const size_t id = value.find("(ID ");
  if (id != std::string::npos)
    return ResourceName::Id(static_cast<WORD>(std::stoul(value.substr(id + 4))));
  if (value.rfind("ID ", 0) == 0) return ResourceName::Id(static_cast<WORD>(std::stoul(value.substr(3))));
  return ResourceName::Text(qx::WidenUtf8(value));
}

TEST(ResourceDirectory, AgreesWithLlvmReadobj) {
  if (!HaveReadobj())
    GTEST_FAIL() << "llvm-readobj is not installed (Debian package llvm; scripts/setup installs it)";
  for (WORD machine : {kMachineArm, kMachineX86}) {
    const std::vector<BYTE> image = SampleModule(machine);
    const std::string path = qx::test::MakeScratchFolder("readobj") + "/sample.sbx";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the tool opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
    bool ran;
    const std::string dump = RunReadobj(path, ran);
    ASSERT_TRUE(ran) << dump;

    std::vector<ResourceEntry> theirs;
    // Kept across leaves on purpose. The tool prints a type once for all its names and a name once
    // for all its languages, so a new leaf inherits what was last seen at the outer levels.
    ResourceEntry current;
    std::vector<BYTE>* data = nullptr;
    std::vector<std::vector<BYTE>> theirData;
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
      const size_t start = line.find_first_not_of(' ');
      if (start == std::string::npos) continue;
      const std::string text = line.substr(start);
      if (text.rfind("Type: ", 0) == 0) {
        current.type = ReadobjName(text);
      } else if (text.rfind("Name: ", 0) == 0) {
        current.name = ReadobjName(text);
      } else if (text.rfind("Language: ", 0) == 0) {
        current.language = ReadobjName(text).id;
      } else if (text.rfind("DataRVA: ", 0) == 0) {
        current.dataRva = static_cast<DWORD>(std::stoul(text.substr(9), nullptr, 16));
      } else if (text.rfind("DataSize: ", 0) == 0) {
        current.size = static_cast<DWORD>(std::stoul(text.substr(10)));
      } else if (text.rfind("Codepage: ", 0) == 0) {
        current.codePage = static_cast<DWORD>(std::stoul(text.substr(10)));
        // The code page is taken as the last field of a leaf, so the record is complete here. The
        // hex lines that follow belong to the vector opened below.
        theirs.push_back(current);
        theirData.emplace_back();
        // Growing theirData can move its elements, which is why the pointer is renewed each time
        // one is added.
        data = &theirData.back();
      } else if (data && text.size() > 6 && text[4] == ':' && isxdigit(text[0])) {
        // "0000: 28000000 78000000 ... |text|": hex groups up to the bar.
        const std::string hex = text.substr(6, text.find('|') - 6);
        // Reads two digits at a time. The extra step at the end of the body skips the second
        // digit, and a space moves on by one, so "28000000 78" gives 28, 00, 00, 00, 78.
        for (size_t i = 0; i + 1 < hex.size(); ++i) {
          if (hex[i] == ' ' || hex[i + 1] == ' ') continue;
          data->push_back(static_cast<BYTE>(std::stoul(hex.substr(i, 2), nullptr, 16)));
          ++i;
        }
      }
    }

    const std::vector<ResourceEntry> ours = EntriesOf(image);
    ASSERT_EQ(ours.size(), theirs.size());
    // Compares by position, so both readers must list the leaves in the same order as well as with
    // the same fields. An empty resource prints no hex lines and matches as an empty vector.
    for (size_t i = 0; i < ours.size(); ++i) {
      EXPECT_TRUE(ours[i].type == theirs[i].type) << i;
      EXPECT_TRUE(ours[i].name == theirs[i].name) << i;
      EXPECT_EQ(ours[i].language, theirs[i].language) << i;
      EXPECT_EQ(ours[i].dataRva, theirs[i].dataRva) << i;
      EXPECT_EQ(ours[i].size, theirs[i].size) << i;
      EXPECT_EQ(ours[i].codePage, theirs[i].codePage) << i;
      EXPECT_EQ(std::vector<BYTE>(image.begin() + static_cast<ptrdiff_t>(ours[i].fileOffset),
                                  image.begin() + static_cast<ptrdiff_t>(ours[i].fileOffset +
                                                                         ours[i].size)),
                theirData[i])
          << i;
    }
  }
}

}  // namespace

namespace {

// LoadLibrary of a resource-only module: the machine must be the one
// GetSystemInfo reports; it then serves its resources and exports nothing.
class ResourceLibraryTest : public qx::test::DeviceTest {
 protected:
  void TearDown() override {
    // The desktop world is a process-wide setting, and a failed assertion can leave a test while
    // it is on. Restoring it here keeps it from reaching the next test, and it comes before the
    // base cleans up its device environment.
    qx::platform::UseDeviceWorld();
    DeviceTest::TearDown();
  }
  void Install(const char16_t* path, const std::vector<BYTE>& image) {
    WriteDeviceFile(path, AsString(image));
  }
};

// The smallest useful module: one string of 13 characters, stored in slot 5 of block 7, as 101 = 6
// * 16 + 5. It is built for either machine so that tests can vary the machine alone.
std::vector<BYTE> StringModule(WORD machine) {
  std::vector<ResourceItem> items;
  std::string error;
  EXPECT_TRUE(EncodeStringTable({{101, u"Host profiles"}}, 0x0409, items, error)) << error;
  std::vector<BYTE> image;
  EXPECT_TRUE(BuildResourceModule(items, machine, image, error)) << error;
  return image;
}

// The device world accepts ARM and the desktop world x86; the other two pairs must fail. Unlike a
// load as a data file, LoadLibraryW checks the machine even though the module holds no code.
TEST_F(ResourceLibraryTest, AModuleForThisMachineLoadsAsResources) {
  struct Case {
    bool desktop;
    WORD machine;
    DWORD error;  // 0: loads
  } cases[] = {
      {false, kMachineArm, 0},
      {false, kMachineX86, ERROR_BAD_EXE_FORMAT},
      {true, kMachineX86, 0},
      {true, kMachineArm, ERROR_BAD_EXE_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "desktop " << c.desktop << " machine " << c.machine);
    // Needed at the start of each round, because the previous one may have switched to the desktop
    // world and the file is written under a device path.
    qx::platform::UseDeviceWorld();
    const std::string host = WriteDeviceFile(u"\\Windows\\ResourceENU_7_3.dll", AsString(StringModule(c.machine)));
    if (c.desktop) qx::platform::UseDesktopWorld();  // where the same file is named by its host path
    std::u16string path = qx::WidenUtf8(c.desktop ? host : std::string("\\Windows\\ResourceENU_7_3.dll"));
    HMODULE module = LoadLibraryW(path.c_str());
    if (c.error) {
      EXPECT_EQ(module, nullptr);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    ASSERT_NE(module, nullptr);
    WCHAR text[32];
    EXPECT_EQ(LoadStringW(module, 101, text, 32), 13);
    EXPECT_EQ(std::u16string(text), u"Host profiles");
    // The module has no exports at all, so even a customary name is absent. Its handle is still a
    // normal one that can be asked and freed.
    EXPECT_EQ(GetProcAddress(module, "DllMain"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    FreeLibrary(module);
  }
}

// Where the first section's bytes (the resources) begin in the file.
size_t ResourceStart(const std::vector<BYTE>& image) {
  // Follows the headers instead of using the fixed offsets above. The file header offset is at
  // 0x3C; 24 bytes cover the signature and the COFF header, and the optional header's size is 20
  // bytes in. With the header at 0x40 the section table is at 0x40 + 24 + 224 = 0x138, and the
  // field at 20 within it gives the file position.
  auto word = [&](size_t at) { return static_cast<size_t>(image[at] | (image[at + 1] << 8)); };
  const size_t header = word(0x3C) | (word(0x3E) << 16);
  const size_t sections = header + 24 + word(header + 20);
  return word(sections + 20) | (word(sections + 22) << 16);
}

// The damage goes from the resources to the first bytes: half of the 16-byte root table kept, a
// cut inside the COFF header, two bytes in all, and an offset pointing far away. LoadLibraryW must
// refuse each at once, where a load as a data file would put the error off until a resource is
// asked for.
TEST_F(ResourceLibraryTest, ADamagedModuleIsNotLoaded) {
  const std::vector<BYTE> whole = StringModule(kMachineArm);
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"cut in its resources", {whole.begin(), whole.begin() + static_cast<ptrdiff_t>(ResourceStart(whole) + 8)}},
      {"cut in its headers", {whole.begin(), whole.begin() + 0x50}},
      {"only its MZ", {'M', 'Z'}},
      {"header offset past the end", [&] {
         std::vector<BYTE> bytes = whole;
         // This is the top byte of the 4-byte header offset, so 0x40 becomes 0x7F000040, far
         // beyond the end of the file.
         bytes[0x3F] = 0x7F;
         return bytes;
       }()},
  };
  for (const Case& c : cases) {
    // The cases share one path, each overwriting the last. That works because a refused module
    // leaves no handle open on the file.
    Install(u"\\Windows\\cut.dll", c.bytes);
    EXPECT_EQ(LoadLibraryW(u"\\Windows\\cut.dll"), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT)) << c.what;
  }
}

}  // namespace
