// A hook for device-specific work around host input and output; the 3270
// key handling calls it after keys that changed the screen or sent data.
#pragma once

void Host_io_hook();
