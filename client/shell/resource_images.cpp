// Until picture buttons are drawn the item stays as the system drew it.
#include "client/shell/resource_images.h"

#include "client/shell/logging.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Draw_resource_image(LPARAM) { Warn_not_available_once(&g_warned, LOGMOD_DISPLAY, "Picture buttons"); }
