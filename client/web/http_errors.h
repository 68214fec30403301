// The protocol handler's error pages: the table of WinINet errors and of
// the HTTP statuses (12100 plus the status) with their titles and
// messages, and the generic page that shows one with links to retry, go
// back or go home.
#pragma once

#include <string>

#include "platform/windows.h"

struct HttpErrorEntry {
  DWORD number;
  const char* title;
  const char* message;
};

// The WinINet errors and the converted HTTP statuses the table knows.
constexpr DWORD kHttpStatusErrorBase = 12100;
// The entry of the error, or null.
const HttpErrorEntry* Find_http_error(DWORD number);
// All entries, ended by one with number 0.
const HttpErrorEntry* Http_error_table();

// The generic error page: the title twice, then the message; both are
// placed as they are (a caller escapes text that is not its own).
std::string Generic_error_page(const char* title, const char* message);
// Text shown inside a page: &, <, > and " written as entities.
std::string Html_escape(const std::string& text);
