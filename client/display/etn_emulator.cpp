// Until the emulator objects are built: idle work takes the active
// session's queued keys and runs the idle pass, a disconnect closes the
// connection, and characters are shown as the session's code page gives
// them.
#include "client/display/etn_emulator.h"

#include "client/emulation/translation_tables.h"
#include "client/net/telnet_layer.h"
#include "client/shell/idle.h"
#include "client/shell/key_dispatch.h"
#include "client/shell/message_box.h"
#include "client/shell/session.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_DISPLAY, "The emulator objects"); }
}  // namespace

CETNEmulator::CETNEmulator(HWND mainWindow, int session)
    : m_hMainWnd(mainWindow), m_nSession(session) {
  Warn_once();
}

CETNEmulator::~CETNEmulator() = default;

void CETNEmulator::Disconnect(int userRequest) { Telnet_close_session(m_nSession, userRequest, 0); }

void CETNEmulator::OnChar(WCHAR) {}

void CETNEmulator::OnDataIn(void*) {
  Message_box(m_hMainWnd, u"Unwanted call to OnDataIn()", u"CETNEmulator", MB_OK);
}

void CETNEmulator::OnIdle() {
  if (m_nSession != g_nActiveSession) return;
  if (!Key_queue_empty()) Handle_session_input();
  Process_idle_routines();
}

void CETNEmulator::SetActive(int active) {
  if (active) g_nActiveSession = m_nSession;
}

int CETNEmulator::OnSettingChange() { return 1; }

int CETNEmulator::LoadKeyboardFile(int) { return 0; }

WCHAR CETNEmulator::ToDisplayChar(BYTE hostByte) {
  const SessionRecord* record = Get_session_record(m_nSession);
  if (record && (Is_5250_emulation(record->type) || record->type == EMULATION_3270))
    return Session_ibm_display_char(m_nSession, hostByte);
  return hostByte;
}

DisplayAttribute CETNEmulator::MapAttribute(BYTE, BYTE) { return 0; }

int AddVirtualKey(CETNEmulator*, WORD, WORD) {
  Warn_once();
  return 0;
}
