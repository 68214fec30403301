// WEBDATA.BIN follows a WEB profile's alias: when the alias changes, the
// page insertion records of the old alias are given the new one.
#pragma once

// Renames the records of `oldAlias` (without case) to `newAlias` in
// WEBDATA.BIN of the configuration folder. The old file is kept as
// WEBDATA.BIN.bak until the new one is complete; on any fault the new file
// is deleted and the old one comes back. 1 done, 0 no WEBDATA.BIN (nothing
// to do), -1 failed with the old file in place.
int Carry_webdata_alias(const char* oldAlias, const char* newAlias);
