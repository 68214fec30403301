// Serial-port messages taken when their marker leaves the key queue.
#pragma once

#include "platform/windows.h"

void Com_read_data(WORD key);
