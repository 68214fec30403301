// The network log's file and append switch, as the configuration sets them.
#pragma once

#include "platform/windows.h"

// An empty path changes nothing; another path closes the open log first.
void Set_network_log_file(const char* path);
void Set_network_log_append(int append);
// The path in force (empty when none) and the append switch.
const WCHAR* Get_network_log_file();
int Get_network_log_append();
