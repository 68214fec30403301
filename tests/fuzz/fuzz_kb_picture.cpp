// Fuzz target of Brantome's picture readers: arbitrary bytes as a .bmp
// file and as an icon file. A bitmap read must have sides of 1 to 4096
// and write back as a .bmp file that reads again to the same size; a
// decoded icon must have as many pixels as its sides say.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "desktop/kbdesign/kb_bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  if (HBITMAP bitmap = BitmapFromFileBytes(data, size)) {
    BITMAP record{};
    if (GetObject(bitmap, sizeof record, &record) != static_cast<int>(sizeof record)) abort();
    if (record.bmWidth < 1 || record.bmWidth > kKbPictureSideMax || record.bmHeight < 1 ||
        record.bmHeight > kKbPictureSideMax)
      abort();
    const std::vector<BYTE> again = BitmapFileBytes(bitmap);
    HBITMAP reread = BitmapFromFileBytes(again.data(), again.size());
    BITMAP second{};
    if (!reread || GetObject(reread, sizeof second, &second) != static_cast<int>(sizeof second) ||
        second.bmWidth != record.bmWidth || second.bmHeight != record.bmHeight)
      abort();
    DeleteObject(reread);
    DeleteObject(bitmap);
  }
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  if (DecodeIconFile(data, size, &width, &height, &pixels)) {
    if (width < 1 || height < 1 || width > kKbPictureSideMax || height > kKbPictureSideMax ||
        pixels.size() != static_cast<size_t>(width) * height)
      abort();
  }
  return 0;
}
