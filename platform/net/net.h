// Sockets and adapter information.
#pragma once

#include "platform/net/icmp.h"
#include "platform/net/iphlpapi.h"
#include "platform/net/irda.h"
#include "platform/net/winsock.h"
