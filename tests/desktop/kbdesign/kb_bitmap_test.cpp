// Brantome's pictures against ImageMagick (Debian imagemagick): the .bmp
// files it writes and reads, and the GIF, JPEG, icon and bitmap pictures
// it imports, all made at test time from one PNG.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "desktop/kbdesign/kb_bitmap.h"
#include "tests/support/device_test.h"

namespace {

// Checks picture reading, writing and blending in two ways. With ImageMagick as the reference,
// test files go through the device folder: one side writes or decodes a file, the other reads it,
// and both results are brought to 0x00RRGGBB lists, top row first, which are then compared. The
// header and blend tests need no outside tool and work from pixels and byte offsets worked out by
// hand. The device path goes to the code under test and the host path of the same file to
// ImageMagick, so a file must be closed before the other side opens it.
constexpr const char* kConvert = "/usr/bin/convert";

bool HaveImageMagick() {
  struct stat info{};
  return stat(kConvert, &info) == 0 && stat("/usr/bin/identify", &info) == 0;
}

// A macro, not a function, because GTEST_FAIL returns from the function it stands in: here that
// ends the test itself. A machine without the tools therefore fails the test and does not skip it.
#define REQUIRE_IMAGEMAGICK() \
  if (!HaveImageMagick()) GTEST_FAIL() << "ImageMagick (Debian imagemagick) is not installed: no picture reference"

// Runs a command through the shell, so callers put paths in single quotes. Only standard output
// comes back and the exit status is dropped: a failed command shows up later as an empty or short
// result.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

// The pixels ImageMagick decodes from a file, 0x00RRGGBB, top row first.
std::vector<uint32_t> MagickPixels(const std::string& file) {
  // The rgb: output has no header, just three bytes a pixel, so its length alone gives the number
  // of pixels.
  const std::string rgb = Shell(std::string(kConvert) + " '" + file + "' -depth 8 rgb:-");
  std::vector<uint32_t> pixels;
  // Empty output gives an empty list, and an incomplete last triple is dropped. The casts to BYTE
  // matter where char is signed: 0xD0 would otherwise widen to 0xFFFFFFD0 and spill into the other
  // channels.
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    pixels.push_back(static_cast<uint32_t>(static_cast<BYTE>(rgb[i])) << 16 |
                     static_cast<uint32_t>(static_cast<BYTE>(rgb[i + 1])) << 8 | static_cast<BYTE>(rgb[i + 2]));
  return pixels;
}

// Has GDI convert the bitmap to 32 bits whatever its own depth, so bitmaps of different depths can
// be compared. A handle that is not a bitmap gives an empty list and leaves the two sizes unset.
std::vector<uint32_t> Pixels(HBITMAP bitmap, int* width = nullptr, int* height = nullptr) {
  BITMAP record{};
  if (GetObject(bitmap, sizeof record, &record) != static_cast<int>(sizeof record)) return {};
  KbBitmapInfo info;
  info.header.biSize = 40;
  info.header.biWidth = record.bmWidth;
  // A negative height asks for the top row first, the order MagickPixels returns.
  info.header.biHeight = -record.bmHeight;
  info.header.biPlanes = 1;
  info.header.biBitCount = 32;
  // At 32 bits a row is always a multiple of four bytes, so there is no padding to skip.
  std::vector<BYTE> bits(static_cast<size_t>(record.bmWidth) * record.bmHeight * 4);
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, bitmap, 0, static_cast<UINT>(record.bmHeight), bits.data(), info.Info(), DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  std::vector<uint32_t> pixels;
  // Each pixel is stored as blue, green, red and a fourth byte, which is left out.
  for (size_t i = 0; i < bits.size(); i += 4)
    pixels.push_back(static_cast<uint32_t>(bits[i + 2]) << 16 | static_cast<uint32_t>(bits[i + 1]) << 8 | bits[i]);
  if (width) *width = record.bmWidth;
  if (height) *height = record.bmHeight;
  return pixels;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class KbBitmap : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // Writing a file creates the folder and gives back its host path. Cutting the six characters
    // of "/.keep" leaves the folder without a final slash, which Host adds.
    folder_ = WriteDeviceFile(u"\\pics\\.keep", "");
    folder_.resize(folder_.size() - 6);
  }
  // Host path of a file in the device folder \pics.
  std::string Host(const std::string& name) const { return folder_ + "/" + name; }
  // Widens byte by byte, which is right only for ASCII names.
  static std::u16string Device(const std::string& name) {
    return u"\\pics\\" + std::u16string(name.begin(), name.end());
  }
  // The one PNG every picture is made from: 7 x 5 of distinct colours.
  std::string MakePng() {
    const std::string png = Host("source.png");
    // The shapes are not symmetric, so a flipped, mirrored or channel-swapped picture cannot
    // match. Seven pixels of 24 bits take 21 bytes, padded to 24, so row padding is exercised as
    // well.
    Shell(std::string(kConvert) +
        " -size 7x5 xc:white -fill '#D02010' -draw 'rectangle 0,0 2,1' -fill '#10B040' -draw 'point 6,0'"
        " -fill '#2040E0' -draw 'rectangle 3,2 6,4' -fill black -draw 'point 0,4' -type truecolor '" +
        png + "'");
    return png;
  }
  std::string folder_;
};

// Makes a bottom-up DIB section, owned by the caller. An empty table leaves biClrUsed at 0, which
// for 24 and 32 bits means no table.
HBITMAP Section(int width, int height, int bits, std::vector<RGBQUAD> table) {
  KbBitmapInfo info;
  info.header.biSize = 40;
  info.header.biWidth = width;
  info.header.biHeight = height;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(bits);
  info.header.biClrUsed = static_cast<DWORD>(table.size());
  for (size_t i = 0; i < table.size(); ++i) info.colours[i] = table[i];
  void* data = nullptr;
  return CreateDIBSection(nullptr, info.Info(), DIB_RGB_COLORS, &data, nullptr, 0);
}

TEST_F(KbBitmap, ImageMagickReadsTheBmpFilesWrittenAtEveryDepth) {
  REQUIRE_IMAGEMAGICK();
  const std::vector<uint32_t> colours = {0x000000, 0xFFFFFF, 0xFF0000, 0x0000FF};
  for (int bits : {1, 4, 8, 24, 32}) {
    SCOPED_TRACE(bits);
    std::vector<RGBQUAD> table;
    // RGBQUAD holds blue first, hence the low byte of the colour first. A 1-bit table has room for
    // two entries, so it gets only black and white.
    if (bits <= 8)
      for (uint32_t c : colours)
        if (table.size() < (1u << bits)) table.push_back({BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0});
    HBITMAP bitmap = Section(5, 3, bits, table);
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    std::vector<uint32_t> expected;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        // Diagonal stripes: the pixel at 3, 2 takes colour 5 % 4 = 1, white. At 1 bit the
        // remainder is by 2, to stay within the two table colours.
        const uint32_t c = colours[(x + y) % (bits == 1 ? 2 : 4)];
        // A COLORREF has red in its low byte, the reverse of 0x00RRGGBB, so the channels are taken
        // apart and put together by RGB.
        SetPixel(dc, x, y, RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF));
        expected.push_back(c);
      }
    // The bitmap has to leave the DC before its bits are fetched: GetDIBits requires a bitmap that
    // is not selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    const std::string name = "written-" + std::to_string(bits) + ".bmp";
    HANDLE file = CreateFileW(Device(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const DWORD written = WriteBitmapFile(bitmap, file);
    CloseHandle(file);
    // The file carries the full table even though Section was given at most four colours: 8 bytes
    // at 1 bit, 64 at 4 bits and 1024 at 8 bits.
    const DWORD table_bytes = bits <= 8 ? 4u << bits : 0;
    // Rows are padded to four bytes. At 24 bits, (120 + 31) / 32 * 4 is 16 bytes a row, so the
    // file has 14 + 40 + 0 + 48 = 102 bytes.
    EXPECT_EQ(written, 14 + 40 + table_bytes + (5 * bits + 31) / 32 * 4 * 3);
    // ImageMagick gives the depth of a table's index, else of a channel.
    EXPECT_EQ(Shell("/usr/bin/identify -format '%w %h %z' '" + Host(name) + "'"),
              "5 3 " + std::to_string(bits < 8 ? bits : 8));
    EXPECT_EQ(MagickPixels(Host(name)), expected);
    DeleteObject(bitmap);
  }
}

TEST_F(KbBitmap, BmpFilesImageMagickMakesReadWithItsPixels) {
  REQUIRE_IMAGEMAGICK();
  const std::string png = MakePng();
  struct Case {
    const char* options;
    int bits;
  };
  // ImageMagick picks the depth from the colours: 2, 5 and 200 colours.
  const Case cases[] = {{"-type bilevel", 1},
                        {"-type palette -colors 5", 4},
                        {"-type palette -colors 200", 8},
                        {"-type truecolor", 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string name = "magick-" + std::to_string(c.bits) + ".bmp";
    // BMP3 makes ImageMagick write the 40-byte header, and the compression option keeps run-length
    // coding out of the palette files.
    Shell(std::string(kConvert) + " '" + png + "' " + c.options + " -compress none BMP3:'" + Host(name) + "'");
    const std::string bytes = Slurp(Host(name));
    ASSERT_GT(bytes.size(), 54u);
    // The depth field lies 14 bytes into the info header, which itself starts at 14. The size
    // check above keeps this read inside the file.
    const int depth = static_cast<BYTE>(bytes[28]);
    // The source is drawn in five colours, so asking for 200 may still give a 4-bit file. Both
    // depths are accepted.
    if (c.bits != 8) {
      EXPECT_EQ(depth, c.bits);
    } else {
      EXPECT_TRUE(depth == 8 || depth == 4) << depth;
    }
    HANDLE file = CreateFileW(Device(name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HBITMAP bitmap = ReadBitmapFile(file, static_cast<DWORD>(bytes.size()));
    CloseHandle(file);
    ASSERT_NE(bitmap, nullptr);
    // The reference is the .bmp itself, not the PNG, so colours changed by the palette reduction
    // do not count as differences.
    EXPECT_EQ(Pixels(bitmap), MagickPixels(Host(name)));
    DeleteObject(bitmap);
  }
}

TEST_F(KbBitmap, PicturesOfEveryFormatLoadWithThePixelsImageMagickDecodes) {
  REQUIRE_IMAGEMAGICK();
  const std::string png = MakePng();
  struct Case {
    const char* file;
    const char* options;
    // Largest difference allowed in one channel. Only the JPEG has one, since its compression is
    // lossy and decoders may round differently.
    int tolerance;
  };
  const Case cases[] = {{"picture.bmp", "-type truecolor BMP3:", 0},
                        {"picture.gif", "", 0},
                        {"picture.ico", "-alpha off", 0},
                        {"picture.jpg", "-quality 95", 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string options = c.options;
    std::string prefix;
    // BMP3: belongs directly before the output name, not among the options, so it is cut off the
    // end here. The length test comes first because size() - 5 would wrap around on the empty
    // options of the GIF.
    if (options.size() >= 5 && options.compare(options.size() - 5, 5, "BMP3:") == 0) {
      prefix = "BMP3:";
      options.resize(options.size() - 5);
    }
    Shell(std::string(kConvert) + " '" + png + "' " + options + " " + prefix + "'" + Host(c.file) + "'");
    HBITMAP bitmap = LoadPictureAsBitmap(Device(c.file).c_str());
    ASSERT_NE(bitmap, nullptr);
    BITMAP record{};
    ASSERT_EQ(GetObject(bitmap, sizeof record, &record), static_cast<int>(sizeof record));
    EXPECT_EQ(record.bmBitsPixel, 32) << "a 32-bit DIB section";
    int width = 0, height = 0;
    const std::vector<uint32_t> got = Pixels(bitmap, &width, &height);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 5);
    const std::vector<uint32_t> expected = MagickPixels(Host(c.file));
    // Must stop the test on a mismatch, as the loop below indexes both lists with one counter.
    ASSERT_EQ(got.size(), expected.size());
    // Channels are compared one at a time, blue first, as signed numbers: 0x10 against 0x20 is a
    // difference of 16, within the JPEG's 24.
    for (size_t i = 0; i < got.size(); ++i)
      for (int shift = 0; shift < 24; shift += 8)
        EXPECT_LE(std::abs(static_cast<int>((got[i] >> shift) & 0xFF) - static_cast<int>((expected[i] >> shift) & 0xFF)),
                  c.tolerance)
            << "pixel " << i;
    DeleteObject(bitmap);
  }
}

TEST_F(KbBitmap, PicturesThatCannotBeReadAreRefused) {
  WriteDeviceFile(u"\\pics\\text.gif", "GIF89a but nothing else");
  WriteDeviceFile(u"\\pics\\plain.txt", "hello there");
  EXPECT_EQ(LoadPictureAsBitmap(u"\\pics\\text.gif"), nullptr);
  EXPECT_EQ(LoadPictureAsBitmap(u"\\pics\\plain.txt"), nullptr);
  EXPECT_EQ(LoadPictureAsBitmap(u"\\pics\\missing.bmp"), nullptr);
  // A path of 260 characters is refused before anything is read.
  std::u16string longPath = u"\\pics\\" + std::u16string(250, u'a') + u".bmp";
  EXPECT_EQ(longPath.size(), 260u);
  EXPECT_EQ(LoadPictureAsBitmap(longPath.c_str()), nullptr);
  // Checked only here, so that the refusals above are still tested on a machine without
  // ImageMagick.
  if (!HaveImageMagick()) GTEST_FAIL() << "ImageMagick (Debian imagemagick) is not installed: no oversized picture";
  // Sides over 4096 are refused, of a GIF and of a bitmap.
  Shell(std::string(kConvert) + " -size 4097x1 xc:white '" + Host("wide.gif") + "'");
  Shell(std::string(kConvert) + " -size 1x4097 xc:white -type truecolor BMP3:'" + Host("tall.bmp") + "'");
  Shell(std::string(kConvert) + " -size 4096x1 xc:white '" + Host("widest.gif") + "'");
  EXPECT_EQ(LoadPictureAsBitmap(u"\\pics\\wide.gif"), nullptr);
  EXPECT_EQ(LoadPictureAsBitmap(u"\\pics\\tall.bmp"), nullptr);
  // Exactly 4096 is still accepted, which pins the limit from both sides.
  HBITMAP widest = LoadPictureAsBitmap(u"\\pics\\widest.gif");
  EXPECT_NE(widest, nullptr);
  DeleteObject(widest);
}

// A small valid 24-bit file to break one field at a time.
std::vector<BYTE> GoodFile() {
  std::vector<uint32_t> pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, pixels.data());
  KbBitmapInfo info;
  GetBitmapInfoHeader(bitmap, &info);
  // The 32-bit bitmap becomes a 24-bit file: two pixels take 6 bytes, padded to 8, so two rows
  // make the 16 bytes of pixels the next test counts on.
  std::vector<BYTE> bytes = BitmapFileBytes(bitmap);
  DeleteObject(bitmap);
  return bytes;
}

// Writes the value low byte first, as BMP fields are stored; size may be at most 4. For example
// -4097 becomes FF EF FF FF.
void Set(std::vector<BYTE>* bytes, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) (*bytes)[at + i] = static_cast<BYTE>(value >> (8 * i));
}

TEST(KbBitmapFile, HeadersThatDoNotFitTheBytesAreRefused) {
  const std::vector<BYTE> good = GoodFile();
  ASSERT_EQ(good.size(), 14u + 40 + 16);
  // The unbroken file has to load first, or the refusals below would prove nothing.
  HBITMAP ok = BitmapFromFileBytes(good.data(), good.size());
  ASSERT_NE(ok, nullptr);
  DeleteObject(ok);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    int size;
  };
  // Offsets count from the start of the file, with the info header at 14. For example, pixels
  // starting at 60 would end at 60 + 16 = 76, beyond the 70 bytes there are.
  const Case cases[] = {
      {"no BM", 0, 'X', 1},
      {"header of 12 bytes", 14, 12, 4},
      {"header longer than the file", 14, 4000, 4},
      {"no width", 18, 0, 4},
      {"4097 wide", 18, 4097, 4},
      {"4097 high", 22, 4097, 4},
      {"4097 high, top-down", 22, static_cast<uint32_t>(-4097), 4},
      {"two planes", 26, 2, 2},
      {"2 bits a pixel", 28, 2, 2},
      {"run-length compression", 30, 1, 4},
      {"bit fields of 24 bits", 30, 3, 4},
      {"a table past the end", 46, 200, 4},
      {"pixels inside the header", 10, 20, 4},
      {"pixels past the end", 10, 60, 4},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> bad = good;
    Set(&bad, c.at, c.value, c.size);
    EXPECT_EQ(BitmapFromFileBytes(bad.data(), bad.size()), nullptr) << c.what;
  }
  // Tries lengths 0 to 69. The last one lacks just a padding byte of the final row and is still
  // refused.
  for (size_t cut = 0; cut < good.size(); ++cut)
    EXPECT_EQ(BitmapFromFileBytes(good.data(), cut), nullptr) << "cut at " << cut;
}

TEST(KbBitmapFile, TheHeaderRoundsTheDepthAndCountsTheTable) {
  struct Case {
    int bits;
    DWORD used;
    DWORD image;
  };
  // 5 x 3 pixels.
  const Case cases[] = {{1, 2, 12}, {4, 16, 12}, {8, 256, 24}, {24, 0, 48}, {32, 0, 60}};
  for (const Case& c : cases) {
    // Two entries are given at 1, 4 and 8 bits, yet the header must count the whole table, such as
    // 256 at 8 bits. The image size includes padding: 5 bytes become 8, times 3 rows is 24.
    std::vector<RGBQUAD> table(c.bits <= 8 ? 2 : 0);
    HBITMAP bitmap = Section(5, 3, c.bits, table);
    KbBitmapInfo info;
    ASSERT_TRUE(GetBitmapInfoHeader(bitmap, &info));
    EXPECT_EQ(info.header.biBitCount, c.bits);
    EXPECT_EQ(info.header.biClrUsed, c.used) << c.bits;
    EXPECT_EQ(info.header.biSizeImage, c.image) << c.bits;
    EXPECT_EQ(info.header.biCompression, static_cast<DWORD>(BI_RGB));
    DeleteObject(bitmap);
  }
  // Without a bitmap each call reports failure in its own way: FALSE, no bits, or 0 bytes written.
  KbBitmapInfo info;
  EXPECT_FALSE(GetBitmapInfoHeader(nullptr, &info));
  EXPECT_TRUE(GetBitmapBits(&info, nullptr).empty());
  EXPECT_EQ(WriteBitmapFile(nullptr, INVALID_HANDLE_VALUE), 0u);
}

TEST(KbBlend, BlendColorMovesEachByteTowardBlackOrWhite) {
  struct Case {
    COLORREF colour;
    int level;
    COLORREF expected;
  };
  // Level 128 changes nothing. Below it a byte is scaled by level / 128 with the fraction dropped:
  // 0x40 at 127 is 63.5, so 0x3F. Above it the byte rises toward white: 0x20 at 192 becomes 0x90.
  // The top byte, 0xAA here, is kept.
  const Case cases[] = {
      {0x00804020, 0, 0x00000000},      {0x00804020, 64, 0x00402010},    {0x00804020, 127, 0x007F3F1F},
      {0x00804020, 128, 0x00804020},    {0x00804020, 192, 0x00C0A090},  {0x00804020, 256, 0x00FFFFFF},
      {0xAA804020, 0, 0xAA000000},      {0xAA804020, 256, 0xAAFFFFFF},  {0x00FFFFFF, 0, 0x00000000},
      {0x00000000, 200, 0x00909090},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BlendColor(c.colour, c.level), c.expected) << std::hex << c.colour << " at " << std::dec << c.level;
}

TEST(KbBlend, BlendBitmapMakesABlendedTwentyFourBitCopy) {
  const std::vector<uint32_t> pixels = {0x804020, 0x000000, 0xFFFFFF, 0x102030};
  HBITMAP bitmap = CreateBitmap(2, 2, 1, 32, pixels.data());
  // Levels run from 0 to 256, so 257 is the first one refused.
  EXPECT_EQ(BlendBitmap(bitmap, 257), nullptr);
  for (int level : {0, 64, 128, 200, 256}) {
    HBITMAP blended = BlendBitmap(bitmap, level);
    ASSERT_NE(blended, nullptr) << level;
    BITMAP record{};
    GetObject(blended, sizeof record, &record);
    EXPECT_EQ(record.bmBitsPixel, 24);
    std::vector<uint32_t> expected;
    // BlendColor takes red in the low byte and these pixels have blue there. That makes no
    // difference, because the three colour bytes are treated alike.
    for (uint32_t p : pixels) expected.push_back(BlendColor(p, level));
    EXPECT_EQ(Pixels(blended), expected) << level;
    DeleteObject(blended);
  }
  DeleteObject(bitmap);
}

}  // namespace
