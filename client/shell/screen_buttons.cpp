#include "client/shell/screen_buttons.h"

#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_DISPLAY, "Screen buttons"); }

}  // namespace

int Add_screen_button(int session, int ownerKind, int viewPosition, const char* caption, int row,
                      int column, int width, ScreenButtonCallback callback, void* userValue) {
  Warn_once();
  return 0;
}

int Add_bitmap_screen_button(int session, int ownerKind, int viewPosition, const char* bitmapName,
                             int row, int column, ScreenButtonCallback callback, void* userValue) {
  Warn_once();
  return 0;
}

int Remove_screen_button_by_text(const char* caption, int session, int ownerKind) {
  Warn_once();
  return 0;
}

int Remove_screen_button(int identifier) {
  Warn_once();
  return 0;
}

void Remove_screen_buttons(int session, int kind) { Warn_once(); }
