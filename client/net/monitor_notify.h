// Notices to the session-monitor client about screen buttons.
#pragma once

void Monitor_notify_button_added(int identifier, int session, int ownerKind, int viewFlag,
                                 const char* caption, int row, int column, int width);
void Monitor_notify_button_removed(int identifier);
