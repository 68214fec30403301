// The pause host test mode makes after each screen of a session.
#pragma once

void Wait_display_delay(int session);
