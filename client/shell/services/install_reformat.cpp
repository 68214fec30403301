#include "client/shell/services/install.h"

void Install_reformat_services() {}
