// Until the serial printer page is built, its settings are not kept apart.
#include "client/config/serial_printer.h"

void Load_serial_printer_settings(const TerminalConfig*) {}
