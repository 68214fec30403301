// Resources of the shell's message boxes and input dialog in the client's
// resource module (resources/dialogs.rsc).
//
// Keep to plain "#define NAME number" lines: the resource compiler reads
// only those.
#pragma once

// The caption of error boxes shown by string id.
#define IDS_ERROR_CAPTION 3
// The general text-input dialog and its controls are in
// shared/dialogs/input_dialog_ids.h.
#include "shared/dialogs/input_dialog_ids.h"
