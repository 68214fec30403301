// The WEB session's call-through interface as the display uses it: the
// message overlay and the scans offered to a page. Each call takes a
// session number and answers neutrally for a session without a browser.
#pragma once

#include <string>

#include "platform/windows.h"

// The session's browser control window, or null.
HWND WebConnectionGetControlWindow(int session);
// Lays a message over the session's page (template 282), closing the one
// shown before; a text of blanks only shows nothing. With `tapToClose` a
// tap on the box closes it.
void WebConnectionShowMessage(int session, const WCHAR* text, int tapToClose);
void WebConnectionCloseMessage();
bool WebConnectionMessageShown();
// The overlay's box, or null.
HWND WebConnectionMessageWindow();
// The overlay's lines: a text of at most 20 characters is one line; a
// longer one is broken after blanks (or cut at 20 characters when a break
// would waste more room than six lines have to spare), at most six lines,
// characters of value 1 removed. Answers the number of lines.
int Lay_out_message_lines(const std::u16string& text, std::u16string lines[6]);

// Offers a scan to the session's page (symbology: the scan's identifier
// code; `replay` for a scan held back during a page load); true when taken,
// false when the scan is to be handled as for a terminal session.
bool WebConnectionHandleScanData(int session, const BYTE* data, int length, int symbology, int replay);
// Puts a scan into the dialog in front: its first edit field from the
// focus on, or typed as keys when nothing has the focus. True.
bool SendScanDataToDialog(const BYTE* data, int length);
