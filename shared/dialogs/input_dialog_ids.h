// The general text-input dialog's template and controls, in the client's
// resource module (resources/dialogs.rsc) and in the desktop script
// editor's own resources.
//
// Keep to plain "#define NAME number" lines: the resource compiler reads
// only those.
#pragma once

#define IDD_INPUT_DIALOG 3005
#define IDC_INPUT_PROMPT 1160
#define IDC_INPUT_EDIT 1161
#define IDC_INPUT_EDIT_UPPER 1228
#define IDC_INPUT_EDIT_LOWER 1229
#define IDC_INPUT_EDIT_NUMBER 1230
