// Fuzz target of the host's RFID escape commands: the bytes but the last
// are the parameter text, the last picks the final letter. A reader without
// a library behind it takes every command; each reply must be one of the
// command's own forms, and the mask must keep within its 16 bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/emulation/vt_output.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/rfid_commands.h"
#include "platform/windows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static TerminalConfig* config = Create_terminal_config();
  static CRfidExtensionInterface* reader = new CRfidExtensionInterface;
  g_pSettings = config;
  g_pRfidExtension = reader;
  config->RfidEnabled = data[0] & 1;
  std::vector<BYTE> command(data, data + size);
  const char finals[] = "ACFRSX";
  BYTE& final = command.back();
  if (final < 'A' || final > 'Z') final = static_cast<BYTE>(finals[final % (sizeof finals - 1)]);
  BYTE buffer[256];
  VtReplyCapture capture{buffer, sizeof buffer, 0};
  g_pVtReplyCapture = &capture;
  Rfid_handle_host_command(nullptr, command.data(), 0, static_cast<int>(command.size()) - 1);
  g_pVtReplyCapture = nullptr;
  if (capture.length && (capture.length > 64 || buffer[0] != 0x1B || buffer[1] != '$')) abort();
  if (reader->Mask()[0] > 128) abort();
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
  return 0;
}
