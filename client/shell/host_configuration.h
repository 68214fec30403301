// Loading a host's terminal configuration: the defaults, TERMCFG.BIN, the
// host's block of HostCfgs.bin (extracted to HostCfg.bin) and its block of
// HostDffs.bin (extracted to HostDff.bin), all in the configuration folder.
#pragma once

// Mode 1 loads into the record in force; mode 2 the same, stopping after
// TERMCFG.BIN; mode 0 loads g_BaseSettings (without the device's
// differences) and g_EditSettings (with them) and leaves the record in
// force alone. With `activate` the settings are put into effect.
void Load_host_configuration(int session, int hostIndex, int mode, int activate);
