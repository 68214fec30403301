// The host choice dialog that the settings editor opens when no host is
// given.
#pragma once

// The chosen host index, or -1 when none was chosen.
int Show_host_type_dialog();
