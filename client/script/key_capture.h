// Script capture of the keys the user types.
#pragma once

#include "platform/windows.h"

void Capture_key_input(int session, WORD key);
