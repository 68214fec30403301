// Fuzz target of the HKEY value notation: the first line of the input is a
// value's data, the second its name. What an entry writes is recorded in
// the registry record file; replaying that file into an emptied key must
// give the same values, type and bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "packages/tessmark/tessmark.h"
#include "tests/fuzz/fuzz_device_root.h"

namespace {

bool Set_up() {
  qx::fuzz::Use_memory_device_root("registry_notation");
  return true;
}

// Every value of the key, by name: type and bytes.
std::vector<std::pair<std::u16string, std::pair<DWORD, std::vector<BYTE>>>> Values() {
  std::vector<std::pair<std::u16string, std::pair<DWORD, std::vector<BYTE>>>> values;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Fuzz", 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
  for (DWORD index = 0;; ++index) {
    WCHAR name[2048];
    DWORD nameSize = 2048, type = 0, size = 0;
    if (RegEnumValueW(key, index, name, &nameSize, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::vector<BYTE> bytes(size);
    RegQueryValueExW(key, name, nullptr, &type, bytes.data(), &size);
    values.push_back({name, {type, bytes}});
  }
  RegCloseKey(key);
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Set_up();
  (void)ready;
  if (size > 4096) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t line = input.find('\n');
  std::string value = input.substr(0, line), name = line == std::string::npos ? "v" : input.substr(line + 1);
  // Only what a package line can carry: no line ends, no comment, no quote
  // in the name, no trailing blank or backslash (continuation).
  for (std::string* text : {&value, &name}) {
    for (char& c : *text)
      if (c == '\r' || c == '\n' || c == '\0' || c == 0x1a) c = ' ';
    if (text->find("//") != std::string::npos) text->resize(text->find("//"));
    while (!text->empty() && (text->back() == ' ' || text->back() == '\t' || text->back() == '\\')) text->pop_back();
    while (!text->empty() && (text->front() == ' ' || text->front() == '\t')) text->erase(0, 1);
  }
  if (value.empty() || name.empty() || name.find('"') != std::string::npos || value.find('"') == 0 ||
      value.find('$') != std::string::npos || name.find('$') != std::string::npos)
    return 0;
  tessmark::ResetState();
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Fuzz");
  DeleteFileW(u"\\fuzz\\rec.txt");
  FILE* record = qx::fs::OpenFile("\\fuzz\\rec.txt", "wb");
  if (!record) abort();
  tessmark::State().registryRecord = record;
  // As the HKEY handler hands it on: through the path rules.
  std::string normalized;
  tessmark::NormalizePackagePath(value, true, normalized);
  value = normalized;
  const int written = tessmark::WriteRegistryEntry("[HKEY_LOCAL_MACHINE\\Software\\Fuzz]", name, value, record);
  tessmark::ResetFileState();
  if (written != 1) return 0;
  const auto before = Values();
  // A value the record cannot carry is left out of it (and logged).
  const bool isString = !before.empty() && before[0].second.first == REG_SZ;
  if (tessmark::RegistryRecordLines(name, value, isString).empty()) return 0;
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Fuzz");
  tessmark::ProcessPackageFileFiltered("\\fuzz\\rec.txt", tessmark::kHkey);
  if (Values() != before) {
    const auto after = Values();
    for (size_t i = 0; i < before.size() && i < after.size(); ++i)
      fprintf(stderr, "replay differs: [%s] [%s] %u/%u %zu/%zu\n", value.c_str(), qx::NarrowUtf8(before[i].first).c_str(),
              before[i].second.first, after[i].second.first, before[i].second.second.size(),
              after[i].second.second.size());
    abort();
  }
  return 0;
}
