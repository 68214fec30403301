// The web item store and the session cookies the protocol handler keeps,
// and the page insertion items of WEBDATA.BIN, as the browsers use them.
#pragma once

#include "platform/windows.h"

struct InsertItem;

// Keeps a session cookie in its stored form ("name=; path=/; Domain=h").
void SaveSessionCookie(const WCHAR* storedForm);
// The stored text at that position (0 = newest), or null past the end.
const WCHAR* GetSessionCookie(int index);
void ClearSessionCookies();
// Frees every cached web item of the session.
void DeleteSessionWebItems(int session);
// Appends the insertion items of WEBDATA.BIN for the host name.
void LoadWebInsertItems(InsertItem** first, const char* hostName);
// Frees an insertion item list.
void Free_insert_items(InsertItem** first);
