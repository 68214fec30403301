// The device volume settings the client changed, put back at the end.
#pragma once

void Restore_volume_settings();
