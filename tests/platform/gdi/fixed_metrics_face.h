// A fixed-pitch test face of 10-pixel cells `width` wide that draws
// nothing unless a test's face draws its own glyphs.
#pragma once

#include <string>

#include "platform/gdi/gdi_draw.h"
#include "platform/windows.h"

class FixedMetricsFace : public qx::gdi::FontFace {
 public:
  FixedMetricsFace(std::u16string name, int width) : name_(std::move(name)), width_(width) {}
  std::u16string Name() const override { return name_; }
  bool FixedPitch() const override { return true; }
  BYTE Family() const override { return FF_MODERN; }
  qx::gdi::FontMetrics Metrics(const LOGFONTW&) const override {
    qx::gdi::FontMetrics m;
    m.height = 10;
    m.ascent = 8;
    m.descent = 2;
    m.averageWidth = m.maxWidth = width_;
    return m;
  }
  int Advance(WCHAR, const qx::gdi::FontMetrics&) const override { return width_; }
  void DrawGlyph(const qx::gdi::Raster&, int, int, WCHAR, uint32_t, const qx::gdi::FontMetrics&) const override {}

 private:
  std::u16string name_;
  int width_;
};
