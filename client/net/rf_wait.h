// The out-of-range wait: nothing is sent to a host while the network is
// lost or the radio is re-associating after the device woke; the screen
// says so until the network returns.
#pragma once

// 1 when sending may go on; 0 while the network is lost or the device has
// just woken (the wait screen is then shown).
int Begin_rf_out_of_range_wait();
// The status-screen step of the wait: 1 while it goes on, 0 once it ended
// (the network is back, or 7 seconds passed).
int End_rf_out_of_range_wait();
// The message box lines that say the network is still out of range.
void Show_out_of_range_message();

// Test control: make the link look out of range (1) or usable (0).
void Simulate_rf_out_of_range(int outOfRange);
