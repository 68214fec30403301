#include "client/display/keymap_editor_keys.h"

#include "client/display/keymap_editor.h"
#include "client/display/keymap_editor_state.h"

namespace {

// Keys that keep the modifier word and the input method going.
bool Passes_on(WORD key) {
  return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_CAPITAL || key == VK_PROCESSKEY;
}

}  // namespace

bool Keymap_editor_waiting() { return g_KeymapEditor.target >= 0 || g_KeymapEditor.awaitedModifier != 0; }

int Keymap_editor_key(WORD key, WORD modifiers, int up) {
  KeymapEditorState& editor = g_KeymapEditor;
  if (!editor.dialog || !IsWindow(editor.dialog)) return 0;
  if (key == 0) return 1;
  if (!Keymap_editor_waiting()) return 0;
  if (editor.target >= 0 && Passes_on(key)) return 0;
  if (key >= kVirtualKeyCount) {
    Keymap_editor_too_large(key);
    return 1;
  }
  if (editor.awaitedModifier) {
    if (key == editor.awaitedModifier) {
      // A held key repeats its press: only a press after a release counts.
      if (up) ++editor.releases;
      else if (editor.presses <= editor.releases) ++editor.presses;
      return 0;
    }
    if (Passes_on(key)) return 0;
    if (!up) PostMessageW(editor.dialog, kMsgStickyDetectionEnd, 0, 0);
    return 1;
  }
  // A release only ends a press the map already took.
  if (!up) Keymap_editor_show_mapping(static_cast<BYTE>(key), modifiers);
  return 1;
}
