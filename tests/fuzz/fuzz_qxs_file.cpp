// Fuzz target of the .qxs reader: the bytes imported as the client does
// (the first script) and as the desktop editor does (every script and the
// group block). Nothing may crash; every script read must export again
// and import back equal.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/windows.h"
#include "shared/script/script_export.h"
#include "tests/fuzz/script_fuzz_checks.h"

namespace {


void Check(const QX_Macro* script) {
  std::string bytes(kExportHeader, kExportHeaderSize);
  if (!Append_script_record(bytes, script)) {
    if (!Has_unwritable_name(script)) abort();
    return;
  }
  QX_Macro* again = Import_script_bytes(bytes, nullptr);
  if (!again || again->next || !Scripts_equal(again, script)) abort();
  Clear_script_record(again, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  BYTE status = 0;
  if (QX_Macro* first = Import_script_bytes(bytes, &status)) {
    if (first->next) abort();
    Check(first);
    Clear_script_record(first, true);
  }
  ScriptGroupList groups;
  QX_Macro* all = Import_script_bytes(bytes, &status, nullptr, &groups);
  for (const QX_Macro* script = all; script; script = script->next) Check(script);
  Free_script_list(all);
  for (const ScriptGroupEntry* entry = groups.first; entry; entry = entry->next)
    if (!entry->text || std::strlen(entry->text) > kScriptGroupTextMax) abort();
  Free_group_entries(groups.first);
  // The newer-format question is answered headless; forget the boxes.
  qx::ui::ResetMessageBoxes();
  return 0;
}
