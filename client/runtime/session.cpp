/*
 * Holds the session records and the runtime state shared around them. Alloc_session_records fills
 * the table and lowers the session count when memory runs out; Get_session_record checks against
 * that count and may still return null, as before allocation. Static initialisers fill the byte
 * tables and give the renderer its way to ask for the active emulation.
 */
#include "client/runtime/session.h"

#include <cstdlib>
#include <cstring>

#include "shared/log/logging.h"
#include "shared/screenview/screen_view_host.h"

SessionRecord* g_pSessions[kMaxSessions];
int32_t g_nSessionCount = kMaxSessions;
int32_t g_nActiveSession = 0;
int32_t g_nLowestSession = 0;
int32_t g_nHighestSession = kMaxSessions - 1;

BYTE* g_pHostSendBuffer = nullptr;

BYTE g_bEmulationReady = 0;
BYTE g_bDisplayOn = 1;
BYTE g_bMessageInProgress = 0;
BYTE g_bHostDataInProgress = 0;
BYTE g_bNewScreen = 0;
DWORD g_dwWakeFlag = 0;

BYTE g_bDisplayUpdateRequested = 0;
DWORD g_dw5250UpdateDeadline = 0;
BYTE g_bScreenComplete = 0;

BYTE g_bLastInputWasScan = 0;
BYTE g_bShuttingDown = 0;
int32_t g_nExitCode = 0;
DWORD g_nScanMarkerState = 0;
BYTE g_nScreenMode = 0;

BYTE g_abBaseE2A[256];
BYTE g_abBaseA2E[256];

namespace {

void Fill_identity(BYTE* table) {
  for (int i = 0; i < 256; ++i) table[i] = static_cast<BYTE>(i);
}

// Identity until EBCDIC.BIN is read, so that a session without the file
// still shows its bytes as they came.
struct BaseTablesAtStart {
  BaseTablesAtStart() {
    Fill_identity(g_abBaseE2A);
    Fill_identity(g_abBaseA2E);
  }
} g_baseTablesAtStart;

}  // namespace

SessionRecord* Get_session_record(int session) {
  // The count may have been lowered; the fixed limit guards the array should the count ever exceed
  // it.
  if (session < 0 || session >= kMaxSessions || session >= g_nSessionCount) return nullptr;
  return g_pSessions[session];
}

namespace {
SessionRecordAllocator g_allocateSessionRecord = nullptr;
}  // namespace

void Set_session_record_allocator_for_test(SessionRecordAllocator allocate) {
  g_allocateSessionRecord = allocate;
}

void Alloc_session_records() {
  for (int i = 0; i < g_nSessionCount && i < kMaxSessions; ++i) {
    // Records already present are kept, so a repeated call fills only the gaps.
    if (g_pSessions[i]) continue;
    // Free_session_records passes the block to free(), so a test's allocator must take it from the
    // same heap.
    auto* record = static_cast<SessionRecord*>(g_allocateSessionRecord ? g_allocateSessionRecord(sizeof(SessionRecord))
                                                                        : calloc(1, sizeof(SessionRecord)));
    if (!record) {
      if (Log_enabled(LOG_WARNING)) {
        Log_line(LOG_WARNING, LOGMOD_SHELL,
                 "Error during malloc of session structure, reduced to ");
      }
      // A failure at index 2 leaves a count of 2, with sessions 0 and 1 still usable.
      g_nSessionCount = i;
      return;
    }
    record->index = i;
    g_pSessions[i] = record;
  }
}

void Free_session_records() {
  // Walks the whole array rather than the count, so records beyond a lowered count are freed too.
  for (SessionRecord*& record : g_pSessions) {
    free(record);
    record = nullptr;
  }
}

// Repeats the start values of the globals above, so a new one needs its line here too. Record
// pointers obtained earlier become invalid, Alloc_session_records must run again, and a test's
// allocator stays installed.
void Reset_session_runtime() {
  Free_session_records();
  free(g_pHostSendBuffer);
  g_pHostSendBuffer = nullptr;
  g_nSessionCount = kMaxSessions;
  g_nActiveSession = 0;
  g_nLowestSession = 0;
  g_nHighestSession = kMaxSessions - 1;
  g_bEmulationReady = 0;
  g_bDisplayOn = 1;
  g_bMessageInProgress = 0;
  g_bHostDataInProgress = 0;
  g_bNewScreen = 0;
  g_dwWakeFlag = 0;
  g_bDisplayUpdateRequested = 0;
  g_dw5250UpdateDeadline = 0;
  g_bScreenComplete = 0;
  g_bLastInputWasScan = 0;
  g_bShuttingDown = 0;
  g_nExitCode = 0;
  g_nScanMarkerState = 0;
  g_nScreenMode = 0;
  Fill_identity(g_abBaseE2A);
  Fill_identity(g_abBaseA2E);
}

// The renderer asks the active session's emulation through its host table.
namespace {
bool Screen_view_active_emulation(DWORD* type) {
  // Without a record for the active session the answer is false and *type is untouched.
  const SessionRecord* session = Get_session_record(g_nActiveSession);
  if (!session) return false;
  *type = session->type;
  return true;
}
// The bool exists only so that its initialiser installs the function.
[[maybe_unused]] const bool g_screenViewSessionEntry =
    (Screen_view_host().activeEmulation = &Screen_view_active_emulation, true);
}  // namespace
// The type is handed over unconverted, so both sets of constants must agree.
static_assert(kScreenEmulation3270 == EMULATION_3270 && kScreenEmulationVtHp == EMULATION_VTHP &&
              kScreenEmulationWeb == EMULATION_WEB);
