// Until the statistics datagram is built, nothing is sent.
#include "client/peripherals/usage_statistics.h"

CUsageStatistics* g_pUsageStatistics = nullptr;

void Send_usage_statistics() {}
