// The HP 700/92 emulation is not built yet: an HP session takes no host
// data, and ESC & sequences on a VT session are consumed without effect.
#include "client/emulation/hp_emulation.h"

#include <cstdlib>

#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_VTHP, "The HP 700/92 emulation"); }

}  // namespace

void Parse_hp_data(ScreenVthp* record, BYTE* data, int length) { Warn_once(); }

void Reset_hp_terminal(ScreenVthp* record, int announce) { Warn_once(); }

void Free_hp_buffers(ScreenVthp* record) {
  free(record->hp_buffers);
  record->hp_buffers = nullptr;
}

// HP escape sequences end with an upper-case letter.
int Find_hp_escape_final(const BYTE* data, int length, int from) {
  for (int i = from; i < length; ++i) {
    if (data[i] >= 'A' && data[i] <= 'Z') return i;
  }
  return 0;
}

void Process_hp_escape(ScreenVthp* record, int* position, int finalIndex) {
  Warn_once();
  *position = finalIndex + 1;
}

void Process_hp_c0_control(ScreenVthp* record, BYTE byte) { Warn_once(); }

int Hp_keyboard_locked(const ScreenVthp* record) { return 0; }

void Clear_hp_lock_flag(ScreenVthp* record) {}

int Hp_block_mode(const ScreenVthp* record) { return 0; }

int Hp_format_mode(const ScreenVthp* record) { return 0; }

int Hp_remote_mode(const ScreenVthp* record) { return 1; }

int Hp_field_mark(const ScreenVthp* record, int cell) { return 0; }

int Hp_unprotected_field_start(const ScreenVthp* record, int cell) { return 0; }
