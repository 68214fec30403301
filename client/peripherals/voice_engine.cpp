// The voice engine client: the voice thread that drives the engine, the
// engine's callbacks, the helper window that carries their requests to the
// main thread, and the notifications of the runtime.
#include "client/peripherals/voice_engine.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/display/etn_emulator.h"
#include "client/display/scan_data_entry.h"
#include "client/display/screen_view.h"
#include "client/display/terminal_display.h"
#include "client/peripherals/helper_window.h"
#include "client/peripherals/peripherals_services.h"
#include "client/peripherals/scanner_interface.h"
#include "client/peripherals/speech_loader.h"
#include "client/peripherals/voice_fields.h"
#include "client/runtime/active_state.h"
#include "client/runtime/activity.h"
#include "client/runtime/app_messages.h"
#include "client/runtime/helpers.h"
#include "client/runtime/key_queue.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"

// Null while there is no voice client; it is passed on when accepted scan data is fetched.
CVoiceEngineClient* g_pVoiceEngineClient = nullptr;

namespace {

constexpr DWORD kVoiceMask = LOGMOD_EXTENSION;
// Size of the per-session arrays; sessions are numbered 0 to 3 in this code and 1 to 4 towards the
// engine.
constexpr int kSessions = 4;
// Leaves room for a terminating zero in the 8000-byte buffer that takes the scan back.
constexpr int kScanMax = 7999;
// The longest the constructor holds up the main thread while the voice thread loads the engine.
constexpr DWORD kReadyWaitMs = 5000;
constexpr DWORD kFocusBeforeScan = 0x23DE1A80;
constexpr DWORD kFocusAfterScan = 0x21D1F40;
constexpr const char16_t* kHelperClass = u"QuorvaneTelnetRovedozHelperClass";
constexpr const char16_t* kHelperWindow = u"QuorvaneTelnetRovedozHelperWindow";

template <class... Arguments>
void Voice_log(DWORD level, const char* format, Arguments... arguments) {
  if (Log_enabled(level)) Log_line(level, kVoiceMask, format, arguments...);
}

}  // namespace

// The state shared by the client on the main thread and the voice thread. Requests travel as a
// stored value, then a raised counter, then the wake event; the thread compares the counters with
// those it last saw. Changes that come in quick succession may thus be handled as one, with the
// latest values.
struct VoiceShared {
  // One count for the client and one for the running thread. Either may finish last, and the last
  // one frees the record.
  std::atomic<int> holders{1};
  std::mutex texts;  // the project names and the scan text, which both threads use
  HANDLE thread = nullptr;
  HANDLE wakeEvent = nullptr;
  HANDLE decided = nullptr;  // set once the thread is ready or has ended
  DWORD mainThreadId = 0;
  // Set to null before the window is destroyed, so the voice thread's queries can see that nobody
  // answers any more.
  std::atomic<HWND> helper{nullptr};
  // Used on the main thread only, so it needs no lock.
  std::u16string sdkFolder;
  // Written by the main thread; the voice thread reads them when woken.
  std::u16string requestedProject;
  std::u16string projectSet;
  std::atomic<LONG> closeRequest{0};
  // 1 while the voice thread handles an event. NotifyCursorChange turns cursor moves away during
  // that time.
  std::atomic<LONG> busy{0};
  std::atomic<LONG> screenChanges{0};
  std::atomic<LONG> cursorChanges{0};
  // -1 stands for no known position and differs from each real one, so the next cursor
  // notification goes through.
  std::atomic<int> cursorRow{-1};
  std::atomic<int> cursorColumn{-1};
  std::atomic<LONG> scans{0};
  std::u16string scanText;
  std::atomic<int> scanLength{0};
  std::atomic<int> scanSymbology{0};
  // Off until the engine asks for scans with control value 4101; until then NotifyScanData refuses
  // them.
  std::atomic<bool> scanNotifications{false};
  std::atomic<int> voiceProject[kSessions] = {};
  std::atomic<int> activeSession{-1};
  // 1 from the moment the engine is loaded until its project is closed. It opens the callbacks and
  // the client's notifications, and Close waits for it to fall.
  std::atomic<LONG> ready{0};
  // The result of the last engine call, or kVoiceClearing while a project is waiting to be closed.
  std::atomic<DWORD> engineState{0};
  // Limits the message about a missing file to one until the project is cleared.
  bool missingFileTold = false;
  // The engine's calls the callbacks need.
  VVTEFindScreenFunction findScreen = nullptr;
  VVTEFindFieldFunction findField = nullptr;
  VVTEGetFieldLocFunction getFieldLoc = nullptr;
  VVFocusChangeFunction focusChange = nullptr;
  VVSayStringWFunction sayString = nullptr;
  VVCopyStringFunction copyString = nullptr;
  // The last screen sent: size, cursor, field count and the three planes.
  int rows = 0;
  // The main thread alone uses this copy of the screen, to tell whether a notification brings
  // anything new.
  int columns = 0;
  int screenCursorRow = -1;
  int screenCursorColumn = -1;
  int fields = 0;
  std::vector<WORD> characters;
  std::vector<ScriptingChars> scripting;
  std::vector<DisplayAttribute> attributes;
  // Modifiers AppPressKey holds.
  bool shiftHeld = false;
  // These flags belong to the voice thread. They outlast a key press, although the terminal's own
  // modifiers are cleared after it.
  bool ctrlHeld = false;
  bool altHeld = false;

  // After this call the caller must not touch the record again, since it may have been deleted.
  // The events stay open until both sides are finished with them.
  void Release() {
    if (--holders == 0) {
      if (wakeEvent) CloseHandle(wakeEvent);
      if (decided) CloseHandle(decided);
      if (thread) CloseHandle(thread);
      delete this;
    }
  }
};

namespace {

// The record the callbacks reach (the engine calls them without context).
std::atomic<VoiceShared*> g_pVoice{nullptr};

// ---- What the callbacks ask of the main thread ----

// A read of the active view, made on the main thread.
struct VoiceScreenQuery {
  enum Kind { kMayAct, kCopyText } kind;
  int row;
  int column;
  int length;
  // Points into the asking thread's memory. That is valid because SendMessageW returns only after
  // the main thread has answered.
  WCHAR* out;
  int size;
};

// The callbacks act only for a terminal session shown in a view.
bool May_act_on_main_thread() {
  const SessionRecord* record = Get_session_record(g_nActiveSession);
  return g_pActiveView && record && record->type != EMULATION_NONE && record->type != EMULATION_WEB;
}

// Runs on the main thread, where the view may be read. Without an active view nothing is copied,
// and the asker's zero-filled buffer reads as an empty text.
LRESULT Answer_query(VoiceScreenQuery* query) {
  if (query->kind == VoiceScreenQuery::kMayAct) return May_act_on_main_thread() ? 1 : 0;
  if (!g_pActiveView) return 0;
  // The end column is inclusive: column 5 with length 3 reads columns 5 to 7.
  return Peripherals_services().copy_screen_text(query->row, query->column, query->column + query->length - 1,
                                                 query->out, query->size);
}

// Blocks the voice thread until the main thread has handled the message. For this reason the main
// thread must go on serving sent messages while it waits for the voice thread in Close.
LRESULT Ask_main_thread(VoiceShared* voice, VoiceScreenQuery* query) {
  if (!voice->helper) return 0;
  return SendMessageW(voice->helper, kMsgVoiceScreenQuery, 0, reinterpret_cast<LPARAM>(query));
}

// Each callback asks this before it touches the terminal. The record's ready flag is tested first,
// so no message is sent while the engine starts or closes.
bool May_act(VoiceShared* voice) {
  if (!voice || !voice->ready) return false;
  VoiceScreenQuery query{VoiceScreenQuery::kMayAct, 0, 0, 0, nullptr, 0};
  return Ask_main_thread(voice, &query) != 0;
}

// Text of a row from a column; up to `length` cells.
std::u16string Screen_text(VoiceShared* voice, int row, int column, int length) {
  // Allows three units per cell and starts out as zeros, so an unanswered query yields an empty
  // text.
  std::vector<WCHAR> buffer(static_cast<size_t>(3 * length + 2), 0);
  VoiceScreenQuery query{VoiceScreenQuery::kCopyText, row, column, length, buffer.data(),
                         static_cast<int>(buffer.size())};
  Ask_main_thread(voice, &query);
  // Guarantees an end for the text even if the copy filled the whole buffer.
  buffer.back() = 0;
  return buffer.data();
}

void App_set_cursor(VoiceShared* voice, int column, int row) {
  Voice_log(LOG_VERBOSE, "Rovedoz:AppSetCursor(%d, %d)", column, row);
  // The engine names the column first, while the message carries the row in wParam and the column
  // in lParam.
  SendMessageW(voice->helper, kMsgVoiceSetCursor, static_cast<WPARAM>(row), column);
}

void App_clear_field(VoiceShared* voice, int column, int row, int length) {
  Voice_log(LOG_VERBOSE, "Rovedoz:AppClearField(%d, %d, %d)", column, row, length);
  // The length goes into the log only; the receiver erases the field it finds at this position.
  SendMessageW(voice->helper, kMsgVoiceClearField, static_cast<WPARAM>(row), column);
}

// Types the text into the terminal as a key down and key up for each unit. The high bit sets these
// characters apart from the key codes that App_press_key sends through the same messages.
void App_set_text(const WCHAR* text) {
  Voice_log(LOG_VERBOSE, "Rovedoz:AppSetText(\"%ls\")", text);
  for (const WCHAR* at = text; *at; ++at) {
    SendMessageW(g_hTerminalWnd, kMsgImeKeyDown, WPARAM{*at} | 0x80000000u, 1);
    SendMessageW(g_hTerminalWnd, kMsgImeKeyUp, WPARAM{*at} | 0x80000000u, 1);
  }
  Sleep(1);
}

// The text of a field; the caller frees it.
WCHAR* App_get_data_at_location(VoiceShared* voice, int column, int row, int length) {
  Voice_log(LOG_VERBOSE, "Rovedoz:AppGetDataAtLocation(%d, %d, %d)", column, row, length);
  // Limits the length from the engine to 0 to 1000 before it sizes a buffer: 5000 becomes 1000 and
  // -1 becomes 0.
  if (length > 1000) length = 1000;
  if (length < 0) length = 0;
  const std::u16string text = Screen_text(voice, row, column, length);
  // The zeroed extra cell ends the text, since only the characters are copied. The result is null
  // when memory runs out.
  auto* copy = static_cast<WCHAR*>(calloc(text.size() + 1, sizeof(WCHAR)));
  if (copy) memcpy(copy, text.c_str(), text.size() * sizeof(WCHAR));
  return copy;
}

// Key 0 releases Shift, Ctrl and Alt together; other keys take the state 1 for down and 0 for up.
void Send_modifier(VoiceShared* voice, int key, int state) {
  SendMessageW(voice->helper, kMsgVoiceModifier, static_cast<WPARAM>(key), state);
}

// The low byte is the key. Bit 0x4000 alone asks for the release only, bit 0x8000 alone for the
// press only, and neither for both. So 0x0041 presses and releases key 65, 0x8041 only presses it,
// and 0x4010 releases Shift (key 16).
void App_press_key(VoiceShared* voice, DWORD code) {
  Voice_log(LOG_VERBOSE, "Rovedoz:AppPressKey(0x%04X)", static_cast<unsigned>(code));
  // This range must be tested before the key byte is taken: 4112 is 0x1010, whose low byte 16
  // would otherwise pass for Shift.
  if (code >= 4096 && code <= 4143) {
    SendMessageW(voice->helper, kMsgVoiceControl, code, 0);
    return;
  }
  if (code == 0) {
    // Forgets the held modifiers as well as clearing the terminal's, so the next key is sent
    // without them.
    voice->shiftHeld = voice->ctrlHeld = voice->altHeld = false;
    Send_modifier(voice, 0, 0);
    return;
  }
  const int key = static_cast<int>(code & 0xFF);
  const int state = (code & 0x4000) ? 0 : 1;
  // Modifiers send no key message themselves; the state is kept and applied to the keys that
  // follow.
  if (key == 16 || key == 17 || key == 18) {
    (key == 16 ? voice->shiftHeld : key == 17 ? voice->ctrlHeld : voice->altHeld) = state != 0;
    Send_modifier(voice, key, state);
    return;
  }
  if (key == 20) {
    Send_modifier(voice, 20, state);
    return;
  }
  const bool releaseOnly = (code & 0xC000) == 0x4000;
  const bool pressOnly = (code & 0xC000) == 0x8000;
  // The held modifiers are sent again before each press, because the end of the previous key has
  // cleared them in the terminal.
  if (!releaseOnly) {
    if (voice->shiftHeld) Send_modifier(voice, 16, 1);
    if (voice->ctrlHeld) Send_modifier(voice, 17, 1);
    if (voice->altHeld) Send_modifier(voice, 18, 1);
    SendMessageW(g_hTerminalWnd, kMsgImeKeyDown, static_cast<WPARAM>(key), 1);
  }
  if (!pressOnly) {
    SendMessageW(g_hTerminalWnd, kMsgImeKeyUp, static_cast<WPARAM>(key), 1);
    // Clears the terminal's modifiers but not the held flags, so Shift, held by the engine, still
    // applies to its next key.
    Send_modifier(voice, 0, 0);
  }
  Sleep(1);
}

// ---- The callbacks the engine calls, on its thread ----

DWORD Screen_callback(const WCHAR* text, int column, int row) {
  VoiceShared* voice = g_pVoice;
  if (!text || !May_act(voice)) return 0;
  const std::u16string screen = Screen_text(voice, row, column, 200);
  const size_t n = wcslen(text);
  // Compares the start of the text read at this place: "MENU" matches "MENU 1". An empty text
  // matches anything, and a text longer than what was read does not match.
  const bool found = screen.compare(0, n, text) == 0;
  Voice_log(LOG_VERBOSE, "Rovedoz:ScreenCallback(\"%ls\", %d, %d) returned %s", text, column, row,
            found ? "TRUE" : "FALSE");
  return found ? 1 : 0;
}

// Reads leading digits after an optional minus: "12a" gives 12 and "-5" gives -5. A missing, null
// or non-numeric parameter gives 0.
int Parameter_number(const WCHAR* const* parameters, DWORD count, DWORD index) {
  if (index >= count || !parameters[index]) return 0;
  long value = 0;
  bool negative = false;
  const WCHAR* at = parameters[index];
  if (*at == u'-') {
    negative = true;
    ++at;
  }
  // The limit is tested before each digit, so at most nine digits are taken and the value stays at
  // or below 999999999, within a 32-bit int.
  for (; *at >= u'0' && *at <= u'9' && value < 100000000; ++at) value = value * 10 + (*at - u'0');
  return static_cast<int>(negative ? -value : value);
}

// Gives an empty text, never null, so callers can log or type the result directly.
const WCHAR* Parameter_text(const WCHAR* const* parameters, DWORD count, DWORD index) {
  return index < count && parameters[index] ? parameters[index] : u"";
}

void Log_semantic(DWORD code, const WCHAR* const* p, DWORD count) {
  auto at = [&](DWORD i) { return Parameter_text(p, count, i); };
  switch (count) {
    case 0: Voice_log(LOG_VERBOSE, "Rovedoz:SemanticCallback(%u) has no parameters", code); break;
    case 1: Voice_log(LOG_VERBOSE, "Rovedoz:SemanticCallback(%u) parameters: \"%ls\"", code, at(0)); break;
    case 2:
      Voice_log(LOG_VERBOSE, "Rovedoz:SemanticCallback(%u) parameters: \"%ls\", \"%ls\"", code, at(0), at(1));
      break;
    case 3:
      Voice_log(LOG_VERBOSE, "Rovedoz:SemanticCallback(%u) parameters: \"%ls\", \"%ls\", \"%ls\"", code, at(0),
                at(1), at(2));
      break;
    // With more than four parameters the count is logged, but only the first four texts.
    default:
      Voice_log(LOG_VERBOSE, "Rovedoz:SemanticCallback(%u) has %u parameters: \"%ls\", \"%ls\", \"%ls\", \"%ls\"",
                code, count, at(0), at(1), at(2), at(3));
  }
}

// Carries out one request of the engine, chosen by its code, and returns 1 when the code is
// handled. Each action goes to the main thread by SendMessageW, so actions in one case finish in
// the order written.
DWORD Semantic_callback(DWORD code, const WCHAR* const* parameters, DWORD count) {
  VoiceShared* voice = g_pVoice;
  // Without an array the count cannot be used; 0 makes each parameter read as missing.
  if (!parameters) count = 0;
  if (code < 28) Log_semantic(code, parameters, count);
  if (!May_act(voice)) return 0;
  const int first = Parameter_number(parameters, count, 0);
  // These start at 0, so a lookup that fills in nothing leaves defined values.
  int column = 0, row = 0, length = 0;
  // Asks the engine where the field numbered by the first parameter lies. The function pointer is
  // set by then, since the thread is ready only after all engine functions were found.
  auto locate = [&] { return voice->getFieldLoc(first, &column, &row, &length); };
  switch (code) {
    case 4:
    case 11:
      // Field number 0 skips the clearing and the move, so the text is typed where the cursor
      // stands.
      if (first) {
        locate();
        // The field is emptied before the cursor goes to its start and the text is typed, so the
        // new text replaces the old.
        App_clear_field(voice, column, row, length);
        App_set_cursor(voice, column, row);
      }
      App_set_text(Parameter_text(parameters, count, 1));
      return 1;
    case 5:
      App_set_text(Parameter_text(parameters, count, 1));
      return 1;
    case 6:
      locate();
      App_set_cursor(voice, column, row);
      return 1;
    case 7:
      locate();
      App_clear_field(voice, column, row, length);
      App_set_cursor(voice, column, row);
      return 1;
    case 8:
    case 26: {
      locate();
      WCHAR* text = App_get_data_at_location(voice, column, row, length);
      // Code 8 speaks the field's text and code 26 passes it to the engine's copy function. The
      // text is null only without memory, and free accepts that.
      if (text) (code == 8 ? voice->sayString : voice->copyString)(text);
      free(text);
      return 1;
    }
    case 10:
      App_press_key(voice, static_cast<DWORD>(first));
      return 1;
    case 13:
      // The parameters give the position itself, column before row, and not a field number.
      App_set_cursor(voice, first, Parameter_number(parameters, count, 1));
      return 1;
    default:
      return 0;
  }
}

// ---- The helper window, on the main thread ----

void Run_active_emulator_idle() {
  if (g_pActiveEmulator) g_pActiveEmulator->OnIdle();
}

// Changes only the given bits and keeps the others as they are.
void Set_modifier(WORD bits, bool on) {
  const PeripheralsServices& services = Peripherals_services();
  const WORD keys = services.modifier_keys();
  services.set_modifier_keys(on ? keys | bits : keys & ~bits);
}

void Clear_field_at(int row, int column) {
  Erase_session_field_at(g_nActiveSession, row, column);
  g_bDisplayUpdateRequested = 1;
}

void Set_scanner(LONG state, bool permanent, const char* text) {
  Voice_log(LOG_INFO, "%s", text);
  if (g_pScannerExtension) g_pScannerExtension->SetScannerState(state, permanent ? TRUE : FALSE);
}

// Handles the engine's control values on the main thread. 4096 to 4099 switch the scanner, 4100
// and 4101 the scan notifications, 4102 and 4103 settle a pending scan, 4112 and 4113 set silent
// mode, and 4128 to 4131 change the session.
void Handle_control(VoiceShared* voice, DWORD value) {
  switch (value) {
    case 4096: return Set_scanner(SCNS_READY_FOR_REQUESTS, true, "Scanner disable permanent.");
    case 4097: return Set_scanner(SCNS_READY_TO_SCAN, true, "Scanner enable (from permanent).");
    case 4098: return Set_scanner(SCNS_READY_FOR_REQUESTS, false, "Scanner disable temporary.");
    case 4099: return Set_scanner(SCNS_READY_TO_SCAN, false, "Scanner enable (from temporary).");
    case 4100:
      Voice_log(LOG_INFO, "Scanner notification disable.");
      voice->scanNotifications = false;
      return;
    case 4101:
      Voice_log(LOG_INFO, "Scanner notification enable.");
      voice->scanNotifications = true;
      return;
    case 4102: {
      Voice_log(LOG_INFO, "Rovedoz response -- handle scan data.");
      char scan[8000];
      int length = 0, symbology = 0;
      // The scan is fetched before its length is zeroed below, because the client reports no
      // pending scan once the length is 0.
      Get_voice_scan_data(g_pVoiceEngineClient, scan, sizeof scan, &length, &symbology);
      if (length > 0)
        Queue_key_sequence(length, reinterpret_cast<const BYTE*>(scan), 1,
                           static_cast<BYTE>(Symbology_type_from_code(symbology)));
      voice->scanLength = 0;
      // Forgets the cursor, so the next cursor notification counts as a change even if the
      // position is the same.
      voice->cursorRow = -1;
      voice->cursorColumn = -1;
      return;
    }
    case 4103:
      Voice_log(LOG_INFO, "Rovedoz response -- discard scan data.");
      voice->scanLength = 0;
      // Raising the counter without a move makes the voice thread look up the field at the stored
      // cursor again.
      ++voice->cursorChanges;
      SetEvent(voice->wakeEvent);
      return;
    case 4112:
      Voice_log(LOG_INFO, "Silent mode enabled.");
      if (g_pSettings) g_pSettings->SilentMode = 1;
      return;
    case 4113:
      Voice_log(LOG_INFO, "Silent mode disabled.");
      if (g_pSettings) g_pSettings->SilentMode = 0;
      return;
    default:
      // The four values map to sessions 0 to 3: 4129 selects session 1, which the log shows as 2.
      if (value >= 4128 && value <= 4131) {
        Voice_log(LOG_INFO, "Switch to session %d.", static_cast<int>(value - 4127));
        Peripherals_services().set_active_emulator(static_cast<int>(value - 4128));
        return;
      }
      Voice_log(LOG_WARNING, "Rovedoz scanner value 0x%04X unknown!", static_cast<unsigned>(value));
  }
}

// Runs the voice thread's requests on the main thread, which created the window. Cases that break
// end with an idle pass of the emulator; cases that return skip it.
LRESULT CALLBACK Voice_helper_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null before the voice thread is ready and after it has ended, so the cases that need the
  // record test it.
  VoiceShared* voice = g_pVoice;
  if (voice && GetCurrentThreadId() != voice->mainThreadId && Log_enabled(LOG_ASSERT))
    LOG_ASSERT_FAILED(kVoiceMask, "!g_pRovedozTE || GetCurrentThreadId() == g_pRovedozTE->m_dwMainAppThreadId");
  switch (message) {
    case kMsgVoiceSetCursor: {
      const int row = static_cast<int>(wParam), column = static_cast<int>(lParam);
      // The position comes from the engine, so it is checked against the view before the cursor
      // moves.
      if (g_pActiveView && g_pActiveView->IsValidCell(row, column)) {
        Note_activity(3);
        Run_active_emulator_idle();
        Move_cursor_if_changed(row, column);
      }
      break;
    }
    case kMsgVoiceClearField:
      Run_active_emulator_idle();
      Clear_field_at(static_cast<int>(wParam), static_cast<int>(lParam));
      break;
    case kMsgVoiceControl:
      if (voice) Handle_control(voice, static_cast<DWORD>(wParam));
      break;
    case kMsgVoiceScreenTest:
      Voice_log(LOG_VERBOSE, "Handling queued Rovedoz:NotifyScreenChange test.");
      Peripherals_services().update_voice_engine_screen(0);
      return 0;
    case kMsgVoiceModifier: {
      const int key = static_cast<int>(wParam);
      const bool on = lParam != 0;
      if (key == 16 || key == 17 || key == 18) {
        // Each modifier has two bits in the mask, and 0x0707 below is the three masks together,
        // which clears them all.
        Set_modifier(key == 16 ? 0x0404 : key == 17 ? 0x0202 : 0x0101, on);
      } else if (key == 20) {
        Peripherals_services().set_desired_caps_lock(on ? TRUE : FALSE, TRUE);
        return 0;
      } else {
        Set_modifier(0x0707, false);
      }
      Peripherals_services().update_cursor_type();
      return 0;
    }
    case kMsgVoiceScreenQuery:
      // The query lives on the asking thread's stack and is valid only until this returns.
      return Answer_query(reinterpret_cast<VoiceScreenQuery*>(lParam));
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
  // Runs the emulator once more after the change, before the waiting voice thread goes on.
  Run_active_emulator_idle();
  return 0;
}

// ---- The voice thread ----

struct VoiceLibraries {
  HMODULE speech = nullptr;
  HMODULE terminal = nullptr;
  VVTEInitFunction init = nullptr;
  VVTECloseFunction close = nullptr;
  VVTERegisterSemanticCallbackWFunction registerCallback = nullptr;
  VVTESessionFunction session = nullptr;
};

// Looks up one function by its exported name. A false result ends the chain in Load_engine at the
// first missing function.
template <class Function>
bool Bind(HMODULE module, const char* name, Function* out, const char* logName) {
  *out = reinterpret_cast<Function>(GetProcAddress(module, name));
  if (!*out) Voice_log(LOG_WARNING, "Rovedoz TE Voice function %s not found!", logName);
  return *out != nullptr;
}

// Succeeds only if both libraries and every function are there. After a failure the handles loaded
// so far stay in the record, and Voice_thread frees them.
bool Load_engine(VoiceShared* voice, VoiceLibraries* libraries) {
  libraries->speech = LoadLibraryW(u"AccuSPEECH.dll");
  if (!libraries->speech) {
    Voice_log(LOG_INFO, "Rovedoz TE Voice support not detected (AccuSpeech*.dll).");
    return false;
  }
  libraries->terminal = LoadLibraryW(u"VVMobTEInterface.dll");
  if (!libraries->terminal) {
    Voice_log(LOG_INFO, "Rovedoz TE Voice support not detected (VVTE*.dll).");
    return false;
  }
  HMODULE a = libraries->speech, t = libraries->terminal;
  return Bind(a, "VVFocusChange", &voice->focusChange, "VVFocusChange") &&
         Bind(a, "VVSayStringW", &voice->sayString, "VVSayStringW") &&
         Bind(a, "VVCopyString", &voice->copyString, "VVCopyString") &&
         Bind(t, "VVTEInit", &libraries->init, "VVTEInit") && Bind(t, "VVTEClose", &libraries->close, "VVTEClose") &&
         Bind(t, "VVTEFindScreen", &voice->findScreen, "VVTEFindScreen") &&
         Bind(t, "VVTEFindField", &voice->findField, "VVTEFindField") &&
         Bind(t, "VVTEGetFieldLoc", &voice->getFieldLoc, "VVTEGetFieldLoc") &&
         Bind(t, "VVTERegisterSemanticCallbackW", &libraries->registerCallback, "VVTERegisterSemanticCallbackW") &&
         Bind(t, "VVTESession", &libraries->session, "pVVTESession");
}

// Indexed by the action number passed to the engine: 0 opens, 1 closes, 2 activates.
const char* kSessionActions[] = {"Session_Open", "Session_Close", "Session_Activate"};

void Tell_session(const VoiceLibraries& libraries, int session, int action) {
  // The engine numbers sessions from 1.
  const DWORD result = libraries.session(session + 1, action);
  Voice_log(LOG_VERBOSE, "VVTESession(%d, %s) returned 0x%08X", session + 1, kSessionActions[action],
            static_cast<unsigned>(result));
}

// Opens or closes a session's project in the engine as its flag says.
void Bring_up_to_date(VoiceShared* voice, const VoiceLibraries& libraries, bool (&told)[kSessions], int session) {
  // Lets the value -1, for no session, pass without effect and keeps the index inside the arrays.
  if (session < 0 || session >= kSessions) return;
  const bool wanted = voice->voiceProject[session] != 0;
  if (wanted && !told[session]) Tell_session(libraries, session, 0);
  if (!wanted && told[session]) Tell_session(libraries, session, 1);
  // Remembers what the engine was last told, so each change of the flag is told once.
  told[session] = wanted;
}

// The loop of the voice thread with what it has already passed on. It calls the engine in response
// to wake events and dispatches the thread's own messages. It must be run and closed on the same
// thread, while the libraries are still loaded.
class VoiceThread {
 public:
  VoiceThread(VoiceShared* voice, const VoiceLibraries& libraries, HANDLE event)
      : voice_(voice), libraries_(libraries), event_(event) {}

  void Run() {
    while (!voice_->closeRequest) {
      voice_->busy = 0;
      // Wakes for the event, for a message of this thread, or after a second at the latest.
      const DWORD woken = MsgWaitForMultipleObjectsEx(1, &event_, 1000, QS_ALLINPUT, 0);
      // Runs on each pass because SetActiveSession and SetVoiceProject do not set the event; such
      // a change is noticed within about a second when the thread is idle.
      Keep_sessions();
      if (woken == WAIT_OBJECT_0 + 1) {
        MSG message;
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // 0 means a quit message and -1 an error; both end the thread.
        if (got == 0 || got == -1) {
          Voice_log(LOG_WARNING, "Rovedoz TE thread GetMessage() returned %d -- thread exiting", got);
          return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
      } else if (woken == WAIT_OBJECT_0) {
        Voice_log(LOG_VERBOSE, "Rovedoz TE thread got an event.");
        // Set while the engine works on the event and cleared at the top of the loop, so cursor
        // moves caused by its own actions are not reported back to it.
        voice_->busy = 1;
        if (!Handle_event()) return;
      } else if (woken != WAIT_TIMEOUT) {
        Voice_log(LOG_WARNING, "Rovedoz TE thread MsgWaitForMultipleObjects returned %d (Error 0x%08X) -- thread exiting",
                  static_cast<int>(woken), static_cast<unsigned>(GetLastError()));
        return;
      }
    }
  }

  // Closes the project only if one is open, so a second call does nothing.
  void Close_project() {
    if (!open_.empty()) libraries_.close();
    open_.clear();
  }

 private:
  // On a switch the session being left is brought up to date first, then the new one is activated
  // and its project opened or closed. A changed flag of another session waits until that session
  // becomes active.
  void Keep_sessions() {
    const int active = voice_->activeSession;
    if (active != activated_) {
      Bring_up_to_date(voice_, libraries_, told_, activated_);
      if (active >= 0 && active < kSessions) Tell_session(libraries_, active, 2);
      activated_ = active;
    }
    Bring_up_to_date(voice_, libraries_, told_, active);
  }

  // False when the thread is to end.
  bool Handle_event() {
    // Copied under the lock, which is released before the engine is called; the main thread is
    // then not held up by a slow engine.
    std::u16string requested;
    {
      std::lock_guard<std::mutex> hold(voice_->texts);
      requested = voice_->requestedProject;
    }
    if (requested != openName_) {
      if (!open_.empty()) libraries_.close();
      open_.clear();
      // Ends the wait in SetXmlFile, which watches for kVoiceClearing to go away.
      voice_->engineState = 0;
      if (voice_->closeRequest) return false;
      if (!requested.empty()) Open_project(requested);
      // Stored even if opening failed, so a bad project is not tried again at each wake-up but
      // only after another request.
      openName_ = requested;
    }
    // The counters are read once, before the work. A change that arrives meanwhile still differs
    // at the next pass, and the event it sets brings that pass about.
    const LONG screens = voice_->screenChanges, cursors = voice_->cursorChanges, scans = voice_->scans;
    if (screens != screensSeen_) {
      screensSeen_ = screens;
      Voice_log(LOG_VERBOSE, "Rovedoz TE thread handling screen change.");
      voice_->engineState = voice_->findScreen(Screen_callback);
      // Follows the screen search, so the field is looked up after the engine has been asked about
      // the new screen; its result is the one that stays in engineState.
      voice_->engineState = voice_->findField(voice_->cursorColumn, voice_->cursorRow);
      // The field at the notified cursor is the engine's now; a scan of the
      // same wake-up comes next time, which the event set again makes now
      // rather than at the next change.
      cursorsSeen_ = cursors;
      if (scans != scansSeen_) SetEvent(event_);
      return true;
    }
    if (cursors != cursorsSeen_) {
      cursorsSeen_ = cursors;
      const int column = voice_->cursorColumn, row = voice_->cursorRow;
      Voice_log(LOG_VERBOSE, "Rovedoz TE thread handling cursor position change (%d, %d).", column, row);
      voice_->engineState = voice_->findField(column, row);
    }
    if (scans != scansSeen_) {
      scansSeen_ = scans;
      std::u16string text;
      {
        std::lock_guard<std::mutex> hold(voice_->texts);
        // A scan cleared in the meantime has length 0 and gives an empty text; the limit matches
        // the size NotifyScanData allows.
        text = voice_->scanText.substr(0, std::min<size_t>(voice_->scanLength, kScanMax));
      }
      Voice_log(LOG_VERBOSE, "Rovedoz TE thread handling scan data (length %d, type %d).",
                static_cast<int>(text.size()), static_cast<int>(voice_->scanSymbology));
      // The two focus changes enclose the scan text, so their order around copyString matters.
      voice_->focusChange(kFocusBeforeScan, 0);
      voice_->copyString(text.c_str());
      // The engine's own call leaves its second value open: 0 here.
      voice_->focusChange(kFocusAfterScan, 0);
      Voice_log(LOG_VERBOSE, "Rovedoz TE thread done handling scan data.");
    }
    return true;
  }

  // Opens a project and registers the callback with it. A result other than 0 is an error; it is
  // kept in engineState, where SetXmlFile can return it.
  void Open_project(const std::u16string& project) {
    DWORD result = libraries_.init(project.c_str());
    if (result) {
      voice_->engineState = result;
      Voice_log(LOG_WARNING, "Rovedoz TE Voice initialization error %u switching to file \"%ls\"",
                static_cast<unsigned>(result), project.c_str());
      return;
    }
    // Set only after a successful start, because a non-empty name tells the other methods that the
    // engine must be closed.
    open_ = project;
    result = libraries_.registerCallback(Semantic_callback, 0);
    if (result) {
      voice_->engineState = result;
      Voice_log(LOG_WARNING, "Rovedoz TE Voice callback registration error %u switching to file \"%ls\"",
                static_cast<unsigned>(result), project.c_str());
      // Without the callback the project could not act on the terminal, so it is closed again.
      libraries_.close();
      open_.clear();
      return;
    }
    Voice_log(LOG_INFO, "Rovedoz TE Voice using file \"%ls\"", project.c_str());
  }

  VoiceShared* voice_;
  // A copy of the handles and functions; Voice_thread keeps ownership and frees the libraries.
  VoiceLibraries libraries_;
  HANDLE event_;
  std::u16string open_;      // the project the engine has open
  std::u16string openName_;  // the last one requested, failed or not
  int activated_ = -1;
  bool told_[kSessions] = {};
  LONG screensSeen_ = 0;
  LONG cursorsSeen_ = 0;
  LONG scansSeen_ = 0;
};

// Loads the engine, reports whether that worked, runs the loop and cleans up. It owns one count of
// the shared record, which the constructor added for it.
DWORD WINAPI Voice_thread(LPVOID parameter) {
  auto* voice = static_cast<VoiceShared*>(parameter);
  VoiceLibraries libraries;
  HANDLE event = nullptr;
  if (Load_engine(voice, &libraries)) {
    // Gives the thread its own handle to the same event. A failure here is treated like a missing
    // engine.
    if (!DuplicateHandle(GetCurrentProcess(), voice->wakeEvent, GetCurrentProcess(), &event, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      Voice_log(LOG_WARNING, "Error duplicating the thread event handle!");
      event = nullptr;
    }
  }
  if (event) {
    // Must be set before the loop starts, since the engine's callbacks find the record only
    // through this pointer.
    g_pVoice = voice;
    Voice_log(LOG_INFO, "Rovedoz TE Voice supported.");
    // Set before the event, so the waiting constructor finds the answer already in place.
    voice->ready = 1;
    SetEvent(voice->decided);
    VoiceThread thread(voice, libraries, event);
    thread.Run();
    Voice_log(LOG_INFO, "Rovedoz TE Voice thread closing.");
    // The project must be closed while the library code is still loaded; ready stays 1 until then,
    // so Close goes on waiting.
    thread.Close_project();
    voice->ready = 0;
    voice->busy = 0;
    CloseHandle(event);
  }
  voice->ready = 0;
  // Wakes the constructor after a failed start as well; after a normal run the event is already
  // set and this changes nothing.
  SetEvent(voice->decided);
  if (libraries.terminal) FreeLibrary(libraries.terminal);
  if (libraries.speech) FreeLibrary(libraries.speech);
  VoiceShared* expected = voice;
  // Clears the pointer only if it still names this record; a thread that ends late must not remove
  // the record of a newer client.
  g_pVoice.compare_exchange_strong(expected, nullptr);
  // Must be the last use of the record, as it may delete it.
  voice->Release();
  return 0;
}

}  // namespace

// ---- The client, on the main thread ----

CVoiceEngineClient::CVoiceEngineClient() : m_pShared(new (std::nothrow) VoiceShared) {
  VoiceShared* voice = m_pShared;
  if (!voice) return;
  voice->mainThreadId = GetCurrentThreadId();
  // The wake event resets itself when it releases the thread. The next one, for the decision,
  // stays set, so it does not matter whether the constructor begins to wait before or after it is
  // set.
  voice->wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  voice->decided = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A window's messages are handled by the thread that creates it, so it has to be made here on
  // the main thread.
  voice->helper = Create_helper_window(kHelperClass, kHelperWindow, Voice_helper_procedure);
  if (!voice->wakeEvent || !voice->decided) return;
  // Counted before the thread exists, because a thread that fails at once could otherwise release
  // the record while it is still in use here.
  ++voice->holders;
  voice->thread = CreateThread(nullptr, 0, Voice_thread, voice, 0, nullptr);
  if (!voice->thread) {
    --voice->holders;
    return;
  }
  // Until the thread is ready or has given up.
  WaitForSingleObject(voice->decided, kReadyWaitMs);
  // With the handle closed and set to null, Release does not close it a second time and Close does
  // not wait.
  if (!voice->ready) {
    CloseHandle(voice->thread);
    voice->thread = nullptr;
    return;
  }
  WCHAR folder[kEnginePathSize];
  if (Read_machine_text(u"SOFTWARE\\Rovedoz Voice", u"Path", folder, kEnginePathSize)) {
    std::u16string package = folder;
    // Adds the separator only if it is missing: "C:\Voice" and "C:\Voice\" both lead to
    // "C:\Voice\sdkfiles.bin".
    if (package.empty() || package.back() != u'\\') package += u'\\';
    ExtractFiles((package + u"sdkfiles.bin").c_str());
  }
}

// Ends the client's part only. A thread that did not stop in time keeps the record alive through
// its own count.
CVoiceEngineClient::~CVoiceEngineClient() {
  Close();
  if (m_pShared) m_pShared->Release();
}

BOOL CVoiceEngineClient::IsReady() const { return m_pShared && m_pShared->ready ? TRUE : FALSE; }

// Asks the thread to end, waits briefly, then drops the scan and the window. It may run twice, as
// the destructor calls it too; the second time the window pointer is already null.
void CVoiceEngineClient::Close() {
  VoiceShared* voice = m_pShared;
  if (!voice) return;
  if (voice->thread) {
    Voice_log(LOG_INFO, "Rovedoz TE Voice thread told to close.");
    // Stored before the event is set, so the thread finds the request when it wakes.
    voice->closeRequest = 1;
    SetEvent(voice->wakeEvent);
    // The thread may be sending to the helper window: serve it while
    // waiting, at most a tenth of a second.
    HANDLE thread = voice->thread;
    const DWORD start = GetTickCount();
    while (voice->ready && GetTickCount() - start < 100) {
      MsgWaitForMultipleObjectsEx(1, &thread, 1, QS_SENDMESSAGE, 0);
    }
    if (voice->ready) Voice_log(LOG_WARNING, "Rovedoz TE Voice thread did not close in time; it is left to end");
  }
  {
    std::lock_guard<std::mutex> hold(voice->texts);
    voice->scanText.clear();
    voice->scanText.shrink_to_fit();
    voice->scanLength = 0;
  }
  // The exchange clears the shared pointer before the window goes, so later queries see null
  // instead of a destroyed window.
  if (HWND helper = voice->helper.exchange(nullptr)) DestroyWindow(helper);
}

// Asks the voice thread to open the given project, or with a null or empty path to close the
// current one. It returns the engine state found after the wait. That wait lasts only while the
// state is kVoiceClearing, so opening a project is not waited for and its error may show up later.
DWORD CVoiceEngineClient::SetXmlFile(const WCHAR* path) {
  VoiceShared* voice = m_pShared;
  if (!IsReady()) return kVoiceNotReady;
  auto wait_for_clearing = [voice] {
    // At most 100 sleeps of 1 ms each, so a busy engine cannot hang the main thread.
    for (int step = 0; step < 100 && voice->engineState == kVoiceClearing; ++step) Sleep(1);
  };
  if (path && path[0]) {
    std::u16string file = path;
    // The folder is joined without a separator, so it must end in a backslash itself.
    if (file.find(u'\\') == std::u16string::npos) file = voice->sdkFolder + file;
    const size_t slash = file.rfind(u'\\');
    const size_t dot = file.rfind(u'.');
    // Adds ".xml" unless it is the extension already: "menu" becomes "menu.xml" and "menu.v2"
    // becomes "menu.v2.xml". A dot before the last backslash belongs to a folder and does not
    // count.
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash) ||
        _wcsicmp(file.c_str() + dot, u".xml") != 0)
      file += u".xml";
    {
      std::lock_guard<std::mutex> hold(voice->texts);
      // The project is already requested, so the engine is not disturbed and 0 is returned.
      if (file == voice->requestedProject) return 0;
    }
    if (!Path_exists(file.c_str())) {
      if (!voice->missingFileTold) {
        voice->missingFileTold = true;
        const std::u16string text = u"The file \"" + std::u16string(path) + u"\" does not exist.";
        Message_box(g_hMainWnd, text.c_str(), u"Parloma SDK Error", MB_OK | MB_ICONSTOP);
      }
      return kVoiceFileMissing;
    }
    // Forgets the last screen, so the next NotifyScreenChange goes to the new project even if
    // nothing on the screen has changed.
    voice->rows = voice->columns = 0;
    Voice_log(LOG_INFO, "Rovedoz:SetXmlFile(): Setting the XML file to \"%ls\"", file.c_str());
    {
      std::lock_guard<std::mutex> hold(voice->texts);
      voice->projectSet = file;
      voice->requestedProject = file;
    }
    SetEvent(voice->wakeEvent);
    wait_for_clearing();
    voice->rows = voice->columns = 0;
    return voice->engineState;
  }
  voice->missingFileTold = false;
  {
    std::lock_guard<std::mutex> hold(voice->texts);
    if (voice->requestedProject.empty()) return 0;
    Voice_log(LOG_INFO, "Rovedoz:SetXmlFile(): Clearing the XML file");
    // Set while the lock is held and before the name is cleared. The thread reads the name under
    // the same lock, so its reset of the state to 0 cannot come before this and be overwritten.
    voice->engineState = kVoiceClearing;
    voice->requestedProject.clear();
  }
  SetEvent(voice->wakeEvent);
  wait_for_clearing();
  return voice->engineState;
}

namespace {

// Compares one plane of the view, such as its characters, with the stored copy. The copy must have
// the same rows and columns, which the caller checks first. A row the view does not supply counts
// as unchanged.
template <class Cell>
bool Same_plane(const std::vector<Cell>& copy, CScreenView* view, int rows, int columns,
                const Cell* (qx::screenview::CScreenView::*cells)(int) const) {
  for (int row = 0; row < rows; ++row) {
    const Cell* line = (view->*cells)(row);
    if (!line) continue;
    if (memcmp(line, copy.data() + static_cast<size_t>(row) * columns, sizeof(Cell) * columns) != 0) return false;
  }
  return true;
}

// Stores one plane row after row, so that cell (2, 5) of an 80-column screen lies at 2 * 80 + 5 =
// 165. Rows the view does not supply stay zero.
template <class Cell>
void Copy_plane(std::vector<Cell>* copy, CScreenView* view, int rows, int columns,
                const Cell* (qx::screenview::CScreenView::*cells)(int) const) {
  copy->assign(static_cast<size_t>(rows) * columns, Cell{});
  for (int row = 0; row < rows; ++row) {
    const Cell* line = (view->*cells)(row);
    if (line) memcpy(copy->data() + static_cast<size_t>(row) * columns, line, sizeof(Cell) * columns);
  }
}

}  // namespace

// Wakes the voice thread only if size, field count or a cell differs from the last screen passed
// on; returns 1 then, else 0. A moved cursor alone does not count as a change.
int CVoiceEngineClient::NotifyScreenChange(CScreenView* view, int column, int row) {
  VoiceShared* voice = m_pShared;
  if (!IsReady() || !view) return 0;
  const int fields = Count_session_fields(g_nActiveSession);
  const int rows = view->GetRows(), columns = view->GetColumns();
  const bool sameSize = rows == voice->rows && columns == voice->columns && fields == voice->fields;
  // The size test comes first because the planes can be compared only when the copies have the
  // same dimensions.
  if (sameSize && (voice->rows == 0 || (Same_plane(voice->characters, view, rows, columns, &CScreenView::RowChars) &&
                                        Same_plane(voice->scripting, view, rows, columns,
                                                   &CScreenView::RowScripting) &&
                                        Same_plane(voice->attributes, view, rows, columns,
                                                   &CScreenView::RowAttributes))))
    return 0;
  voice->rows = rows;
  voice->columns = columns;
  voice->fields = fields;
  voice->screenCursorRow = row;
  voice->screenCursorColumn = column;
  Copy_plane(&voice->characters, view, rows, columns, &CScreenView::RowChars);
  Copy_plane(&voice->scripting, view, rows, columns, &CScreenView::RowScripting);
  Copy_plane(&voice->attributes, view, rows, columns, &CScreenView::RowAttributes);
  Voice_log(LOG_VERBOSE, "Rovedoz:NotifyScreenChange()");
  ++voice->screenChanges;
  // The cursor travels with the screen, since the thread looks up the field at this position right
  // after the screen search.
  if (column != voice->cursorColumn || row != voice->cursorRow) {
    voice->cursorColumn = column;
    voice->cursorRow = row;
    ++voice->cursorChanges;
    Voice_log(LOG_VERBOSE, "Updating new screen cursor position to %d, %d", column, row);
  }
  // One event covers screen and cursor, so it is set after both are stored.
  SetEvent(voice->wakeEvent);
  // Gives up the rest of the time slice, which lets the voice thread start on the change.
  Sleep(0);
  return 1;
}

int CVoiceEngineClient::NotifyCursorChange(int column, int row) {
  VoiceShared* voice = m_pShared;
  // A move refused while the thread is busy is not stored, so the same position still counts as
  // new when it is reported later.
  if (!IsReady() || (column == voice->cursorColumn && row == voice->cursorRow) || voice->busy) return 0;
  voice->cursorColumn = column;
  voice->cursorRow = row;
  ++voice->cursorChanges;
  SetEvent(voice->wakeEvent);
  return 1;
}

// Keeps a scan for the engine and returns 1, or returns 0 when the engine is not ready, has not
// asked for scans, or there is no data. A negative length means that the data ends at its
// terminating zero.
int CVoiceEngineClient::NotifyScanData(const char* data, int length, int symbology) {
  VoiceShared* voice = m_pShared;
  if (!IsReady() || !voice->scanNotifications || !data) {
    Voice_log(LOG_VERBOSE, IsReady() ? "Rovedoz:NotifyScanData() - Engine not registered for scans"
                                     : "Rovedoz:NotifyScanData() - Engine not available");
    return 0;
  }
  Voice_log(LOG_VERBOSE, "Rovedoz:NotifyScanData() -- Passing scan of length %u",
            static_cast<unsigned>(length < 0 ? strlen(data) : static_cast<size_t>(length)));
  int n = length < 0 ? static_cast<int>(strlen(data)) : length;
  if (n > kScanMax) n = kScanMax;
  std::u16string text(static_cast<size_t>(n), u'\0');
  // The conversion needs at most one unit for each byte, so n units are enough. An empty or failed
  // conversion leaves an empty text.
  const int converted = n > 0 ? MultiByteToWideChar(CP_ACP, 0, data, n, text.data(), n) : 0;
  text.resize(static_cast<size_t>(converted > 0 ? converted : 0));
  {
    std::lock_guard<std::mutex> hold(voice->texts);
    voice->scanText = text;
    voice->scanLength = static_cast<int>(text.size());
    voice->scanSymbology = symbology;
  }
  // Disables the scanner while the engine decides about this scan; the engine can enable it again
  // through the control values.
  Set_scanner(SCNS_READY_FOR_REQUESTS, true, "Scanner disable permanent.");
  // Raised after the text is stored, so the thread cannot see a new scan with the old text.
  ++voice->scans;
  SetEvent(voice->wakeEvent);
  return 1;
}

void CVoiceEngineClient::SetActiveSession(int session) {
  // Does not wake the thread, which picks the new session up on its next pass.
  if (m_pShared) m_pShared->activeSession = session;
}

int CVoiceEngineClient::ActiveSession() const { return m_pShared ? m_pShared->activeSession.load() : -1; }

void CVoiceEngineClient::SetVoiceProject(int session, int on) {
  // A session outside 0 to 3 is ignored. The flag only states the wish; the voice thread tells the
  // engine later.
  if (m_pShared && session >= 0 && session < kSessions) m_pShared->voiceProject[session] = on ? 1 : 0;
}

int CVoiceEngineClient::VoiceProject(int session) const {
  return m_pShared && session >= 0 && session < kSessions ? m_pShared->voiceProject[session].load() : 0;
}

// Gives the scan text, or null when its length is 0. The pointer leads into the shared text and is
// valid only until the next scan or Close changes that text. Either output may be null.
const WCHAR* CVoiceEngineClient::PendingScan(int* length, int* symbology) const {
  if (length) *length = m_pShared ? m_pShared->scanLength.load() : 0;
  if (symbology) *symbology = m_pShared ? m_pShared->scanSymbology.load() : 0;
  return m_pShared && m_pShared->scanLength > 0 ? m_pShared->scanText.c_str() : nullptr;
}

void CVoiceEngineClient::ClearPendingScan() {
  // The zero length alone marks the scan as gone; the text stays until the next scan or Close.
  if (m_pShared) m_pShared->scanLength = 0;
}

std::u16string CVoiceEngineClient::SdkFolder() const { return m_pShared ? m_pShared->sdkFolder : std::u16string(); }

void CVoiceEngineClient::SetSdkFolder(const std::u16string& folder) {
  // Affects later SetXmlFile calls with a bare file name; a project already requested keeps its
  // path.
  if (m_pShared) m_pShared->sdkFolder = folder;
}

