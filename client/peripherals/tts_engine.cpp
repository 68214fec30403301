/*
 * Answers every request to speak with 0, after handing on a not-available notice.
 */
#include "client/peripherals/tts_engine.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

int Tts_engine_speak_ansi(int session, const char* text) {
  Warn_not_available_once(&g_warned, LOGMOD_EXTENSION, "Text-to-speech");
  return 0;
}
