// Every desktop tool's toolbar pictures: each button shows a picture of its
// own, not a square that differs from the others by its colour alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A 24-bit bitmap's pixels, top row first, as 0xRRGGBB.
struct Strip {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  // The index runs row by row, so x must stay below width and y below height; nothing here checks
  // either. In a strip 64 wide, At(2, 1) reads pixel 66.
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Builds a little-endian number. Each char passes through uint8_t first, since a negative char
// would otherwise spread its sign over the higher bytes. The caller makes sure that at + 3 lies
// inside the text.
uint32_t Read32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
         static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

// Appends to strip.pixels, so the strip handed in must be empty.
bool ReadStrip(const std::string& path, Strip& strip) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The size test comes first because the reads at 10, 18, 22 and 28 need those 54 header bytes.
  // The remainder keeps the lower 16 bits at 28, the bits per pixel.
  if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0 || Read32(bytes, 28) % 65536 != 24) return false;
  const size_t offset = Read32(bytes, 10);
  strip.width = static_cast<int>(Read32(bytes, 18));
  strip.height = static_cast<int>(Read32(bytes, 22));
  // Rows are padded to a multiple of four bytes: 17 pixels take 51 bytes and a stride of 52.
  const size_t stride = (static_cast<size_t>(strip.width) * 3 + 3) & ~size_t{3};
  if (bytes.size() < offset + stride * strip.height) return false;
  for (int y = 0; y < strip.height; ++y)
    for (int x = 0; x < strip.width; ++x) {
      // The file holds its bottom row first and each pixel as blue, green, red; with 16 rows, y 0
      // reads stored row 15.
      const size_t at = offset + (strip.height - 1 - y) * stride + x * 3;
      strip.pixels.push_back(static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                             static_cast<uint8_t>(bytes[at]));
    }
  return true;
}

TEST(ToolbarPictures, EachButtonOfEveryToolbarHasAShapeOfItsOwn) {
  constexpr uint32_t kMaskGrey = 0xC0C0C0;
  constexpr int kButton = 16, kLeastDrawn = 12, kLeastDifferent = 10;
  for (const char* file : {"desktop/cfgmanager/resources/drovel_toolbar.bmp",
                           "desktop/reformatdesign/resources/gridmorph_toolbar.bmp", "desktop/resedit/resources/toolbar.bmp",
                           "desktop/kbdesign/resources/toolbar128.bmp", "desktop/kbdesign/resources/toolbar129.bmp"}) {
    SCOPED_TRACE(file);
    Strip strip;
    ASSERT_TRUE(ReadStrip(std::string(QX_SOURCE_DIR) + "/" + file, strip));
    std::vector<std::vector<bool>> shapes;  // what each button draws over the mask grey
    for (int left = 0; left + kButton <= strip.width; left += kButton) {
      std::vector<bool> shape;
      int drawn = 0;
      for (int y = 0; y < strip.height; ++y)
        for (int x = left; x < left + kButton; ++x) {
          // Only drawn or not drawn is kept, so two equal squares of different colours compare as
          // the same shape.
          shape.push_back(strip.At(x, y) != kMaskGrey);
          drawn += shape.back() ? 1 : 0;
        }
      EXPECT_GE(drawn, kLeastDrawn) << "button " << shapes.size() << " shows almost nothing";
      shapes.push_back(std::move(shape));
    }
    for (size_t i = 0; i < shapes.size(); ++i)
      for (size_t j = i + 1; j < shapes.size(); ++j) {
        int different = 0;
        // Both shapes hold 16 times the strip's height of entries in the same order, so one index
        // serves both.
        for (size_t p = 0; p < shapes[i].size(); ++p) different += shapes[i][p] != shapes[j][p] ? 1 : 0;
        EXPECT_GE(different, kLeastDifferent) << "buttons " << i << " and " << j << " have the same shape";
      }
  }
}

}  // namespace
