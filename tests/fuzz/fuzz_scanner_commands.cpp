// Fuzz target of the scanner commands of the configuration streams: the
// first bytes fill the symbology table (count, then codes), the rest is
// given to both appliers as a command-1 run and as a command-10 block.
// Every command must stay inside its bytes, every call must move forward
// until the whole run is taken, and the table must keep its count.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/peripherals/symbology_settings.h"

namespace {

using Applier = void (*)(TerminalConfig*, const BYTE**, int*, int);

// The command-1 applier takes a whole run and leaves symbology codes for
// its caller; the command-10 applier takes one command a call.
void Run(TerminalConfig* config, Applier apply, const BYTE* data, int length) {
  const BYTE* position = data;
  int consumed = 0;
  while (consumed < length) {
    const int before = consumed;
    apply(config, &position, &consumed, length);
    if (consumed < before || consumed > length || position != data + consumed) abort();
    if (consumed == before) {
      // A symbology code the caller takes (two bytes, or what is left).
      const int step = length - consumed < 2 ? length - consumed : 2;
      position += step;
      consumed += step;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  TerminalConfig* config = Create_terminal_config();
  if (!config) return 0;
  const size_t entries = data[0] % (kMaxSymbologies + 1);
  if (size < 1 + entries) {
    Destroy_terminal_config(config);
    return 0;
  }
  config->SymbologyTable.count = static_cast<DWORD>(entries);
  for (size_t i = 0; i < entries; ++i) config->SymbologyTable.entries[i].code = data[1 + i];
  const BYTE* stream = data + 1 + entries;
  const int length = static_cast<int>(size - 1 - entries);
  // Each stream applier gets its own copy, so reading past it is caught.
  BYTE* copy = static_cast<BYTE*>(malloc(length ? length : 1));
  memcpy(copy, stream, length);
  Run(config, Update_scanning_parameters, copy, length);
  Run(config, Update_additional_scanning_parameters, copy, length);
  free(copy);
  if (config->SymbologyTable.count != entries) abort();
  if (config->Scanner.szScannerName[kScannerNameSize - 1] != 0) abort();
  Destroy_terminal_config(config);
  return 0;
}
