// Fuzz target of the WEBDATA.BIN alias carry-over: the bytes as the
// configuration folder's WEBDATA.BIN, renamed from the alias of its first
// record (when it has one) to another. A carry-over that fails leaves the
// file exactly as it was; one that succeeds leaves a file that walks again
// without change; no WEBDATA.BIN.bak is ever left behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/config/webdata_carry.h"
#include "client/runtime/runtime_folders.h"
#include "platform/windows.h"
#include "shared/web/webdata_file.h"
#include "tests/fuzz/fuzz_device_root.h"

namespace {

constexpr char kFolder[] = "\\fuzz";
constexpr char kFile[] = "\\fuzz\\WEBDATA.BIN";
constexpr char kBackup[] = "\\fuzz\\WEBDATA.BIN.bak";

bool Set_up() {
  qx::fuzz::Use_memory_device_root("webdata");
  g_pszConfigFolder = static_cast<char*>(std::calloc(sizeof kFolder, 1));
  std::memcpy(g_pszConfigFolder, kFolder, sizeof kFolder);
  return true;
}

std::string Get(const char* path) {
  std::string bytes;
  FILE* file = qx::fs::OpenFile(path, "rb");
  if (!file) abort();
  char piece[4096];
  for (size_t got; (got = fread(piece, 1, sizeof piece, file)) > 0;) bytes.append(piece, got);
  fclose(file);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Set_up();
  (void)ready;
  if (size > 1 << 18) return 0;
  FILE* file = qx::fs::OpenFile(kFile, "wb");
  if (!file) abort();
  if (size) fwrite(data, 1, size, file);
  fclose(file);

  // The first record's name, when the bytes reach that far, is the old alias.
  std::string oldAlias = "Orders";
  if (size >= 12) {
    const size_t length = data[8] | data[9] << 8;
    if (length >= 1 && length <= 50 && 12 + length <= size)
      oldAlias.assign(reinterpret_cast<const char*>(data) + 12, length);
    oldAlias = oldAlias.c_str();
  }
  const int result = Carry_webdata_alias(oldAlias.c_str(), "Renamed alias");
  const std::string after = Get(kFile);
  if (GetFileAttributesW(qx::Widen(kBackup).c_str()) != INVALID_FILE_ATTRIBUTES) abort();
  if (result < 0) {
    if (after != std::string(reinterpret_cast<const char*>(data), size)) abort();
    return 0;
  }
  if (result != 1) abort();
  WebDataBytes input(reinterpret_cast<const BYTE*>(after.data()), after.size());
  WebDataBuffer again;
  if (Copy_webdata_renaming(input, again, "Renamed alias", "Renamed alias") != WebDataStatus::Ok) abort();
  if (std::string(again.bytes.begin(), again.bytes.end()) != after) abort();
  return 0;
}
