// Fuzz target of the SCRIPTS.BIN reader: the bytes read as the client reads
// them (to the first record that gives no script) and as the desktop
// editor does (group entries kept, past the nameless group block). Nothing
// may crash; every script read must be written again and read back equal,
// with the same bytes the second time; a copy must equal its source.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/windows.h"
#include "shared/script/scripts_file.h"
#include "tests/fuzz/script_fuzz_checks.h"

namespace {


void Check(const QX_Macro* script) {
  std::string bytes;
  if (!Append_script_record(bytes, script)) {
    if (!Has_unwritable_name(script)) abort();
    return;
  }
  ScriptReader in(bytes);
  QX_Macro* again = Read_script(in);
  if (!again || !in.AtEnd() || !Scripts_equal(again, script)) abort();
  std::string second;
  if (!Append_script_record(second, again) || second != bytes) abort();
  QX_Macro* copy = New_script_record();
  if (copy) {
    Copy_script_record(copy, script);
    if (!Scripts_equal(copy, script)) abort();
    Clear_script_record(copy, true);
  }
  Clear_script_record(again, true);
}

void Read_all(const uint8_t* data, size_t size, ScriptGroupList* groups) {
  ScriptReader in(data, size);
  while (!in.AtEnd()) {
    QX_Macro* script = Read_script(in, nullptr, groups);
    if (!script) {
      if (groups && groups->seen) continue;  // the editor reads past the group block
      break;
    }
    Check(script);
    Clear_script_record(script, true);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  Read_all(data, size, nullptr);
  ScriptGroupList groups;
  Read_all(data, size, &groups);
  for (const ScriptGroupEntry* entry = groups.first; entry; entry = entry->next)
    if (!entry->text || std::strlen(entry->text) > kScriptGroupTextMax) abort();
  Free_group_entries(groups.first);
  // The newer-format question is answered headless; forget the boxes.
  qx::ui::ResetMessageBoxes();
  return 0;
}
