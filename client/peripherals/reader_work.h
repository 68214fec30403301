// The periodic work of the card and tag readers, and the scanner's state
// when the display ends.
#pragma once

void Msr_do_work();
void Rfid_do_work(int flag);
// Hands the scanner-enabled-on-exit setting on and switches the scanner.
void Set_scanner_exit_state();
