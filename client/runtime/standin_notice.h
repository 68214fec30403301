// Warn_not_available_once lives in shared/ (the desktop tools' stand-ins
// use it too); client code keeps this include.
#pragma once

#include "shared/log/logging.h"
#include "shared/log/standin_notice.h"
