// Owner-drawn on-screen buttons that show a picture.
#pragma once

#include "platform/windows.h"

// WM_DRAWITEM of the terminal window; lParam is the item record.
void Draw_resource_image(LPARAM item);
