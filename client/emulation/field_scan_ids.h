// The per-field scan settings of a 5250 screen.
#pragma once

// Rebuilds them for the session's new screen.
void Refresh_5250_field_ids(int session);
// Drop the field IDs and the scan prefix texts (runtime clean-up).
void Clear_5250_field_ids();
void Clear_5250_field_scan_prefixes();
