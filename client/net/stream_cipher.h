// The stream cipher is shared with the desktop tools.
#pragma once

#include "shared/crypto/stream_cipher.h"
