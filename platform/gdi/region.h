// What the window module needs of regions: their rectangles, to keep a
// window's region as plain data, and a new region from rectangles.
#pragma once

#include <vector>

#include "platform/gdi/gdi.h"

namespace qx::gdi {

// False for a handle that is not a region.
bool RegionRects(HRGN region, std::vector<RECT>* rects);
HRGN MakeRegion(std::vector<RECT> rects);

}  // namespace qx::gdi
