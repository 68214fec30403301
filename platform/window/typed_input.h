#pragma once
// Input typed at a display that shows this process's windows alone (the
// text display): its keys are for those windows. The display numbers each
// key it types (from 1 up); the module says how far the program has taken
// them, and gives back the ones it has not begun to take when a child
// program takes the terminal with them.
#include <cstdint>
#include <vector>

#include "platform/core/wintypes.h"

namespace qx::window {

// A key (keybd_event's flags) or a character (VK_PACKET) for this process's
// windows, whichever window of another process the device has in front: the
// person sees none of that one. `typed`: the number of the typed key it is
// part of (a key of several messages, Shift and its release among them).
void TypeKeyHere(BYTE key, DWORD flags, uint64_t typed);
void TypeCharacterHere(WCHAR character, uint64_t typed);
// A part of a typed key: a key going down or up (keybd_event's `flags`), or
// with `key` VK_PACKET a character (its key-down and key-up).
struct TypedInput {
  BYTE key;
  DWORD flags;
  WCHAR character;
  uint64_t typed;
};
// Input typed together (a paste), in order, as TypeKeyHere and
// TypeCharacterHere each: one take of the lock and one wake for all.
void TypeHere(const std::vector<TypedInput>& input);
// The same for whichever program holds the device's foreground, as
// keybd_event and InjectCharacter each (a display that shows the device's
// every program: sdl).
void TypeAtForeground(const std::vector<TypedInput>& input);

// Whether the calling thread's queue holds keys it has not yet taken (a
// paste's next ones): work that only shows a key's state (the cursor's
// shape under Shift) may wait for the last of them. Unlike GetQueueStatus
// it marks nothing as seen.
bool KeysWaitingHere();

// The highest typed key of which the program has taken a message.
uint64_t TypedTaken();

// The typed keys up to `upTo` of which the program has taken nothing are
// taken out of every queue (and out of the keys kept for the next window),
// and any part of them typed from now on is dropped: they go to a child
// as the bytes they were. Returns TypedTaken: the keys after it are gone.
uint64_t WithdrawTypedInput(uint64_t upTo);

// `taken` is called with TypedTaken each time a thread takes a message of
// a typed key, under the module's lock: it may only wake a thread. Null
// for none.
void SetTypedInputTaken(void (*taken)(uint64_t typedTaken));

}  // namespace qx::window
