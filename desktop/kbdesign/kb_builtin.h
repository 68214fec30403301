// The seven keyboard files Brantome brings along (builtin/*.KB, carried
// byte for byte): written where missing at start-up and again on Reset.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/windows.h"

struct KbBuiltinFile {
  const char16_t* file;  // "EM3270.KB" ...
  uint32_t emulation;
  std::string_view text;
};

// The seven, in the order they are written.
const std::vector<KbBuiltinFile>& Builtin_keyboard_files();
// The built-in file whose name equals `name` without case; null when none.
const KbBuiltinFile* Find_builtin_keyboard_file(const WCHAR* name);
// Writes the text anew at `path` and compiles it; 1, or 0 when the text
// could not be written (the compile's failure is logged, not shown).
int Write_builtin_keyboard_file(const KbBuiltinFile& builtin, const WCHAR* path);
// Writes every built-in file that is missing in `folder` (empty: the
// current folder); one that cannot be written is skipped.
void Write_missing_builtin_keyboard_files(const std::u16string& folder = u"");
// Deletes what a save cut short left in `folder` (empty: the current
// folder): "<name>.KB.saving" of the text and "<name>.KBB.new" of the
// compile, which never stand in for a file. The number deleted.
int Remove_unfinished_saves(const std::u16string& folder = u"");
