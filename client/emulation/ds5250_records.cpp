// The 5250 record layer: joins records split over blocks, splits blocks
// that carry several records, checks each record header and acts on its
// opcode, hands the body on, and puts the header in front of every reply.
#include <cstdlib>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/emulation/ds5250_internal.h"
#include "client/net/host_send.h"
#include "client/runtime/beeps.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"

namespace {

// Turns host blocks into records for each session and sends replies back in the same framing.
// Handle_dspt_parcel drives the input: it cuts a block into chunks, has the header checked and its
// opcode carried out, passes the body to Parse_5250_data and closes the record once its bytes are
// counted. What must last between blocks sits in the session's Passthrough5250, where a
// record_length of zero means that no record is open, and in the discard mark of its data stream.
// Init_5250_dspt_layer has to run first, because blocks for a session without this structure are
// ignored.
Passthrough5250* g_passthrough[kMaxSessions];

constexpr BYTE kGdsId0 = 0x12;
constexpr BYTE kGdsId1 = 0xA0;
constexpr int kMinimumHeader = 6;
constexpr int kStandardVariableHeader = 4;
constexpr DWORD kDeferredUpdateMs = 2000;
constexpr int kMaxResponseData = 255;

bool Is_gds_record(const BYTE* p) { return p[2] == kGdsId0 && p[3] == kGdsId1; }

bool Opcode_has_skip_count(BYTE opcode) {
  return opcode == OPCODE_INVITE || opcode == OPCODE_PUT || opcode == OPCODE_PUT_GET ||
         opcode == OPCODE_RESTORE_SCREEN || opcode == OPCODE_PUT_RESERVED;
}

// Header bytes that must be present before a record at p can be checked.
int Header_bytes_needed(const BYTE* p, int remaining) {
  // The answer grows as more of the header can be seen, so the caller asks again once held bytes
  // are joined to the next block. Each test here reads only bytes that remaining has already
  // covered.
  if (remaining < kMinimumHeader) return kMinimumHeader;
  // Six bytes are enough to reject a record of another type, whose further bytes have no known
  // layout.
  if (!Is_gds_record(p)) return kMinimumHeader;
  if (remaining < kMinimumHeader + 1) return kMinimumHeader + 1;
  int needed = kMinimumHeader + p[6];
  if (needed < kRecordHeaderSize5250) needed = kRecordHeaderSize5250;
  // A variable header of 4 makes 10 bytes; with the skip mark and a fitting opcode 11 are needed,
  // so a block that ends after 10 is held.
  if (remaining >= kRecordHeaderSize5250 && (p[8] & 0x80) && Opcode_has_skip_count(p[9])) {
    ++needed;  // the skip count that follows the variable header
  }
  return needed;
}

// Keeps the bytes of an incomplete header for the next block.
void Hold_header_bytes(Passthrough5250* pt, const BYTE* p, int length) {
  BYTE* held = static_cast<BYTE*>(malloc(static_cast<size_t>(length)));
  if (!held) {
    Log5250(LOG_WARNING, "Cannot keep %d bytes of an incomplete record header; dropped", length);
    return;
  }
  // A copy is needed because p points into the caller's block or into the joined buffer, which is
  // freed when Handle_dspt_parcel returns.
  memcpy(held, p, static_cast<size_t>(length));
  free(pt->held);
  pt->held = held;
  pt->held_length = length;
}

void Request_display_update(int session) {
  g_bDisplayUpdateRequested = 1;
  if (SessionRecord* record = Get_session_record(session)) record->update_requested = 1;
}

// The header of a reply of dataLength bytes at byte 10 of buffer. A reply
// ends the host's invitation.
void Write_record_header(Screen5250* screen, BYTE* buffer, int dataLength) {
  Passthrough5250* pt = Get_5250_passthrough(screen->session);
  int total = dataLength + kRecordHeaderSize5250;
  // The length covers the header and goes high byte first: 300 data bytes make 310, sent as 0x01
  // 0x36.
  buffer[0] = static_cast<BYTE>(total >> 8);
  buffer[1] = static_cast<BYTE>(total);
  buffer[2] = kGdsId0;
  buffer[3] = kGdsId1;
  buffer[4] = 0;
  buffer[5] = 0;
  buffer[6] = kStandardVariableHeader;
  buffer[7] = 0;
  buffer[8] = 0;
  buffer[9] = pt ? pt->reply_opcode : 0;
  if (!pt) return;
  // Tested before the invitation is cleared below, so a second reply to the same invitation does
  // not beep.
  if (screen->session == g_nActiveSession && pt->invite_pending &&
      g_pSettings->beep_on_invite_reply)
    Message_beep();
  pt->invite_pending = 0;
}

// Closes the open record and does the work that waited for its end. The counters are cleared
// first, so the next byte of the block starts a new record.
void End_of_record(int session, Passthrough5250* pt, DataStream5250* ds, Screen5250* screen) {
  Log5250(LOG_VERBOSE, "End of the dspt packet, processed %d of total bytes %d",
          pt->bytes_processed, pt->record_length);
  // Read before discard is cleared below. A skipped record does not count as whole, so the
  // warnings held back stay held.
  const bool whole = !ds->discard && !pt->type_mismatch;
  pt->bytes_processed = 0;
  pt->record_length = 0;
  pt->header_left = 0;
  ds->discard = 0;
  if (ds->restore_started) End_5250_restore(session);

  if (!g_pSettings->deferred_update_5250) {
    // Without deferral each finished record asks for an update. With it only the first record sets
    // a deadline, and later ones do not push it back, so a steady stream cannot put off the
    // display for ever.
    Request_display_update(session);
  } else if (!g_bDisplayUpdateRequested && !g_dw5250UpdateDeadline) {
    DWORD deadline = GetTickCount() + kDeferredUpdateMs;
    // Zero means that no deadline is set, so a sum that wraps to exactly zero is stored as 1.
    g_dw5250UpdateDeadline = deadline ? deadline : 1;
  }

  // Without an invitation the two marks below are left set, and the work waits for a later record
  // that invites input. The control character is handled before the error line is completed.
  if (pt->invite_pending) {
    if (whole) End_5250_warning_stall();
    if (ds->cc2_pending) {
      ds->cc2_pending = 0;
      Process_5250_control_char_2(screen);
    }
    if (ds->error_line_write_active) Write_5250_error_line(ds, screen);
  }
}

// The warnings of the stall so far, each with how often it came since it
// (or its last count) was logged.
struct HeldWarning {
  // Compared by address, not by text, and used again when the count is told, so it has to point to
  // a string that stays in place, such as a literal.
  const char* format;
  int count;
};
constexpr int kHeldWarnings = 32;
constexpr DWORD kHeldWarningMs = 10000;
HeldWarning g_heldWarnings[kHeldWarnings];
int g_heldWarningCount = 0;
DWORD g_heldWarningsSince = 0;
DWORD g_lastWarning = 0;

// Entries stay in the list with a count of zero, so their warnings go on being counted rather than
// logged in full. A warning that came 50 times was logged once and is told here as 49 more.
void Tell_held_warnings() {
  for (int i = 0; i < g_heldWarningCount; ++i) {
    HeldWarning& held = g_heldWarnings[i];
    if (held.count > 0)
      Log_line(LOG_WARNING, LOGMOD_5250, "The warning \"%s\" came %d more times", held.format, held.count);
    held.count = 0;
  }
  g_heldWarningsSince = GetTickCount();
}

}  // namespace

void Log5250_warning(const char* format, int a, int b, int c) {
  const DWORD now = GetTickCount();
  // No timer runs this: the ten seconds are checked only when another warning arrives. The
  // unsigned difference stays right when the tick count wraps.
  if (g_heldWarningCount > 0 && now - g_heldWarningsSince >= kHeldWarningMs) {
    Tell_held_warnings();
    // Ten quiet seconds end the stall.
    if (now - g_lastWarning >= kHeldWarningMs) g_heldWarningCount = 0;
  }
  // Updated only after the quiet test above, which needs the time of the warning before this one.
  g_lastWarning = now;
  for (int i = 0; i < g_heldWarningCount; ++i) {
    if (g_heldWarnings[i].format != format) continue;
    ++g_heldWarnings[i].count;
    return;
  }
  if (g_heldWarningCount == 0) g_heldWarningsSince = now;
  // The count starts at zero because this first one is logged in full below. Once 32 different
  // formats are held, a further one finds no place and is logged each time it comes.
  if (g_heldWarningCount < kHeldWarnings) g_heldWarnings[g_heldWarningCount++] = {format, 0};
  Log_line(LOG_WARNING, LOGMOD_5250, format, a, b, c);
}

void End_5250_warning_stall() {
  Tell_held_warnings();
  g_heldWarningCount = 0;
}

// Returns how many sessions can be used. If memory runs out at session 3, sessions 0 to 2 remain
// and both the result and g_nSessionCount become 3. A repeated call keeps the structures that
// already exist.
int Init_5250_dspt_layer(int sessionCount) {
  if (sessionCount > kMaxSessions) sessionCount = kMaxSessions;
  for (int session = 0; session < sessionCount; ++session) {
    if (g_passthrough[session]) continue;
    // Zeroed memory is the right start: no open record, no held bytes and no invitation.
    Passthrough5250* pt = static_cast<Passthrough5250*>(calloc(1, sizeof(Passthrough5250)));
    if (!pt) {
      Log5250(LOG_WARNING, "Error during malloc of session dspt structure");
      Log5250(LOG_INFO, "Maximum sessions reduced to %d", session);
      g_nSessionCount = session;
      return session;
    }
    pt->session = session;
    g_passthrough[session] = pt;
  }
  return sessionCount;
}

void Shutdown_5250_dspt_layer() {
  for (Passthrough5250*& pt : g_passthrough) {
    if (!pt) continue;
    free(pt->held);
    free(pt);
    // Cleared so that later lookups find no session here and Init_5250_dspt_layer can allocate it
    // again.
    pt = nullptr;
  }
  Log5250(LOG_VERBOSE, "Shutdown the 5250 Dspt Layer");
}

// Null for a number out of range as well as for a session not set up, so callers have to test the
// result.
Passthrough5250* Get_5250_passthrough(int session) {
  return session >= 0 && session < kMaxSessions ? g_passthrough[session] : nullptr;
}

int Is_5250_invite_pending(int session) {
  const Passthrough5250* pt = Get_5250_passthrough(session);
  return pt && pt->invite_pending ? 1 : 0;
}

// Forgets a half-read record and held header bytes, so the next block is read as the start of a
// new record.
void Reset_5250_dspt_state(int session) {
  Passthrough5250* pt = Get_5250_passthrough(session);
  if (!pt) return;
  if (SessionRecord* record = Get_session_record(session)) {
    // The state is only ever raised here; a session that is already further on keeps its own.
    if (record->connect_state < kConnectStateReset) record->connect_state = kConnectStateReset;
  }
  pt->reply_opcode = 0;
  pt->invite_pending = 0;
  pt->type_mismatch = 0;
  pt->spare_flags[0] = pt->spare_flags[1] = 0;
  pt->record_length = 0;
  pt->bytes_processed = 0;
  pt->header_left = 0;
  free(pt->held);
  pt->held = nullptr;
  pt->held_length = 0;
  pt->interface_active = 1;
}

void Handle_dspt_parcel(int session, const BYTE* data, int length) {
  Passthrough5250* pt = Get_5250_passthrough(session);
  DataStream5250* ds = Get_5250_data_stream(session);
  Screen5250* screen = Get_5250_screen(session);
  if (!pt || !ds || !screen || !data || length <= 0) return;

  // Bytes held from the last block go in front of this one.
  BYTE* joined = nullptr;
  const BYTE* block = data;
  int blockLength = length;
  if (pt->held) {
    // If this fails, only the held bytes are lost and the new block is handled by itself.
    joined = static_cast<BYTE*>(malloc(static_cast<size_t>(pt->held_length) + length));
    if (joined) {
      memcpy(joined, pt->held, static_cast<size_t>(pt->held_length));
      memcpy(joined + pt->held_length, data, static_cast<size_t>(length));
      block = joined;
      blockLength = pt->held_length + length;
    } else {
      Log5250(LOG_WARNING, "Cannot join %d held bytes; dropped", pt->held_length);
    }
    // Emptied before the loop, which may have to hold an incomplete header from the end of this
    // block.
    free(pt->held);
    pt->held = nullptr;
    pt->held_length = 0;
  }

  int offset = 0;
  while (offset < blockLength) {
    const BYTE* p = block + offset;
    const int remaining = blockLength - offset;
    const bool newRecord = pt->record_length == 0;
    int chunk;
    if (!newRecord) {
      chunk = pt->record_length - pt->bytes_processed;
      if (chunk > remaining) chunk = remaining;
    } else {
      // The record is not opened yet: record_length stays zero, so the joined bytes are seen as a
      // new record next time.
      if (remaining < Header_bytes_needed(p, remaining)) {
        Hold_header_bytes(pt, p, remaining);
        break;
      }
      int recordLength = (p[0] << 8) | p[1];
      if (recordLength < kRecordHeaderSize5250) {
        // No length to skip by: nothing after it in this block can be
        // trusted to start a record.
        Log5250(LOG_WARNING, "Record length %d is shorter than a record header; %d bytes dropped",
                recordLength, remaining);
        break;
      }
      // A 300-byte record in a block of 200 gives a chunk of 200 now, and the branch above takes
      // the other 100 from the next block. Anything behind them starts a new record.
      chunk = recordLength < remaining ? recordLength : remaining;
    }

    // A record of the wrong type gives a length that may mean nothing, so a block that starts with
    // the GDS ID ends the skipping early. Four bytes are needed to read that ID. The loop cannot
    // repeat this step on the same bytes, because clearing record_length makes them a new record.
    if (!newRecord && ds->discard && pt->type_mismatch && chunk >= 4 && Is_gds_record(p)) {
      Log5250(LOG_VERBOSE, "Found DSPT GDS ID while chucking packets");
      pt->type_mismatch = 0;
      ds->discard = 0;
      pt->record_length = 0;
      pt->bytes_processed = 0;
      pt->header_left = 0;
      continue;  // the same bytes again, as the start of a new record
    }

    // Skipped chunks are still counted below, so that the end of the record is found and discard
    // is cleared there.
    if (ds->discard) {
      Log5250(LOG_VERBOSE, "Chucking additional packet");
    } else {
      Log5250(LOG_VERBOSE, "Begin parse of DSPT packet, Length %d", chunk);
      screen->error_help_requested = 0;
      int bodyStart = 0;
      if (newRecord) {
        // Also sets record_length, which the tests below rely on, and may set discard.
        int headerSize = Handle_dspt_data_transfer(session, p, chunk);
        Log5250(LOG_VERBOSE, "Bytes processed within Handle_dspt_parcel: %d", headerSize);
        if (headerSize > pt->record_length) {
          Log5250(LOG_WARNING, "Record header of %d bytes is longer than its record (%d)",
                  headerSize, pt->record_length);
          ds->discard = 1;
          // Takes the whole chunk as header so that no body is parsed; discard covers the chunks
          // still to come.
          headerSize = chunk;
        } else if (headerSize > chunk) {
          // The bytes to be skipped may run past this block: a header of 30 bytes in a chunk of 25
          // leaves 5, which are taken off the front of the next chunk before parsing.
          pt->header_left = headerSize - chunk;
          headerSize = chunk;
        }
        bodyStart = headerSize;
      } else if (pt->header_left > 0) {
        bodyStart = pt->header_left < chunk ? pt->header_left : chunk;
        pt->header_left -= bodyStart;
      }
      if (bodyStart < chunk && !ds->discard) Parse_5250_data(session, p + bodyStart, chunk - bodyStart);
    }

    pt->bytes_processed += chunk;
    offset += chunk;
    if (pt->bytes_processed >= pt->record_length) End_of_record(session, pt, ds, screen);
  }
  free(joined);
}

// Closes a record that stopped short of its stated length. Without this, the start of the next
// record would be taken as the rest of this one.
void End_5250_record_at_mark(int session) {
  Passthrough5250* pt = Get_5250_passthrough(session);
  DataStream5250* ds = Get_5250_data_stream(session);
  Screen5250* screen = Get_5250_screen(session);
  if (!pt || !ds || !screen) return;
  if (pt->held) {
    Log5250(LOG_WARNING, "A record of %d bytes ended before its header was whole; dropped", pt->held_length);
    free(pt->held);
    pt->held = nullptr;
    pt->held_length = 0;
  }
  // A record that reached its full length was closed by the byte count already, so nothing is left
  // to do.
  if (pt->record_length == 0) return;
  Log5250(LOG_WARNING, "The record ended at its end-of-record mark after %d of the %d bytes it gave as its length",
          pt->bytes_processed, pt->record_length);
  // End_of_record clears discard but not this mark, so it is cleared here.
  pt->type_mismatch = 0;
  End_of_record(session, pt, ds, screen);
}

// Returns how many bytes of the chunk belong to the header. To skip a record it sets discard and
// returns the full length, which is that of the first chunk and not of the whole record.
int Handle_dspt_data_transfer(int session, const BYTE* record, int length) {
  Passthrough5250* pt = Get_5250_passthrough(session);
  DataStream5250* ds = Get_5250_data_stream(session);
  if (!pt || !ds || length < kMinimumHeader) return length;
  // Set before the checks below, because a skipped record also needs its length to find its end.
  pt->record_length = (record[0] << 8) | record[1];
  if (!Is_gds_record(record)) {
    // The two bytes are shown in reverse order: 0x12 0x34 is logged as 3412.
    Log5250(LOG_WARNING, "GDS record type doesn't match pass through type, received %04X",
            record[2] + 256 * record[3]);
    ds->discard = 1;
    pt->type_mismatch = 1;
    return length;
  }
  pt->type_mismatch = 0;
  if (record[4] & 0x10) {
    Log5250(LOG_VERBOSE, "GDS Interface Termination Diagnostics Received, Bytes: %d", length);
  }
  // Only the top three bits choose the case, so 0x50 is handled as 0x40. A mix such as 0xC0
  // matches no case, is logged as an unknown flag below and is still processed.
  switch (record[4] & 0xE0) {
    case 0x20:
      Log5250(LOG_INFO, "Unsupported GDS Startup Record Received");
      ds->discard = 1;
      return length;
    case 0x40:
      Log5250(LOG_VERBOSE, "GDS Interface Termination Record Received");
      pt->interface_active = 0;
      if (SessionRecord* sessionRecord = Get_session_record(session)) {
        if (sessionRecord->connect_state > kConnectStateDown)
          sessionRecord->connect_state = kConnectStateDown;
      }
      ds->discard = 1;
      return length;
    case 0x80:
      Log5250(LOG_VERBOSE, "GDS Startup Response Received");
      ds->discard = 1;
      return length;
    default:
      break;
  }
  // Has to come before the opcode step, which reads the flags and opcode at bytes 7 to 9.
  if (length < kRecordHeaderSize5250 || record[6] < kStandardVariableHeader) {
    Log5250(LOG_WARNING, "Variable header length %d too short; record skipped", record[6]);
    ds->discard = 1;
    return length;
  }
  WORD reserved = static_cast<WORD>(record[4] | (record[5] << 8));
  if (reserved & ~0x10) {
    Log5250(LOG_WARNING, "Unknown GDS flag received: 0x%X", reserved);
  } else {
    Log5250(LOG_VERBOSE, "GDS Flags = 0");
  }
  int processed = kMinimumHeader + Process_dspt_opcode(session, record, length);
  Log5250(LOG_VERBOSE, "Bytes processed by Handle_dspt_data_transfer: %d", processed);
  return processed;
}

// Carries out the flags and opcode of a header and returns the bytes after the fixed six that are
// not body: the variable header and what its skip count adds.
int Process_dspt_opcode(int session, const BYTE* record, int length) {
  Passthrough5250* pt = Get_5250_passthrough(session);
  Screen5250* screen = Get_5250_screen(session);
  if (!pt || !screen || length < kRecordHeaderSize5250) return length;
  // The flags are low byte first, unlike the record length. The top bit is masked off because it
  // marks a skip count and is tested on its own below. The whole value is compared, so two flags
  // together, such as 8 and 16, are logged as unknown.
  int flags = (record[7] | (record[8] << 8)) & 0x7FFF;
  switch (flags) {
    case 0:
      break;
    case 1:
    case 2:
      Log5250(LOG_VERBOSE, "Unsupported DSPT Test Request Key Received");
      break;
    case 4:
      Log5250(LOG_VERBOSE, "Unsupported DSPT System Request Key Received");
      break;
    case 8:
      screen->read_type = kReadMdtAlternate;
      Log5250(LOG_VERBOSE, "DSPT Read MDT Alt Flag received");
      break;
    case 16:
      screen->read_type = kReadMdtFields;
      Log5250(LOG_VERBOSE, "DSPT Read MDT Flag received");
      break;
    case 64:
      Log5250(LOG_VERBOSE, "Unsupported DSPT Attention Key Received");
      break;
    case 128:
      Log5250(LOG_VERBOSE, "Unsupported DSPT Error Output Received");
      break;
    default:
      Log5250(LOG_INFO, "Unknown DSPT Flag Received -- 0x%02X%02X", record[8], record[7]);
      break;
  }

  BYTE opcode = record[9];
  // A message light record may come while an invitation is open; the reply must still carry the
  // opcode of the record that invited it.
  if (opcode != OPCODE_MESSAGE_LIGHT_ON && opcode != OPCODE_MESSAGE_LIGHT_OFF)
    pt->reply_opcode = opcode;
  pt->last_opcode = opcode;
  int result = record[6];
  if ((record[8] & 0x80) && Opcode_has_skip_count(opcode)) {
    // The count includes its own byte. With a variable header of 4 it sits at byte 10, and a value
    // of 20 gives 24, so the body starts at byte 30.
    int countAt = kMinimumHeader + record[6];
    if (countAt < length) result += record[countAt];
  }

  SessionRecord* sessionRecord = Get_session_record(session);
  switch (opcode) {
    case OPCODE_NOP:
      Log5250(LOG_INFO, "Unsupported DSPT Error Op Code Received");
      break;
    case OPCODE_INVITE:
      Log5250(LOG_VERBOSE, "DSPT Op Code - Invite - Received");
      pt->invite_pending = 1;
      // Replaces the opcode stored above, so the reply to an invitation goes out as a put/get.
      pt->reply_opcode = OPCODE_PUT_GET;
      break;
    case OPCODE_PUT:
    case OPCODE_PUT_RESERVED:
      Log5250(LOG_VERBOSE, "DSPT Op Code - Put - Received");
      pt->invite_pending = 0;
      break;
    case OPCODE_PUT_GET:
      Log5250(LOG_VERBOSE, "DSPT Op Code - Put/Get - Received");
      pt->invite_pending = 1;
      break;
    case OPCODE_SAVE_SCREEN:
      Log5250(LOG_VERBOSE, "DSPT Op Code - Save Screen - Received");
      Save_5250_screen(session);
      screen->read_type = kReadNone;
      pt->invite_pending = 0;
      break;
    case OPCODE_RESTORE_SCREEN:
      Log5250(LOG_VERBOSE, "DSPT Op Code - Restore Screen - Received");
      pt->invite_pending = 0;
      break;
    case OPCODE_READ_IMMEDIATE:
      Log5250(LOG_VERBOSE, "DSPT Op Code - Read Immediate - Received");
      Process_5250_read_immediate(screen);
      pt->invite_pending = 0;
      break;
    case OPCODE_READ_SCREEN:
      Log5250(LOG_VERBOSE, "DSPT Op Code - Read Screen - Received");
      Process_5250_read_screen(screen);
      // A reply that is sent has already ended the invitation, but a refused read sends none, so
      // it is cleared here as well.
      pt->invite_pending = 0;
      break;
    case OPCODE_CANCEL_INVITE:
      Log5250(LOG_VERBOSE, "DSPT Op Code - Cancel Invite - Received");
      // The answer is a bare header with the same opcode and no data.
      Transmit_dspt_response(session, 0, 0, OPCODE_CANCEL_INVITE, nullptr, 0);
      pt->invite_pending = 0;
      break;
    case OPCODE_MESSAGE_LIGHT_ON:
      Log5250(LOG_VERBOSE, "DSPT Turn ON message waiting Received");
      if (sessionRecord) sessionRecord->message_waiting = 1;
      screen->alarm_request = 1;
      break;
    case OPCODE_MESSAGE_LIGHT_OFF:
      Log5250(LOG_VERBOSE, "DSPT Turn OFF message waiting Received");
      if (sessionRecord) sessionRecord->message_waiting = 0;
      break;
    default:
      // Only logged: discard is not set, so the body of the record is still parsed.
      Log5250(LOG_WARNING, "Unknown DSPT Op Code Received -- %02X", opcode);
      break;
  }
  return result;
}

void Transmit_dspt_response(int session, WORD reserved, WORD flags, BYTE opcode, const BYTE* data,
                            int length) {
  if (opcode == OPCODE_RESTORE_SCREEN) return;
  if (!data || length < 0) length = 0;
  // Longer data is cut to 255 bytes so that the record fits the buffer on the stack.
  if (length > kMaxResponseData) length = kMaxResponseData;
  BYTE record[kRecordHeaderSize5250 + kMaxResponseData];
  int total = length + kRecordHeaderSize5250;
  record[0] = static_cast<BYTE>(total >> 8);
  record[1] = static_cast<BYTE>(total);
  record[2] = kGdsId0;
  record[3] = kGdsId1;
  record[4] = static_cast<BYTE>(reserved);
  record[5] = static_cast<BYTE>(reserved >> 8);
  record[6] = kStandardVariableHeader;
  record[7] = static_cast<BYTE>(flags);
  record[8] = static_cast<BYTE>(flags >> 8);
  record[9] = opcode;
  if (length) memcpy(record + kRecordHeaderSize5250, data, static_cast<size_t>(length));
  // Ends the invitation as Write_record_header does, but without the beep.
  if (Passthrough5250* pt = Get_5250_passthrough(session)) pt->invite_pending = 0;
  Send_host_data(session, 1, record, total);
}

// Ends a pending invitation, and may beep for it, although nothing is sent yet.
void Build_5250_record_header(Screen5250* screen, int dataLength) {
  if (screen && g_pHostSendBuffer) Write_record_header(screen, g_pHostSendBuffer, dataLength);
}

void Send_5250_data(Screen5250* screen, int dataLength) {
  if (!g_pHostSendBuffer) {
    Log5250(LOG_WARNING, "No send buffer: 5250 reply of %d bytes not sent", dataLength);
    return;
  }
  Send_5250_record(screen, g_pHostSendBuffer, dataLength);
}

// The data must already stand in buffer behind the space for the header, which is written over the
// first bytes here.
void Send_5250_record(Screen5250* screen, BYTE* buffer, int dataLength) {
  if (!screen || !buffer || dataLength < 0) return;
  Log5250(LOG_VERBOSE, "Attempt to send 5250 data, Bytes: %d", dataLength);
  Write_record_header(screen, buffer, dataLength);
  int total = dataLength + kRecordHeaderSize5250;
  const SessionRecord* record = Get_session_record(screen->session);
  // A block size of zero, or no session record, sends everything in one piece. With 400, a record
  // of 1000 bytes goes out as 400, 400 and 200, and only the last piece is marked as the end.
  int piece = record && record->send_block_size ? static_cast<int>(record->send_block_size) : total;
  for (int sent = 0; sent < total; sent += piece) {
    int size = total - sent < piece ? total - sent : piece;
    Send_host_data(screen->session, sent + size == total ? 1 : 0, buffer + sent, size);
  }
}

void Process_5250_update_deadline() {
  if (!g_dw5250UpdateDeadline || g_bDisplayUpdateRequested) return;
  // The signed difference stays right when the tick count wraps: a deadline of 0xFFFFFF00 and a
  // count of 0x10 give 272, so the update is due.
  if (static_cast<LONG>(GetTickCount() - g_dw5250UpdateDeadline) < 0) return;
  Request_display_update(g_nActiveSession);
  g_dw5250UpdateDeadline = 0;
}
