// The three panes beside the screen tree: the modified screen (top left),
// the details (top right) and the captured screen (bottom).
#pragma once

#include "desktop/reformatdesign/details_view.h"
#include "desktop/reformatdesign/initial_view.h"
#include "desktop/reformatdesign/modified_view.h"
