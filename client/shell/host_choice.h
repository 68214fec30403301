// The choice of a session's host: the host selection dialog, the profile
// list behind the password, and the attachment of a chosen profile.
#pragma once

// Lets the user pick the session's host (or asks the session monitor while
// it controls the device, answering 0) and attaches it; 1 when a profile
// was chosen and attached.
int Connect_with_profile_choice(int session);
// The chosen host index, or -1 when none was chosen.
int Show_host_type_dialog();
// The host whose settings are to be edited, chosen by the user; -1 when
// none was chosen. The session's own host stays as it was.
int Show_host_settings_choice();
// The host profile list for editing, after the advanced configuration
// password.
void Edit_host_profiles_with_password();
// For an index of 0 or more: makes that profile the session's host; 1 when
// it was attached.
int Host_profile_exists(int session, int profileIndex);
