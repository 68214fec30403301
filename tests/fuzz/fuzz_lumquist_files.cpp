// Fuzz target of the checks Lumquist makes of the files a person adds: a
// .bmp it keeps must read back as a picture from the bytes after the file
// header, and neither check may read outside the bytes.
#include <cstdint>
#include <cstdlib>

#include "desktop/resedit/lumquist_files.h"
#include "platform/loader/resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  if (lumquist::Is_bitmap_file(data, size)) {
    qx::resource::BitmapInfo info;
    if (!qx::resource::ParseBitmap(data + 14, size - 14, info)) abort();
    if (info.bitsOffset + 14 > size) abort();
  }
  if (lumquist::Is_wave_file(data, size) && size < 12) abort();
  return 0;
}
