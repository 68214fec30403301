#pragma once

// The 3270 and 5250 sessions of the whole-road benchmark, apart from the
// view's header as the VT side is.
enum class BenchHost { kVt, k3270, k5250 };

// Session 0 of that emulation, 24 x 80 or 27 x 132; false when it cannot
// be made.
bool Start_bench_host_session(BenchHost host, bool wide);
// One host screen of a full form for it, as the connection hands it over;
// the forms of consecutive rounds differ in every character of their text.
void Feed_bench_host_form(BenchHost host, bool wide, int round);
// Three rows of the form with new text, the rest as it was.
void Feed_bench_host_three_rows(BenchHost host, bool wide, int round);
// The screen size the session took.
void Bench_host_screen_size(BenchHost host, int* rows, int* columns);
