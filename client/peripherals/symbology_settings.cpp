// Until the scanner settings are built, the runs are only walked: each
// command takes the bytes it will take then, so the records around it stay
// in step, and the keyboard-wedge characters are kept.
#include "client/peripherals/symbology_settings.h"

#include "client/shell/logging.h"
#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;

void Warn() { Warn_not_available_once(&g_warned, LOGMOD_SCANNER, "the scanner's symbology settings"); }

int Remaining(const int* consumed, int runLength) { return runLength - *consumed; }

void Advance(const BYTE** position, int* consumed, int runLength, int step) {
  int left = Remaining(consumed, runLength);
  if (step > left) step = left;
  if (step < 0) step = 0;
  *position += step;
  *consumed += step;
}

bool Ends_scanner_run(BYTE code) { return code < 60 || (code >= 150 && code <= 214); }

}  // namespace

BYTE g_bScannerRestoresSettings = 1;

void Restore_symbology_defaults(TerminalConfig* config) { Warn(); }

void Update_scanning_parameters(TerminalConfig* config, const BYTE** position, int* consumed,
                                int runLength) {
  if (!position || !*position || !consumed || Remaining(consumed, runLength) <= 0) return;
  if (Ends_scanner_run(**position)) {
    if (Log_enabled(LOG_WARNING)) {
      Log_line(LOG_WARNING, LOGMOD_SCANNER,
               "Update_scanning_parameters: Command 0x%X (%d) out of scope!", **position,
               **position);
    }
    Advance(position, consumed, runLength, 2);
    return;
  }
  Warn();
  do {
    BYTE code = **position;
    Advance(position, consumed, runLength, (code == 170 || code == 171) ? 3 : 2);
  } while (Remaining(consumed, runLength) > 0 && !Ends_scanner_run(**position));
}

void Update_additional_scanning_parameters(TerminalConfig* config, const BYTE** position,
                                           int* consumed, int runLength) {
  if (!position || !*position || !consumed) return;
  int left = Remaining(consumed, runLength);
  if (left <= 0) return;
  const BYTE* at = *position;
  BYTE code = at[0];
  int step = 2;
  if (code >= 8 && code <= 19) {
    step = 5;
  } else if (code == 22 || code == 32) {
    int text = 0;
    while (1 + text < left && at[1 + text] != 0) ++text;
    step = 2 + text;
  }
  if (code == 36 || code == 37) {
    if (left >= 2 && config) {
      if (code == 36) {
        config->hid_scan_identifier_start = at[1];
        if (Log_enabled(LOG_VERBOSE)) {
          Log_line(LOG_VERBOSE, LOGMOD_SCANNER, "Setting hid_scan_identifier_start: %d", at[1]);
        }
      } else {
        config->hid_scan_identifier_end = at[1];
        if (Log_enabled(LOG_VERBOSE)) {
          Log_line(LOG_VERBOSE, LOGMOD_SCANNER, "Setting hid_scan_identifier_end: %d", at[1]);
        }
      }
    }
  } else if (code > 37) {
    if (Log_enabled(LOG_WARNING)) {
      Log_line(LOG_WARNING, LOGMOD_SCANNER,
               "Update_additional_scanning_parameters: Command 0x%X (%d) not recognized!", code,
               code);
    }
  } else {
    Warn();
  }
  Advance(position, consumed, runLength, step);
}
