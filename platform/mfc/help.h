// Help: a help file "Name.chm" (or "Name.hlp") is the folder "Name.help"
// beside it, of HTML pages: "index.html" the contents, "<topic in hex>.html"
// each context topic (HID_BASE_RESOURCE + a resource id: "20080.html"), and
// any other page "Name.chm::/page.html" or HH_DISPLAY_TOPIC names. WinHelp
// and HtmlHelp show the page in the help window (the platform's HTML
// engine; its links lead to the other pages) and fail when it is missing.
// Every call is recorded; tests read the record and can make calls fail.
#pragma once

#include <string>
#include <vector>

#include "platform/windows.h"

#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_INDEX 0x0003
#define HELP_CONTENTS 0x0003
#define HELP_HELPONHELP 0x0004
#define HELP_FINDER 0x000B

#define HH_DISPLAY_TOPIC 0x0000
#define HH_HELP_FINDER 0x0000
#define HH_DISPLAY_TOC 0x0001
#define HH_DISPLAY_INDEX 0x0002
#define HH_HELP_CONTEXT 0x000F
#define HH_CLOSE_ALL 0x0012

// TRUE when the help viewer took the request.
BOOL WinHelpW(HWND window, LPCWSTR file, UINT command, ULONG_PTR data);
// The help viewer's window, null when it failed.
HWND HtmlHelpW(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data);

namespace qx::mfc {

struct HelpRequest {
  bool html = false;  // HtmlHelp, else WinHelp
  std::u16string file;
  UINT command = 0;
  ULONG_PTR data = 0;  // the topic for the context commands
  bool failed = false;
};

// Every request since the last call, oldest first.
std::vector<HelpRequest> TakeHelpRequests();
// Test control: while set, every request fails (for topics a help file
// lacks); `failTopic` limits it to one topic (0: all).
void FailHelpForTest(bool fail, ULONG_PTR failTopic = 0);
// Test control: the pages are looked for in `folder` whatever the help
// file (empty: beside the help file).
void UseHelpFolderForTest(const std::u16string& folder);
// The page the thread's help window shows, empty without one.
std::u16string ShownHelpPage();

}  // namespace qx::mfc
