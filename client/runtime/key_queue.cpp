/*
 * Keeps two linked lists whose entries own their bytes: the queue itself and the keys set aside
 * while a session connects. Producers link entries behind the tail, while readers look up the
 * first entry of the active session, which may lie in the middle of the list. A take notes the
 * key's kind and flags, then releases the entry once its last unit has been read. Keys set aside
 * either rejoin the queue at its front or are dropped.
 */
#include "client/runtime/key_queue.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "client/runtime/activity.h"
#include "client/runtime/dialogs.h"
#include "shared/log/logging.h"
#include "client/runtime/runtime_services.h"
#include "client/runtime/session.h"
#include "client/runtime/sounds.h"
#include "client/runtime/startup_state.h"
#include "platform/display/display.h"

BYTE g_bClientKeyTaken = 0;

namespace {

// Head and tail are both null when the queue is empty; Append refuses to work on a head without a
// tail.
KeyQueueEntry* g_pKeyQueueHead = nullptr;
KeyQueueEntry* g_pKeyQueueTail = nullptr;
// Keys set aside while their session connects, in the order they came.
KeyQueueEntry* g_pAsideHead = nullptr;
// The kind bit of a key brought back from aside.
constexpr BYTE kKeyKindBroughtBack = 0x40;
// Moves on with every take and every entry dropped.
unsigned long g_ulKeyProgress = 0;
WORD g_wLastKey = 0;
// The raw kind byte, with its sequence and brought-back bits; Effective_kind strips them when it
// is read.
BYTE g_bLastKind = 0;
BYTE g_bLastFlags = 0;

// The most that the WORD length and read fields of an entry can count.
constexpr int kMaxSequenceLength = 0xFFFF;

// Drops the high bits and applies the scan setting at the time of the call, so a changed setting
// also affects entries already queued. A scanned sequence stored as 0x81 gives 1, or 2 while scans
// act as keys.
int Effective_kind(BYTE kind) {
  const int base = kind & kKeyKindMask;
  if (base == kKeyKindScan && Runtime_services().settings().scan_as_keys) return kKeyKindKey;
  return base;
}

bool Is_sequence(const KeyQueueEntry* entry) { return (entry->kind & kKeyKindSequence) != 0; }

// A single key has null data, which free accepts.
void Free_entry(KeyQueueEntry* entry) {
  free(entry->data);
  delete entry;
}

// What a reader takes: the first entry for the active session. The idle
// pass makes the head's session active before it reads, so it takes the
// head; a wait inside one session (a prompt, a message) never takes a key
// typed for another.
KeyQueueEntry* Reading_entry() {
  for (KeyQueueEntry* entry = g_pKeyQueueHead; entry; entry = entry->next)
    if (entry->session == g_nActiveSession) return entry;
  return nullptr;
}

// Unlinks an entry that has been used up or is dropped.
void Release(KeyQueueEntry* entry, const char* format) {
  // The walk keeps both the link to rewrite and the entry before it, which becomes the new tail
  // when the last entry goes.
  KeyQueueEntry** link = &g_pKeyQueueHead;
  KeyQueueEntry* before = nullptr;
  while (*link && *link != entry) {
    before = *link;
    link = &before->next;
  }
  // An entry that is not in the queue is neither unlinked nor freed.
  if (!*link) return;
  *link = entry->next;
  if (g_pKeyQueueTail == entry) g_pKeyQueueTail = before;
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_KEYBOARD, format, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(entry)),
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(entry->data)));
  // Comes after the log line, which still reads the entry.
  Free_entry(entry);
}

// Must run before Release, since it reads the entry that Release frees.
void Remember_taken(WORD key, const KeyQueueEntry* entry) {
  ++g_ulKeyProgress;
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
    // Nothing has been linked yet, so the entry still belongs to the caller, which frees it.
    return false;
  } else {
    g_pKeyQueueTail->next = entry;
  }
  g_pKeyQueueTail = entry;
  return true;
}

}  // namespace

namespace {

int Queue_entry(int session, bool follows, WORD key, int kind, BYTE flags) {
  // The braces zero the entry, so next and data are null and read starts at 0.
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
  entry->follows_switch = follows;
  if (!Append(entry)) {
    if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_KEYBOARD, "Error appending key %04x", key);
    Free_entry(entry);
    return 0;
  }
  return 1;
}

int Queue_sequence_entry(int session, bool follows, int length, const BYTE* bytes, int kind, BYTE flags) {
  if (length <= 0 || !bytes) return 0;
  if (length > kMaxSequenceLength) {
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_KEYBOARD, "Key seq length %d too long: not appended", length);
    return 0;
  }
  KeyQueueEntry* entry = new (std::nothrow) KeyQueueEntry{};
  BYTE* copy = static_cast<BYTE*>(malloc(static_cast<size_t>(length)));
  // Either allocation may have failed alone; delete and free both accept null for the other.
  if (!entry || !copy) {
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
  // The sequence bit tells readers to use data instead of key.
  entry->kind = static_cast<BYTE>(kind | kKeyKindSequence);
  entry->session = session;
  entry->follows_switch = follows;
  if (!Append(entry)) {
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_KEYBOARD, "Error appending key seq length %u", static_cast<unsigned>(length));
    Free_entry(entry);
    return 0;
  }
  return 1;
}

}  // namespace

int Queue_key(WORD key, int kind, BYTE flags) { return Queue_entry(g_nActiveSession, true, key, kind, flags); }

int Queue_key_sequence(int length, const BYTE* bytes, int kind, BYTE flags) {
  return Queue_sequence_entry(g_nActiveSession, true, length, bytes, kind, flags);
}

int Queue_session_key(int session, WORD key, int kind, BYTE flags) {
  return Queue_entry(session, false, key, kind, flags);
}

int Queue_session_key_sequence(int session, int length, const BYTE* bytes, int kind, BYTE flags) {
  return Queue_sequence_entry(session, false, length, bytes, kind, flags);
}

// Leaves follows_switch false, so once brought back the key stays with its session through any
// switch. The list has no tail pointer and is walked to its end to keep the order.
int Set_aside_session_key(int session, WORD key) {
  KeyQueueEntry* entry = new (std::nothrow) KeyQueueEntry{};
  if (!entry) return 0;
  entry->key = key;
  entry->length = 1;
  entry->kind = kKeyKindKey | kKeyKindBroughtBack;
  entry->session = session;
  KeyQueueEntry** link = &g_pAsideHead;
  while (*link) link = &(*link)->next;
  *link = entry;
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_KEYBOARD, "Key %04x set aside while session %d connects", key, session);
  return 1;
}

void Bring_back_keys_set_aside(int session) {
  // Unlinked from aside in order, then linked in that order before the
  // queue's head: they were taken before anything still queued.
  KeyQueueEntry* first = nullptr;
  // Points at the link to fill next, so the first entry needs no special case. With keys 1 and 3
  // set aside for this session, 2 for another and 4 queued, the queue becomes 1, 3, 4 and key 2
  // stays aside.
  KeyQueueEntry** tail = &first;
  for (KeyQueueEntry** link = &g_pAsideHead; *link;) {
    KeyQueueEntry* entry = *link;
    if (entry->session != session) {
      link = &entry->next;
      continue;
    }
    *link = entry->next;
    // Cuts the entry off from the aside list; otherwise the chain could run on into entries of
    // other sessions.
    entry->next = nullptr;
    *tail = entry;
    tail = &entry->next;
  }
  if (!first) return;
  KeyQueueEntry* last = first;
  while (last->next) last = last->next;
  last->next = g_pKeyQueueHead;
  g_pKeyQueueHead = first;
  // A null tail means the queue was empty, so the last key brought back is now its end.
  if (!g_pKeyQueueTail) g_pKeyQueueTail = last;
}

void Drop_keys_set_aside(int session) {
  // After a removal the link stays put, as it already leads to the following entry.
  for (KeyQueueEntry** link = &g_pAsideHead; *link;) {
    KeyQueueEntry* entry = *link;
    if (entry->session != session) {
      link = &entry->next;
      continue;
    }
    *link = entry->next;
    if (Log_enabled(LOG_INFO))
      Log_line(LOG_INFO, LOGMOD_KEYBOARD, "Key %04x dropped: session %d did not connect", entry->key, session);
    Free_entry(entry);
  }
}

bool Keys_set_aside(int session) {
  for (const KeyQueueEntry* entry = g_pAsideHead; entry; entry = entry->next)
    if (entry->session == session) return true;
  return false;
}

// Ask before taking the key: the take may free the entry, and Get_last_key_kind masks this bit
// out.
bool Queued_key_was_set_aside() {
  const KeyQueueEntry* entry = Reading_entry();
  return entry && (entry->kind & kKeyKindBroughtBack);
}

// A sequence already partly read stays with its session, so its bytes are not split between two.
void Move_switched_keys(int from, int to) {
  for (KeyQueueEntry* entry = g_pKeyQueueHead; entry; entry = entry->next)
    if (entry->follows_switch && entry->session == from && entry->read == 0) entry->session = to;
}

unsigned long Key_queue_progress() { return g_ulKeyProgress; }

// A single key counts 1 and a sequence its unread bytes: one key plus a 5-byte sequence with 2
// bytes taken gives 4.
unsigned long Queued_key_units() {
  unsigned long units = 0;
  for (const KeyQueueEntry* entry = g_pKeyQueueHead; entry; entry = entry->next) units += entry->length - entry->read;
  return units;
}

int Any_key_queued() { return g_pKeyQueueHead ? 1 : 0; }

int Key_queue_not_empty() { return Reading_entry() ? 1 : 0; }

int Queued_key_session() { return g_pKeyQueueHead ? g_pKeyQueueHead->session : -1; }

bool First_queued_session_where(bool (*takes)(int session, int kind), int* session) {
  const KeyQueueEntry* refused = nullptr;
  for (const KeyQueueEntry* entry = g_pKeyQueueHead; entry; entry = entry->next) {
    if (refused && entry->session == refused->session) continue;
    if (takes(entry->session, Effective_kind(entry->kind))) {
      *session = entry->session;
      return true;
    }
    refused = entry;
  }
  return false;
}

// A queued key of value 0 looks the same as no key; Key_queue_not_empty tells them apart. The read
// index is in range because an entry is released as soon as read reaches length.
WORD Peek_queued_key() {
  const KeyQueueEntry* entry = Reading_entry();
  if (!entry) return 0;
  return Is_sequence(entry) ? entry->data[entry->read] : entry->key;
}

int Get_queued_key_kind() {
  const KeyQueueEntry* entry = Reading_entry();
  return entry ? Effective_kind(entry->kind) : 0;
}

int Get_last_key_kind() { return Effective_kind(g_bLastKind); }

BYTE Get_last_key_flags() { return g_bLastFlags; }

int Queued_key_length() {
  const KeyQueueEntry* entry = Reading_entry();
  return entry ? entry->length - entry->read : 0;
}

BYTE Get_queued_key_flags() {
  const KeyQueueEntry* entry = Reading_entry();
  return entry ? entry->flags : 0;
}

// Only a sequence can show a nonzero read here, since a single key is released by its one take.
int Key_sequence_in_progress() {
  const KeyQueueEntry* entry = Reading_entry();
  return entry && entry->read != 0 ? 1 : 0;
}

// Drops the whole entry, including unread bytes of a sequence, and leaves the last key's kind and
// flags as they were.
void Discard_current_key() {
  if (KeyQueueEntry* entry = Reading_entry()) {
    ++g_ulKeyProgress;
    Release(entry, "Freeing key (kill) %08lx %08lx");
  }
}

void Discard_queued_keys() {
  while (Reading_entry()) Discard_current_key();
}

void Wait_for_key() {
  // The screen the person answers is on show before the wait: the display
  // update of the idle pass does not run while it lasts.
  if (!Reading_entry() && !Is_shutting_down()) {
    Runtime_services().redraw_screen_view();
    qx::display::RefreshCells();
  }
  while (!Reading_entry()) {
    if (!Is_shutting_down()) Runtime_services().com_poll_input();
    // Once the client is leaving the keys that end a host dialog are fed
    // in (none without the application object: nothing more comes then).
    if (Runtime_services().pump_messages_while_waiting() || Reading_entry()) break;
    Sleep_ms(1);
    Runtime_services().check_timeouts(0);
  }
  // Reached on every return, even when a key was already waiting or none came.
  Note_activity(3);
}

WORD Take_queued_key() {
  Wait_for_key();
  KeyQueueEntry* entry = Reading_entry();
  // The wait can end without a key when the client is leaving.
  if (!entry) return 0;
  const WORD key = Is_sequence(entry) ? entry->data[entry->read] : entry->key;
  Remember_taken(key, entry);
  // The key was copied out above because Release frees the entry. A single key goes at once; a
  // 3-byte sequence stays for two more takes.
  if (++entry->read >= entry->length) Release(entry, "Freeing key %08lx %08lx");
  return key;
}

// Never crosses into a second entry: a 10-byte buffer facing a 4-byte sequence gets 4 bytes, and a
// 3-byte buffer leaves the last byte for the next call.
int Take_queued_key_bytes(BYTE* buffer, int size) {
  if (size <= 0 || !buffer) return 0;
  Wait_for_key();
  KeyQueueEntry* entry = Reading_entry();
  if (!entry) return 0;
  int count = 0;
  if (Is_sequence(entry)) {
    while (count < size && entry->read < entry->length) buffer[count++] = entry->data[entry->read++];
    // At least one byte was copied, as size is positive and a queued entry always has something
    // unread.
    Remember_taken(buffer[count - 1], entry);
  } else {
    // The high byte is lost: key 0x0141 arrives as 0x41.
    buffer[count++] = static_cast<BYTE>(entry->key);
    entry->read = 1;
    Remember_taken(buffer[0], entry);
  }
  if (entry->read >= entry->length) Release(entry, "Freeing key (seq) %08lx %08lx");
  return count;
}

void Reset_key_queue() {
  while (g_pKeyQueueHead) {
    KeyQueueEntry* entry = g_pKeyQueueHead;
    // Moved on before the entry is freed, since next lives inside it.
    g_pKeyQueueHead = entry->next;
    Free_entry(entry);
  }
  // Bring_back_keys_set_aside takes a null tail as the sign of an empty queue, so a stale pointer
  // here would survive into the refilled list.
  g_pKeyQueueTail = nullptr;
  while (g_pAsideHead) {
    KeyQueueEntry* entry = g_pAsideHead;
    g_pAsideHead = entry->next;
    Free_entry(entry);
  }
  g_wLastKey = 0;
  g_bLastKind = 0;
  g_bLastFlags = 0;
  g_bClientKeyTaken = 0;
}
