// Windows bitmap files (.bmp) read into DIB sections; the bytes are made
// into a picture by the shared maker, which checks every field.
#include <cstdlib>

#include "shared/log/logging.h"
#include "client/shell/session_runtime.h"
#include "shared/bitmap/bmp_bytes.h"

int Load_bmp_file(HDC dc, const WCHAR* path, HBITMAP* bitmap) {
  if (!bitmap) return 0;
  BYTE* file = nullptr;
  DWORD size = 0;
  if (!Read_whole_file(path, &file, &size)) return 0;
  const char* why = "";
  const int made = Make_dib_from_bmp_bytes(dc, file, size, bitmap, &why);
  free(file);
  if (!made && Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_DISPLAY, "Bitmap file %ls refused: %s", path, why);
  return made;
}
