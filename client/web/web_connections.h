// The WEB sessions as the shell reaches them.
#pragma once

#include "platform/windows.h"

// Clears the browser table; its result goes to the construction hook.
int InitWebConnections();
void CloseAllWebConnections();
void WebConnectionIdle();
void WebConnectionPowerOn(int session);
void WebConnectionBatteryEvent(int session);
// The browser commands of the menu: 0 back, 1 forward, 2 stop, 3 refresh,
// 4 home, 5 the sixth command.
void WebConnectionCommand(int session, int command);
void WebConnectionSetZoomLevel(int session, int level, int flag);
// The session's browser document window, null without one.
HWND WebConnectionGetDocumentWindow(int session);
// The browser's scroll bars (shown or not) and its drag scrolling, set
// again after the host's settings changed.
void WebConnectionSetScrollBars(int session, int showHorizontal, int showVertical);
void WebConnectionSetDragScrolling(int session, int dragOption, int followOption);
