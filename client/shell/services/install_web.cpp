#include "client/shell/services/install.h"

void Install_web_services() {}
