// Fuzz target of Brantome's keyboard texts: arbitrary bytes read as a .KB
// file, written and read again (the same keyboards must come back), and
// compiled; what the compiler writes must load in the client's .KBB
// reader with the keyboards and keys the text holds, and a refusal must
// leave nothing written.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "desktop/kbdesign/kb_text.h"
#include "shared/keyboard/kbb_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const KbText kb = ReadKeyboardText(text);
  for (const CKeyboardInfo& board : kb.keyboards)
    for (const CKeyInfo& key : board.keys)
      if (key.label.size() > kKbLabelMax) abort();
  const KbText again = ReadKeyboardText(WriteKeyboardText(kb));
  if (again.keyboards.size() != kb.keyboards.size()) abort();
  for (size_t k = 0; k < kb.keyboards.size(); ++k)
    if (again.keyboards[k].keys.size() != kb.keyboards[k].keys.size()) abort();

  std::vector<BYTE> bytes;
  KbCompileError error = KbCompileError::kNone;
  if (!CompileKeyboardText(text, &bytes, &error)) {
    if (!bytes.empty() || error == KbCompileError::kNone) abort();
    return 0;
  }
  const std::vector<std::string> names = CollectKeyboardNames(text);
  KbbFile file;
  SIZE hint{};
  const char* status = "";
  if (!Read_kbb_bytes(bytes.data(), bytes.size(), &file, &hint, &status)) abort();
  if (file.keyboards.size() != names.size()) abort();
  for (size_t k = 0; k < file.keyboards.size(); ++k) {
    for (int i = 0; i < file.keyboards[k].keyCount; ++i) {
      KbbKey key;
      if (!Kbb_key(file, static_cast<int>(k), i, &key)) abort();
      if (key.action == kKbbSwitch && key.value >= names.size()) abort();
    }
  }
  return 0;
}
