// The extended style of a top-level window that a click never brings
// forward or activates: the soft input panel and the on-screen keyboard.
// The pointer input (input.cpp) honours it.
#pragma once

#ifndef WS_EX_NOACTIVATE
#define WS_EX_NOACTIVATE 0x08000000L
#endif
