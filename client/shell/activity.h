// User and host activity as the time-outs count it.
#pragma once

// Notes activity of a kind (1 host data, 3 the user).
void Note_activity(int kind);
