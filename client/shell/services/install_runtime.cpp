#include "client/shell/services/install.h"

void Install_runtime_services() {}
