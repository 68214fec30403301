// Screen hot spots: the idle step that follows the screen.
#pragma once

void Hot_spot_idle();
