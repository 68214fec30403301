// Shell commands of the runtime: programs beside the client.
#pragma once

#include "platform/windows.h"

// Starts a program without arguments; 1 when it runs.
int Start_program(const WCHAR* path);
