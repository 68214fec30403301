// The key queue: one first-in-first-out queue through which every input of
// a host session passes (keys, scans, serial data markers, typed text and
// browser keys). Producers append, each key for the session it was typed
// for. Readers see only the active session's keys, in order: the idle
// pass makes the head's session active and its input step takes them
// (key_dispatch.h); a wait inside a session (a prompt, a message) takes
// that session's keys and leaves the others queued.
//
// Main thread only; nothing is locked.
#pragma once

#include "platform/windows.h"

// Input kinds (the low 4 bits of an entry's kind byte).
constexpr int kKeyKindScan = 1;     // scanned data (a sequence)
constexpr int kKeyKindKey = 2;      // a key
constexpr int kKeyKindComData = 3;  // a serial-port message is ready
constexpr int kKeyKindText = 4;     // text typed into the current field, one byte per entry, in the screen's code page
constexpr int kKeyKindWeb = 7;      // a browser key
constexpr BYTE kKeyKindMask = 0x0F;
constexpr BYTE kKeyKindSequence = 0x80;
// The flag of a text's first byte (kind 4): each text typed is entered with
// its own Enter, never joined to the text queued before it.
constexpr BYTE kKeyFlagTextStart = 0x01;
// The flag of a browser key (kind 7) that is a character the person typed,
// not the key of that code.
constexpr BYTE kKeyFlagCharacter = 0x02;

// One queued key or key sequence.
struct KeyQueueEntry {
  KeyQueueEntry* next;
  WORD key;     // a single key
  BYTE* data;   // a sequence: its own heap copy of the bytes
  WORD length;  // 1 for a single key
  WORD read;    // bytes of a sequence already taken
  BYTE flags;   // given by the producer (scans: the symbology code)
  BYTE kind;
  int session;  // the session the key was typed for
  // Typed on the session on show rather than named for one: a session
  // switch taken before it takes it along to the session switched to.
  bool follows_switch;
};

// Appends one key typed on the active session; 0 when it could not be
// queued. A session switch taken before it moves it to the session
// switched to.
int Queue_key(WORD key, int kind, BYTE flags);
// Appends a copy of `length` bytes as one sequence typed on the active
// session (moved by a switch as a key is); 0 for an empty or an over-long
// sequence (more than 65535 bytes) or when it could not be queued.
int Queue_key_sequence(int length, const BYTE* bytes, int kind, BYTE flags);
// The same for a named session: the keys stay with it whatever switch
// comes before them.
int Queue_session_key(int session, WORD key, int kind, BYTE flags);
int Queue_session_key_sequence(int session, int length, const BYTE* bytes, int kind, BYTE flags);
// A session switch was acted on: the keys typed on `from` and not yet
// begun now belong to `to`.
void Move_switched_keys(int from, int to);
// Keys typed on a session while its connection is being made: set aside
// in order (a key that reaches the session then would be lost) until the
// session connects, when they come back ahead of every queued key, each
// to go to the session as it is (its command keys and macros acted on
// already); dropped when the connection fails. 0 when it could not be
// kept.
int Set_aside_session_key(int session, WORD key);
void Bring_back_keys_set_aside(int session);
void Drop_keys_set_aside(int session);
// Any key set aside for the session.
bool Keys_set_aside(int session);
// The key the active session reads next is one brought back.
bool Queued_key_was_set_aside();

// The session the head was typed for; -1 when empty.
int Queued_key_session();
// The first session in the queue's order whose keys `takes` accepts, given
// the session and the kind of its first key: true and `*session` set to it;
// false when it accepts none.
bool First_queued_session_where(bool (*takes)(int session, int kind), int* session);

// Any key queued, for any session.
int Any_key_queued();
// The readers below see the active session's keys alone.
int Key_queue_not_empty();
// A count that moves on whenever keys are taken or dropped: whether a step
// used any of the queue.
unsigned long Key_queue_progress();
// The keys and sequence bytes queued, all entries together.
unsigned long Queued_key_units();
// The next key without taking it (a sequence: the byte at the read
// position); 0 when empty.
WORD Peek_queued_key();
// Kind of the head (0 when empty) and of the last taken key; scanned data
// reads as a key while scans are to behave as keystrokes.
int Get_queued_key_kind();
int Get_last_key_kind();
BYTE Get_last_key_flags();
// Bytes of the head not yet taken; 0 when empty.
int Queued_key_length();
BYTE Get_queued_key_flags();
// Nonzero while a queued key sequence is partly taken.
int Key_sequence_in_progress();
// Drops the entry being read.
void Discard_current_key();
// Drops every queued key and key sequence of the active session.
void Discard_queued_keys();
// Waits (serving serial input, window messages and time-outs) until a key
// is queued or the client is leaving.
void Wait_for_key();
// Waits and takes one key (a single key or the next byte of a sequence); 0
// when the client left while waiting.
WORD Take_queued_key();
// Waits and copies up to `size` bytes of the head sequence (a single key as
// its low byte); the count copied.
int Take_queued_key_bytes(BYTE* buffer, int size);

// Set when the client itself consumed the last key (a command key or the
// key that connects a session).
extern BYTE g_bClientKeyTaken;

// Test control: empties the queue and clears its state.
void Reset_key_queue();
