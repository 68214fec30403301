// Quillet's dialog templates, controls, bitmaps and commands. Keep to
// plain "#define NAME number" lines: the resource compiler reads them.
#pragma once

// Numbers shared by the dialog code and the resource script, which must agree on each of them. A
// control number has to be unique only within its own template: IDC_SELECT_HOST_OK and
// IDC_QL_IMPORT are both 1013.
#define IDD_QUILLET_ABOUT 115
#define IDD_QUILLET_MAIN 337
#define IDD_ADD_GROUP 335
#define IDD_MOVE_GROUP 336
#define IDD_COPY_SCRIPT 338
#define IDD_CONFIRM_DELETE 343
#define IDD_CONFIRM_DELETE_MANY 344
#define IDB_SCRIPT_TREE 334
#define IDI_QUILLET 101
#define IDD_SELECT_HOST 106

#define IDC_QL_ADD 1007
#define IDC_QL_EDIT 1008
#define IDC_SELECT_HOST_LIST 1009
#define IDC_QL_DONE 1011
#define IDC_SELECT_HOST_OK 1013
#define IDC_QL_DELETE 1012
#define IDC_QL_IMPORT 1013
#define IDC_QL_EXPORT 1014
#define IDC_QL_TOP_LEVEL 1032
#define IDC_QL_SCRIPT_LIST 1207
#define IDC_QL_SAVE_AS_TEXT 1282
#define IDC_QL_EDIT_AS_TEXT 1283
#define IDC_QL_ADD_AS_TEXT 1284
#define IDC_QL_IMPORT_TEXT 1285
#define IDC_QL_GROUP_NAME 1293
#define IDC_QL_TREE 1392
#define IDC_QL_TARGET_LIST 1394
#define IDC_QL_IMPORT_TREE 1395
#define IDC_QL_MOVE_GROUP 1396
#define IDC_QL_ADD_GROUP 1398
#define IDC_QL_COPY_SCRIPTS 1399
#define IDC_QL_MOVE_SCRIPTS 1400
#define IDC_QL_RENAME_GROUP 1401
#define IDC_QL_COPY_NAME 1406
#define IDC_QL_DELETE_TEXT 1407
#define IDC_QL_YES_TO_ALL 1408
#define IDC_QL_ABOUT_TEXT 1409

// The main dialog's private messages.
#define WM_QL_UPDATE_BUTTONS 1175
// Counted from WM_USER (1024) this is 157, and the message above is 151. Both lie in the range up
// to 32767 that Windows leaves to a window class, clear of the system's own messages.
#define WM_QL_COPY_SELECTION 1181
