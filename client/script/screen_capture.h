// The screen capture file (.qxtsc): every screen of the active session as
// the device shows it, for the desktop designer. The record is the shared
// captured-screen record (shared/screen/captured_screen.h), version 2, with
// only the rows that changed since the run's last record.
#pragma once

#include <cstdint>

#include "platform/windows.h"
#include "shared/screen/captured_screen.h"

class CScreenView;

// Owned by the main window, which allocates it zero-filled with `file`
// set to INVALID_HANDLE_VALUE; it writes nothing until opened.
struct ScreenCapture {
  HANDLE file;
  BYTE written;  // this run's start tag is in the file
  WCHAR path[MAX_PATH];
  HWND owner;
  // Where this run began: an error takes the file back to it.
  DWORD runStart;
  // The last written screen.
  WORD session;
  WORD emulation;
  WORD terminalType;
  WORD rows;
  WORD columns;
  WORD cursorRow;
  WORD cursorColumn;
  WORD fieldCount;
  WORD characters[kCaptureMaxCells];
  ScriptingChars combining[kCaptureMaxCells];
  DisplayAttribute attributes[kCaptureMaxCells];
  int forcedRow;  // -1 none
  DWORD lastTick;
  DWORD lastRecordPosition;  // kNoRecordPosition when none
  DWORD lastKeyCount;
  // Screens this run has added to the file, for telling the person.
  DWORD screensWritten;
};
constexpr DWORD kNoRecordPosition = 0xFFFFFFFF;

// Opens the file for a new run: an existing file is overwritten or
// appended to as the user answers (Cancel fails with ERROR_CANCELLED as the
// last error, so that the caller says nothing more), then writes the
// current screen. 1 when open.
int Open_screen_capture_file(ScreenCapture* capture, const WCHAR* path, HWND owner);
// After a display update of the active session: 1 when a record was
// written, 0 when the screen was skipped or on error.
int Write_captured_screen(ScreenCapture* capture, CScreenView* view);
// Ends the run (its end tag when it wrote a record) and closes the file.
void Close_screen_capture_file(ScreenCapture* capture);
