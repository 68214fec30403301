// Fuzz target of the 5250 keyboard: host bytes build a screen (fields of
// any format word), then the rest of the bytes are keys typed into it,
// with the type-ahead and automatic Enter settings the first byte chooses.
// Nothing may crash or touch memory outside its buffers, and the cursor,
// the field index and the offset must stay inside the screen and the field.
#include <cstdint>
#include <cstdlib>

#include "client/config/terminal_config.h"
#include "client/emulation/keys5250.h"
#include "client/emulation/typeahead5250.h"
#include "tests/fuzz/session_5250.h"

namespace {

constexpr WORD kKeys[] = {
    kKey5250Enter,        kKey5250RollUp,         kKey5250RollDown,     kKey5250F1,
    kKey5250F24,          kKey5250Clear,          kKey5250RecordBackspace, kKey5250Print,
    kKey5250Right,        kKey5250Left,           kKey5250Up,           kKey5250Down,
    kKey5250Home,         kKey5250FieldAdvance,   kKey5250FieldBackspace, kKey5250EraseInput,
    kKey5250Dup,          kKey5250Insert,         kKey5250Delete,       kKey5250Attention,
    kKey5250Reset,        kKey5250Help,           kKey5250SysRequest,   kKey5250FieldMinus,
    kKey5250FieldPlus,    kKey5250FieldExit,      0xC00E,               0xC00F,
    0xC01C,               0xC005,                 '-',                  '0',
};
constexpr int kKeyCount = static_cast<int>(sizeof kKeys / sizeof kKeys[0]);

// The screen as any host data may leave it.
void Check_geometry(const Screen5250* screen) {
  if (screen->cursor_row >= Get_5250_rows(screen) ||
      screen->cursor_column >= Get_5250_columns(screen) || screen->field_count > kMaxFields5250)
    abort();
}

// After a key: the cursor's field too.
void Check(const Screen5250* screen) {
  if (screen->typeahead_count > screen->typeahead_capacity) abort();
  Check_5250_cursor_field(screen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Set_up_5250_session_0();
  if (!ready || size < 2 || size > 1 << 16) return 0;
  const uint8_t choice = data[0];
  g_pSettings->typeahead_5250 = choice & 1;
  g_pSettings->auto_enter_5250 = (choice >> 1) & 7;
  g_pSettings->full_field_enter_5250 = (choice >> 4) & 7;
  const int length = static_cast<int>(size) - 2;
  const int hostBytes = length * data[1] / 256;

  Reset_5250_session(0);
  Handle_dspt_parcel(0, data + 2, hostBytes);
  Screen5250* screen = Get_5250_screen(0);
  Passthrough5250* passthrough = Get_5250_passthrough(0);
  Check_geometry(screen);
  for (int at = 2 + hostBytes; at < static_cast<int>(size); ++at) {
    const uint8_t byte = data[at];
    const WORD key = byte < 2 * kKeyCount ? kKeys[byte % kKeyCount] : byte;
    // Every other key finds the host waiting for input.
    if (byte & 1) passthrough->invite_pending = 1;
    Get_session_record(0)->response_pending = 0;
    Process_5250_aid_key(0, key, 1);
    Check(screen);
  }
  Process_5250_typeahead();
  Check_geometry(screen);
  Enter_5250_string("AB12");
  Check_geometry(screen);
  return 0;
}
