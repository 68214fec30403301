// The key-name lists are tables the desktop tools use too.
#pragma once

#include "shared/terminal/key_names.h"
