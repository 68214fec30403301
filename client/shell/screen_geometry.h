// The host screen size of a session, and whether its host profile still
// exists.
#pragma once

int Get_screen_rows(int session);
int Get_screen_columns(int session);
// Makes the session's host profile its host again; 1 when it exists and
// was attached.
int Host_profile_exists(int session);
