// Dialogs, messages, sounds, waits and the script's own log. A dialog runs
// on a thread of its own (or on the session monitor): the action waits (2)
// and runs again with its saved arguments once the answer is there.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/display/terminal_display.h"
#include "client/emulation/unicode_text.h"
#include "client/net/monitor_server.h"
#include "client/net/tcp_session.h"
#include "client/script/script_actions.h"
#include "client/script/script_executor.h"
#include "client/script/script_log.h"
#include "client/script/script_requests.h"
#include "client/script/script_services.h"
#include "client/script/script_texts.h"
#include "client/runtime/dialogs.h"
#include "client/runtime/sounds.h"
#include "client/runtime/startup_state.h"
#include "shared/text/text.h"

namespace {

// These codes have to agree with the DIALOG ranges in the executor's family table, which decides
// what reaches Perform_dialog_action. A code added here but not there goes to another family or
// ends as an unknown action.
enum DialogCode : uint32_t {
  ASK_OK = 18,
  MESSAGE = 23,
  MESSAGE_CLEAR = 24,
  BEEP = 25,
  WAIT_FOR_SCREEN_UPDATE = 26,
  DELAY = 27,
  LOGGING_ON = 28,
  LOGGING_OFF = 29,
  ASK_OK_CANCEL = 54,
  ASK_YES_NO = 55,
  ASK_STRING = 82,
  ASK_STRING_PASSWORD = 83,
  ASK_STRING_UPPERCASE = 84,
  ASK_STRING_LOWERCASE = 85,
  ASK_YES_NO_CANCEL = 95,
  ASK_NUMBER = 109,
  PLAY_SOUND = 131,
  WAIT_WITH_TIMEOUT = 158,
};

constexpr int kDialogTextMax = 4399;  // characters of a dialog text
constexpr int kMessageWidth = 20;
constexpr int kMessageLines = 6;
constexpr DWORD kMessageTimeoutMax = 3600;  // seconds
// Fills the cell after a double-wide character, so that counting cells gives display columns.
constexpr WCHAR kWideMarker = 1;

// A dialog text in UTF-16, on the heap.
struct DialogText {
  std::u16string text;
  explicit DialogText(const char* utf8) {
    // Room for the longest text and one more unit is made first; the string then shrinks to the
    // count the conversion returned.
    text.resize(kDialogTextMax + 1);
    text.resize(static_cast<size_t>(Utf8_to_utf16(text.data(), kDialogTextMax + 1, utf8, -1)));
  }
  const WCHAR* c_str() const { return text.c_str(); }
};

// Message boxes: ask, then complete with the button pressed. A box that
// cannot be shown counts as cancelled.
int Ask_box(ScriptActionCall& call) {
  int pressed = IDCANCEL;
  const int answered = Take_action_box_answer(call, &pressed);
  if (answered == 0) return SCRIPT_WAIT;
  const uint32_t code = call.action->code;
  if (answered < 0) {
    UINT style = MB_OK;
    if (code == ASK_OK_CANCEL) style = MB_OKCANCEL;
    if (code == ASK_YES_NO) style = MB_YESNO;
    if (code == ASK_YES_NO_CANCEL) style = MB_YESNOCANCEL;
    // The third argument moves the default to the second button, No or Cancel. ASK_OK has a single
    // button, so that argument is not read for it.
    if (code != ASK_OK && call.arguments[2].boolean) style |= MB_DEFBUTTON2;
    const DialogText text(call.arguments[0].text);
    const DialogText caption(call.arguments[1].text);
    if (Show_action_box(call, text.c_str(), caption.c_str(), style) == SCRIPT_WAIT) return SCRIPT_WAIT;
    // Reached when the box could not be opened; the results below then come out as false or 0.
    pressed = IDCANCEL;
  }
  switch (code) {
    case ASK_OK_CANCEL: Set_evaluated_boolean(call.result, pressed == IDOK); break;
    case ASK_YES_NO: Set_evaluated_boolean(call.result, pressed == IDYES); break;
    case ASK_YES_NO_CANCEL:
      Set_evaluated_number(call.result, pressed == IDYES ? 2 : pressed == IDNO ? 1 : 0);
      break;
    // ASK_OK has no result: the value stays as Execute cleared it.
    default: break;
  }
  return SCRIPT_NEXT;
}

// Input dialogs: text in its four modes, or a number.
int Ask_input(ScriptActionCall& call) {
  const uint32_t code = call.action->code;
  const ScriptEvaluatedValue* a = call.arguments;
  const int index = call.SlotIndex();
  ScriptInputRequest* request = g_apScriptInputs[index];
  if (request && request->action == call.action) {
    if (!Script_request_done(request)) return SCRIPT_WAIT;
    // The text is converted before the request is freed because it is reached through it, and the
    // slot is emptied first so that it does not keep a pointer to released memory.
    g_apScriptInputs[index] = nullptr;
    const bool ok = request->answer.result.load() != 0;
    char answer[kScriptTextBufferSize];
    const int length = Utf16_to_utf8(answer, kScriptTextBufferSize, request->text, -1);
    Free_script_input_box(request);
    if (code == ASK_NUMBER) {
      // The number is read in 64 bits and cut to 32. Its range is not checked again here; that is
      // left to the limits handed to the dialog.
      Set_evaluated_number(call.result, ok ? static_cast<int32_t>(std::strtoll(answer, nullptr, 10)) : a[4].number);
    } else {
      Set_evaluated_text(call.result, ok ? answer : a[4].text, ok ? length : -1);
    }
    return SCRIPT_NEXT;
  }
  const DialogText prompt(a[0].text);
  const DialogText title(a[1].text);
  UINT minimum, maximum, mode;
  INT lowest = 0, highest = 0x7FFFFFFF;
  std::u16string initial;
  if (code == ASK_NUMBER) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", a[4].number);
    initial.assign(text, text + std::strlen(text));
    std::snprintf(text, sizeof text, "%d", a[3].number);
    minimum = 1;
    maximum = static_cast<UINT>(std::strlen(text));
    mode = kScriptInputNumber;
    lowest = a[2].number;
    highest = a[3].number;
  } else {
    initial = DialogText(a[4].text).text;
    // The least length is forced into 0 to kScriptTextMax. A greatest length below it or below 1
    // counts as no limit: with 5 and 3, or with 0 and 0, the maximum becomes kScriptTextMax.
    const int least = a[2].number < 0 ? 0 : a[2].number > kScriptTextMax ? kScriptTextMax : a[2].number;
    minimum = static_cast<UINT>(least);
    maximum = (a[3].number < least || a[3].number < 1) ? kScriptTextMax : static_cast<UINT>(a[3].number);
    if (maximum > static_cast<UINT>(kScriptTextMax)) maximum = kScriptTextMax;
    mode = code == ASK_STRING_PASSWORD    ? kScriptInputPassword
           : code == ASK_STRING_UPPERCASE ? kScriptInputUpperCase
           : code == ASK_STRING_LOWERCASE ? kScriptInputLowerCase
                                          : kScriptInputText;
  }
  // The arguments go along with the request so that the executor's Saved_arguments can restore
  // them on the next pass. Without them they would be evaluated again, nested actions included.
  request = Start_script_input_box(Get_terminal_window(), prompt.c_str(), title.c_str(), initial.c_str(),
                                   minimum, maximum, mode, lowest, highest, call.action,
                                   call.argumentCount, call.arguments);
  if (request) {
    g_apScriptInputs[index] = request;
    return SCRIPT_WAIT;
  }
  // Not shown: as if cancelled.
  if (code == ASK_NUMBER) Set_evaluated_number(call.result, a[4].number);
  else Set_evaluated_text(call.result, a[4].text);
  return SCRIPT_NEXT;
}

// The six message lines of a text: each character takes its display width
// (a double-wide one is followed by a marker cell); rows of the message box
// break at words, the other lines are filled cell by cell.
struct MessageLayout {
  WCHAR lines[kMessageLines][kMessageWidth + 1] = {};
  int used = 0;
};

// Turns the text into display cells first and then deals them out to the lines, so that widths are
// compared in columns. Text beyond the last line is dropped; used is the number of lines filled
// and stays 0 for an empty text.
void Lay_out_message(int session, const char* text, MessageLayout* layout) {
  std::u16string cells;
  {
    std::u16string units(kScriptTextBufferSize, 0);
    const int count = Utf8_to_utf16(units.data(), kScriptTextBufferSize, text, -1);
    for (int i = 0; i < count; ++i) {
      cells.push_back(units[i]);
      if (Session_is_wide_character(session, units[i])) cells.push_back(kWideMarker);
    }
  }
  int perRow = 0;
  Script_services().get_screen_window(nullptr, nullptr, &perRow, nullptr);
  perRow /= kMessageWidth;
  const TcpSocketRecord* record = Get_socket_record(session);
  if (perRow == 0 || (record && record->web_session)) perRow = 1000;

  const size_t total = cells.size();
  size_t at = 0;
  for (int number = 1; number <= kMessageLines && at < total; ++number) {
    WCHAR* line = layout->lines[number - 1];
    int filled = 0;
    // The last line is filled cell by cell even at the end of a row, since no line follows that
    // could take the rest of a word.
    if (number % perRow == 0 && number != kMessageLines) {
      while (at < total) {
        size_t wordStart = at;
        while (wordStart < total && cells[wordStart] == u' ') ++wordStart;
        size_t wordEnd = wordStart;
        while (wordEnd < total && cells[wordEnd] != u' ') ++wordEnd;
        const int withBlanks = static_cast<int>(wordEnd - at);
        // With "hello wonderful worlds", "hello" takes 5 cells and " wonderful" brings the line to
        // 15. " worlds" would make it 22, so the line ends there and the next one starts at
        // "worlds".
        if (filled + withBlanks <= kMessageWidth) {
          for (size_t i = at; i < wordEnd; ++i) line[filled++] = cells[i];
          at = wordEnd;
          continue;
        }
        // Blanks at the end of the text form a word of length 0. When they do not fit they are
        // skipped and open no new line.
        const int word = static_cast<int>(wordEnd - wordStart);
        if (word <= kMessageWidth) {
          at = wordStart;  // to the next line, without its blanks
          break;
        }
        // A word longer than a line is cut at the room left, never between
        // a double-wide character and its marker.
        for (size_t i = at; i < wordStart && filled < kMessageWidth; ++i) line[filled++] = cells[i];
        at = wordStart;
        int room = kMessageWidth - filled;
        // If the first cell left over is a marker, its character would be the last on this line.
        // Giving up one cell moves both to the next line.
        if (room > 0 && at + room < total && cells[at + room] == kWideMarker) --room;
        for (int i = 0; i < room; ++i) line[filled++] = cells[at++];
        break;
      }
    } else {
      while (filled < kMessageWidth && at < total) line[filled++] = cells[at++];
    }
    line[filled] = 0;
    layout->used = number;
  }
}

void Show_message(ScriptActionCall& call) {
  // The old deadline is cleared before the new message is built, and the new one is set after the
  // lines are out, so the old time does not apply to the new text.
  g_dwScriptMessageTimeout = 0;
  Script_services().display_kov_message(nullptr, nullptr, nullptr, nullptr, 0);
  MessageLayout layout;
  Lay_out_message(call.session, call.arguments[0].text, &layout);
  const WCHAR* shown[kMessageLines];
  WCHAR mirror[kMessageLines][kMessageWidth + 1];
  for (int i = 0; i < kMessageLines; ++i) {
    // The terminal gets a null pointer for an empty line and keeps the marker cells. The monitor's
    // copy has the markers taken out and uses an empty string for an empty line.
    shown[i] = layout.lines[i][0] ? layout.lines[i] : nullptr;
    int count = 0;
    for (const WCHAR* c = layout.lines[i]; *c && count < kMessageWidth; ++c)
      if (*c != kWideMarker) mirror[i][count++] = *c;
    mirror[i][count] = 0;
  }
  Show_message_lines_wide(shown[0], shown[1], shown[2], shown[3], shown[4], shown[5]);
  Monitor_notify_message_lines(layout.used, kMessageWidth, 0, mirror[0], mirror[1], mirror[2], mirror[3], mirror[4],
                               mirror[5]);
  const int32_t seconds = call.arguments[1].number;
  // 30 seconds give a deadline 30000 ms ahead; 0, a negative number or more than 3600 gives
  // kScriptMessageUntilIdle. The cap also keeps the product within a DWORD.
  g_dwScriptMessageTimeout = (seconds > 0 && static_cast<DWORD>(seconds) <= kMessageTimeoutMax)
                                 ? Script_deadline(static_cast<DWORD>(seconds) * 1000)
                                 : kScriptMessageUntilIdle;
  Process_pending_messages();
}

// Ends the open log with its closing line.
void Close_script_log(QX_Macro_Instance* instance) {
  if (!instance->logFile) return;
  Script_log(instance->logFile, 0, "");
  Script_log_event(instance->logFile, "Terminated", instance->script->name);
  fclose(instance->logFile);
  instance->logFile = nullptr;
}

int Logging_on(ScriptActionCall& call) {
  QX_Macro_Instance* instance = call.instance;
  // An answer of 0 or more belongs to the error box of an earlier pass: 0 means it is still open,
  // a positive one ends the action without another try at opening the file.
  if (const int answered = Take_action_box_answer(call, nullptr); answered >= 0)
    return answered ? SCRIPT_NEXT : SCRIPT_WAIT;
  const char* path = Script_display_text1(call.session, call.arguments[0].text);
  Close_script_log(instance);  // one log at a time
  FILE* file = Open_script_log_file(path, call.arguments[1].boolean != 0);
  if (!file) {
    // The previous log is closed by now even though the new one failed, so its path must not stay
    // behind.
    instance->logPath[0] = 0;
    WCHAR text[600];
    StringCchPrintfW(text, std::size(text), u"Error opening the logging file \"%ls\"",
                     Script_wide_text1(call.arguments[0].text));
    const int shown = Show_action_box(call, text, u"File Error", MB_OK);
    // A box that could not be shown does not stop the script; it goes on without a log.
    return shown == SCRIPT_WAIT ? SCRIPT_WAIT : SCRIPT_NEXT;
  }
  instance->logFile = file;
  Script_log_event(file, "Started", instance->script->name);
  std::snprintf(instance->logPath, sizeof instance->logPath, "%s", path);
  return SCRIPT_NEXT;
}

}  // namespace

// Execute has evaluated the arguments and checked their types, so the cases read them directly.
// SCRIPT_WAIT brings the script back to this same action, so the cases that use it must recognise
// their second pass.
int Perform_dialog_action(ScriptActionCall& call) {
  QX_Macro_Instance* instance = call.instance;
  const ScriptEvaluatedValue* a = call.arguments;
  switch (call.action->code) {
    case ASK_OK:
    case ASK_OK_CANCEL:
    case ASK_YES_NO:
    case ASK_YES_NO_CANCEL:
      return Ask_box(call);
    case ASK_STRING:
    case ASK_STRING_PASSWORD:
    case ASK_STRING_UPPERCASE:
    case ASK_STRING_LOWERCASE:
    case ASK_NUMBER:
      return Ask_input(call);
    case MESSAGE:
      Show_message(call);
      return SCRIPT_NEXT;
    case MESSAGE_CLEAR:
      g_dwScriptMessageTimeout = 0;
      Clear_script_message();
      Process_pending_messages();
      return SCRIPT_NEXT;
    case BEEP: {
      const int frequency = a[0].number, duration = a[1].number, volume = a[2].number;
      // A tone with a frequency outside 10 to 19999, a duration below 1 or a negative volume is
      // skipped without an error. Volume 0 to 9 is scaled to 0 to 255: 5 gives 5 * 255 / 9 = 141,
      // and 12 is first cut to 9 and gives 255.
      if (frequency >= 10 && frequency <= 19999 && duration >= 1 && volume >= 0)
        Play_tone(frequency, duration > 10000 ? 10000 : duration, (volume > 9 ? 9 : volume) * 255 / 9);
      return SCRIPT_NEXT;
    }
    case PLAY_SOUND: {
      std::u16string name = DialogText(a[0].text).text;
      name.push_back(0);
      Play_resource_wave(name.data());
      return SCRIPT_NEXT;
    }
    case WAIT_FOR_SCREEN_UPDATE:
      instance->waitingForScreenUpdate = 1;
      return SCRIPT_YIELD;
    case WAIT_WITH_TIMEOUT:
      // The first pass sets both wake conditions and waits; timedWait tells the next pass that it
      // is the wake-up.
      if (!instance->timedWait) {
        instance->waitingForScreenUpdate = 1;
        instance->timedWait = 1;
        instance->wakeTick = Script_deadline(a[0].number > 0 ? static_cast<DWORD>(a[0].number) : 0);
        return SCRIPT_WAIT;
      }
      // The result is read from wakeTick before the field is cleared: still set gives true,
      // already 0 gives false. The three fields are then reset so that the next timed wait starts
      // afresh.
      Set_evaluated_boolean(call.result, instance->wakeTick != 0);
      instance->timedWait = 0;
      instance->wakeTick = 0;
      instance->waitingForScreenUpdate = 0;
      return SCRIPT_NEXT;
    case DELAY:
      // A negative time counts as 0. Cast straight to DWORD, -1 would become a wait of more than
      // 49 days.
      instance->wakeTick = Script_deadline(a[0].number > 0 ? static_cast<DWORD>(a[0].number) : 0);
      return SCRIPT_YIELD;
    case LOGGING_ON:
      return Logging_on(call);
    case LOGGING_OFF:
      Close_script_log(instance);
      instance->logPath[0] = 0;
      return SCRIPT_NEXT;
    default:
      return Perform_unknown_action(call);
  }
}
