// The shell's special folders, answered with folders of the device root.
#pragma once

#include "platform/core/wintypes.h"

#define CSIDL_PROGRAMS 0x0002
#define CSIDL_PERSONAL 0x0005
#define CSIDL_FAVORITES 0x0006
#define CSIDL_STARTUP 0x0007
#define CSIDL_STARTMENU 0x000B
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_FONTS 0x0014
#define CSIDL_PROGRAM_FILES 0x0026

// The device path of special folder `csidl` into `path` (MAX_PATH
// characters). FALSE for a folder the device does not know, and for one
// that does not exist unless `create` is set (then it is created).
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);
#define SHGetSpecialFolderPath SHGetSpecialFolderPathW

// Creates the device's shortcut file at `shortcut`: the text `NN#target`
// in the ANSI code page, NN being the decimal count of the bytes after
// '#'. A caller that wants the target quoted passes it in quotes. FALSE
// (with the file left as it was) when a file of that name exists already
// (ERROR_FILE_EXISTS), the folder is missing, or the target is empty or
// longer than MAX_PATH characters.
BOOL SHCreateShortcutW(LPWSTR shortcut, LPWSTR target);
#define SHCreateShortcut SHCreateShortcutW
