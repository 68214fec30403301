// The three ways scans reach the scan input from the scanner window and the
// main window.
#include "client/display/terminal_display.h"

#include <cstdlib>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/display/display_services.h"
#include "client/display/scan_data_entry.h"
#include "client/runtime/app_messages.h"
#include "client/runtime/beeps.h"
#include "shared/log/logging.h"
#include "client/runtime/startup_state.h"

namespace {

// The shared scan page of an outside scanner driver: a 32-bit symbology
// identifier, a 32-bit length and the data from byte 8 on.
constexpr DWORD kScanPageSize = 4096;
constexpr DWORD kScanPageHeader = 8;
// 4096 - 8 leaves 4088 bytes for the data.
constexpr DWORD kScanPageRoom = kScanPageSize - kScanPageHeader;

// Puts the value together least significant byte first, so 34 12 00 00 reads as 0x1234. Each byte
// is widened to DWORD before its shift, so the top byte never shifts into the sign of an int.
LONG Read_le32(const BYTE* bytes) {
  return static_cast<LONG>(static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 |
                           static_cast<DWORD>(bytes[2]) << 16 | static_cast<DWORD>(bytes[3]) << 24);
}

}  // namespace

// Copies the scan so that it outlives this call, then posts it to the main window; without a
// window, memory or a successful post it is handled here, on the calling thread.
void Scan_data_complete(int scanner, WPARAM wParam, LPARAM lParam) {
  const ScanDataRecord* record = Display_services().get_decoded_data(scanner, wParam, lParam);
  if (!record || !record->data || record->length <= 0) {
    if (g_pSettings->error_beep_on_empty_scan) Error_beep();
    return;
  }
  const size_t length = static_cast<size_t>(record->length);
  // The record and its data (terminated) in one allocation, freed by the
  // main window's handler.
  auto* copy = static_cast<ScanDataRecord*>(malloc(sizeof(ScanDataRecord) + length + 1));
  HWND main = g_hMainWnd.load();
  if (copy) {
    // The data starts right behind the struct, so one free releases both.
    BYTE* data = reinterpret_cast<BYTE*>(copy + 1);
    memcpy(data, record->data, length);
    data[length] = 0;
    copy->symbology = record->symbology;
    copy->length = record->length;
    copy->data = data;
    // Once posted, the copy belongs to the receiver and must not be touched here; until then it is
    // still this function's to free.
    if (main && PostMessageW(main, kMsgScanRecord, 0, reinterpret_cast<LPARAM>(copy))) return;
    free(copy);
  }
  Handle_scan_data(reinterpret_cast<const char*>(record->data), record->length, record->symbology);
}

// Handles the record before returning and does not free it; a null record is ignored.
void Scan_data_from_record(WPARAM, LPARAM record) {
  const auto* scan = reinterpret_cast<const ScanDataRecord*>(record);
  if (!scan) return;
  Handle_scan_data(reinterpret_cast<const char*>(scan->data), scan->length, scan->symbology);
}

// Returns 1 once the block could be mapped and its data was passed on, even when cut.
int Scan_data_from_shared_block(WPARAM, LPARAM parameter) {
  WCHAR name[32];
  // Parameter 0x1F gives QXScanPage0000001F, 18 characters and the terminator.
  StringCchPrintfW(name, 32, u"QXScanPage%08X", static_cast<unsigned>(parameter));
  HANDLE block = OpenFileMappingW(FILE_MAP_READ, FALSE, name);
  if (!block) {
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_SCANNER, "No shared scan block %08X", static_cast<unsigned>(parameter));
    return 0;
  }
  const BYTE* page = static_cast<const BYTE*>(MapViewOfFile(block, FILE_MAP_READ, 0, 0, kScanPageSize));
  if (!page) {
    CloseHandle(block);
    return 0;
  }
  const LONG symbology = Read_le32(page);
  const LONG length = Read_le32(page + 4);
  if (length > static_cast<LONG>(kScanPageRoom) && Log_enabled(LOG_WARNING))
    Log_line(LOG_WARNING, LOGMOD_SCANNER, "Shared scan block length %d cut to %u", static_cast<int>(length),
             static_cast<unsigned>(kScanPageRoom));
  // A stated length of 5000 becomes 4088, which keeps the read inside the mapped page whether or
  // not the warning is logged.
  const LONG kept = length > static_cast<LONG>(kScanPageRoom) ? static_cast<LONG>(kScanPageRoom) : length;
  Handle_scan_data(reinterpret_cast<const char*>(page + kScanPageHeader), kept, symbology);
  // The data pointer passed on lies in this view, so unmapping has to wait until the call has
  // returned.
  UnmapViewOfFile(page);
  CloseHandle(block);
  return 1;
}
