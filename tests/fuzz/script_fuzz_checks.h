// What the script fuzz targets share.
#pragma once

#include <cstring>

#include "shared/script/script_model.h"

// The one record that reads but may not be written: a persistent variable
// with a name of 99 bytes, as earlier writers wrote it.
inline bool Has_unwritable_name(const QX_Macro* script) {
  for (const QX_Macro_Variable* list : {script->strings, script->numbers, script->booleans})
    for (const QX_Macro_Variable* variable = list; variable; variable = variable->next)
      if (variable->persistent && std::strlen(variable->name) == kScriptNameMax) return true;
  return false;
}
