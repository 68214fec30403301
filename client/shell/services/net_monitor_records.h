// The emulations' records as the session monitor sends them: the net
// table's `monitor.record`.
#pragma once

#include "client/net/net_services.h"

// The record `kind` of the session; false when the session has none.
bool Monitor_record_view(int session, MonitorRecord kind, MonitorRecordView* out);
