// The radio-link check before anything is sent to a host.
#pragma once

// 1 when the network is usable and sending may go on; 0 while the radio is
// out of range (the wait screen is then shown).
int Begin_rf_out_of_range_wait();

// Test control: make the link look out of range (1) or usable (0).
void Simulate_rf_out_of_range(int outOfRange);
