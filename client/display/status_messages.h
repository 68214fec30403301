// The numbered status messages and the about/status screen.
#pragma once

// One idle step of the shown status message (its key and auto-clear).
void Status_message_idle();
void Show_about_screen(int unused1, int unused2, int unused3, int flag);
