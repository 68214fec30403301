// Windows bitmap file images (.bmp bytes) made into DIB sections. Every
// field is read from the bytes and checked against their length before
// use: the header's own size and the pixel offset of the file header are
// honoured, a colour table larger than the bit count allows is refused,
// and so are compressed pictures and pixels outside the bytes.
#pragma once

#include "platform/windows.h"

// 1 with a new bitmap in *bitmap; 0 (nothing made) with the reason in
// *why (a fixed text) when the bytes are no usable picture.
int Make_dib_from_bmp_bytes(HDC dc, const BYTE* file, size_t size, HBITMAP* bitmap, const char** why);
