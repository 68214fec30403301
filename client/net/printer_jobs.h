// Print jobs of a session.
#pragma once

// Ends the session's print job.
void Printer_end_job(int session);
// The printer's state: 1 connect error, 2 output error, 4 infrared name
// error, 0 none.
int Printer_state();
