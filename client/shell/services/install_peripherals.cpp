#include "client/shell/services/install.h"

void Install_peripherals_services() {}
