#include "client/emulation/vt_config.h"

#include <cstring>

VthpConfig g_VthpConfig;

namespace {

// Runs at start-up so that the layer has its defaults before any reader.
struct DefaultsAtStart {
  DefaultsAtStart() { Reset_vthp_config(); }
} g_defaultsAtStart;

}  // namespace

void Reset_vthp_config() {
  memset(&g_VthpConfig, 0, sizeof g_VthpConfig);
  VthpSettings& settings = g_VthpConfig.settings;
  settings.terminal_class = VT_CLASS_VT220;
  settings.bell = 1;
  g_VthpConfig.rows = 24;
  g_VthpConfig.columns = 80;
  g_VthpConfig.general_option_2 = 5;
  g_VthpConfig.default_suffix.length = 0;
}
