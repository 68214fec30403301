// The text-to-speech engine as the emulations use it.
#pragma once

// Queues a narrow text for speaking on the session; nonzero when queued.
int Tts_engine_speak_ansi(int session, const char* text);
