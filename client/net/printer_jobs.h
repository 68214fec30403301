// Print jobs of a session.
#pragma once

// Ends the session's print job.
void Printer_end_job(int session);
