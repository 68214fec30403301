// Until the readers are built there is no reader work.
#include "client/peripherals/reader_work.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_SCANNER, "The card and tag readers"); }
}  // namespace

void Msr_do_work() { Warn_once(); }
void Rfid_do_work(int) { Warn_once(); }
void Set_scanner_exit_state() { Warn_once(); }
