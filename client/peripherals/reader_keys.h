// The RFID and magnetic-stripe readers' part in the terminal window: their
// keys and the messages their libraries post.
#pragma once

#include "client/peripherals/msr_reader.h"
#include "client/peripherals/rfid_reader.h"
