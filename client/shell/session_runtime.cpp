/*
 * Sets up and frees what the shell's sessions share: general buffers, scanner, host configuration
 * and screen orientation. It also runs text dialogs at the view's cursor, where keys come from
 * Next_typed_key and are echoed by hand, so echo and erase must keep in step with the typed
 * length. Linking sessions is built on these dialogs and leaves its range in globals. The test
 * sender types into a session through Dispatch_session_key. The general buffers exist from
 * Init_session_runtime until Free_session_runtime or Reset_session_runtime_state frees them.
 */
#include "client/shell/session_runtime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "client/config/terminal_config.h"
#include "client/display/full_screen_modes.h"
#include "client/display/screen_region.h"
#include "client/display/terminal_display.h"
#include "client/emulation/field_scan_ids.h"
#include "client/peripherals/scanner_interface.h"
#include "client/peripherals/symbology_settings.h"
#include "client/peripherals/voice_engine.h"
#include "client/reformat/reformat_runtime.h"
#include "client/runtime/activity.h"
#include "client/shell/host_configuration.h"
#include "client/shell/idle.h"
#include "client/shell/key_dispatch.h"
#include "client/runtime/key_queue.h"
#include "shared/log/logging.h"
#include "client/runtime/message_file.h"
#include "client/runtime/next_key.h"
#include "client/runtime/session.h"
#include "client/runtime/session_links.h"
#include "client/shell/shell_commands.h"
#include "client/runtime/sounds.h"
#include "client/shell/view_access.h"
#include "client/runtime/view_cursor.h"
#include "shared/text/text.h"


namespace {

constexpr int kGeneralBufferCount = 8;
constexpr int kGeneralBufferSizes[kGeneralBufferCount] = {500, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
// Indexes of the buffers that start as zeros. The others come from malloc and hold undefined bytes
// until something is written to them.
constexpr int kZeroFilledBuffers[] = {1, 2};
BYTE* g_apGeneralBuffers[kGeneralBufferCount] = {};

constexpr int kAccessCodeTries = 2;
constexpr int kAccessCodeMax = 15;
constexpr int kRetryMessage = 47;
constexpr int kSessionDigits = 3;
constexpr DWORD kTestPauseMs = 1000;
// One index for each of the digits '1' to '9'.
constexpr int kEchoIndexes = 9;
// Read_whole_file refuses a file of this many bytes or fewer, so 54 is the smallest size it
// accepts.
constexpr DWORD kMissingFileSize = 53;

// Text written at the view's cursor, each '\n' beginning a new line.
void Write(const char* text) { Write_text_to_screen(text); }

void Free_general_buffers() {
  for (BYTE*& buffer : g_apGeneralBuffers) {
    free(buffer);
    // The pointer is cleared so that a second call, or a later Init_session_runtime, does not free
    // the block again.
    buffer = nullptr;
  }
}

// The screen orientation of the configuration: 1 to 4 ask for 0, 90, 180
// and 270 degrees; a display that cannot turn gets 0 degrees and the paper
// orientation instead (portrait for odd settings).
void Apply_screen_orientation(int setting) {
  if (setting < 1 || setting > 4) return;
  static constexpr DWORD kOrientations[] = {DMDO_0, DMDO_90, DMDO_180, DMDO_270};
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_DISPLAYORIENTATION;
  // Settings count from 1 and the table from 0: setting 2 takes entry 1, which is 90 degrees.
  mode.dmDisplayOrientation = kOrientations[setting - 1];
  if (ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr) == DISP_CHANGE_SUCCESSFUL) return;
  mode.dmDisplayOrientation = DMDO_0;
  ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
  DEVMODEW paper{};
  paper.dmSize = sizeof paper;
  paper.dmFields = DM_ORIENTATION;
  paper.dmOrientation = static_cast<short>(setting % 2 ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE);
  ChangeDisplaySettingsExW(nullptr, &paper, nullptr, 0, nullptr);
}

// The next key typed, after the idle pass has run until one came; 0 when
// the client left while waiting.
WORD Next_typed_key() {
  Idle_until_key(0);
  return Get_next_key();
}

// The flags narrow one another: digits together with hex digits leaves just the digits. Control
// characters and 127 are refused whatever the flags are.
bool Accepted(char c, int flags) {
  const bool blank = c == ' ' || c == '\t';
  if ((flags & kLineDigits) && !(c >= '0' && c <= '9')) return false;
  // Setting bit 0x20 turns a capital into its small letter, 'A' (0x41) into 'a' (0x61), so one
  // range covers both cases.
  if ((flags & kLineHexDigits) && !((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')))
    return false;
  if ((flags & kLineNoBlanks) && blank) return false;
  return c >= 32 && c != 127;
}

// A session number typed on the screen (1-based); 0 for none.
int Read_session_number() {
  char digits[kSessionDigits + 1];
  Read_screen_line(digits, kSessionDigits, kLineDigits);
  // An empty line gives 0, which lies below the 1-based range that Ask_link_range accepts.
  return atoi(digits);
}

// The link screen after the access code: the range, checked against the
// usable sessions.
void Ask_link_range() {
  Set_view_cursor(0, 0);
  Clear_screen();
  char text[64];
  snprintf(text, sizeof text, "Sessions (%d-%d)\n", g_nLowestSession + 1, g_nHighestSession + 1);
  Write(text);
  Write("First Session: ");
  const int first = Read_session_number();
  if (first < g_nLowestSession + 1 || first > g_nHighestSession + 1) return;
  Write("\n\nLast Session: ");
  const int last = Read_session_number();
  if (last < first || last > g_nHighestSession + 1) return;
  // The globals change only after both numbers have passed, so a bad entry leaves the linking as
  // it was. The typed numbers count from 1 and are stored from 0: 2 and 4 become 1 and 3.
  g_bSessionsLinked = 1;
  g_nFirstLinkedSession = first - 1;
  g_nLastLinkedSession = last - 1;
  if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, LOGMOD_SHELL, "Sessions %d-%d linked", first, last);
}

void Type_key(int session, WORD key) { Dispatch_session_key(session, key); }

}  // namespace

void Erase_last_echo() {
  int row = 0;
  int column = 0;
  Get_window_cursor(&row, &column);
  // At the left edge there is nothing to take back on this row; the row above is not touched.
  if (column <= 0) return;
  Set_view_cursor(row, column - 1);
  Write_char_to_screen(u' ');
  // Writing the blank moves the cursor on, so it is set back a second time for the next character.
  Set_view_cursor(row, column - 1);
}

int Init_session_runtime() {
  g_nActiveSession = 0;
  g_bDisplayOn = 1;
  for (int i = 0; i < kGeneralBufferCount; ++i) {
    free(g_apGeneralBuffers[i]);
    g_apGeneralBuffers[i] = static_cast<BYTE*>(malloc(static_cast<size_t>(kGeneralBufferSizes[i])));
    // All or nothing: if one buffer fails, those already allocated are freed too, and the 1 goes
    // out through Setup_emulation.
    if (!g_apGeneralBuffers[i]) {
      Free_general_buffers();
      return 1;
    }
  }
  for (int i : kZeroFilledBuffers) memset(g_apGeneralBuffers[i], 0, static_cast<size_t>(kGeneralBufferSizes[i]));
  Note_activity(0);
  Setup_the_scanner();
  // Loaded before the orientation and the symbologies, since both steps work from g_pSettings.
  Load_host_configuration(g_nActiveSession, -1, 2, 1);
  Apply_screen_orientation(g_pSettings->ScreenOrientation);
  Show_version_screen();
  Save_symbology_info(g_pSettings);
  return 0;
}

void Free_session_runtime() {
  Free_config_value_list(g_pSettings);
  Free_config_item_lists(g_pSettings);
  Free_monitor_address_list(g_pSettings);
  Emulation_shutdown_hook();
  End_terminal_display();
  Clear_5250_field_ids();
  Clear_5250_field_scan_prefixes();
  Free_general_buffers();
}

// The buffer stays owned here and must not be freed by the caller. A bad index gives null and
// leaves `size` alone; after the buffers are freed, a good index gives null too.
BYTE* Session_runtime_buffer(int index, int* size) {
  if (index < 0 || index >= kGeneralBufferCount) return nullptr;
  if (size) *size = kGeneralBufferSizes[index];
  return g_apGeneralBuffers[index];
}

DWORD Get_available_memory() {
  MEMORYSTATUS status{};
  status.dwLength = sizeof status;
  GlobalMemoryStatus(&status);
  return status.dwAvailPhys;
}

// A null name is passed on as null. Otherwise the engine gets the name converted to UTF-16 in a
// local array, which is gone when this function returns.
void Set_voice_xml_file(CVoiceEngineClient* client, const char* name) {
  if (!client) return;
  if (!name) {
    client->SetXmlFile(nullptr);
    return;
  }
  WCHAR wide[MAX_PATH + 1];
  Utf8_to_utf16(wide, MAX_PATH + 1, name, -1);
  client->SetXmlFile(wide);
}

// The text is allocated with calloc and belongs to the caller, who must free it. Null means no
// screen, no verification items or no memory.
WCHAR* Log_screen_name_and_comment() {
  const CReformatScreen* screen = Current_reformat_screen();
  const VerificationList* items = screen ? screen->m_pVerification : nullptr;
  if (!items || items->Empty()) return nullptr;
  // Allows 128 characters for each item and 2000 for the headings and the rest: 3 items give 2384.
  const size_t size = static_cast<size_t>(items->Count()) * 128 + 2000;
  auto* text = static_cast<WCHAR*>(calloc(size, sizeof(WCHAR)));
  if (!text) return nullptr;
  size_t length = 0;
  // Writes at the end of the text so far, then moves `length` to the new terminator.
  // StringCchPrintfW is given the room left, so text that is too long is cut and not written past
  // the end.
  auto append = [&](const WCHAR* format, const WCHAR* value) {
    StringCchPrintfW(text + length, size - length, format, value);
    while (length < size - 1 && text[length]) ++length;
  };
  if (screen->m_szName[0]) append(u"Screen Name:  %s\r\n", screen->m_szName);
  if (screen->m_szComment[0]) append(u"Screen Comment:  %s\r\n", screen->m_szComment);
  if (screen->m_szName[0] || screen->m_szComment[0]) append(u"%s", u"\r\n");
  for (const CVerifyScreenTestBase* item = items->m_pHead; item && length < size - 1; item = item->m_pNext) {
    item->Describe(text + length, static_cast<int>(size - length));
    while (length < size - 1 && text[length]) ++length;
    // The line break needs two characters besides the terminator; when they do not fit, it is left
    // out.
    if (length + 2 < size - 1) append(u"%s", u"\r\n");
  }
  return text;
}

void Show_link_sessions_screen() {
  // The screen is the link screen's until it ends: no display update of
  // the session draws over it meanwhile.
  const BYTE displayOn = g_bDisplayOn;
  g_bDisplayOn = 0;
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Link sessions screen");
  Clear_screen_region(0, 0, 0, 0);
  Set_view_origin(0, 0);
  Set_view_cursor(0, 0);
  // Turns false only when the access code is refused, and then the closing refresh is skipped. A
  // range that Ask_link_range rejects still counts as ended.
  bool ended = true;
  if (g_bSessionsLinked) {
    char text[64];
    snprintf(text, sizeof text, "End linking of sessions %d-%d? ", g_nFirstLinkedSession + 1,
             g_nLastLinkedSession + 1);
    Write(text);
    const WORD key = Next_typed_key();
    // Any other key keeps the link, and so does the 0 that comes when the client has left.
    if (key == 'Y' || key == 'y') {
      g_bSessionsLinked = 0;
      if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, LOGMOD_SHELL, "Sessions are no longer linked");
    }
  } else {
    Write("Link sessions:\nEnter Password\n");
    if (Prompt_access_code("QZ")) Ask_link_range();
    else ended = false;
  }
  // Put back before the refresh at the end, which would otherwise run with the display still
  // switched off.
  g_bDisplayOn = displayOn;
  Note_activity(0);
  Status_screen_hook(0);
  Move_screen_to_cursor();
  Sync_view_cursor(g_nActiveSession);
  if (ended) Refresh_session_display(g_nActiveSession);
}

// Gives 1 as soon as a try matches, with upper and lower case taken as equal, and 0 after the last
// try or for a null code.
int Prompt_access_code(const char* code) {
  if (!code) return 0;
  for (int attempt = 0; attempt < kAccessCodeTries; ++attempt) {
    if (attempt > 0) {
      char line[32];
      Write("\n\n");
      Write(Get_emulator_message(kRetryMessage, 0, line, sizeof line, 20, 0));
      // The message's second and third lines are optional; one that is missing or blank adds no
      // empty line to the screen.
      for (int more = 1; more <= 2; ++more) {
        if (!Emulator_message_has_line(kRetryMessage, more)) continue;
        Get_emulator_message(kRetryMessage, more, line, sizeof line, 0, 0);
        if (Has_non_blank(line)) {
          Write("\n");
          Write(line);
        }
      }
      Write("\n");
    }
    char typed[kAccessCodeMax + 1];
    int length = 0;
    // A try ends at Enter or by itself once the maximum is reached, with no Enter needed.
    while (length < kAccessCodeMax) {
      const WORD key = Next_typed_key();
      if (key == 0 || key == 13 || key == 10) break;
      // Backspace falls under this test too, so a typed character cannot be taken back within a
      // try.
      if (key < 32 || key > 126) continue;
      typed[length++] = static_cast<char>(key);
      Write_char_to_screen(u'*');
    }
    typed[length] = 0;
    if (Compare_no_case(typed, code) == 0) return 1;
  }
  return 0;
}

// `buffer` needs maximum + 1 bytes, as the terminator comes on top of the maximum. Even a maximum
// of 0 or less writes that one byte.
char* Read_screen_line(char* buffer, int maximum, int flags) {
  if (!buffer) return buffer;
  if (maximum < 0) maximum = 0;
  int length = 0;
  for (;;) {
    // Terminated on each round, so the text is complete whichever break ends the loop.
    buffer[length] = 0;
    if ((flags & kLineEndsWhenFull) && length >= maximum) break;
    const WORD key = Next_typed_key();
    // Nothing more comes once the client has left.
    if (key == 0 || key == 13 || key == 10) break;
    if (key >= 256 || key == 9) continue;
    if (key == 8) {
      if (length > 0) {
        --length;
        Erase_last_echo();
      }
      continue;
    }
    // Escape clears what has been typed. On an empty line it ends the input if the flag asks for
    // that, and the caller then sees the same empty text as after Enter.
    if (key == 27) {
      if (length == 0 && (flags & kLineEscapeEmpty)) break;
      while (length > 0) {
        --length;
        Erase_last_echo();
      }
      continue;
    }
    const char c = static_cast<char>(key);
    // The blank that ends the line is neither stored nor echoed.
    if ((flags & kLineBlankEnds) && (c == ' ' || c == '\t')) break;
    // A full line goes on taking keys but drops them until Enter or an erase.
    if (length >= maximum || !Accepted(c, flags)) continue;
    buffer[length++] = c;
    Write_char_to_screen(flags & kLineHidden ? u'*' : static_cast<WCHAR>(static_cast<BYTE>(c)));
  }
  buffer[length] = 0;
  Write("\r\n");
  return buffer;
}


void Send_test_string(int session) {
  if (session < 0 || session >= kMaxSessions) return;
  HostTestMode& mode = g_HostTestMode;
  TestModeSlot& slot = g_TestModeSlots[session];
  if (mode.withoutHost) {
    // An index out of range starts again at 0. Index 2 with an echoLength of 4 types "3333", and
    // after index 8 (the digit '9') the next call is back at '1'.
    const int index = slot.nextString >= 0 && slot.nextString < kEchoIndexes ? slot.nextString : 0;
    for (int i = 0; i < mode.echoLength; ++i) Type_key(session, static_cast<WORD>('1' + index));
    Type_key(session, g_pSettings->SwapCrLfKeys ? 10 : 13);
    // An Enter key as the end key is the Enter just typed.
    if (mode.echoEndKey) Type_key(session, mode.echoEndKey);
    slot.nextString = (index + 1) % kEchoIndexes;
    return;
  }
  // This mode types nothing: it starts the scanner, unless a stop has been asked for.
  if (mode.scanTest) {
    if (!mode.stop && g_pScannerExtension) g_pScannerExtension->SetScannerState(SCNS_READING, TRUE);
    return;
  }
  const int count = mode.stringCount < kTestStringCount ? mode.stringCount : kTestStringCount;
  if (count <= 0) return;
  for (;;) {
    // Tested on each round, so a stop asked during the pause takes effect before the next string.
    if (mode.stop) {
      if (g_pScannerExtension) g_pScannerExtension->SetScannerState(3, FALSE);
      return;
    }
    const int index = slot.nextString >= 0 && slot.nextString < count ? slot.nextString : 0;
    if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Send test string %u", static_cast<unsigned>(index));
    const char* text = mode.strings[index];
    // A string may fill its slot without a terminator, hence the double limit. The BYTE cast keeps
    // a character such as 0xE9 from becoming key 0xFFE9 where char is signed.
    for (int i = 0; i < kTestStringSize && text[i]; ++i) Type_key(session, static_cast<BYTE>(text[i]));
    Type_key(session, mode.aidKeys[index]);
    const int next = (index + 1) % count;
    slot.nextString = next;
    // Goes on only from a pause key to a string with another end key. With keys "pause, Enter",
    // string 0 is sent, a second passes, string 1 is sent and the call ends. A single string, or
    // two pause keys in a row, ends at once, so an unchanged mode sends two strings at most per
    // call.
    if (mode.aidKeys[index] != kTestPauseAidKey || mode.aidKeys[next] == kTestPauseAidKey) return;
    Sleep_ms(kTestPauseMs);
  }
}

int Read_whole_file(const WCHAR* path, BYTE** data, DWORD* size) {
  if (!path || !data || !size) return 0;
  // The share mode of 0 lets no one else open the file meanwhile, and the open fails if another
  // handle is already in the way.
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD high = 0;
  const DWORD length = GetFileSize(file, &high);
  BYTE* bytes = nullptr;
  DWORD read = 0;
  // The tests run in this order so that memory is asked for only once the size is accepted. A file
  // of 4 GB or more has a nonzero high part and is refused, and a short read counts as a failure.
  const bool ok = !high && length != INVALID_FILE_SIZE && length > kMissingFileSize &&
                  (bytes = static_cast<BYTE*>(malloc(length))) != nullptr &&
                  ReadFile(file, bytes, length, &read, nullptr) && read == length;
  CloseHandle(file);
  if (!ok) {
    // On failure `data` and `size` are left untouched. On success the caller owns the block and
    // must free it.
    free(bytes);
    return 0;
  }
  *data = bytes;
  *size = length;
  return 1;
}

void Reset_session_runtime_state() {
  g_HostTestMode = {};
  g_bSessionsLinked = 0;
  g_nFirstLinkedSession = 0;
  g_nLastLinkedSession = 0;
  // From here on Session_runtime_buffer gives null until Init_session_runtime allocates the
  // buffers again.
  Free_general_buffers();
}
