#pragma once
// Input typed at a display that shows this process's windows alone (the
// text display): its keys are for those windows. The display numbers each
// key it types (from 1 up); the module says how far the program has taken
// them, and gives back the ones it has not begun to take when a child
// program takes the terminal with them.
#include <cstdint>
#include <vector>

#include "platform/windows.h"

namespace qx::window {

// A key (keybd_event's flags) or a character (VK_PACKET) for this process's
// windows, whichever window of another process the device has in front: the
// person sees none of that one. `typed`: the number of the typed key it is
// part of (a key of several messages, Shift and its release among them).
void TypeKeyHere(BYTE key, DWORD flags, uint64_t typed);
void TypeCharacterHere(WCHAR character, uint64_t typed);
// Characters typed together (a paste), as TypeCharacterHere each.
struct TypedCharacter {
  WCHAR character;
  uint64_t typed;
};
void TypeCharactersHere(const std::vector<TypedCharacter>& characters);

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
