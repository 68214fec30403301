// Shared with the desktop tools.
#pragma once

#include "shared/hostprofile/host_profile_fields.h"
