/*
 * Counts a session's host fields, or clears one, by handing the request to the 5250, 3270 or VT/HP
 * code that matches the emulation in the session's record. A session with no record, or of another
 * emulation, counts 0 fields and clears nothing.
 */
#include "client/peripherals/voice_fields.h"

#include "client/emulation/screen5250.h"
#include "client/emulation/session3270.h"
#include "client/emulation/vt_screen.h"
#include "client/runtime/session.h"

int Count_session_fields(int session) {
  const SessionRecord* record = Get_session_record(session);
  if (!record) return 0;
  if (Is_5250_emulation(record->type)) return Get_5250_field_count(session);
  // A screen holds fewer fields than cells: the count stops there.
  constexpr int kMostFields = 10000;
  int count = 0;
  // These two are counted by asking for field 0, 1, 2 and so on until one is refused: with fields
  // 0 to 2 present the answer is 3.
  if (record->type == EMULATION_3270) {
    while (count < kMostFields && Get_3270_field_info(session, count, nullptr, nullptr, nullptr, nullptr)) ++count;
  } else if (record->type == EMULATION_VTHP) {
    while (count < kMostFields && Get_vt_field_info(session, count, nullptr, nullptr, nullptr)) ++count;
  }
  return count;
}

void Erase_session_field_at(int session, int row, int column) {
  const SessionRecord* record = Get_session_record(session);
  if (!record) return;
  if (Is_5250_emulation(record->type))
    Erase_5250_field_at(session, row, column, 1);
  else if (record->type == EMULATION_3270)
    Erase_3270_field_at(session, row, column, 1);
  else if (record->type == EMULATION_VTHP)
    Erase_vt_field_at(session, row, column, 1);
}
