// The names scripts, the 5250 field settings, the editors and the WEB
// session give to scanner symbology identifiers. One identifier may have
// several names; the first is the one shown.
#pragma once

// The identifier's first name; null for an identifier without one.
const char* Symbology_name_from_value(int value);
// The identifier's last name (the one a WEB page's scan events carry); null
// for an identifier without one.
const char* Symbology_last_name_from_value(int value);
// The identifier of the first name equal to `name` (ASCII case ignored);
// 0 when no name matches or `name` is null.
int Symbology_value_from_name(const char* name);
// The table as it stands, for editors that list the names (count out).
struct SymbologyName {
  int value;
  const char* name;
};
const SymbologyName* Symbology_name_table(int* count);
