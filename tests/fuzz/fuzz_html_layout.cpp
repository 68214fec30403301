// Fuzz target of the layout: bytes as a received page laid out and painted
// into a small surface at a zoom level the first byte picks, then asked for
// the element and component at a few points and every field's box. Nothing
// may crash or run away, whatever sizes and nesting the page claims.
#include <cstdint>
#include <string>

#include "platform/core/codepage.h"
#include "platform/html/document.h"
#include "platform/html/layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 15) return 0;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto document = qx::html::ParseBytes(bytes, u"text/html; charset=utf-8");
  qx::html::PageLayout layout;
  layout.SetDocument(document.get());
  layout.SetViewport(96, 128);
  layout.SetZoom(data[0] % qx::html::kZoomLevels);
  layout.SetFieldStyle(data[0] & 0x80 ? qx::html::FieldStyle::Placeholder : qx::html::FieldStyle::Drawn);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(96, 128, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  layout.Paint(dc, 0, 0);
  for (int y = 0; y < 128; y += 37)
    for (int x = 0; x < 96; x += 29) {
      (void)layout.ElementAtPoint(x, y);
      (void)layout.ComponentAtPoint(x, y);
    }
  layout.SetScroll(data[0] * 7, data[0] * 13);
  layout.Paint(dc, 0, 0);
  for (const auto& field : layout.Fields()) {
    RECT box;
    (void)layout.Placement(field.element, box);
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return 0;
}
