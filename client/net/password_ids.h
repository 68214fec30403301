// The password dialog of the client's resource module
// (resources/password.rsc).
//
// Keep to plain "#define NAME number" lines: the resource compiler reads
// only those.
#pragma once

#define IDD_PASSWORD_DIALOG 3004
#define IDC_PASSWORD_PROMPT 1140
#define IDC_PASSWORD_EDIT 1014
