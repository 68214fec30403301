// Whole files and .bmp files: the bitmaps ImageMagick made load with the
// pixels of the PNG of the same picture; the fields of the file are
// honoured and files that do not hold what they say are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "client/shell/session_runtime.h"
#include "platform/gdi/gdi_draw.h"
#include "tests/support/device_test.h"

namespace qx::test {
namespace {

// Reads the file in binary, so no byte is translated. One that cannot be opened gives an empty
// string, and tests that patch fixed offsets need the fixture to be present.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(QX_SOURCE_DIR) + "/tests/fixtures/bmp/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Overwrites four bytes in place, lowest first, as .bmp fields are stored: 64 at offset 10 becomes
// 40 00 00 00 in hex. The string does not grow, so at + 4 must lie within it.
void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}
uint32_t Get32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  // Starts from the highest byte. Without the unsigned cast, a byte above 0x7F could be
  // sign-extended and spoil the bits above it.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

class BmpFileTest : public DeviceTest {
 protected:
  // The pixels of the bitmap loaded from these bytes; false when refused.
  bool Load(const std::string& bytes, qx::gdi::Image* image) {
    WriteDeviceFile(u"\\Temp\\picture.bmp", bytes);
    HBITMAP bitmap = nullptr;
    if (!Load_bmp_file(nullptr, u"\\Temp\\picture.bmp", &bitmap)) return false;
    EXPECT_NE(bitmap, nullptr);
    // The pixels are copied out before the bitmap is deleted, so the image outlives the handle.
    const bool captured = qx::gdi::CaptureBitmap(bitmap, *image);
    DeleteObject(bitmap);
    return captured;
  }
  static qx::gdi::Image Png(const char* name) {
    qx::gdi::Image image;
    EXPECT_TRUE(qx::gdi::ReadPng(std::string(QX_SOURCE_DIR) + "/tests/fixtures/bmp/" + name, image)) << name;
    return image;
  }
};

// Several bitmaps share one PNG, so different encodings of a picture must end in identical pixels.
TEST_F(BmpFileTest, ImageMagicksBitmapsHaveThePixelsOfTheirPng) {
  struct Case {
    const char* bmp;
    const char* png;
  };
  const Case cases[] = {{"picture-4.bmp", "picture.png"},         {"picture-4-nocount.bmp", "picture.png"},
                        {"picture-24.bmp", "picture.png"},        {"mono-1.bmp", "mono.png"},
                        {"mono-1-nocount.bmp", "mono.png"},       {"gradient-8.bmp", "gradient.png"},
                        {"gradient-8-nocount.bmp", "gradient.png"}};
  for (const Case& c : cases) {
    qx::gdi::Image loaded;
    ASSERT_TRUE(Load(Fixture(c.bmp), &loaded)) << c.bmp;
    const qx::gdi::Image expected = Png(c.png);
    // Sizes are compared first because equal pixel data alone would not prove an equal shape.
    ASSERT_EQ(loaded.width, expected.width) << c.bmp;
    ASSERT_EQ(loaded.height, expected.height) << c.bmp;
    EXPECT_EQ(loaded.pixels, expected.pixels) << c.bmp;
  }
}

TEST_F(BmpFileTest, TheHeaderSizeAndThePixelOffsetAreHonoured) {
  const qx::gdi::Image expected = Png("picture.png");
  // A larger header (as a version 4 header is): the table follows it.
  std::string bytes = Fixture("picture-4.bmp");
  // Offset 54 is the end of the 14-byte file header and the 40-byte info header. The 68 bytes make
  // the latter 108 long, so its size field and the pixel offset both have to grow. A loader
  // assuming 40 would take the 0x55 filler for colours.
  bytes.insert(54, std::string(68, '\x55'));
  Put32(bytes, 14, 40 + 68);
  Put32(bytes, 10, Get32(bytes, 10) + 68);
  qx::gdi::Image loaded;
  ASSERT_TRUE(Load(bytes, &loaded));
  EXPECT_EQ(loaded.pixels, expected.pixels);
  // A gap between the table and the pixels.
  bytes = Fixture("picture-24.bmp");
  // A 24-bit picture's pixels start at 54 here; ten filler bytes move them to 64. Ignoring the
  // offset would read 0x77 bytes as the first pixels.
  bytes.insert(54, std::string(10, '\x77'));
  Put32(bytes, 10, 64);
  ASSERT_TRUE(Load(bytes, &loaded));
  EXPECT_EQ(loaded.pixels, expected.pixels);
}

// Each case changes one thing in a fixture that otherwise loads, so a refusal can be traced to
// that change.
TEST_F(BmpFileTest, FilesThatDoNotHoldWhatTheySayAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string tooManyColours = Fixture("picture-4.bmp");
  // Offset 46 is the number of colours used. Four bits can index only 16, so 17 is one too many.
  Put32(tooManyColours, 46, 17);
  std::string shortPixels = Fixture("picture-24.bmp");
  shortPixels.pop_back();
  std::string offsetPast = Fixture("picture-24.bmp");
  Put32(offsetPast, 10, static_cast<uint32_t>(offsetPast.size()) + 1);
  std::string offsetInside = Fixture("picture-4.bmp");
  // The table begins at 54, so pixels starting at 60 would overlap its second entry.
  Put32(offsetInside, 10, 60);  // inside the colour table
  std::string compressed = Fixture("picture-4.bmp");
  Put32(compressed, 30, 2);  // BI_RLE4
  std::string coreHeader = Fixture("picture-24.bmp");
  // The older core header is 12 bytes long and lays out its fields differently, so it is refused
  // by its size.
  Put32(coreHeader, 14, 12);
  std::string notBitmap = Fixture("picture-24.bmp");
  notBitmap[0] = 'X';
  std::string headerPast = Fixture("picture-24.bmp");
  // This is the largest signed 32-bit value; adding the 14 bytes before the header would overflow
  // a signed sum, so the bounds check must hold for it too.
  Put32(headerPast, 14, 0x7FFFFFFF);
  std::string noWidth = Fixture("picture-24.bmp");
  Put32(noWidth, 18, 0);
  const Case cases[] = {{"17 colours at 4 bits", tooManyColours}, {"a byte short", shortPixels},
                        {"pixels past the end", offsetPast},      {"pixels inside the table", offsetInside},
                        {"compressed", compressed},               {"a core header", coreHeader},
                        {"not BM", notBitmap},                    {"a header past the end", headerPast},
                        {"no width", noWidth}};
  for (const Case& c : cases) {
    qx::gdi::Image loaded;
    EXPECT_FALSE(Load(c.bytes, &loaded)) << c.what;
  }
}

// The smallest accepted length, 54, equals the two .bmp headers together. The limit sits in the
// general file reader, so it applies to files of other kinds as well.
TEST_F(BmpFileTest, AFileOfFiftyThreeBytesCountsAsMissing) {
  BYTE* data = nullptr;
  DWORD size = 0;
  WriteDeviceFile(u"\\Temp\\53.bin", std::string(53, 'x'));
  EXPECT_EQ(Read_whole_file(u"\\Temp\\53.bin", &data, &size), 0);
  WriteDeviceFile(u"\\Temp\\54.bin", std::string(54, 'y'));
  ASSERT_EQ(Read_whole_file(u"\\Temp\\54.bin", &data, &size), 1);
  EXPECT_EQ(size, 54u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), std::string(54, 'y'));
  // A successful read hands the buffer to the caller, who releases it with free.
  free(data);
  EXPECT_EQ(Read_whole_file(u"\\Temp\\none.bin", &data, &size), 0);
}

}  // namespace
}  // namespace qx::test
