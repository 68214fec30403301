// The block-list files moved to shared/ (the host profile editor writes
// them too); client code keeps this include.
#pragma once

#include "shared/blocklist/block_list.h"
