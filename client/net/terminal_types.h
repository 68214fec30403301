// The terminal type table is one the desktop tools use too.
#pragma once

#include "shared/terminal/terminal_types.h"
