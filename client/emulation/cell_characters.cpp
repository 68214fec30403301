/*
 * Turns a local code held in a screen cell into the character to display. A caller fetches the
 * session's tables once with Local_code_tables and passes them in for each cell; the pointers
 * belong to the session's stream or emulation object and are not copied.
 */
#include "client/emulation/cell_characters.h"

#include "client/emulation/codepage.h"
#include "client/emulation/ds5250.h"
#include "client/emulation/session3270.h"
#include "client/emulation/translation_tables.h"
#include "client/emulation/unicode_text.h"
#include "client/runtime/session.h"

LocalCodeTables Local_code_tables(int session) {
  const SessionRecord* record = Get_session_record(session);
  if (!record) return {};
  if (Is_5250_emulation(record->type)) {
    if (const DataStream5250* stream = Get_5250_data_stream(session)) return {stream->a2e, stream->a2e_flags};
  } else if (record->type == EMULATION_3270) {
    if (const Session3270* s = Get_3270_session(session)) return {s->a2e, s->a2e_flags};
  }
  return {};
}

WCHAR Ibm_cell_character(int session, const LocalCodeTables& tables, BYTE local) {
  if (tables.flags && tables.flags[local]) {
    const BYTE host = tables.toHost[local];
    WCHAR out[4] = {};
    const int made = Server_to_unicode(Get_session_code_page_state(session), out, 4, &host, 1);
    // No output, a conversion error or a zero character all become the blank, so the caller gets
    // no zero from this path.
    return made > 0 && out[0] ? out[0] : Ibm_blank(session);
  }
  return Session_ibm_display_char(session, local);
}

WCHAR Ibm_blank(int session) { return Session_ibm_display_char(session, ' '); }
