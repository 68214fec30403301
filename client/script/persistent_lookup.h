// The persistent script variables as other subsystems read them: the value
// of a variable by kind and name (ASCII letters folded), the way the
// reformatter's variable texts and persistent-variable tests look for it.
#pragma once

#include <cstdint>

// Kinds: 1 string (`text`), 2 number (`number`), 3 boolean (`number` 0 or
// 1). 1 when the persistent list of that kind holds the name.
int Find_persistent_variable(int kind, const char* name, const char** text, int32_t* number);
