#include "client/shell/services/install.h"

void Install_config_services() {}
