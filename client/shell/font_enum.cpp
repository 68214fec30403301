/*
 * Filters enumerated fonts by pitch and exact face name, copying an accepted name into the
 * caller's buffer through lParam.
 */
#include "client/shell/font_enum.h"

namespace {

void Store_face(const LOGFONTW& font, LPARAM lParam) {
  auto* face = reinterpret_cast<WCHAR*>(lParam);
  // At most 31 characters are taken, so the terminator still fits in LF_FACESIZE characters.
  size_t length = wcsnlen(font.lfFaceName, LF_FACESIZE - 1);
  std::copy(font.lfFaceName, font.lfFaceName + length, face);
  face[length] = 0;
}

}  // namespace

int Font_enum_proc(const LOGFONTW* font, const TEXTMETRICW* metric, DWORD fontType, LPARAM lParam) {
  if (!font || !metric || !lParam) return 1;
  if (metric->tmPitchAndFamily & TMPF_FIXED_PITCH) return 1;  // set for variable pitch
  if (wcscmp(font->lfFaceName, u"Courier New") == 0) {
    Store_face(*font, lParam);
    return 0;
  }
  if (wcscmp(font->lfFaceName, u"Courier") == 0) Store_face(*font, lParam);
  return 1;
}
