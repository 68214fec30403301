#include "client/display/terminal_display.h"

#include <mutex>

#include "client/peripherals/scanner_interface.h"
#include "client/shell/standin_notice.h"

// Until the scan input is built, scans are fetched as it will fetch them
// and only recorded; tests take them.
namespace {
std::mutex g_scanInputsLock;
std::vector<ScanInput> g_scanInputs;
bool g_scanInputWarned = false;
void Record_scan_input(ScanInput input) {
  std::lock_guard<std::mutex> guard(g_scanInputsLock);
  Warn_not_available_once(&g_scanInputWarned, LOGMOD_SCANNER, "The scan data input");
  g_scanInputs.push_back(std::move(input));
}
void Record_scan(const char* via, int scanner, const ScanDataRecord* record) {
  if (!record || !record->data || record->length <= 0) return;
  Record_scan_input({via, scanner, record->symbology,
                     std::string(reinterpret_cast<const char*>(record->data),
                                 static_cast<size_t>(record->length)),
                     GetTickCount()});
}
}  // namespace

void Scan_data_complete(int scanner, WPARAM wParam, LPARAM lParam) {
  Record_scan("complete", scanner, Get_decoded_data(scanner, wParam, lParam));
}
void Scan_data_from_record(WPARAM, LPARAM record) {
  Record_scan("record", -1, reinterpret_cast<const ScanDataRecord*>(record));
}
int Scan_data_from_shared_block(WPARAM wParam, LPARAM lParam) {
  Record_scan_input({"shared block", static_cast<int>(wParam), 0, std::to_string(lParam), GetTickCount()});
  return 0;
}
std::vector<ScanInput> Take_scan_inputs() {
  std::lock_guard<std::mutex> guard(g_scanInputsLock);
  std::vector<ScanInput> taken;
  taken.swap(g_scanInputs);
  return taken;
}
