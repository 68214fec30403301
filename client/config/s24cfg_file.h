// Shared with the desktop tools.
#pragma once

#include "shared/hostprofile/s24cfg_file.h"
