// Global memory blocks and streams over them: the forms in which post
// data and saved documents travel.
#pragma once

#include "platform/com/com.h"

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// A fixed block's handle is its address; a moveable one's is not, and
// GlobalLock gives the address. Blocks always start zeroed. A handle that
// is not a live block is refused (ERROR_INVALID_HANDLE).
HGLOBAL GlobalAlloc(UINT flags, SIZE_T size);
// Moveable blocks keep their handle; a fixed one may move.
HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T size, UINT flags);
LPVOID GlobalLock(HGLOBAL memory);
// TRUE while the block is still locked; FALSE with ERROR_SUCCESS when
// this unlock was the last, ERROR_NOT_LOCKED when it was not locked.
BOOL GlobalUnlock(HGLOBAL memory);
SIZE_T GlobalSize(HGLOBAL memory);
// Null on success, else the handle.
HGLOBAL GlobalFree(HGLOBAL memory);

#define ERROR_NOT_LOCKED 158L

// A stream over a global block (a new moveable one when `memory` is
// null); it grows the block as it is written. With `deleteOnRelease` the
// last release of the stream (and its clones) frees the block.
HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, LPSTREAM* stream);
HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* memory);
