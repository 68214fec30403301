// MD5 and SHA-1 are shared with the desktop tools.
#pragma once

#include "shared/crypto/hashes.h"
