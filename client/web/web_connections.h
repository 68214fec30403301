// The WEB sessions as the rest of the client reaches them: a table of four
// browsers by session number and the call-through functions, each giving a
// neutral answer for a session without a browser.
#pragma once

#include "platform/windows.h"

class CBrowser;

// Clears the browser table and creates the web script mutex; its result
// goes to the construction hook.
int InitWebConnections();
// Closes every connection and puts back the system settings.
void CloseAllWebConnections();
// The session becomes the visible one.
void WebConnectionActivate(int session);
// The periodic WEB work; nonzero while work remains.
int WebConnectionIdle();

// The session's browser, or null.
CBrowser* Web_browser(int session);
// Whether the browser still stands in the table.
bool Is_browser_in_table(const CBrowser* browser);

// Builds a browser of a kind (0 Internet Explorer, 1 Pocket IE) for the
// session; null when that kind cannot be had. The hosts register theirs.
using BrowserBuilder = CBrowser* (*)(int kind, int session, int registerHttp, HWND terminal);
void Set_browser_builder(BrowserBuilder builder);

// Call-through, in the order of the browser's operations.
void WebConnectionUpdateLayout(int session);
HWND WebConnectionGetDocumentWindow(int session);
// The session's document window paints what is due, then `message` (wParam
// 1) is posted to `window`. A browser thread's window does both on that
// thread, so the caller never waits for a page's layout. False without a
// document window.
bool WebConnectionPaintDocumentThenPost(int session, HWND window, UINT message);
// The wheel turned over the terminal window, posted to the session's page
// (the main thread never waits for a page's layout); false without a
// document window.
bool WebConnectionPassWheel(int session, WPARAM wParam, LPARAM lParam);
int WebConnectionNavigatePostData(int session, const char* frame, const char* url, const BYTE* postData,
                                  int postLength);
int WebConnectionShowHtml(int session, const char* html, int keepHistory);
void WebConnectionStop(int session);
void WebConnectionRefresh(int session);
// Back, forward and home sound the error beep when the browser cannot.
int WebConnectionGoBack(int session);
int WebConnectionGoForward(int session);
int WebConnectionGoHome(int session);
// The browser's extra command, when it has one.
void WebConnectionExtraCommand(int session);
void WebConnectionSetZoomLevel(int session, int level, int flag);
// The browser's scroll bars (shown or not) and its drag scrolling, set
// again after the host's settings changed.
void WebConnectionSetScrollBars(int session, int showHorizontal, int showVertical);
void WebConnectionSetDragScrolling(int session, int dragOption, int followOption);
// Scroll bars and drag scrolling as the configuration now has them.
void WebConnectionApplyViewSettings(int session);
void WebConnectionPrintComplete(int session, int success);
int WebConnectionFocusElement(int session, const char* frame, const char* element);
void WebConnectionFocusAndSetElement(int session, const char* frame, const char* element, const char* value);
void WebConnectionSetElement(int session, const char* frame, const char* element, const char* value);
// Device events raised into the session's page (web_scan_data.cpp):
// PowerOn; BatteryNavigate with the AC line status, the main and backup
// battery percent and the battery chemistry; SignalNavigate with the signal
// quality, the ESSID and the MAC address, unforced at most every 5000 ms
// and only when the quality changed.
void WebConnectionPowerOn(int session);
void WebConnectionBatteryEvent(int session);
void WebConnectionSignalEvent(int session, int forced);
// Test control: no signal report made yet.
void Reset_signal_reports();
// A sub-window of the client got (1) or lost (0) the focus while a page
// load holds the scanner off: the scanner serves the sub-window meanwhile.
void WebConnectionEnableDialogScanner(int session, int enable);
// Greys or enables Back, Forward, Stop, Home, the page command and the five
// zoom items (40186-40196) by the session's browser, the current zoom
// level radio-checked; without a browser everything is greyed
// (web_menu.cpp).
void WebConnectionUpdateMenu(int session, HMENU menu);
void WebConnectionReportPages(int session, int resend);

// Page queries for scripts: these work on the active session's page,
// whatever session they are given. The script text is passed whole.
bool WebConnectionRunPageScript(int session, const WCHAR* script);
bool WebConnectionSearchSource(int session, const char* text, int ignoreCase, int allFrames);
bool WebConnectionGetSource(int session, const char* text, int ignoreCase, int allFrames, char* buffer, int size);
void WebConnectionGetCurrentElement(int session, char* buffer, int size);

// Services for the browser hosts.
void WebConnectionRefreshIndicators(int flag);
void WebConnectionStateChanged();
void WebConnectionCountNavigation(int session);
void WebConnectionSetSecurePage(int session, int secure, int flag);
void WebConnectionCloseFromBrowser(int session);
bool IsWindowInClientDialog(HWND window);
bool WebConnectionNetworkLogging();
void WebConnectionScreenUpdated(int session);
