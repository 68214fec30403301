// The per-field scan settings of a 5250 screen.
#pragma once

// Rebuilds them for the session's new screen.
void Refresh_5250_field_ids(int session);
