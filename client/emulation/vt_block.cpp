// Block mode is not built yet: forms, fields and block transmissions do
// nothing, and the parser goes on around them.
#include "client/emulation/vt_block.h"

#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_VTHP, "VT block mode"); }

}  // namespace

void Vt_block_transmit(ScreenVthp* record) { Warn_once(); }

int Vt_next_field(ScreenVthp* record, int noWrap) {
  Warn_once();
  return 0;
}

void Vt_previous_field(ScreenVthp* record) { Warn_once(); }

void Vt_count_fields(ScreenVthp* record) { Warn_once(); }

void Vt_start_protected_area(ScreenVthp* record) { Warn_once(); }

void Vt_end_protected_area(ScreenVthp* record) { Warn_once(); }

void Vt_start_selected_area(ScreenVthp* record) { Warn_once(); }

void Vt_end_selected_area(ScreenVthp* record) { Warn_once(); }

void Vt_area_qualification(ScreenVthp* record, int qualification) { Warn_once(); }

void Vt_block_mode_switch(ScreenVthp* record, int parameter, int set) { Warn_once(); }

void Vt_block_transmit_now(ScreenVthp* record) { Warn_once(); }
