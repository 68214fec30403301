// The page insertion items of the session's host profile, read from
// WEBDATA.BIN when the WEB connection opens; the settings block owns the
// list and frees it.
#pragma once

#include "platform/windows.h"

struct InsertItem {
  char* text = nullptr;  // the bytes to insert, terminated
  DWORD textLength = 0;
  DWORD position = 0;          // 1 head top, 2 head bottom, 3 body top, 4 body bottom
  WCHAR* urlMatch = nullptr;   // the item applies only to URLs containing it
  DWORD urlMatchLength = 0;    // characters; 0: no URL condition
  char* contentMatch = nullptr;  // the item applies only to pages containing it
  DWORD contentMatchLength = 0;  // 0: no content condition
  InsertItem* next = nullptr;
};

// An item from the file's fields (the URL pattern UTF-8, the others 8-bit);
// null when its texts cannot be had.
InsertItem* New_insert_item(const char* text, DWORD textLength, DWORD position, const char* urlPattern,
                            DWORD urlPatternLength, const char* pageText, DWORD pageTextLength);
void Delete_insert_item(InsertItem* item);
// Frees the whole list and empties it.
void Free_insert_items(InsertItem** first);
// Appends the items of WEBDATA.BIN (in the configuration folder) whose
// profile name is `hostName` (ASCII letters without case) to the list. A
// missing or damaged file gives no items, or those before the damage.
void LoadWebInsertItems(InsertItem** first, const char* hostName);
