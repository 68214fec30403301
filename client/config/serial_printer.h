// The serial printer settings taken from the configuration.
#pragma once

struct TerminalConfig;

void Load_serial_printer_settings(const TerminalConfig* settings);
