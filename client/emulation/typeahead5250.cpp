// Until the 5250 keys are built, nothing is typed ahead.
#include "client/emulation/typeahead5250.h"

void Process_5250_typeahead() {}
