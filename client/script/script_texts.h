// Script texts in a session's display code page, as the emulations take
// them: two separate static buffers of 3000 bytes, each result valid until
// the next call of the same function. Main thread only.
#pragma once

constexpr int kScriptDisplayTextSize = 3000;

const char* Script_display_text1(int session, const char* text);
const char* Script_display_text2(int session, const char* text);
