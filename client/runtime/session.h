// The session table and the runtime globals that the emulations, the
// display and the scripts share: one SessionRecord per session (0-3), the
// session count and the active session, the display-update request and its
// neighbours, the shared host send buffer and the base EBCDIC tables.
//
// Everything here is used on the main thread only; nothing is locked.
#pragma once

#include <iterator>

#include "platform/windows.h"

constexpr int kMaxSessions = 4;
// The one buffer in which every 5250 and 3270 reply is built before it is
// sent (for 5250 the first 10 bytes take the record header).
constexpr int kHostSendBufferSize = 5941;

// A session's emulation. 3 is tested together with 1 (the 5250 family) and
// never assigned.
enum EmulationType : DWORD {
  EMULATION_NONE = 0,
  EMULATION_5250 = 1,
  EMULATION_3270 = 2,
  EMULATION_5250_FAMILY = 3,
  EMULATION_VTHP = 4,
  EMULATION_WEB = 5,
};

inline bool Is_5250_emulation(DWORD type) {
  return type == EMULATION_5250 || type == EMULATION_5250_FAMILY;
}

// Connection states of SessionRecord::connect_state: above 2 the host
// connection is up and keys go to the emulation.
constexpr DWORD kConnectStateNone = 0;
constexpr DWORD kConnectStateReset = 1;
constexpr DWORD kConnectStateDown = 2;
constexpr DWORD kConnectStateConnected = 3;

// One session's runtime record, allocated at set-up and zeroed except the
// index. An in-memory record: it holds real pointers and is never written
// out as it is.
struct SessionRecord {
  int32_t index;
  DWORD type;               // EmulationType; 0 when no emulation runs
  DWORD record_mode;        // mode word of the 5250 record layer
  DWORD connect_state;
  DWORD send_block_size;    // largest piece sent at once (1024)
  BYTE print_job_open;
  BYTE message_waiting;     // 5250 message-waiting light
  BYTE response_pending;    // the keyboard-locked (input-inhibit) flag
  BYTE messages_dismissed;
  BYTE* host_cells;         // where the emulation writes cells; null without one
  BYTE* own_cells;          // VT/HP: the session's own cell plane
  BYTE own_cells_in_use;
  int64_t last_send_time;   // Unix seconds
  int32_t keepalive_interval;  // seconds; 0 or less: none
  WORD keepalive_key;       // KeyCode; 0: none
  // Marks that the emulations set for the runtime beside the fields above.
  BYTE reset_mark;          // set by a 5250 Reset
  BYTE message_shown_mark;  // the incoming-message line was shown
  BYTE update_requested;    // the session's own display-update request
};

// The session monitor sends a record as an 80-byte little-endian image;
// each field's place in it (pointers go as 32-bit values, padding and the
// tail are zero). The serializer writes the image field by field from this
// table.
struct SessionRecordImageField {
  const char* name;
  WORD offset;
  BYTE size;
};
constexpr int kSessionRecordImageSize = 80;
inline constexpr SessionRecordImageField kSessionRecordImage[] = {
    {"index", 0, 4},
    {"type", 4, 4},
    {"record_mode", 8, 4},
    {"connect_state", 12, 4},
    {"send_block_size", 16, 4},
    {"print_job_open", 20, 1},
    {"message_waiting", 21, 1},
    {"response_pending", 22, 1},
    {"messages_dismissed", 23, 1},
    {"host_cells", 24, 4},
    {"own_cells", 28, 4},
    {"own_cells_in_use", 32, 1},
    {"last_send_time", 40, 8},
    {"keepalive_interval", 48, 4},
    {"keepalive_key", 52, 2},
    {"reset_mark", 54, 1},
    {"message_shown_mark", 55, 1},
    {"update_requested", 56, 1},
};
static_assert(kSessionRecordImage[std::size(kSessionRecordImage) - 1].offset +
                  kSessionRecordImage[std::size(kSessionRecordImage) - 1].size <=
              kSessionRecordImageSize);

// The session table.
extern SessionRecord* g_pSessions[kMaxSessions];
extern int32_t g_nSessionCount;
extern int32_t g_nActiveSession;
extern int32_t g_nLowestSession;
extern int32_t g_nHighestSession;

// The session's record, or none for a number outside the table or a
// session that has no record.
SessionRecord* Get_session_record(int session);
// The session's emulation type; EMULATION_NONE for a session that is not.
inline DWORD Session_emulation_type(int session) {
  const SessionRecord* record = Get_session_record(session);
  return record ? record->type : EMULATION_NONE;
}
// One zeroed record per session for g_nSessionCount sessions; a failed
// allocation lowers the count.
void Alloc_session_records();
void Free_session_records();
// Test control: the allocation of one zeroed session record (null: calloc).
using SessionRecordAllocator = void* (*)(size_t size);
void Set_session_record_allocator_for_test(SessionRecordAllocator allocate);

// The shared reply buffer (kHostSendBufferSize bytes once set up).
extern BYTE* g_pHostSendBuffer;

// Runtime flags.
extern BYTE g_bEmulationReady;
extern BYTE g_bDisplayOn;            // the runtime may draw on the terminal screen
extern BYTE g_bMessageInProgress;    // message lines are being drawn
extern BYTE g_bHostDataInProgress;   // the TCP poll is handing data to the parsers
extern BYTE g_bNewScreen;            // a host screen changed; cleared once shown
extern DWORD g_dwWakeFlag;           // the device has slept

// Display update: an emulation that changed the active session's display
// memory sets the request; the next idle pass redraws. The 5250 deadline (a
// tick count, 0 when none) becomes a request when it passes; the
// screen-complete flag asks the next display pass to clear the shown
// session's input-inhibit flag.
extern BYTE g_bDisplayUpdateRequested;
extern DWORD g_dw5250UpdateDeadline;
extern BYTE g_bScreenComplete;

// Other runtime values the emulations read or write.
extern BYTE g_bLastInputWasScan;
extern BYTE g_bShuttingDown;
extern int32_t g_nExitCode;
extern DWORD g_nScanMarkerState;   // "CMD:" SS0/SS1/SS2 screen-command flags
extern BYTE g_nScreenMode;         // 0 normal, 10 HP modes menu, 11 HP user-key labels

// Text helpers of the runtime. Parse_hex_byte: one or two hexadecimal
// digits; false for an empty text, more than two characters or another
// character. Hex_pair_value: 0 when either is not a digit. Has_non_blank:
// false for null or all blanks.
bool Parse_hex_byte(const char* text, BYTE* value);
int Hex_pair_value(int high, int low);
bool Has_non_blank(const char* text);

// The base translation tables (EBCDIC.BIN): EBCDIC -> display byte and back.
// Identity until the file is read.
extern BYTE g_abBaseE2A[256];
extern BYTE g_abBaseA2E[256];

// Test control: frees the records and puts every value above back to its
// start value.
void Reset_session_runtime();
