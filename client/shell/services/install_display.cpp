#include "client/shell/services/install.h"

void Install_display_services() {}
