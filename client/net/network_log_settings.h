// The network log's file and append switch, as the configuration sets them.
#pragma once

#include "platform/windows.h"

// The path is converted from the system code page; an empty path changes
// nothing, a path that does not fit 259 characters is refused (logged), and
// another path closes the open log first.
void Set_network_log_file(const char* path);
void Set_network_log_append(int append);
// The path in force (empty when none) and the append switch.
const WCHAR* Get_network_log_file();
int Get_network_log_append();
// Turns the network log off (a file that cannot be opened).
void Clear_network_log_file();
