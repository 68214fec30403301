// Until the HP keyboard is built, an HP session sends its character keys
// as they are and no function, user or editing key.
#include "client/emulation/hp_keys.h"

#include "client/emulation/vt_keys.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Encode_hp_key(ScreenVthp* record, WORD key) {
  if (key <= 0xFF) {
    Vt_send_key_char(record, key);
    return;
  }
  Warn_not_available_once(&g_warned, LOGMOD_VTHP, "The HP function and editing keys");
}

int Hp_caps_mode(const ScreenVthp* record) { return 0; }
