#include "client/shell/services/install.h"

void Install_script_services() {}
