#include "client/shell/services/install.h"

void Install_net_services() {}
