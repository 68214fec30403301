// Fuzz target of local action texts: the first byte chooses the source
// (0 scan, 1 a script's speech result, 2 a screen's, 3 a screen's
// verification answer), the rest is the text in UTF-16 (little-endian
// pairs, cut at a zero unit), performed on a connected 5250 session with a
// few loaded scripts. Keys typed, beeps sounded and scripts started are
// recorded: nothing may crash or read past the text, and a text that was
// not performed (result 0) may have typed, sounded and started nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/reformat/local_actions.h"
#include "client/script/script_runtime.h"
#include "client/script/script_state.h"
#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/runtime/key_queue.h"
#include "platform/ui/messagebox.h"
#include "tests/fuzz/session_5250.h"

namespace {

QX_Macro* Script_with_parameters(const char* name) {
  QX_Macro* script = Create_named_script(name);
  const struct {
    uint32_t type;
    const char* name;
  } parameters[] = {{'"', "amount"}, {'!', "note"}, {'$', "ok"}};
  QX_Macro_Parameter** tail = &script->parameters;
  for (const auto& parameter : parameters) {
    auto* node = static_cast<QX_Macro_Parameter*>(std::calloc(1, sizeof(QX_Macro_Parameter)));
    node->kind = SCRIPT_NODE_PARAMETER;
    node->typeCharacter = parameter.type;
    node->variableKind = parameter.type == '!' ? 1 : parameter.type == '"' ? 2 : 3;
    Copy_script_name(node->name, parameter.name);
    *tail = node;
    tail = &node->next;
  }
  return script;
}

bool Set_up() {
  if (!Set_up_5250_session_0()) return false;
  Set_session_connected(0, 1);
  g_pLoadedScripts = Script_with_parameters("Pay");
  g_pLoadedScripts->next = Create_named_script("Go");
  return true;
}

int Running_scripts() {
  int count = 0;
  for (int slot = 0; slot < kScriptSlotsPerSession; ++slot) count += g_apScriptSlots[Script_slot_index(0, slot)] != nullptr;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Set_up();
  if (!ready || size < 1 || size > 1 << 16) return 0;
  const int mode = data[0] & 3;
  std::u16string text;
  for (size_t at = 1; at + 1 < size; at += 2) {
    const char16_t unit = static_cast<char16_t>(data[at] | data[at + 1] << 8);
    if (!unit) break;
    text.push_back(unit);
  }
  Discard_queued_keys();
  Reset_beep_counts();
  Cancel_session_scripts(0, nullptr, nullptr);
  for (int pass = 0; pass < 3 && Running_scripts(); ++pass) Run_session_scripts(1);
  const int scriptsBefore = Running_scripts();

  const int performed = Perform_local_action(0, text.c_str(), mode);

  const bool typed = Key_queue_not_empty() != 0;
  const bool sounded = Message_beep_count() + Error_beep_count() > 0;
  const bool started = Running_scripts() > scriptsBefore;
  if (performed != 0 && performed != 1) abort();
  if (!performed && (typed || sounded || started)) abort();
  qx::ui::ResetMessageBoxes();
  return 0;
}
