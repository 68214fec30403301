// Until hot spots are built the screen has none.
#include "client/display/hot_spots.h"

void Hot_spot_idle() {}
