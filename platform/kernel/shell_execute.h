// Shell execution: a program or a document started by its device path, as
// the device's shell starts them. See README.md (Shell execution).
#pragma once

#include "platform/kernel/process.h"

#ifndef ERROR_NO_ASSOCIATION
#define ERROR_NO_ASSOCIATION 1155L
#endif

// hInstApp of a failure.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_FLAG_NO_UI 0x00000400u

struct SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  LPVOID lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
};
using LPSHELLEXECUTEINFOW = SHELLEXECUTEINFOW*;
using SHELLEXECUTEINFO = SHELLEXECUTEINFOW;
using LPSHELLEXECUTEINFO = LPSHELLEXECUTEINFOW;

// Opens `lpFile` (the verb "Open", or none). A program is the device path
// as given, or without its ".exe" when only that exists (as the loader
// finds X.dll as X.so); it starts with `lpParameters` as its arguments. A
// document starts the program its extension names under
// HKEY_CLASSES_ROOT (".ext" naming a class whose Shell\Open\Command holds
// the command line, "%1" standing for the document), else the call fails
// with ERROR_NO_ASSOCIATION. With SEE_MASK_NOCLOSEPROCESS `hProcess`
// receives the process handle (waitable, GetExitCodeProcess, CloseHandle).
// No dialog is ever shown, SEE_MASK_FLAG_NO_UI or not. hInstApp is 33 on
// success, else a shell code of 32 or less (0 for errors it has none for);
// FALSE with the Win32 error as the last error.
BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info);
#define ShellExecuteEx ShellExecuteExW
