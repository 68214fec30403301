#pragma once

#include <string>

// Session 0 as a VT session of that size; false when it cannot be made.
bool Start_bench_vt_session(int rows, int columns);
// Host bytes for it, in the blocks a connection hands over.
void Feed_bench_vt_session(const std::string& bytes);
