#include "client/shell/services/install.h"

void Install_emulation_services() {}
