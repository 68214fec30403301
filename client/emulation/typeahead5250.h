// The 5250 type-ahead: keys typed while the keyboard could not take them,
// given to the session once its cursor stands in an input field again.
#pragma once

// The idle step of 5250 sessions: the kept keys of the active session when
// it can take them, then a passed screen-update deadline.
void Process_5250_typeahead();
