// Host test mode: the full-screen dialogue in which a technician sets up
// test strings, cycles and dwell times, and the results when the test ends.
// The runtime sends the strings and counts the cycles (test_mode_wait.cpp).
#include <cstdio>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/display/display_services.h"
#include "client/display/full_screen_modes.h"
#include "client/display/screen_region.h"
#include "client/display/terminal_display.h"
#include "client/runtime/beeps.h"
#include "client/runtime/helpers.h"
#include "client/runtime/idle_state.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/message_file.h"
#include "client/runtime/next_key.h"
#include "client/runtime/screen_output.h"
#include "client/runtime/session.h"
#include "client/runtime/session_links.h"
#include "client/runtime/test_mode_state.h"

namespace {

// The steps of the dialogue, in the order a technician meets them. kAskEnter must stay 0, because
// a zeroed Dialogue has to stand at the first question. The two block states are a side branch:
// kEndKey in Enter_test_strings leads to kBlockSize, and both ways rejoin at kCycles.
enum DialogueState {
  kAskEnter = 0,
  kAccessCodeEntry = 1,
  kStrings = 2,
  kBlockSize = 3,
  kBlockAidKey = 4,
  kCycles = 5,
  kReady = 6,
  kRunning = 7,
};

constexpr char kAccessCode[] = "QZ";
constexpr int kAccessCodeSize = 24;
constexpr int kWrongCodeMessage = 47;
// Enter_test_strings writes a terminator after the last character, so each row of HostTestMode's
// strings needs kStringMax + 1 bytes.
constexpr int kStringMax = 12;
// Room for a full string with its aid key: 12 characters and "<ROLL UP>" make 21, plus the
// terminator.
constexpr int kSummarySize = 24;
constexpr int kDwellDigits = 5;
// Block sizes and dwell times share the buffer Dialogue::digits, which is sized by kDwellDigits,
// so this must not exceed kDwellDigits.
constexpr int kBlockDigits = 5;
constexpr WORD kTab = 9;
// The key that the string screen's hint calls <DUP>; it opens the block send entry.
constexpr WORD kEndKey = 0x4F00;
// Indexed by the pressed digit less '1', so the order must match the lines of Show_cycles_screen.
// The 0 is the "Continuous" choice.
constexpr DWORD kCycleChoices[] = {20, 50, 100, 500, 0};

struct AidKeyName {
  WORD key;
  const char* name;
};
// Callers test Session_enter_key before this table. The value 10 therefore counts as PRINT only in
// a session whose Enter is 13.
constexpr AidKeyName kAidKeys[] = {
    {0x3B00, "F1"},  {0x3C00, "F2"},  {0x3D00, "F3"},  {0x3E00, "F4"},  {0x3F00, "F5"},  {0x4000, "F6"},
    {0x4100, "F7"},  {0x4200, "F8"},  {0x4300, "F9"},  {0x4400, "F10"}, {0x5400, "F11"}, {0x5500, "F12"},
    {0x5600, "F13"}, {0x5700, "F14"}, {0x5800, "F15"}, {0x5900, "F16"}, {0x5A00, "F17"}, {0x5B00, "F18"},
    {0x5C00, "F19"}, {0x5D00, "F20"}, {0x5E00, "F21"}, {0x5F00, "F22"}, {0x6000, "F23"}, {0x6100, "F24"},
    {0x4900, "ROLL UP"}, {0x5100, "ROLL DN"}, {3, "CLEAR"}, {10, "PRINT"},
};

// All that the dialogue remembers between keys. A zeroed value is a closed dialogue at its first
// question, which is how Reset_test_mode and Reset_test_mode_dialogue end it.
struct Dialogue {
  int state;
  bool open;
  bool screenShown;  // the state's screen has been drawn
  char code[kAccessCodeSize + 1];
  int codeLength;
  // One wrong code is forgiven; the second closes the dialogue.
  int wrongCodes;
  int stringIndex;  // the string being entered, 0 or 1
  int stringLength;
  // The first string with its aid key, shown again above the prompt for the second.
  char summary[kSummarySize];
  char digits[kDwellDigits + 1];
  // Digits held in `digits`. Choose_test_cycles also sets it to -1 to mean that no cycle choice
  // has been made.
  int digitCount;
  bool askingMinimum;
  DWORD maximum;
  // Set by the block entry and by a scan respectively; Start_test copies both flags into
  // g_HostTestMode.
  bool blockSend;
  bool scanTest;
};
Dialogue g_Dialogue = {};

// Gives null for a key that is no aid key, so callers use the result as the test as well as the
// label.
const char* Aid_key_name(WORD key) {
  for (const AidKeyName& aid : kAidKeys)
    if (aid.key == key) return aid.name;
  return nullptr;
}

// The key the session takes as Enter: a 5250 session's is line feed unless
// the settings swap it with carriage return.
WORD Session_enter_key() {
  const DWORD type = Session_emulation_type(g_nActiveSession);
  if (Is_5250_emulation(type)) return g_pSettings->SwapCrLfKeys ? 13 : 10;
  return 13;
}

// Zero means that block send is not offered: there is no session record, the session is not a 5250
// one, or its block size is 0. The <DUP> hint and the key that opens the block entry both depend
// on this.
int Largest_block() {
  const SessionRecord* record = Get_session_record(g_nActiveSession);
  if (!record || !Is_5250_emulation(record->type)) return 0;
  return static_cast<int>(record->send_block_size);
}

int Screen_rows() {
  int rows = 0;
  Display_services().get_screen_window(nullptr, nullptr, nullptr, &rows);
  return rows;
}

int Screen_columns() {
  int columns = 0;
  Display_services().get_screen_window(nullptr, nullptr, &columns, nullptr);
  return columns;
}

void Write_at(int row, int column, const char* text) {
  Set_cursor_position(row, column);
  Display_services().write_text_to_screen(text);
}

void Clear_terminal_screen() {
  Clear_screen_region(0, 0, 0, 0);
  Display_services().set_view_origin(0, 0);
  Set_cursor_position(0, 0);
}

// Moves to a state whose screen is not drawn yet. Clearing screenShown makes the next handler draw
// on its first call, and the loop in Test_mode_password_prompt relies on it to go on to that
// handler.
void Enter_state(int state) {
  g_Dialogue.state = state;
  g_Dialogue.screenShown = false;
  g_Dialogue.digitCount = 0;
  g_Dialogue.digits[0] = 0;
}

void Update_string_count() {
  HostTestMode& mode = g_HostTestMode;
  // The second string counts if it has text or just an aid key. The count is never 0, even when
  // nothing was typed.
  mode.stringCount = mode.strings[1][0] || mode.aidKeys[1] ? 2 : 1;
}

// The sessions a test runs over: the linked range, else the active one.
void Sessions_under_test(int* first, int* last) {
  *first = g_bSessionsLinked ? g_nFirstLinkedSession : g_nActiveSession;
  *last = g_bSessionsLinked ? g_nLastLinkedSession : g_nActiveSession;
  // Both ends are kept within the slot array, since callers use them directly as indexes into it.
  if (*first < 0) *first = 0;
  if (*last >= kMaxSessions) *last = kMaxSessions - 1;
}

bool Is_digit(WORD key) { return key >= '0' && key <= '9'; }

// No digits give 0, and so does a digitCount of -1. At most five digits are ever stored, so the
// value stays within 99999.
DWORD Digits_value() {
  DWORD value = 0;
  for (int i = 0; i < g_Dialogue.digitCount; ++i) value = value * 10 + static_cast<DWORD>(g_Dialogue.digits[i] - '0');
  return value;
}

// Digits past the limit are dropped without an echo, so the screen shows exactly what is stored.
void Add_digit(WORD key, int limit) {
  Dialogue& d = g_Dialogue;
  if (d.digitCount >= limit) return;
  d.digits[d.digitCount++] = static_cast<char>(key);
  d.digits[d.digitCount] = 0;
  Display_services().write_char_to_screen(key);
}

// Draws the entry screen for the string chosen by stringIndex. Drawing the first one also starts
// the entry afresh, while drawing the second keeps what was entered for the first.
void Show_string_screen() {
  Dialogue& d = g_Dialogue;
  HostTestMode& mode = g_HostTestMode;
  Clear_terminal_screen();
  // The hints are written first at the bottom, then the cursor goes home, because the lines that
  // follow are written from the cursor on.
  const int rows = Screen_rows();
  const int hintRow = rows >= 2 ? rows - 2 : 0;
  if (d.stringIndex == 0 && Largest_block() > 0) {
    Write_at(hintRow, 0, " <DUP> SENDS BLOCK");
    Write_at(hintRow + 1, 0, " HIT <TAB> TO QUIT");
  } else {
    Write_at(hintRow, 0, " HIT <TAB> TO QUIT");
  }
  Set_cursor_position(0, 0);
  Display_services().write_line_to_screen(" Data for the Host");
  Display_services().write_line_to_screen("");
  if (d.stringIndex == 0) {
    memset(mode.strings, 0, sizeof mode.strings);
    memset(mode.aidKeys, 0, sizeof mode.aidKeys);
    d.summary[0] = 0;
  } else {
    // The first string's line is cut to the screen's width: on a narrow
    // screen the rest lay beyond it, where nobody sees it.
    char line[64];
    qx_snprintf(line, sizeof line, "String #1: %s", d.summary);
    const int columns = Screen_columns();
    if (columns > 0 && columns < static_cast<int>(sizeof line)) line[columns] = 0;
    Display_services().write_line_to_screen(line);
  }
  char prompt[32];
  qx_snprintf(prompt, sizeof prompt, "String #%d --> ", d.stringIndex + 1);
  // The prompt stands on row 2 for the first string and row 4 for the second. Column 13 is the
  // blank right after the arrow, where typing starts.
  Write_at(2 * (d.stringIndex + 1), 0, prompt);
  Set_cursor_position(2 * (d.stringIndex + 1), 13);
  d.stringLength = 0;
}

void Write_aid_line(const char* name) {
  char line[48];
  qx_snprintf(line, sizeof line, "\nAid Key %d: %s", g_Dialogue.stringIndex + 1, name);
  Display_services().write_text_to_screen(line);
}

// The string is done: the next string's screen or the cycles.
void Next_string() {
  Dialogue& d = g_Dialogue;
  Update_string_count();
  if (d.stringIndex == 0) {
    d.stringIndex = 1;
    // The second string's screen is drawn here and the state stays kStrings. With the flag clear,
    // the next key would make Enter_test_strings start again at the first string.
    d.screenShown = true;
    Show_string_screen();
  } else {
    Enter_state(kCycles);
  }
}

void Show_block_screen() {
  Clear_terminal_screen();
  const int rows = Screen_rows();
  Write_at(rows > 0 ? rows - 1 : 0, 0, " HIT <TAB> TO QUIT");
  Set_cursor_position(0, 0);
  Display_services().write_line_to_screen(" Data for the Host");
  Display_services().write_line_to_screen("     BLOCK SEND");
  char line[40];
  qx_snprintf(line, sizeof line, "  1 - %d Bytes", Largest_block());
  Display_services().write_line_to_screen(line);
  Write_at(4, 0, "Send Bytes--> ");
  Set_cursor_position(4, 13);
}

// Drawn by the first call of Choose_test_cycles; the numbers shown are the keys it accepts.
void Show_cycles_screen() {
  Clear_terminal_screen();
  Display_services().write_line_to_screen("    Test Cycles");
  Display_services().write_line_to_screen("  1 -  20 cycles");
  Display_services().write_line_to_screen("  2 -  50 cycles");
  Display_services().write_line_to_screen("  3 - 100 cycles");
  Display_services().write_line_to_screen("  4 - 500 cycles");
  Display_services().write_line_to_screen("  5 - Continuous");
}

// Shown while the state is still kCycles: Choose_test_cycles passes later keys on to
// Enter_dwell_times.
void Show_dwell_screen() {
  Clear_terminal_screen();
  const int rows = Screen_rows();
  Write_at(rows >= 2 ? rows - 2 : 0, 0, " HIT <TAB> TO QUIT");
  Set_cursor_position(0, 0);
  Display_services().write_line_to_screen("  CYCLE DWELL TIME");
  Display_services().write_line_to_screen("   (milliseconds)");
  Write_at(2, 0, "Maximum--> ");
  Set_cursor_position(2, 11);
  g_Dialogue.askingMinimum = false;
}

void Show_ready_screen() {
  Clear_terminal_screen();
  Display_services().write_line_to_screen(" TERMINAL IS READY");
  Display_services().write_line_to_screen("    HIT ANY KEY");
  Display_services().write_line_to_screen("   TO BEGIN TEST");
  Display_services().write_line_to_screen("");
  Display_services().write_line_to_screen("<TAB> TO ABORT TEST ");
}

// Hands the dialogue's choices to the runtime and closes the dialogue. Flags and slots are filled
// before the first string is sent, so that the sending starts from complete data.
void Start_test() {
  HostTestMode& mode = g_HostTestMode;
  Clear_terminal_screen();
  Display_services().write_line_to_screen(" ENTERING TEST MODE ");
  Display_services().write_line_to_screen(" Sending to the Host");
  mode.running = 1;
  mode.stop = 0;
  mode.withoutHost = g_Dialogue.blockSend ? 1 : 0;
  mode.scanTest = g_Dialogue.scanTest ? 1 : 0;
  int first = 0;
  int last = 0;
  Sessions_under_test(&first, &last);
  const int64_t now = Get_unix_time(nullptr);
  // Every session gets a zeroed slot with the same start time, so nothing from an earlier test
  // enters the results.
  for (int session = first; session <= last; ++session) {
    TestModeSlot& slot = g_TestModeSlots[session];
    slot = {};
    slot.startTime = now;
  }
  // The state stays at kRunning although the dialogue is closed. That makes Prompt_test_mode
  // refuse a second dialogue until Reset_test_mode clears it.
  Enter_state(kRunning);
  g_Dialogue.open = false;
  g_bDisplayOn = 1;
  g_nFullScreenMode = kFullScreenNone;
  for (int session = first; session <= last; ++session) Display_services().send_test_string(session);
}

// Writes the results of the sessions [first, last] of a test that ended.
void Write_results(const HostTestMode& mode, const TestModeSlot* slots, int first, int last) {
  const int64_t now = Get_unix_time(nullptr);
  // A session's time without its dwell, never below 0 (the clock may have
  // been set back), and its cycles, at least 1.
  auto elapsed = [&](const TestModeSlot& slot) {
    // The delay is kept in milliseconds and the clock in seconds. A test of 130 seconds with a
    // delay of 30500 counts as 130 - 30 = 100 seconds.
    const int64_t value = now - slot.startTime - static_cast<int64_t>(slot.accumulatedDelay / 1000);
    return value > 0 ? value : 0;
  };
  // The floor of 1 keeps the divisions below from dividing by zero when a session finished no
  // cycle.
  auto cycles = [](const TestModeSlot& slot) { return static_cast<int64_t>(slot.cycles > 0 ? slot.cycles : 1); };
  char line[64];
  if (first == last) {
    const TestModeSlot& slot = slots[first];
    qx_snprintf(line, sizeof line, "Total cycles: %ld", static_cast<long>(slot.cycles));
    Display_services().write_line_to_screen(line);
    if (mode.withoutHost) {
      qx_snprintf(line, sizeof line, "Bytes sent:   %d", static_cast<int>(mode.echoLength));
      Display_services().write_line_to_screen(line);
    }
    // Times are worked out in hundredths of a second to avoid floating point: 7 seconds over 4
    // cycles give 700 / 4 = 175, printed as 1.75.
    const int64_t time = elapsed(slot) * 100 / cycles(slot);
    qx_snprintf(line, sizeof line, "Cycle time:%3d.%02d sec", static_cast<int>(time / 100), static_cast<int>(time % 100));
    Display_services().write_line_to_screen(line);
  } else {
    // With several sessions, the cycle count shown is the highest of any one session, not their
    // sum.
    int64_t most = 0;
    int64_t totalTime = 0;
    int64_t totalCycles = 0;
    for (int session = first; session <= last; ++session) {
      if (slots[session].cycles > most) most = slots[session].cycles;
      totalTime += elapsed(slots[session]);
      totalCycles += cycles(slots[session]);
    }
    qx_snprintf(line, sizeof line, "Cycles: %ld", static_cast<long>(most));
    Display_services().write_line_to_screen(line);
    if (mode.withoutHost) {
      qx_snprintf(line, sizeof line, "Bytes sent:   %d", static_cast<int>(mode.echoLength));
      Display_services().write_line_to_screen(line);
    }
    Display_services().write_line_to_screen("Cycle time by session:");
    // Four entries share a line. An entry usually takes 18 characters, so four need 72 of the 128,
    // and the strncat bound covers wider numbers.
    char row[128] = "";
    int inRow = 0;
    for (int session = first; session <= last; ++session) {
      const int64_t time = elapsed(slots[session]) * 100 / cycles(slots[session]);
      char item[32];
      qx_snprintf(item, sizeof item, "%2d - %3d.%02d sec   ", session + 1, static_cast<int>(time / 100),
                  static_cast<int>(time % 100));
      strncat(row, item, sizeof row - strlen(row) - 1);
      if (++inRow == 4) {
        Display_services().write_line_to_screen(row);
        row[0] = 0;
        inRow = 0;
      }
    }
    // Writes the last line when it holds fewer than four entries.
    if (inRow) Display_services().write_line_to_screen(row);
    Display_services().write_line_to_screen("");
    // The average is weighted by cycles. Sessions with 10 seconds over 10 cycles and 10 seconds
    // over 2 cycles give 2000 / 12 = 166, shown as 1.66, not the 3.00 that averaging their two
    // cycle times would give.
    const int64_t average = totalTime * 100 / totalCycles;
    qx_snprintf(line, sizeof line, "Average:  %3d.%02d sec     ", static_cast<int>(average / 100),
                static_cast<int>(average % 100));
    Display_services().write_line_to_screen(line);
  }
  Display_services().write_line_to_screen("HIT ANY KEY TO EXIT");
}

}  // namespace

void Prompt_test_mode(int) {
  Dialogue& d = g_Dialogue;
  // Ignored while a dialogue is open or a test is running, so neither loses its state.
  if (d.state != kAskEnter || d.open) return;
  g_bDisplayOn = 0;
  g_nFullScreenMode = kFullScreenTestAccessCode;
  Clear_terminal_screen();
  Display_services().write_text_to_screen("Enter test mode? ");
  Set_cursor_position(0, 17);
  Error_beep();
  // Everything left from an earlier dialogue goes before this one opens, including the count of
  // wrong codes.
  d = {};
  d.open = true;
}

// One step of the dialogue, taking at most one key and not waiting when the queue is empty. `open`
// is read again after the key, because that key may have closed the dialogue or started the test.
int Test_mode_password_key() {
  if (!g_Dialogue.open) return 0;
  if (Key_queue_not_empty()) Test_mode_password_prompt(Get_next_key());
  return g_Dialogue.open ? 1 : 0;
}

// Takes one key for whatever state the dialogue is in. The two opening questions are handled here;
// the later states go to their own handlers in the loop below. Keys that a question does not
// expect are ignored.
void Test_mode_password_prompt(WORD key) {
  Dialogue& d = g_Dialogue;
  switch (d.state) {
    case kAskEnter:
      if (key == 'N' || key == 'n') {
        Reset_test_mode();
      } else if (key == 'Y' || key == 'y') {
        Clear_terminal_screen();
        Display_services().write_line_to_screen("Enter Password");
        d.state = kAccessCodeEntry;
      }
      return;
    case kAccessCodeEntry:
      // Both line feed and carriage return end the code, whatever the session takes as Enter.
      if (key == 10 || key == 13) {
        d.code[d.codeLength] = 0;
        const bool right = Compare_no_case(d.code, kAccessCode) == 0;
        d.codeLength = 0;
        if (right) {
          // Leaves the switch instead of returning, so that the loop below draws the string screen
          // at once.
          Enter_state(kStrings);
          break;
        }
        if (d.wrongCodes > 0) {
          Reset_test_mode();
          return;
        }
        ++d.wrongCodes;
        Display_services().write_line_to_screen("");
        for (int line = 0; line < 3; ++line) {
          char text[32];
          Get_emulator_message(kWrongCodeMessage, line, text, sizeof text, 20, 0);
          const bool blank = text[strspn(text, " ")] == 0;
          // The message's first line is written even when blank; the other two only when they hold
          // more than spaces.
          if (line == 0 || !blank) Display_services().write_line_to_screen(text);
        }
        return;
      }
      // The limit leaves the last byte of `code` for the terminator. Each character is echoed as
      // an asterisk.
      if (key >= 32 && key <= 126 && d.codeLength < kAccessCodeSize) {
        d.code[d.codeLength++] = static_cast<char>(key);
        Display_services().write_char_to_screen(u'*');
      }
      return;
    default:
      break;
  }
  // A screen that finishes hands the same key's turn to the next one.
  for (int state = -1; d.open && (state == -1 || (state != d.state && !d.screenShown));) {
    // A handler whose screen is not drawn only draws it and returns, so the handed-on key is not
    // read twice. For example, Tab on the second string moves to kCycles, the loop runs again to
    // draw the cycles screen, then stops because the state no longer changes.
    state = d.state;
    switch (state) {
      case kStrings:
        Enter_test_strings(key);
        break;
      case kBlockSize:
      case kBlockAidKey:
        Enter_test_data(key);
        break;
      case kCycles:
        Choose_test_cycles(key);
        break;
      case kReady:
        Show_test_mode_start(key);
        break;
      default:
        return;
    }
  }
}

// Collects the text and aid key of each string. The first call only draws; after that each key
// either ends the string or adds a character to it.
void Enter_test_strings(WORD key) {
  Dialogue& d = g_Dialogue;
  HostTestMode& mode = g_HostTestMode;
  if (!d.screenShown) {
    d.screenShown = true;
    d.stringIndex = 0;
    Show_string_screen();
    return;
  }
  char* text = mode.strings[d.stringIndex];
  // A scan ends the string entry whichever string is open. The rest of the scan is thrown away, so
  // its characters are not taken as answers to the cycles screen.
  if (Get_last_key_kind() == kKeyKindScan) {
    Discard_queued_keys();
    Display_services().write_text_to_screen("\nScan Test");
    d.scanTest = true;
    Update_string_count();
    Enter_state(kCycles);
    return;
  }
  // Must come before the aid key table, which would name a 5250 session's line feed PRINT.
  if (key == Session_enter_key()) {
    mode.aidKeys[d.stringIndex] = key;
    Write_aid_line("ENTER");
    if (d.stringIndex == 0) qx_snprintf(d.summary, sizeof d.summary, "%s", text);
    Next_string();
    return;
  }
  if (const char* name = Aid_key_name(key)) {
    mode.aidKeys[d.stringIndex] = key;
    Write_aid_line(name);
    if (d.stringIndex == 0) qx_snprintf(d.summary, sizeof d.summary, "%s<%s>", text, name);
    Next_string();
    return;
  }
  // Tab quits only from an empty first string. Elsewhere it ends the string without an aid key, so
  // an untouched second string leaves the count at 1.
  if (key == kTab) {
    if (d.stringIndex == 0 && d.stringLength == 0) {
      Reset_test_mode();
      return;
    }
    Write_aid_line("NONE");
    if (d.stringIndex == 0) qx_snprintf(d.summary, sizeof d.summary, "%s", text);
    Next_string();
    return;
  }
  if (key == kEndKey && Largest_block() > 0) {
    Enter_state(kBlockSize);
    return;
  }
  if (key >= 0x20 && key <= 0x7E && d.stringLength < kStringMax) {
    text[d.stringLength++] = static_cast<char>(key);
    text[d.stringLength] = 0;
    Display_services().write_char_to_screen(key);
  }
  Update_string_count();
}

// Serves both block states on one screen: first the number of bytes, then the key that ends the
// block.
void Enter_test_data(WORD key) {
  Dialogue& d = g_Dialogue;
  HostTestMode& mode = g_HostTestMode;
  if (!d.screenShown) {
    d.screenShown = true;
    Show_block_screen();
    return;
  }
  if (key == kTab) {
    Reset_test_mode();
    return;
  }
  if (d.state == kBlockSize) {
    const bool enter = key == 10 || key == 13;
    if (Is_digit(key)) Add_digit(key, kBlockDigits);
    // The fifth digit ends the number without Enter. Other keys leave the entry waiting.
    if (!enter && d.digitCount < kBlockDigits) return;
    DWORD count = Digits_value();
    const DWORD largest = static_cast<DWORD>(Largest_block());
    // A size above the session's block size is cut to it: 9000 with a largest block of 4096
    // becomes 4096. A size of 0, or none typed, closes the dialogue.
    if (count > largest) count = largest;
    if (count == 0) {
      Reset_test_mode();
      return;
    }
    mode.echoLength = static_cast<WORD>(count);
    Write_at(6, 0, "\nAid Key ----> ");
    Set_cursor_position(6, 13);
    // Set directly, not through Enter_state, so that screenShown stays true. The screen is kept,
    // and the key that ended the number is not also taken as the aid key.
    d.state = kBlockAidKey;
    return;
  }
  if (key == Session_enter_key()) {
    Display_services().write_text_to_screen("<ENTER>");
    // Enter is stored as 0, while other accepted keys are stored as their own code.
    mode.echoEndKey = 0;
  } else if (const char* name = Aid_key_name(key)) {
    char text[24];
    qx_snprintf(text, sizeof text, "<%s>", name);
    Display_services().write_text_to_screen(text);
    mode.echoEndKey = key;
  } else if (key == kTestStopKey) {
    Display_services().write_text_to_screen("ECHO");
    mode.echoEndKey = key;
  } else {
    return;
  }
  d.blockSend = true;
  Enter_state(kCycles);
}

// Handles two questions in one state. digitCount tells them apart: below 0 the cycle choice is
// awaited, and from 0 on keys belong to the dwell times.
void Choose_test_cycles(WORD key) {
  Dialogue& d = g_Dialogue;
  if (!d.screenShown) {
    d.screenShown = true;
    d.askingMinimum = false;
    d.maximum = 0;
    g_HostTestMode.cycleLimit = 0;
    d.digitCount = -1;  // no choice yet
    Show_cycles_screen();
    return;
  }
  if (key == kTab) {
    Reset_test_mode();
    return;
  }
  if (d.digitCount < 0) {
    // The range check also guards the index: '4' picks entry 3, which is 500 cycles.
    if (key < '1' || key > '5') return;
    g_HostTestMode.cycleLimit = kCycleChoices[key - '1'];
    d.digitCount = 0;
    d.digits[0] = 0;
    Show_dwell_screen();
    return;
  }
  Enter_dwell_times(key);
}

// Asks for the maximum, then the minimum. Any key other than Tab or a digit ends the number being
// typed, not just Enter.
void Enter_dwell_times(WORD key) {
  Dialogue& d = g_Dialogue;
  HostTestMode& mode = g_HostTestMode;
  if (key == kTab) {
    Reset_test_mode();
    return;
  }
  if (Is_digit(key)) {
    Add_digit(key, kDwellDigits);
    return;
  }
  const bool empty = d.digitCount == 0;
  const DWORD value = Digits_value();
  d.digitCount = 0;
  d.digits[0] = 0;
  if (!d.askingMinimum) {
    if (empty) Display_services().write_text_to_screen("0");
    // A maximum of 0 is not accepted, so the dialogue stays at this prompt until a positive number
    // is given.
    if (value == 0) {
      // Asked again on a fresh line.
      Write_at(2, 0, "Maximum-->           ");
      Set_cursor_position(2, 11);
      return;
    }
    d.maximum = value;
    d.askingMinimum = true;
    Write_at(3, 0, "Minimum--> ");
    Set_cursor_position(3, 11);
    return;
  }
  DWORD minimum = value;
  // The minimum may not exceed the maximum, or the unsigned subtraction below would wrap around.
  // An empty or larger minimum becomes the maximum, which gives a fixed dwell.
  if (empty || minimum > d.maximum) {
    minimum = d.maximum;
    if (empty) {
      char text[16];
      qx_snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(minimum));
      Display_services().write_text_to_screen(text);
    }
  }
  mode.delayOn = 1;
  mode.baseDelayMs = minimum;
  // A maximum of 5000 and a minimum of 2000 give a base of 2000 and a random range of 3000.
  mode.randomRangeMs = d.maximum - minimum;
  Enter_state(kReady);
}

void Show_test_mode_start(WORD key) {
  Dialogue& d = g_Dialogue;
  if (!d.screenShown) {
    d.screenShown = true;
    Show_ready_screen();
    return;
  }
  if (key == kTab) {
    Reset_test_mode();
    return;
  }
  Start_test();
}

// Ends the dialogue or the test and gives the screen back to the display. It wipes g_HostTestMode,
// so a caller that still needs the test's values must copy them first.
void Reset_test_mode() {
  g_Dialogue = {};
  g_HostTestMode = {};
  Clear_terminal_screen();
  g_bDisplayOn = 1;
  g_bDisplayUpdateRequested = 1;
  // Another full-screen mode that has since taken over is left alone.
  if (g_nFullScreenMode == kFullScreenTestAccessCode) g_nFullScreenMode = kFullScreenNone;
}

void Show_test_mode_statistics() {
  // Copied before Reset_test_mode clears the original. The copy also tells whether a test was
  // running at all; without one nothing is written.
  const HostTestMode mode = g_HostTestMode;
  TestModeSlot slots[kMaxSessions];
  memcpy(slots, g_TestModeSlots, sizeof slots);
  Reset_test_mode();
  if (!mode.running) return;
  int first = 0;
  int last = 0;
  Sessions_under_test(&first, &last);
  // The results stay until their key; no display update draws over them.
  g_bDisplayOn = 0;
  Write_results(mode, slots, first, last);
  // Waits for a key and drops it, so it does not reach the session as input.
  Get_next_key();
  g_bDisplayOn = 1;
  g_bDisplayUpdateRequested = 1;
}

// Clears just the dialogue; g_HostTestMode, the screen and the full-screen mode stay as they are.
void Reset_test_mode_dialogue() { g_Dialogue = {}; }
