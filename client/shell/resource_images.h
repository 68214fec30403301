// Pictures of RESOURCE.BIN (the resource module of the configuration
// folder) on the owner-drawn on-screen buttons.
#pragma once

#include "platform/windows.h"

// The bitmap of that name (looked up as given) from RESOURCE.BIN; null when
// the module or the bitmap is missing. The caller deletes it.
HBITMAP Load_resource_bin_bitmap(const WCHAR* name);
// WM_DRAWITEM of the terminal window; lParam is the item record. Draws the
// picture button whose id the item window keeps as its user data.
void Draw_resource_image(LPARAM item);
