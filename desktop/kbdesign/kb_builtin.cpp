/*
 * Puts seven keyboard texts that are linked into the program onto disk as files and has each
 * compiled. One table pairs each text with its file name and a number, and the lookup by name, the
 * start-up writing and the reset of a single file all draw on it. Start-up writes only the files
 * that are missing, while the single write replaces whatever stands at its path. A text must be on
 * disk whole and closed before it is compiled.
 */
#include "desktop/kbdesign/kb_builtin.h"

#include <string>

#include "desktop/common/files.h"
#include "desktop/kbdesign/kb_text.h"

// The arrays are declared without a bound, so sizeof cannot give their length here; each one needs
// its size declared beside it.
#define KB_EMBEDDED(name)                         \
  extern const unsigned char kBuiltin_##name[];   \
  extern const size_t kBuiltin_##name##_size;
KB_EMBEDDED(EM3270)
KB_EMBEDDED(EM5250)
KB_EMBEDDED(EMHP)
KB_EMBEDDED(EMNONE)
KB_EMBEDDED(EMNUM)
KB_EMBEDDED(EMVT)
KB_EMBEDDED(EMWEB)
#undef KB_EMBEDDED

namespace {

std::string_view View(const unsigned char* bytes, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(bytes), size);
}

// Folds only A-Z. The loop stops at the first end of either name, so the last comparison holds
// only when both end together: "em3270.kb" matches "EM3270.KB", while "EM3270.KBB" does not.
bool Same_without_case(const WCHAR* a, const char16_t* b) {
  for (; *a && *b; ++a, ++b) {
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    if (lower(*a) != lower(*b)) return false;
  }
  return *a == *b;
}

}  // namespace

const std::vector<KbBuiltinFile>& Builtin_keyboard_files() {
  // Built once on the first call and unchanged afterwards, so pointers into it stay valid.
  static const std::vector<KbBuiltinFile> files = {
      {u"EM3270.KB", 4, View(kBuiltin_EM3270, kBuiltin_EM3270_size)},
      {u"EM5250.KB", 2, View(kBuiltin_EM5250, kBuiltin_EM5250_size)},
      {u"EMHP.KB", 0x20, View(kBuiltin_EMHP, kBuiltin_EMHP_size)},
      {u"EMNONE.KB", 1, View(kBuiltin_EMNONE, kBuiltin_EMNONE_size)},
      {u"EMNUM.KB", 1, View(kBuiltin_EMNUM, kBuiltin_EMNUM_size)},
      {u"EMVT.KB", 0x10, View(kBuiltin_EMVT, kBuiltin_EMVT_size)},
      {u"EMWEB.KB", 0x100, View(kBuiltin_EMWEB, kBuiltin_EMWEB_size)},
  };
  return files;
}

const KbBuiltinFile* Find_builtin_keyboard_file(const WCHAR* name) {
  if (!name) return nullptr;
  for (const KbBuiltinFile& file : Builtin_keyboard_files())
    if (Same_without_case(name, file.file)) return &file;
  return nullptr;
}

int Write_builtin_keyboard_file(const KbBuiltinFile& builtin, const WCHAR* path) {
  HANDLE handle = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  const BOOL wrote = WriteFile(handle, builtin.text.data(), static_cast<DWORD>(builtin.text.size()), &written, nullptr);
  // The file was opened without sharing, so it must be closed before it can be deleted or read by
  // the compile.
  CloseHandle(handle);
  if (!wrote || written != builtin.text.size()) {
    DeleteFileW(path);  // a part of a keyboard is no keyboard
    return 0;
  }
  // A built-in text always compiles; a .KBB that cannot be replaced keeps
  // its old contents, as a skipped file would.
  CompileKeyboardFile(path);
  return 1;
}

void Write_missing_builtin_keyboard_files(const std::u16string& folder) {
  for (const KbBuiltinFile& builtin : Builtin_keyboard_files()) {
    std::u16string path = folder;
    if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
    path += builtin.file;
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    Write_builtin_keyboard_file(builtin, path.c_str());
  }
}

int Remove_unfinished_saves(const std::u16string& folder) {
  return Remove_files_ending(folder, {u".kb.saving", u".kbb.new"});
}
