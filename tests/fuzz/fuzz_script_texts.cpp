// Fuzz target of the validator and the text forms: the bytes read as
// SCRIPTS.BIN, then every script read is validated in list form into a
// small output text, every action written compact and expanded into small
// output texts and inline into a small room, and the script shown in the
// editor's lists. Nothing may crash or write past a buffer: each buffer
// has guard units behind it that must stay as they were, and each text
// must be terminated inside its room.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/windows.h"
#include "shared/script/script_text.h"
#include "shared/script/script_validation.h"
#include "shared/script/scripts_file.h"

namespace {

constexpr int kGuard = 16;
constexpr WCHAR kGuardUnit = 0xA5A5;

// A small output text with guard units behind its room.
template <int Room>
struct Guarded {
  WCHAR units[Room + kGuard];

  Guarded() { Reset(); }
  void Reset() {
    for (WCHAR& unit : units) unit = kGuardUnit;
    units[0] = 0;
  }
  WCHAR* Text() { return units; }
  // The guard is whole and the text ends inside the room.
  void Check() const {
    for (int i = Room; i < Room + kGuard; ++i)
      if (units[i] != kGuardUnit) abort();
    for (int i = 0; i < Room; ++i)
      if (!units[i]) return;
    abort();
  }
};

bool Odd_host(const char* name) { return std::strlen(name) % 2 == 1; }

HWND List(DWORD style) {
  InitCommonControls();
  return CreateWindowExW(0, WC_LISTBOX, u"", WS_POPUP | WS_HSCROLL | WS_VSCROLL | style, 0, 0, 120, 80, nullptr, nullptr,
                         nullptr, nullptr);
}

void Exercise(QX_Macro* script, HWND list, HWND scripts) {
  Guarded<48> log;
  ValidateScript(script, nullptr, log.Text(), 48);
  log.Check();

  const QX_Macro_Action* last = nullptr;
  for (const QX_Macro_Action* action = script->actions; action; action = action->next) {
    for (bool expanded : {false, true}) {
      Guarded<64> line;
      Format_action_text(action, u"7", 3, expanded, nullptr, line.Text(), 64);
      line.Check();
    }
    Guarded<20> room;
    room.Reset();
    Format_action_inline(action, room.Text(), 20, true);
    room.Check();
    for (const QX_Macro_Exchange* entry = action->exchanges; entry; entry = entry->next) {
      Guarded<32> text;
      Add_exchange_line(entry, u"\r\n", 1, true, nullptr, text.Text(), 32);
      text.Check();
    }
    last = action;
  }
  Fill_action_list(list, script, false, script->actions, last);
  Fill_action_list(list, script, true, last, script->actions);
  Fill_variable_list(list, SCRIPT_NODE_STRING_VARIABLE, script, script->strings, nullptr);
  Fill_parameter_list(list, script, nullptr, script->parameters);
  if (script->actions) Fill_exchange_list(list, script->actions->exchanges, nullptr, nullptr);
  Fill_script_list(scripts, script, script, script);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const HWND list = List(0);
  const HWND scripts = List(LBS_EXTENDEDSEL);
  Set_validation_source_name(u"fuzz.qxt");
  Set_script_host_lookup(Odd_host);
  ScriptReader in(data, size);
  while (!in.AtEnd()) {
    QX_Macro* script = Read_script(in);
    if (!script) break;
    script->next = nullptr;
    Exercise(script, list, scripts);
    Clear_script_record(script, true);
  }
  DestroyWindow(list);
  DestroyWindow(scripts);
  // Nested findings and the newer-format question are answered headless.
  qx::ui::ResetMessageBoxes();
  return 0;
}
