// Until the keyboard modifier state is built, sticky keys are off and the
// cursor type does not follow the modifiers.
#include "client/shell/app.h"

BYTE g_bStickyKeys = 0;

void CSablirox::UpdateCursorType() {}
