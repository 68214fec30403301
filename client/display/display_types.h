// Moved to shared/screenview so that the desktop tools draw with it too.
#pragma once

#include "shared/screenview/display_types.h"
