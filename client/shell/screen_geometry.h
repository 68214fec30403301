// The host screen size of a session.
#pragma once

int Get_screen_rows(int session);
int Get_screen_columns(int session);
