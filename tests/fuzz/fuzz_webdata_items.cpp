// Fuzz target of the WEB session's WEBDATA.BIN reader: the bytes as the
// configuration folder's WEBDATA.BIN, read for the profile "Orders". Every
// item read must hold a terminated text of its length and a position from
// 1 to 4.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/runtime/runtime_folders.h"
#include "client/web/insert_items.h"
#include "platform/windows.h"
#include "tests/fuzz/fuzz_device_root.h"

namespace {

constexpr char kFolder[] = "\\fuzz";
constexpr char kFile[] = "\\fuzz\\WEBDATA.BIN";

bool Set_up() {
  qx::fuzz::Use_memory_device_root("webdata_items");
  g_pszConfigFolder = static_cast<char*>(std::calloc(sizeof kFolder, 1));
  std::memcpy(g_pszConfigFolder, kFolder, sizeof kFolder);
  return true;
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
  InsertItem* items = nullptr;
  LoadWebInsertItems(&items, "ORDERS");
  for (const InsertItem* item = items; item; item = item->next) {
    if (!item->text || item->text[item->textLength] != 0 || item->textLength == 0) abort();
    if (item->position < 1 || item->position > 4) abort();
    if (!item->contentMatch != !item->contentMatchLength) abort();
  }
  Free_insert_items(&items);
  return 0;
}
