#include "client/shell/screen_font.h"

#include <cstring>

#include "client/shell/standin_notice.h"

namespace {

char g_face[50] = "Courier New";
int g_size = 0;
bool g_warned = false;

}  // namespace

void Set_screen_font(const char* face, int pointSize) {
  Warn_not_available_once(&g_warned, LOGMOD_DISPLAY, "Screen fonts");
  if (face) {
    strncpy(g_face, face, sizeof g_face - 1);
    g_face[sizeof g_face - 1] = 0;
  }
  if (pointSize) g_size = pointSize;
}

const char* Get_screen_font_face() { return g_face; }

int Get_screen_font_size() { return g_size; }
