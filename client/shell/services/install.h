#pragma once
// Each layer of the client reaches the layers above it only through its own
// services table. The shell, which sees every layer, fills them all here.

// Fills every table, lowest layer first. Runs from a static initialiser of
// the client, so a program or test has the tables before main; calling it
// again does nothing.
void Install_client_services();

void Install_runtime_services();
void Install_config_services();
void Install_net_services();
void Install_net_monitor_services();  // after the net table: it fills that table's monitor block
void Install_emulation_services();
void Install_display_services();
void Install_peripherals_services();
void Install_web_services();
void Install_script_services();
void Install_reformat_services();
