// Brantome's command, dialog, control and string ids.
#pragma once

#define IDR_BRANTOME 128
#define IDD_KB_NAME 137
#define IDD_KB_DELETE 142

#define IDC_KB_NAME 1057
#define IDC_KB_DELETE_KEYS 1018
#define IDC_KB_EMPTY_KEYS 1019
#define IDC_KB_ASSIGN_KEYS 1020
#define IDC_KB_TARGET 1062

#define ID_KB_ADD_KEY 32779
#define ID_KB_REMOVE_KEY 32780
#define ID_KB_NEXT_KEY 32781
#define ID_KB_NEW_KEYBOARD 32782
#define ID_KB_DELETE_KEYBOARD 32783
#define ID_KB_RENAME_KEYBOARD 32784
#define ID_KB_PREVIOUS_KEY 32785
#define ID_KB_REORDER_KEYS 32794
#define ID_KB_DEFAULT_NUMERIC 32795
#define ID_KB_DEFAULT_ALPHA 32796
#define ID_KB_RESET_FILE 32801

#define IDS_KB_CONFIRM_DELETE 2000
#define IDS_KB_NAME_IN_USE 2001

// Sent to the main window after every save: compile the file last written.
#define WM_KB_COMPILE (WM_APP + 10)
