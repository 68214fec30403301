// The periodic work of the card and tag readers (msr_reader.h,
// rfid_reader.h), and the scanner's state when the display ends.
#pragma once

#include "client/peripherals/msr_reader.h"
#include "client/peripherals/rfid_reader.h"

// Hands the scanner-enabled-on-exit setting on and switches the scanner.
void Set_scanner_exit_state();
