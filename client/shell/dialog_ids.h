// Resources of the shell's message boxes and input dialog in the client's
// resource module (resources/dialogs.rsc).
//
// Keep to plain "#define NAME number" lines: the resource compiler reads
// only those.
#pragma once

// The caption of error boxes shown by string id.
#define IDS_ERROR_CAPTION 3
// The general text-input dialog and its controls.
#define IDD_INPUT_DIALOG 3005
#define IDC_INPUT_PROMPT 1160
#define IDC_INPUT_EDIT 1161
#define IDC_INPUT_EDIT_UPPER 1228
#define IDC_INPUT_EDIT_LOWER 1229
#define IDC_INPUT_EDIT_NUMBER 1230
