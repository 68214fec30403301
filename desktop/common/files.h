// What the desktop tools share about files: a system error as a person
// reads it, and the full path of a name as typed.
#pragma once

#include <string>

#include "platform/windows.h"

std::u16string File_error_text(DWORD error);

// A relative name joined to the current folder; a full one as it stands.
std::u16string Full_path(const std::u16string& name);
