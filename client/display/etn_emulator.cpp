/*
 * Queues the user's keys, runs the client's idle pass that hands them to the sessions, and keeps
 * each session's keyboard file and status text. Keys go into the queue through the
 * Display_services() table, and OnIdle later takes them out in rounds, gathering what character
 * sessions send into one write. Activation must set g_nActiveSession before the keyboard file is
 * chosen, since the choice follows the active session's emulation. Attribute mapping follows the
 * active session too, while ToDisplayChar follows the object's own. The idle tick is shared by all
 * objects, so any of them can run the pass.
 */
#include "client/display/etn_emulator.h"

#include <new>

#include "client/config/terminal_config.h"
#include "client/display/attribute_mapping.h"
#include "client/display/display_services.h"
#include "client/display/full_screen_modes.h"
#include "client/display/hot_spots.h"
#include "client/display/key_codes.h"
#include "client/display/key_translation.h"
#include "client/display/session_graphic_info.h"
#include "client/display/status_messages.h"
#include "client/emulation/session3270.h"
#include "client/emulation/translation_tables.h"
#include "client/net/network_log.h"
#include "client/net/tcp_send.h"
#include "client/net/telnet_layer.h"
#include "client/net/telnet_session.h"
#include "client/runtime/app_messages.h"
#include "client/runtime/global_folders.h"
#include "client/runtime/key_queue.h"
#include "shared/log/logging.h"
#include "client/runtime/keyboard_mode.h"
#include "client/runtime/message_box.h"
#include "client/runtime/message_file.h"
#include "client/runtime/message_line_state.h"
#include "client/runtime/session.h"
#include "client/runtime/test_mode_state.h"

namespace {

// Serves both the gap between idle calls and the peripherals' work; exactly 1000 ms is not logged.
constexpr DWORD kSlowIdleMs = 1000;

// 0 means no earlier call to measure from.
DWORD g_dwLastIdleTick = 0;

// Both pointers are null when the emulation is not known; the input panel has a null file but an
// empty description.
struct KeyboardFile {
  const char16_t* file;  // null: no file (empty path)
  const char16_t* description;
};

KeyboardFile Keyboard_file_for(int mode, DWORD emulation, bool hpMode, bool* known) {
  *known = true;
  // The keyboard mode goes before the emulation, so numeric mode gives the same file for every
  // session.
  if (mode == kKeyboardModeNumeric) return {u"EmNum.KBB", u"Numeric"};
  if (mode == kKeyboardModeInputPanel) return {nullptr, u""};
  switch (emulation) {
    case EMULATION_NONE:
      return {u"EmNONE.KBB", u"Default"};
    case EMULATION_5250:
      return {u"Em5250.KBB", u"Telnet 5250"};
    case EMULATION_3270:
      return {u"Em3270.KBB", u"Telnet 3270"};
    case EMULATION_VTHP:
      if (hpMode) return {u"EmHP.KBB", u"Telnet HP"};
      return {u"EmVT.KBB", u"Telnet VT"};
    case EMULATION_WEB:
      return {u"EmWEB.KBB", u"Web"};
    default:
      *known = false;
      // Not the same as "no file": LoadKeyboardFile then keeps the strings it has.
      return {nullptr, nullptr};
  }
}

// A slot without a record counts as EMULATION_NONE and so gets the default keyboard file and the
// default attributes.
DWORD Active_emulation() {
  const SessionRecord* record = Get_session_record(g_nActiveSession);
  return record ? record->type : EMULATION_NONE;
}

// Replaces a string only when it changes.
void Replace_string(WCHAR** field, const WCHAR* text) {
  // An equal text keeps the old string, so pointers taken from KeyboardPath() or
  // KeyboardDescription() stay valid when the same file is chosen again.
  if (*field && wcscmp(*field, text) == 0) return;
  Store_string_or_id(field, text);
}

// The format must take exactly one DWORD.
void Log_slow(const char* format, DWORD milliseconds) {
  char text[80];
  qx_snprintf(text, sizeof text, format, milliseconds);
  Network_log_write(text, 1);
}

// Lets OnIdle stay with a session only while the queue would pick that session again.
bool Next_key_session_is(int session) {
  int next = 0;
  return Display_services().driver.next_key_session(&next) && next == session;
}

void Peripheral_idle_step() {
  // Read once, so that logging switched on during the work cannot measure from a start of 0.
  const bool timed = Network_logging_enabled() != 0;
  const DWORD start = timed ? GetTickCount() : 0;
  Display_services().driver.msr_do_work();
  Display_services().driver.rfid_do_work(0);
  if (timed) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32
    // ms.
    const DWORD taken = GetTickCount() - start;
    if (taken > kSlowIdleMs) Log_slow("Idle Handlers took %u milliseconds to process\r\n", taken);
  }
}

}  // namespace

// --- The base -------------------------------------------------------------------

CEmulatorBase::CEmulatorBase(HWND owner)
    : m_hOwner(owner), m_pDisplayResources(new (std::nothrow) CSessionGraphicInfo) {}

// The pointer is null when the allocation failed, which delete accepts.
CEmulatorBase::~CEmulatorBase() { delete m_pDisplayResources; }

int CEmulatorBase::SetActive(int active) {
  m_bActive = active;
  return 0;
}

// --- The session's object -----------------------------------------------------------

CETNEmulator::CETNEmulator(HWND owner, int session) : CEmulatorBase(owner), m_nSession(session) {
  // The session number and the null strings are already set when the constructor's body runs. The
  // main window is told only if this session is the active one.
  LoadKeyboardFile(0);
}

CETNEmulator::~CETNEmulator() {
  free(m_pszStatusText);
  free(m_pszKeyboardPath);
  free(m_pszKeyboardDescription);
}

int CETNEmulator::Disconnect(int userRequest) {
  Display_services().driver.close_session_as_disconnected(m_nSession, userRequest);
  // Comes after the close, so the statistics are shown once the session has been ended.
  if (Test_mode_running()) Show_test_mode_statistics();
  return 0;
}

int CETNEmulator::OnKey(WORD key) {
  if (key != kKeyTab) Display_services().add_key(key);
  return 0;
}

int CETNEmulator::OnChar(WORD key) {
  // The two keys change places, and the else keeps a line feed just turned into Enter from being
  // turned back.
  if (Is_5250_emulation(Active_emulation()) && g_pSettings->SwapCrLfKeys) {
    if (key == kKeyLineFeed) {
      key = kKeyEnter;
    } else if (key == kKeyEnter) {
      key = kKeyLineFeed;
    }
  }
  Display_services().add_key(key);
  return 0;
}

int CETNEmulator::RequestRedraw(int value) {
  // Only sets the flag; nothing is drawn here, and the value goes back unchanged.
  g_bDisplayUpdateRequested = 1;
  return value;
}

int CETNEmulator::OnKeyPointer(const WORD* key) {
  // Unlike OnKey, this lets Tab through; a null pointer is ignored.
  if (key) Display_services().add_key(*key);
  return 0;
}

int CETNEmulator::OnDataIn(void*) {
  Message_box(m_hOwner, u"Unwanted call to OnDataIn()", u"CETNEmulator", MB_OK);
  return 0;
}

void CETNEmulator::OnIdle() {
  if (Network_logging_enabled()) {
    const DWORD now = GetTickCount();
    if (g_dwLastIdleTick && now - g_dwLastIdleTick > kSlowIdleMs)
      Log_slow("%u millisecond delay between Idle calls\r\n", now - g_dwLastIdleTick);
    g_dwLastIdleTick = now;
  } else {
    // Forgotten while logging is off, so that time is not reported as a delay once logging starts
    // again.
    g_dwLastIdleTick = 0;
  }
  // The pass takes what is queued, round after round while rounds take
  // keys. A character session's keys run on in one round while they last:
  // its host answers nothing they wait for, and what they send is gathered
  // and leaves at the pass's end, one write per session. An IBM session's
  // key takes a round of its own, and a key that sends its host a record
  // (an AID key) or locks the keyboard ends the pass: the keys behind it
  // wait for the host's answer. A few rounds that take none (a key the
  // session cannot take yet, while a new screen is still to show) end the
  // pass too, and so do keys that keep queueing keys: the pass takes no
  // more than was queued when it began and a few rounds more. The next
  // tick goes on.
  constexpr unsigned long kExtraKeyRounds = 64;
  // With 10 units queued at the start the budget is 74. It is fixed here, so keys queued during
  // the pass do not raise it.
  const unsigned long budget = Queued_key_units() + kExtraKeyRounds;
  const unsigned long start = Key_queue_progress();
  unsigned long idleRounds = 0;
  // Paired with End_send_gather after the loop; the loop must be left by break, not by return, or
  // the gathered data would not be sent at the pass's end.
  Begin_send_gather();
  for (;;) {
    bool keysTaken = false;
    // While a status message or a status screen holds the display, no keys are taken: keysTaken
    // stays false and the pass ends after one round of idle work.
    if (g_MessageLines.shown && g_MessageLines.statusKind) {
      Status_message_idle();
    } else if (!Display_services().driver.run_status_screen() && !Display_services().driver.key_queue_empty()) {
      int session = 0;
      if (Display_services().driver.next_key_session(&session)) {
        const SessionRecord* record = Get_session_record(session);
        const DWORD type = record ? record->type : EMULATION_NONE;
        const bool ibm = Is_5250_emulation(type) || type == EMULATION_3270;
        if (type == EMULATION_VTHP) Gather_sends_of(session);
        // Noted before the input is handled, so a changed count afterwards shows that the key sent
        // something to the host.
        const int writes = Tcp_writes_made();
        const unsigned long before = Key_queue_progress();
        unsigned long moved = before;
        // `moved` is read before each call, so a call that takes no key ends the loop. So do the
        // used-up budget and another session coming next. Other emulations go through once.
        do {
          moved = Key_queue_progress();
          Display_services().handle_session_input(session);
        } while (type == EMULATION_VTHP && Key_queue_progress() != moved && Key_queue_progress() - start < budget &&
                 Next_key_session_is(session));
        // Counts rounds in a row that took no key; one that takes a key starts the count again.
        idleRounds = Key_queue_progress() != before ? 0 : idleRounds + 1;
        // Also true after a round that took nothing, until the 64th in a row. For 5250 and 3270
        // sessions a write to the host or an inhibited keyboard makes it false, so the keys behind
        // wait.
        keysTaken = idleRounds < kExtraKeyRounds && Key_queue_progress() - start < budget &&
                    !(ibm && (Tcp_writes_made() != writes || Display_services().input_is_inhibited(session)));
      }
    }
    // From here on the work is done once per round, so hot spots and peripherals are served
    // between the keys of a long queue.
    Hot_spot_idle(&g_HotSpotState);
    Keep_gathered_through_next_poll();
    Display_services().driver.process_idle_routines();
    Peripheral_idle_step();
    // Tested at the end, so a pass with an empty queue still does the idle work once.
    if (!keysTaken) break;
  }
  End_send_gather();
}

int CETNEmulator::SetActive(int active) {
  CEmulatorBase::SetActive(active);
  // Deactivation changes only the flag; g_nActiveSession stays until another object is activated.
  if (!active) return 0;
  // Must precede LoadKeyboardFile, which reads the active session's emulation and posts only when
  // this object's session is active.
  g_nActiveSession = m_nSession;
  LoadKeyboardFile(0);
  // LoadKeyboardFile has posted already if the emulation is known. If it is not, this is the only
  // message and it stands for the path kept from before.
  if (m_pszKeyboardPath) PostKeyboardFile(kMsgKeyboardTitle);
  return 0;
}

void CETNEmulator::SetStatusText(const WCHAR* text) { Store_string_or_id(&m_pszStatusText, text); }

int CETNEmulator::LoadKeyboardFile(int reload) {
  bool known = false;
  const bool hpMode = Display_services().driver.vthp_hp_mode(g_nActiveSession);
  const KeyboardFile choice = Keyboard_file_for(g_nKeyboardMode, Active_emulation(), hpMode, &known);
  if (!known) return 0;
  // Zero-filled, so a choice without a file stores an empty path, not leftover stack data.
  WCHAR path[MAX_PATH] = {};
  if (choice.file)
    StringCchPrintfW(path, MAX_PATH, u"%s\\%s", g_pszInstallDir ? g_pszInstallDir : u"", choice.file);
  Replace_string(&m_pszKeyboardPath, path);
  Replace_string(&m_pszKeyboardDescription, choice.description);
  // An object whose session is not active keeps its new strings but does not disturb the main
  // window.
  if (m_nSession == g_nActiveSession) PostKeyboardFile(reload ? kMsgKeyboardReload : kMsgKeyboardTitle);
  return 0;
}

void CETNEmulator::PostKeyboardFile(UINT message) {
  // The session, not the strings: the next choice frees them, maybe before
  // the main window takes the message, which then reads the session's
  // choice as it is by then.
  if (!m_hOwner) return;
  PostMessageW(m_hOwner, message, static_cast<WPARAM>(m_nSession), 0);
}

WCHAR CETNEmulator::ToDisplayChar(WORD character) const {
  // Wider values pass unchanged, which also keeps the table index below within 0 to 255.
  if (character >= 0x100) return character;
  const SessionRecord* record = Get_session_record(m_nSession);
  const DWORD type = record ? record->type : EMULATION_NONE;
  if (Is_5250_emulation(type) || type == EMULATION_3270)
    return Session_ibm_display_char(m_nSession, static_cast<BYTE>(character));
  if (type == EMULATION_VTHP) return g_awVthpDisplayTable[character];
  return character;
}

DisplayAttribute CETNEmulator::MapAttribute(BYTE attribute, BYTE second) const {
  // `second` is the extended attribute for 3270 and the colours for VT; 5250 ignores it.
  switch (Active_emulation()) {
    case EMULATION_5250:
      return MapAttribute5250(attribute);
    case EMULATION_3270:
      return MapAttribute3270(attribute, second);
    case EMULATION_VTHP:
      return MapAttributeVT(attribute, second);
    default:
      // Sessions without a mapper know two looks: 'p' gives the reverse attribute, anything else
      // gives 7.
      return attribute == 'p' ? Make_display_attribute(1, 0, kAttrReverse) : 7;
  }
}

DisplayAttribute CETNEmulator::MapAttribute5250(BYTE attribute) const {
  return Map_5250_attribute(Read_attribute_colours(g_pSettings), attribute);
}

DisplayAttribute CETNEmulator::MapAttribute3270(BYTE fieldAttribute, BYTE extended) const {
  // The colours are read from the settings on each call, so a changed setting counts from the next
  // mapping. Whether the screen is formatted is asked of the active session, not the object's.
  return Map_3270_attribute(Read_attribute_colours(g_pSettings), fieldAttribute, extended,
                            Is_3270_screen_formatted(g_nActiveSession) != 0);
}

DisplayAttribute CETNEmulator::MapAttributeVT(BYTE rendition, BYTE colours) const {
  return Map_vt_attribute(rendition, colours);
}

int AddVirtualKey(CETNEmulator*, WORD key, WORD modifiers) {
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_KEYBOARD, "AddVirtualKey(key=0x%4.4x modifiers=0x%x)", key, modifiers);
  // Starts at 0, so Key_delivery_for gets a defined value even if the translation writes none.
  DWORD entry = 0;
  TranslateVirtualKey(key, modifiers, &entry);
  const KeyDelivery delivery = Key_delivery_for(entry);
  switch (delivery.kind) {
    case KeyDeliveryKind::kKey:
      Display_services().add_key(delivery.value);
      break;
    case KeyDeliveryKind::kUnicode:
      Display_services().add_unicode_key(delivery.value);
      break;
    // Nothing is queued, but the caller still gets 1 and so does not handle the key itself.
    case KeyDeliveryKind::kSwallow:
      break;
  }
  return 1;
}

// The next OnIdle then counts as the first and logs no delay.
void Reset_emulator_idle_state() { g_dwLastIdleTick = 0; }
