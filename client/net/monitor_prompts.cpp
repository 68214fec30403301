/*
 * Carries message boxes and input boxes in both directions between the device and the
 * session-monitor console. For a prompt of the device, the caller's result record is listed under
 * a new token, the packed prompt is sent, and the console's answer with that token fills the
 * record and sets `done`. For a prompt of the console, a dialog is started on the device and its
 * record waits in the lists of g_Monitor until Monitor_deliver_prompt_answers finds it done and
 * sends the result back. The list of tokens is guarded by a lock, and a caller that stops waiting
 * must withdraw its record with Monitor_forget_remote_prompt. In both directions `done` is set
 * last, since it tells the other side that the result can be read.
 */
#include "client/net/monitor_prompts.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "client/net/monitor_messages.h"
#include "client/net/monitor_protocol.h"
#include "client/net/monitor_server_state.h"
#include "client/runtime/input_dialog.h"
#include "client/runtime/startup_state.h"

namespace {

constexpr DWORD kPromptRecordLimit = 4999;
constexpr DWORD kShownTextLimit = 5000;
constexpr DWORD kShownCaptionLimit = 1000;

// The device's prompts waiting for the console: tokens are handed out here
// so that an answer finds its record only while the caller still waits.
struct WaitingPrompt {
  DWORD token;
  // Belongs to the caller that waits; the list only points to it and does not free it.
  AsyncDialogResult* record;
  DWORD maximumLength;  // input boxes; 0 for a message box
  bool input;
  WaitingPrompt* next;
};
WaitingPrompt* g_waiting = nullptr;
DWORD g_nextToken = 0;
// Guards the list and the token counter.
std::mutex g_waitingLock;

DWORD Remember(AsyncDialogResult* record, bool input, DWORD maximumLength) {
  std::lock_guard<std::mutex> hold(g_waitingLock);
  auto* entry = static_cast<WaitingPrompt*>(calloc(1, sizeof(WaitingPrompt)));
  if (!entry) return 0;
  // Token 0 means failure to the callers, so the counter steps over it when it wraps: 0xFFFFFFFF
  // is followed by 1.
  if (++g_nextToken == 0) ++g_nextToken;
  *entry = WaitingPrompt{g_nextToken, record, maximumLength, input, g_waiting};
  g_waiting = entry;
  return entry->token;
}

// Takes the waiting entry of the token out of the list.
bool Take(DWORD token, bool input, WaitingPrompt* out) {
  std::lock_guard<std::mutex> hold(g_waitingLock);
  // `link` points at the pointer that leads to the entry, so the first entry is unlinked in the
  // same way as a later one.
  for (WaitingPrompt** link = &g_waiting; *link; link = &(*link)->next) {
    WaitingPrompt* entry = *link;
    // The kind must match too: a message box answer that carries the token of an input box leaves
    // that entry waiting. As a found entry is removed, a second answer with the same token finds
    // nothing.
    if (entry->token != token || entry->input != input) continue;
    *out = *entry;
    *link = entry->next;
    free(entry);
    return true;
  }
  return false;
}

// Takes over the record and frees it whether or not it was sent. When it was not sent, the token
// is withdrawn, as no answer will come for it.
int Send_prompt(DWORD message, BYTE* record, DWORD length, DWORD token) {
  const bool sent = Monitor_send_message(message, 0, record, length) != 0;
  free(record);
  if (!sent) {
    WaitingPrompt dropped;
    Take(token, message == kMonitorInputBox, &dropped);
  }
  return sent ? 1 : 0;
}

// The button a box answers when it cannot be shown, by the style's buttons.
LONG Default_result(UINT style) {
  // The low four bits of the style select the set of buttons; the rest, such as the icon, is
  // masked off. Style 0x24 gives 4, Yes and No, which has no Cancel button, so the answer is No.
  switch (style & 0xF) {
    case 1: case 3: case 5: return IDCANCEL;
    case 2: return IDIGNORE;
    case 4: return IDNO;
    default: return IDOK;
  }
}

// Whether a prompt the console asked for is still open on the device:
// one at a time, so that a console cannot start dialog threads without
// end.
bool Console_prompt_open() {
  for (const MonitorPendingBox* box = g_Monitor.pendingBoxes; box; box = box->next) {
    // A refused or failed prompt is marked done at once, so it does not count as open while its
    // answer waits to be delivered.
    if (!box->result.done) return true;
  }
  for (const MonitorPendingInput* input = g_Monitor.pendingInputs; input; input = input->next) {
    if (!input->result.done) return true;
  }
  return false;
}

void Answer_box(const MonitorPendingBox* box) {
  // Token 0: shown, never answered.
  if (!box->token) return;
  // The result comes first and the token second, the same order in which
  // Monitor_take_message_box_answer reads them.
  BYTE payload[8];
  Monitor_put_u32(payload, DWORD(box->result.result.load()));
  Monitor_put_u32(payload + 4, box->token);
  Monitor_send_message(kMonitorMessageBoxAnswer, 0, payload, sizeof payload);
}

// False when the answer could not be built for lack of memory.
bool Answer_input(const MonitorPendingInput* input) {
  const DWORD limit = input->maximumLength;
  // A 16-byte header, two bytes for each character, and two more because the conversion below gets
  // a limit of limit * 2 + 1 and adds its zero.
  BYTE* payload = static_cast<BYTE*>(malloc(16 + size_t(limit) * 2 + 2));
  if (!payload) return false;
  Monitor_put_u32(payload, 0);
  Monitor_put_u32(payload + 4, input->token);
  Monitor_put_u32(payload + 8, limit);
  Monitor_put_u32(payload + 12, DWORD(input->result.result.load()));
  const DWORD used = Monitor_to_ansi(reinterpret_cast<char*>(payload + 16), limit * 2 + 1, input->result.value);
  // At most the maximum length in characters.
  DWORD cut = used;
  if (input->result.value) {
    DWORD characters = 0;
    while (input->result.value[characters]) ++characters;
    // A text with more characters than allowed is converted again into at most `limit` bytes. With
    // a limit of 10, ten characters of two bytes keep their 20 bytes, while a text of twelve
    // characters is cut to 10 bytes or fewer.
    if (characters > limit) cut = Monitor_to_ansi(reinterpret_cast<char*>(payload + 16), limit, input->result.value);
  }
  payload[16 + cut] = 0;
  // The closing zero is part of the length, so the text "abc" makes a payload of 20 bytes.
  Monitor_send_message(kMonitorInputBoxAnswer, 0, payload, 16 + cut + 1);
  free(payload);
  return true;
}

}  // namespace

int Monitor_remote_message_box(const WCHAR* text, const WCHAR* caption, UINT style, AsyncDialogResult* record) {
  if (!record) return 0;
  // Cleared before the token is listed; done later, this could wipe out an answer that had already
  // arrived.
  record->done = 0;
  record->result = 0;
  BYTE* payload = static_cast<BYTE*>(malloc(16 + kPromptRecordLimit + 2));
  if (!payload) return 0;
  const DWORD len1 = Monitor_to_ansi(reinterpret_cast<char*>(payload + 16), 4900, text) + 1;
  // The caption gets what the text left over, at least 98 bytes: the text takes at most 4901 with
  // its zero, and 4999 - 4901 = 98. Both together stay within 5000 bytes behind the header.
  const DWORD len2 = Monitor_to_ansi(reinterpret_cast<char*>(payload + 16 + len1), kPromptRecordLimit - len1, caption) + 1;
  // Listed before the prompt is sent, so that even an immediate answer finds its record.
  const DWORD token = Remember(record, false, 0);
  if (!token) {
    free(payload);
    return 0;
  }
  Monitor_put_u32(payload, len1);
  Monitor_put_u32(payload + 4, len2);
  Monitor_put_u32(payload + 8, style);
  Monitor_put_u32(payload + 12, token);
  // Send_prompt frees the payload, so it must not be touched after this call.
  return Send_prompt(kMonitorMessageBox, payload, 16 + len1 + len2, token);
}

int Monitor_remote_input_box(const WCHAR* prompt, const WCHAR* title, const WCHAR* initialValue,
                             UINT minimumLength, UINT maximumLength, UINT options, INT rangeMinimum,
                             INT rangeMaximum, AsyncDialogResult* record) {
  if (!record) return 0;
  record->done = 0;
  record->result = 0;
  BYTE* payload = static_cast<BYTE*>(malloc(36 + kPromptRecordLimit + 3));
  if (!payload) return 0;
  char* texts = reinterpret_cast<char*>(payload + 36);
  const DWORD len1 = Monitor_to_ansi(texts, 4800, prompt) + 1;
  // The falling limits leave room for the later texts: prompt and title take at most 4901 bytes
  // together with their zeros, so at least 98 remain for the initial value.
  const DWORD len2 = Monitor_to_ansi(texts + len1, 4900 - len1, title) + 1;
  const DWORD len3 = Monitor_to_ansi(texts + len1 + len2, kPromptRecordLimit - len1 - len2, initialValue) + 1;
  // The maximum length is kept with the token, so that the answer is bounded by what the device
  // asked for and not by what the console sends.
  const DWORD token = Remember(record, true, maximumLength);
  if (!token) {
    free(payload);
    return 0;
  }
  const DWORD fields[9] = {len1, len2, len3, minimumLength, maximumLength, options,
                           DWORD(rangeMinimum), DWORD(rangeMaximum), token};
  // Nine fields of four bytes fill the 36 bytes in front of the texts.
  for (int i = 0; i < 9; ++i) Monitor_put_u32(payload + 4 * i, fields[i]);
  return Send_prompt(kMonitorInputBox, payload, 36 + len1 + len2 + len3, token);
}

void Monitor_forget_remote_prompt(AsyncDialogResult* record) {
  std::lock_guard<std::mutex> hold(g_waitingLock);
  for (WaitingPrompt** link = &g_waiting; *link;) {
    WaitingPrompt* entry = *link;
    // The walk goes on after a match, so that no entry for this record remains. An answer that
    // looks for its token afterwards finds nothing and is dropped.
    if (entry->record == record) {
      *link = entry->next;
      free(entry);
    } else {
      link = &entry->next;
    }
  }
}

void Monitor_take_message_box_answer(const BYTE* payload, DWORD length) {
  if (length != 8) return;
  WaitingPrompt entry;
  if (!Take(Monitor_read_u32(payload + 4), false, &entry)) return;
  entry.record->result = LONG(Monitor_read_u32(payload));
  // Set after the result, because a waiting caller may read the record as soon as it sees this.
  entry.record->done = 1;
}

void Monitor_take_input_box_answer(const BYTE* payload, DWORD length) {
  if (length < 17) return;
  const DWORD textLength = DWORD(strnlen(reinterpret_cast<const char*>(payload + 16), length - 16));
  // The first zero must be the last byte of the payload. "abc" with its zero has length 20 = 3 +
  // 17 and passes; a text without a zero, or with one in the middle, is refused before its token
  // is taken.
  if (length != textLength + 17) return;
  WaitingPrompt entry;
  if (!Take(Monitor_read_u32(payload + 4), true, &entry)) return;
  AsyncDialogResult* record = entry.record;
  if (record->value && record->valueSize > 0) {
    DWORD limit = entry.maximumLength;
    // The smaller bound wins, less one character for the closing zero. A buffer of 64 and a
    // maximum length of 100 give a limit of 63. The test above for a size over 0 keeps this
    // subtraction from wrapping.
    if (limit > record->valueSize - 1) limit = record->valueSize - 1;
    Monitor_from_ansi(record->value, limit, reinterpret_cast<const char*>(payload + 16), textLength);
  }
  record->result = LONG(Monitor_read_u32(payload + 12));
  record->done = 1;
}

void Monitor_show_console_message_box(const BYTE* payload, DWORD length) {
  if (length < 16) return;
  const DWORD len1 = Monitor_read_u32(payload), len2 = Monitor_read_u32(payload + 4);
  // Each length is checked by itself first because the 32-bit sum can wrap: 0xFFFFFFF0 + 0x20 + 16
  // is 32 and would match a payload of 32 bytes.
  if (len1 > length || len2 > length || length != len1 + len2 + 16) return;
  const UINT style = Monitor_read_u32(payload + 8);
  const DWORD token = Monitor_read_u32(payload + 12);
  // Must be asked before the new record is linked, or that record could itself count as an open
  // prompt.
  const bool refused = Console_prompt_open();
  // A box without a token gets a record too, so that it counts as open
  // while it is shown.
  auto* box = new (std::nothrow) MonitorPendingBox;
  if (!box) return;
  box->token = token;
  box->next = g_Monitor.pendingBoxes;
  // From here on the list owns the box. The dialog writes into its result, so it must stay
  // allocated until `done` is set.
  g_Monitor.pendingBoxes = box;
  WCHAR* text = refused ? nullptr
                        : static_cast<WCHAR*>(malloc((kShownTextLimit + kShownCaptionLimit + 2) * sizeof(WCHAR)));
  bool shown = false;
  if (text) {
    WCHAR* caption = text + kShownTextLimit + 1;
    const char* narrow = reinterpret_cast<const char*>(payload + 16);
    // strnlen keeps the reading inside the declared part even when the console sent no zero byte.
    Monitor_from_ansi(text, kShownTextLimit, narrow, DWORD(strnlen(narrow, len1)));
    Monitor_from_ansi(caption, kShownCaptionLimit, narrow + len1, DWORD(strnlen(narrow + len1, len2)));
    shown = Message_box_async(Get_main_window(), text, caption, style, &box->result) != 0;
    free(text);
  }
  // Not shown (also while another prompt is open): answered as a box the
  // device cannot show.
  if (!shown) {
    // The answer is not sent from here; the next Monitor_deliver_prompt_answers finds the record
    // done and sends it.
    box->result.result = Default_result(style);
    box->result.done = 1;
  }
}

void Monitor_show_console_input_box(const BYTE* payload, DWORD length) {
  if (length < 36) return;
  const DWORD len1 = Monitor_read_u32(payload), len2 = Monitor_read_u32(payload + 4),
              len3 = Monitor_read_u32(payload + 8);
  if (len1 > length || len2 > length || len3 > length || length != len1 + len2 + len3 + 36) return;
  const bool refused = Console_prompt_open();
  DWORD values[6];
  for (int i = 0; i < 6; ++i) values[i] = Monitor_read_u32(payload + 12 + 4 * i);
  // The console's number decides how much is allocated, so it is capped: 100000 becomes 5000, and
  // the answer buffer gets 5001 characters.
  const DWORD maximum = values[1] > kShownTextLimit ? kShownTextLimit : values[1];
  auto* input = new (std::nothrow) MonitorPendingInput;
  WCHAR* answer = static_cast<WCHAR*>(calloc(maximum + 1, sizeof(WCHAR)));
  WCHAR* texts = static_cast<WCHAR*>(malloc((kShownTextLimit + 2 * kShownCaptionLimit + 3) * sizeof(WCHAR)));
  // Nothing is linked yet, so whatever was allocated can simply be released; the console gets no
  // answer in this case.
  if (!input || !answer || !texts) {
    delete input;
    free(answer);
    free(texts);
    return;
  }
  input->token = values[5];
  input->maximumLength = maximum;
  // The answer buffer now belongs to the record and is freed once the answer has been delivered,
  // unlike the texts, which are freed at the end of this function.
  input->result.value = answer;
  input->result.valueSize = maximum + 1;
  input->next = g_Monitor.pendingInputs;
  g_Monitor.pendingInputs = input;
  WCHAR* prompt = texts;
  WCHAR* title = prompt + kShownTextLimit + 1;
  WCHAR* initial = title + kShownCaptionLimit + 1;
  const char* narrow = reinterpret_cast<const char*>(payload + 36);
  Monitor_from_ansi(prompt, kShownTextLimit, narrow, DWORD(strnlen(narrow, len1)));
  Monitor_from_ansi(title, kShownCaptionLimit, narrow + len1, DWORD(strnlen(narrow + len1, len2)));
  Monitor_from_ansi(initial, kShownCaptionLimit, narrow + len1 + len2, DWORD(strnlen(narrow + len1 + len2, len3)));
  // A box nobody saw (another prompt is open, or its dialog could not
  // start) is answered as cancelled with no text: OK and the initial value
  // would be an answer that no person gave.
  if (refused ||
      !Start_input_dialog_thread_ex(Get_main_window(), prompt, title, initial, values[0], maximum, values[2],
                                    INT(values[3]), INT(values[4]), &input->result)) {
    answer[0] = 0;
    input->result.result = IDCANCEL;
    input->result.done = 1;
  }
  free(texts);
}

void Monitor_deliver_prompt_answers() {
  for (MonitorPendingBox** link = &g_Monitor.pendingBoxes; *link;) {
    MonitorPendingBox* box = *link;
    // A prompt still open stays in the list and is looked at again in the next call; those behind
    // it are handled now.
    if (!box->result.done) {
      link = &box->next;
      continue;
    }
    Answer_box(box);
    *link = box->next;
    delete box;
  }
  for (MonitorPendingInput** link = &g_Monitor.pendingInputs; *link;) {
    MonitorPendingInput* input = *link;
    // When there is no memory for the answer, the finished record stays too, so that the next call
    // tries again.
    if (!input->result.done || !Answer_input(input)) {
      link = &input->next;
      continue;
    }
    *link = input->next;
    // The buffer came from calloc and the record from new, so they are released in different ways,
    // the buffer first because the record holds the pointer to it.
    free(input->result.value);
    delete input;
  }
}
