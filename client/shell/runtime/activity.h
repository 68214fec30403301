// User and host activity as the time-outs count it.
#pragma once
// Stamps the last activity time and kind (0 host data and other activity,
// 3 a key, which also stamps the last key time, 5 a wake-up).
void Note_activity(int kind);
