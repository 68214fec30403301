// Fuzz target of the configuration records: arbitrary bytes as a record
// area, as a record in text form and as item-definition text. Nothing may
// crash or write outside the record, every text must stay terminated inside
// its field and every count inside its table.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/config/config_file.h"
#include "client/config/scan_config.h"

namespace {

void Check_text(const char* field, size_t size) {
  if (memchr(field, 0, size) == nullptr) abort();
}

void Check(const TerminalConfig* c) {
  if (c->AttributeMapCount > kMaxAttributeMaps || c->SystemPassKeyCount > kMaxSystemPassKeys ||
      c->ScanPrefixTextLength > 19 || c->MsrPrefixTextLength > 19 || c->PrintEndTextLength > 20) {
    abort();
  }
  Check_text(c->PrintStartMarker, sizeof c->PrintStartMarker);
  Check_text(c->MonitorPassword, sizeof c->MonitorPassword);
  Check_text(c->VtAnswerbackText, sizeof c->VtAnswerbackText);
  Check_text(c->SshRekeyBytes, sizeof c->SshRekeyBytes);
  Check_text(c->WebText32, sizeof c->WebText32);
  Check_text(g_ComDataConfig.ComCommandMarker, sizeof g_ComDataConfig.ComCommandMarker);
  Check_text(g_szGlobalText153, sizeof g_szGlobalText153);
  for (int t = 0; t < kScanTypeCount; ++t) {
    if (c->ScanTypePrefixLength[t] > 19 || c->ScanTypeSuffixLength[t] > 19) abort();
    Check_text(c->ScanTypePrefixText[t], kScanTextSize);
  }
  for (const MonitorAddress* a = c->MonitorAllowedAddresses; a; a = a->next) {
    Check_text(a->address, sizeof a->address);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 17) return 0;
  TerminalConfig* config = Create_terminal_config();
  if (!config) return 0;
  // A symbology table for the option codes to land in.
  config->SymbologyTable.count = 3;
  strcpy(config->SymbologyTable.entries[0].name, "CODE_39");
  strcpy(config->SymbologyTable.entries[1].name, "SUPPS");
  strcpy(config->SymbologyTable.entries[2].name, "GS1");

  Apply_terminal_config_records(config, data, static_cast<DWORD>(size));
  Check(config);

  Apply_config_command_text(config, reinterpret_cast<const char*>(data), static_cast<int>(size),
                            "Scanned");
  Check(config);

  ScanItem* items = nullptr;
  Parse_scan_item_definitions(&items, data, static_cast<int>(size));
  Free_scan_item_list(&items);

  Destroy_terminal_config(config);
  Reset_terminal_config_globals();
  return 0;
}
