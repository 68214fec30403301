/*
 * Restarts COM data from the current configuration and probes the open port.
 */
#include "client/net/com_data_checks.h"

#include "client/config/terminal_config.h"
#include "client/net/com_data.h"
#include "client/net/com_port.h"

void Com_data_restart() {
  Com_data_stop();
  g_ComData.enabled = 1;
  const DWORD mode = g_ComDataConfig.ComDataMode;
  if (mode == 1 || mode == 2) Com_data_start(0);
}

int Com_port_state_readable() {
  if (!Com_port_is_open()) return 0;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // The stored handle alone cannot show a lost device.
  return GetCommState(g_ComPortSettings.port, &dcb) ? 1 : 0;
}
