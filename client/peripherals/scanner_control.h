// Scanner state requests of the emulations and the RFID field hook.
#pragma once

// Ready-to-scan, ready-for-requests and disabled-forward-trigger states;
// 0 without a scanner.
int Turn_scanner_on(int explicitRequest);
int Turn_scanner_off(int explicitRequest);
int Turn_scanner_off_forward_trigger(int explicitRequest);

// The input field that starts at the cursor (0, 0, 0 when none); in the
// one-tag-per-field RFID mode a newly entered field receives the next
// queued tag when it fits (rfid_interface.cpp).
void Rfid_field_entered(int length, int column, int row);
