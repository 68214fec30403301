/*
 * Moves data between the host's input fields and the reformatter. Collect_host_fields turns the
 * fields of a 5250, 3270 or VT/HP session into one common entry form, and Write_field_values goes
 * the other way for 5250 and 3270, matching each field value of a layout to a field by its
 * starting row and column. Field_text converts the value to host bytes and cuts it to the field
 * before it is put there.
 */
#include "client/reformat/host_fields.h"

#include <cstring>

#include "client/emulation/ds5250.h"
#include "client/emulation/screen5250.h"
#include "client/emulation/session3270.h"
#include "client/emulation/unicode_text.h"
#include "client/emulation/vt_screen.h"
#include "client/runtime/session.h"

namespace {

// How far a field value is converted on its way into a host field.
constexpr int kFieldTextMax = 5000;
// These two bytes bracket a stretch of text that must not go through the single-byte table; they
// are themselves left as they are.
constexpr BYTE kShiftOut = 0x0E;
constexpr BYTE kShiftIn = 0x0F;

// A field value as the host field takes it: UTF-8 to UTF-16, to the host
// code page, then each byte outside shift-out/shift-in through the
// session's host-to-screen table. At most `length` bytes (the field's
// length): a value never runs on past its field.
void Field_text(int session, const char* utf8, const BYTE* hostToScreen, int length, char* out) {
  WCHAR wide[kFieldTextMax + 1];
  Utf8_to_utf16(wide, kFieldTextMax + 1, utf8, -1);
  BYTE bytes[kFieldTextMax + 1] = {};
  int count = Session_unicode_to_server(session, bytes, kFieldTextMax, wide, -1, 1);
  // The count is used as an index below, so a negative answer becomes 0 and a larger one stops at
  // the buffer's size.
  count = count < 0 ? 0 : count > kFieldTextMax ? kFieldTextMax : count;
  bool shifted = false;
  for (int i = 0; i < count; ++i) {
    if (bytes[i] == kShiftOut) shifted = true;
    else if (bytes[i] == kShiftIn) shifted = false;
    else if (!shifted && hostToScreen) bytes[i] = hostToScreen[bytes[i]];
  }
  // The cut counts host bytes, not characters of the UTF-8 value: 14 converted bytes for a field
  // of 10 leave 10, and a negative length leaves an empty text.
  if (length < count) count = length < 0 ? 0 : length;
  memcpy(out, bytes, static_cast<size_t>(count));
  out[count] = 0;
}

}  // namespace

int Collect_host_fields(int session, DWORD type, HostFieldEntry* fields, int capacity) {
  int count = 0;
  if (Is_5250_emulation(type)) {
    const Screen5250* screen = Get_5250_screen(session);
    // The loop stops at the first of three limits: the screen's own count, the size of its field
    // table and the room in `fields`. Without a screen nothing is collected.
    for (int i = 0; screen && i < screen->field_count && i < kMaxFields5250 && count < capacity; ++i) {
      const Field5250& field = screen->fields[i];
      fields[count++] = {field.row, field.column, field.length, field.ffw, 0, kHostField5250};
    }
  } else if (type == EMULATION_3270 || type == EMULATION_VTHP) {
    int row = 0, column = 0, length = 0;
    WORD attributes = 0;
    // No count is asked for here; the field number rises until the service reports no such field
    // or `fields` is full.
    for (int n = 0; count < capacity; ++n) {
      const bool found = type == EMULATION_3270
                             ? Get_3270_field_info(session, n, &row, &column, &length, &attributes)
                             : Get_vt_field_info(session, n, &row, &column, &length);
      if (!found) break;
      // Only 3270 fields carry attributes; VT/HP entries get 0.
      fields[count++] = {static_cast<BYTE>(row), static_cast<BYTE>(column), static_cast<WORD>(length),
                         static_cast<WORD>(type == EMULATION_3270 ? attributes : 0), 0,
                         type == EMULATION_3270 ? kHostField3270 : kHostFieldVthp};
    }
  }
  return count;
}

bool Write_field_values(int session, DWORD type, const CScreenModifications* layout) {
  bool wrote = false;
  char text[kFieldTextMax + 1];
  for (const CReformatActionBase* item = layout->m_items.m_pHead; item; item = item->m_pNext) {
    if (item->GetType() != kActionFieldValue) continue;
    const auto* value = static_cast<const CReformatActionFieldValue*>(item);
    if (Is_5250_emulation(type)) {
      const Screen5250* screen = Get_5250_screen(session);
      const DataStream5250* stream = Get_5250_data_stream(session);
      // The search goes on after a match, so every field that starts at this position gets the
      // value. A value whose position matches no field is passed over.
      for (int i = 0; screen && i < screen->field_count && i < kMaxFields5250; ++i) {
        const Field5250& field = screen->fields[i];
        if (field.row != value->GetRow() || field.column != value->GetColumn()) continue;
        Field_text(session, value->GetValue(), stream ? stream->e2a : nullptr, field.length, text);
        Put_5250_field_text(session, i, text);
        wrote = true;
      }
    } else if (type == EMULATION_3270) {
      const Session3270* record = Get_3270_session(session);
      int row = 0, column = 0, length = 0;
      for (int n = 0; record && Get_3270_field_info(session, n, &row, &column, &length, nullptr); ++n) {
        if (row != value->GetRow() || column != value->GetColumn()) continue;
        Field_text(session, value->GetValue(), record->e2a, length, text);
        Put_3270_field_text(session, n, text);
        wrote = true;
      }
    }
  }
  // Asked for once, after all values are in, and not at all when no field matched.
  if (wrote) g_bDisplayUpdateRequested = 1;
  return wrote;
}

