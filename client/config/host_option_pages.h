// The terminal option pages and the serial printer page of the host
// settings sheet: they show g_EditSettings and, when the sheet is
// confirmed, record in HostDff.bin every setting that differs from
// g_BaseSettings.
#pragma once

#include <string>

#include "platform/windows.h"

INT_PTR CALLBACK Sounds_page_proc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK Panning_page_proc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK Keys_page_proc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK Screen_font_page_proc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK Ibm_options_page_proc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK Messages_page_proc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK Command_keys_page_proc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK Vt_options_page_proc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK Serial_printer_page_proc(HWND, UINT, WPARAM, LPARAM);

// Whether the host of the sheet about to run is a WEB host (the keys page
// leaves its view option alone then).
void Set_option_pages_web_host(bool web);

// The record text of a toggle key: "<A>", "<C>" or "<S>" for the
// modifiers 18, 17 and 16, then "<0x%02X>" of the key; empty for a key
// that no record can carry (none, or above 0xFF).
std::string Toggle_key_text(int key, BYTE modifier);

// The user-defined printer dialog (template 190) over `owner`: 1 when
// confirmed. What it confirmed is kept for the rest of the run.
int Run_user_defined_printer_dialog(HWND owner);
// Test control: forgets what the dialog confirmed.
void Reset_user_defined_printer_dialog();
