// The three narrow folder strings through which the runtime names the
// install, flash and configuration folders: 260-byte zero-filled heap
// blocks in the system code page, made from the global folders at
// start-up.
#pragma once

extern char* g_pszInstallFolder;  // never null once start-up succeeded
extern char* g_pszFlashFolder;    // null on devices without a flash folder
extern char* g_pszConfigFolder;   // never null once start-up succeeded; the folder exists

// 1 on success; 0 after a message box ("Error allocating memory.").
int Init_runtime_globals();
void Free_folder_names();
