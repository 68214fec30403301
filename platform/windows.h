// Everything the platform offers, for code that is written against the
// device's interfaces.
#pragma once

#include "platform/core/codepage.h"
#include "platform/core/format.h"
#include "platform/core/handle.h"
#include "platform/core/random.h"
#include "platform/core/strings.h"
#include "platform/core/sysinfo.h"
#include "platform/core/wintypes.h"
#include "platform/devices/power.h"
#include "platform/fs/fs.h"
#include "platform/gdi/gdi.h"
#include "platform/inet/wininet.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/msgqueue.h"
#include "platform/loader/loader.h"
#include "platform/net/net.h"
#include "platform/registry/registry.h"
#include "platform/time/time.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/ui.h"
#include "platform/window/window.h"
