// The screen view's font as hosts and scripts set it; the configuration
// keeps it for the next session start.
#include "client/shell/screen_font.h"

#include <cstring>

#include "client/config/terminal_config.h"
#include "client/display/screen_view.h"
#include "client/shell/app.h"
#include "client/runtime/helpers.h"

namespace {

constexpr size_t kFaceKept = 49;
// Room for 49 characters of two bytes each and the terminator, 99 bytes.
char g_szFace[kFaceKept * 2 + 1];

}  // namespace

void Set_screen_font(const char* face, int pointSize) {
  if (face && face[0]) {
    strncpy(g_pSettings->FontFace, face, kFaceKept);
    // strncpy writes no terminator when the name has 49 characters or more, so it is set here.
    g_pSettings->FontFace[kFaceKept] = 0;
    if (g_pActiveView) g_pActiveView->SetFontFaceNameA(g_pSettings->FontFace);
  }
  // The setting is one byte: a size of 300 is kept as 255, while the view below is given 300.
  if (pointSize > 0) g_pSettings->FontSizeSetting = static_cast<BYTE>(pointSize > 255 ? 255 : pointSize);
  if (g_pActiveView) {
    g_pActiveView->SetFontSize(pointSize > 0 ? pointSize : g_pActiveView->GetFontSize());
  }
}

const char* Get_screen_font_face() {
  if (g_pActiveView && g_pActiveView->GetFontFaceName()) {
    Wide_to_narrow(g_szFace, g_pActiveView->GetFontFaceName(), sizeof g_szFace);
    // The text stands in a shared static buffer, which the next call overwrites.
    return g_szFace;
  }
  return g_pSettings->FontFace;
}

int Get_screen_font_size() {
  return g_pActiveView ? g_pActiveView->GetFontSize() : g_pSettings->FontSizeSetting;
}
