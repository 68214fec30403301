// What the Keymap Editor's dialog and its key function share.
#pragma once

#include <string>

#include "client/display/key_translation.h"
#include "platform/windows.h"

struct KeymapEditorState {
  HWND dialog = nullptr;
  KeyTable* working = nullptr;  // copies of the six live tables
  KeyTable* undo = nullptr;     // the working state before the last change
  DWORD workingSticky = 0;
  DWORD undoSticky = 0;
  int target = -1;          // the working table a key press changes, -1 for none
  WORD awaitedModifier = 0;  // 16, 17 or 18 while sticky detection runs
  int presses = 0;
  int releases = 0;
  std::u16string returnItem;  // the key-test item to go back to
};
extern KeymapEditorState g_KeymapEditor;

// The editor waits for a key to map or for the end of sticky detection.
bool Keymap_editor_waiting();
// Ends either wait and gives the labels their accelerators back.
void End_keymap_wait();
// A key detected for the target table: stored under the modifier word's
// array (in every table for "All"), shown with where the value now is.
void Keymap_editor_show_mapping(BYTE key, WORD modifiers);
// A key value beyond the tables: the wait ends with a message.
void Keymap_editor_too_large(WORD key);
