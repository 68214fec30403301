/*
 * Holds waiting keys in a singly linked first-in, first-out list, where an entry is one key or a
 * copied byte sequence for a given session. The queueing functions append at the tail; the peek
 * and take functions work on the head, with one shared read position telling how much of it is
 * used. A head that is used up is unlinked and freed at once, so a head present has at least one
 * unread unit. Taking waits when the list is empty, pumping messages, input and timeouts until a
 * key comes or the wait is broken off.
 */
#include "client/shell/key_queue.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "client/config/terminal_config.h"
#include "client/net/device_io.h"
#include "client/shell/activity.h"
#include "client/shell/dialogs.h"
#include "client/shell/logging.h"
#include "client/shell/session.h"
#include "client/shell/shell_commands.h"
#include "client/shell/sounds.h"
#include "client/shell/startup.h"
#include "client/shell/timeouts.h"
#include "client/shell/view_access.h"
#include "platform/display/display.h"

BYTE g_bClientKeyTaken = 0;

namespace {

KeyQueueEntry* g_pKeyQueueHead = nullptr;
KeyQueueEntry* g_pKeyQueueTail = nullptr;
// Counts the units already taken from the head only, so it must return to 0 whenever the head
// changes.
WORD g_wReadPosition = 0;
WORD g_wLastKey = 0;
BYTE g_bLastKind = 0;
BYTE g_bLastFlags = 0;

constexpr int kMaxSequenceLength = 0xFFFF;

int Effective_kind(BYTE kind) {
  const int base = kind & kKeyKindMask;
  // The setting is looked at when a key is read, not when it is queued, so a change also affects
  // keys that are already waiting.
  if (base == kKeyKindScan && g_pSettings && g_pSettings->ScanAsKeys) return kKeyKindKey;
  return base;
}

bool Is_sequence(const KeyQueueEntry* entry) { return (entry->kind & kKeyKindSequence) != 0; }

void Free_entry(KeyQueueEntry* entry) {
  free(entry->data);
  delete entry;
}

// Unlinks the head, which has been used up or is dropped.
void Release_head(const char* format) {
  KeyQueueEntry* entry = g_pKeyQueueHead;
  g_wReadPosition = 0;
  g_pKeyQueueHead = entry->next;
  // Head and tail become null together; a tail left behind would point at freed memory.
  if (!g_pKeyQueueHead) g_pKeyQueueTail = nullptr;
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_KEYBOARD, format, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(entry)),
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(entry->data)));
  Free_entry(entry);
}

void Remember_taken(WORD key, const KeyQueueEntry* entry) {
  g_wLastKey = key;
  g_bLastKind = entry->kind;
  g_bLastFlags = entry->flags;
}

// Links a filled entry behind the tail; false (entry freed) when the queue
// is inconsistent.
bool Append(KeyQueueEntry* entry) {
  if (!g_pKeyQueueHead) {
    g_pKeyQueueHead = entry;
  } else if (!g_pKeyQueueTail) {
    // The entry still belongs to the caller here; both queueing functions free it after a false
    // result.
    return false;
  } else {
    g_pKeyQueueTail->next = entry;
  }
  g_pKeyQueueTail = entry;
  return true;
}

}  // namespace

int Queue_key(WORD key, int kind, BYTE flags) { return Queue_session_key(g_nActiveSession, key, kind, flags); }

int Queue_key_sequence(int length, const BYTE* bytes, int kind, BYTE flags) {
  return Queue_session_key_sequence(g_nActiveSession, length, bytes, kind, flags);
}

int Queue_session_key(int session, WORD key, int kind, BYTE flags) {
  KeyQueueEntry* entry = new (std::nothrow) KeyQueueEntry{};
  if (!entry) {
    if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_KEYBOARD, "Out of memory! Cannot append key %04x", key);
    return 0;
  }
  entry->key = key;
  entry->length = 1;
  entry->flags = flags;
  entry->kind = static_cast<BYTE>(kind);
  entry->session = session;
  if (!Append(entry)) {
    if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_KEYBOARD, "Error appending key %04x", key);
    Free_entry(entry);
    return 0;
  }
  return 1;
}

int Queue_session_key_sequence(int session, int length, const BYTE* bytes, int kind, BYTE flags) {
  // An empty sequence would break the rule that a head has an unread unit: the readers index its
  // data without checking the length.
  if (length <= 0 || !bytes) return 0;
  if (length > kMaxSequenceLength) {
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_KEYBOARD, "Key seq length %d too long: not appended", length);
    return 0;
  }
  KeyQueueEntry* entry = new (std::nothrow) KeyQueueEntry{};
  BYTE* copy = static_cast<BYTE*>(malloc(static_cast<size_t>(length)));
  if (!entry || !copy) {
    // Either allocation may have succeeded alone; delete and free both accept null, so one path
    // releases whatever exists.
    delete entry;
    free(copy);
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_KEYBOARD, "Out of memory! Cannot append key seq length %u",
               static_cast<unsigned>(length));
    return 0;
  }
  memcpy(copy, bytes, static_cast<size_t>(length));
  entry->data = copy;
  entry->length = static_cast<WORD>(length);
  entry->flags = flags;
  // The sequence bit is added here, whatever the caller passed, and tells readers to use data
  // instead of key, even for a single byte.
  entry->kind = static_cast<BYTE>(kind | kKeyKindSequence);
  entry->session = session;
  if (!Append(entry)) {
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_KEYBOARD, "Error appending key seq length %u", static_cast<unsigned>(length));
    Free_entry(entry);
    return 0;
  }
  return 1;
}

int Key_queue_not_empty() { return g_pKeyQueueHead ? 1 : 0; }

int Queued_key_session() { return g_pKeyQueueHead ? g_pKeyQueueHead->session : -1; }

// Gives 0 for an empty queue as well as for a key of value 0; Key_queue_not_empty tells the two
// apart.
WORD Peek_queued_key() {
  const KeyQueueEntry* head = g_pKeyQueueHead;
  if (!head) return 0;
  return Is_sequence(head) ? head->data[g_wReadPosition] : head->key;
}

int Get_queued_key_kind() { return g_pKeyQueueHead ? Effective_kind(g_pKeyQueueHead->kind) : 0; }

int Get_last_key_kind() { return Effective_kind(g_bLastKind); }

BYTE Get_last_key_flags() { return g_bLastFlags; }

int Queued_key_length() { return g_pKeyQueueHead ? g_pKeyQueueHead->length - g_wReadPosition : 0; }

BYTE Get_queued_key_flags() { return g_pKeyQueueHead ? g_pKeyQueueHead->flags : 0; }

int Key_sequence_in_progress() { return g_pKeyQueueHead && g_wReadPosition != 0 ? 1 : 0; }

void Discard_current_key() {
  if (g_pKeyQueueHead) Release_head("Freeing key (kill) %08lx %08lx");
}

void Discard_queued_keys() {
  while (g_pKeyQueueHead) Discard_current_key();
}

void Wait_for_key() {
  // The screen the person answers is on show before the wait: the display
  // update of the idle pass does not run while it lasts.
  if (!g_pKeyQueueHead && !Is_shutting_down()) {
    Redraw_screen_view();
    qx::display::RefreshCells();
  }
  while (!g_pKeyQueueHead) {
    // The wait can end with the queue still empty, so whoever takes a key must test the head again
    // afterwards.
    if (!Is_shutting_down()) Com_poll_input();
    // Once the client is leaving the keys that end a host dialog are fed
    // in (none without the application object: nothing more comes then).
    if (Pump_messages_while_waiting() || g_pKeyQueueHead) break;
    Sleep_ms(1);
    Check_timeouts(0);
  }
  Note_activity(3);
}

WORD Take_queued_key() {
  Wait_for_key();
  KeyQueueEntry* head = g_pKeyQueueHead;
  if (!head) return 0;
  const WORD key = Is_sequence(head) ? head->data[g_wReadPosition] : head->key;
  Remember_taken(key, head);
  // A single key has length 1 and goes at once. A sequence of 3 stays for positions 1 and 2 and is
  // released at 3.
  if (++g_wReadPosition >= head->length) Release_head("Freeing key %08lx %08lx");
  return key;
}

int Take_queued_key_bytes(BYTE* buffer, int size) {
  if (size <= 0 || !buffer) return 0;
  Wait_for_key();
  KeyQueueEntry* head = g_pKeyQueueHead;
  if (!head) return 0;
  int count = 0;
  if (Is_sequence(head)) {
    while (count < size && g_wReadPosition < head->length) buffer[count++] = head->data[g_wReadPosition++];
    Remember_taken(buffer[count - 1], head);
  } else {
    // Only the low byte of a single key fits: 0x0141 is handed over as 0x41.
    buffer[count++] = static_cast<BYTE>(head->key);
    g_wReadPosition = 1;
    Remember_taken(buffer[0], head);
  }
  if (g_wReadPosition >= head->length) Release_head("Freeing key (seq) %08lx %08lx");
  return count;
}

// Unlike Discard_queued_keys, this also forgets the kind and flags of the last key taken.
void Reset_key_queue() {
  while (g_pKeyQueueHead) {
    KeyQueueEntry* entry = g_pKeyQueueHead;
    g_pKeyQueueHead = entry->next;
    Free_entry(entry);
  }
  g_pKeyQueueTail = nullptr;
  g_wReadPosition = 0;
  g_wLastKey = 0;
  g_bLastKind = 0;
  g_bLastFlags = 0;
  g_bClientKeyTaken = 0;
}
