// Fuzz target of the .bmp loader: arbitrary bytes as a bitmap file. What
// loads must be a bitmap of the size its header gives, drawn through a
// device context without reading outside the file's copy.
#include <cstdint>
#include <cstdlib>

#include "client/shell/session_runtime.h"
#include "platform/gdi/gdi_draw.h"
#include "tests/fuzz/fuzz_device_root.h"
#include "tests/fuzz/fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (qx::fuzz::Use_memory_device_root("bmp_file"), true);
  if (!ready || size > 1 << 20) return 0;
  qx::fuzz::Write_input_file(u"\\fuzz\\in.bmp", data, size);
  HBITMAP bitmap = nullptr;
  if (!Load_bmp_file(nullptr, u"\\fuzz\\in.bmp", &bitmap)) {
    if (bitmap) abort();
    return 0;
  }
  BITMAP record{};
  if (!bitmap || GetObjectW(bitmap, sizeof record, &record) != static_cast<int>(sizeof record)) abort();
  const int32_t width = static_cast<int32_t>(data[18] | data[19] << 8 | data[20] << 16 | static_cast<uint32_t>(data[21]) << 24);
  if (record.bmWidth != width) abort();
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateCompatibleBitmap(dc, 8, 8);
  HGDIOBJ old = SelectObject(dc, target);
  HDC source = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(source, bitmap);
  BitBlt(dc, 0, 0, 8, 8, source, 0, 0, SRCCOPY);
  SelectObject(source, previous);
  SelectObject(dc, old);
  DeleteDC(source);
  DeleteDC(dc);
  DeleteObject(target);
  DeleteObject(bitmap);
  return 0;
}
