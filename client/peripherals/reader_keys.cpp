// Until the reader extensions are driven no key belongs to a reader and
// their records are not read.
#include "client/peripherals/reader_keys.h"

#include "client/shell/logging.h"
#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_EXTENSION, "The RFID and MSR reader keys"); }

}  // namespace

int Rfid_handle_key(WORD, BYTE) { return 0; }
int Is_rfid_trigger_key(WORD) { return 0; }
void Set_rfid_trigger_active(int) { Warn_once(); }
void Rfid_tag_received(LPARAM) { Warn_once(); }
void Rfid_show_status() { Warn_once(); }
void Msr_data_received(LPARAM) { Warn_once(); }
void Msr_show_status() { Warn_once(); }
int Msr_check_key(WORD) { return 0; }
