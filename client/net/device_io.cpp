// Until serial ports and printer transports are built, nothing waits.
#include "client/net/device_io.h"

void Com_poll_input() {}
void Printer_idle_poll() {}
void TCPPrinterWake() {}
