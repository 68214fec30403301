// The client's global name strings: the product key, window class names
// and titles, the folders (install, configuration, flash, extensions) and
// texts of the resource module, filled once the resource module is open.
// Each is a heap string (free()), null when unknown.
#pragma once

#include "platform/windows.h"

extern WCHAR* g_pszVersion;          // the build's version text
extern WCHAR* g_pszProductKey;       // string 124 + "Sablirox", under HKEY_LOCAL_MACHINE
extern WCHAR* g_pszMainClass;        // "Sablirox"
extern WCHAR* g_pszMainTitle;        // "Sablirox"; also the caption of the client's boxes
extern WCHAR* g_pszTerminalClass;    // string 144
extern WCHAR* g_pszTerminalTitle;    // string 145
extern WCHAR* g_pszInstallDir;       // registry InstallDir, else the program's folder
extern WCHAR* g_pszPlatform;         // registry Platform
extern WCHAR* g_pszTermCfgDate;      // registry TermCfgDate
extern WCHAR* g_pszConfigDir;        // registry ConfigDir, else InstallDir\Config
extern WCHAR* g_pszFlashDir;         // registry FlashDir; null on devices without one
extern WCHAR* g_pszExtensionDir;     // where extension libraries are looked for
extern WCHAR* g_pszInstallFile;      // InstallDir\<string 153>
constexpr int kGlobalTextCount155 = 5;
constexpr int kGlobalTextCount125 = 16;
extern WCHAR* g_pszGlobalTexts155[kGlobalTextCount155];  // strings 155, 156, 157, 159, 160
extern WCHAR* g_pszGlobalTexts125[kGlobalTextCount125];  // strings 125 to 140

constexpr const char* kSabliroxVersion = "1.0.0";

// 1 when the names are set, 0 when no install folder can be found (after a
// message box; the names are freed again).
int Init_global_folders();
void FreeGlobalValues();

// The program's folder as a new heap string (free()); 1, or 0 when none is
// found.
int Find_install_folder(WCHAR** folder);
// Depth-first search below `folder` (a buffer of `size` characters) for a
// file named `fileName` (without case); 1 with `folder` holding the folder
// that contains it. Paths that would not fit the buffer are not searched.
int Find_file_in_tree(WCHAR* folder, size_t size, const WCHAR* fileName);
