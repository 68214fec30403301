// Until the voice engine client is built, it never becomes ready.
#include "client/peripherals/voice_engine.h"

#include "client/shell/standin_notice.h"

CVoiceEngineClient* g_pVoiceEngineClient = nullptr;

namespace {
bool g_warned = false;
}  // namespace

CVoiceEngineClient::CVoiceEngineClient() {
  Warn_not_available_once(&g_warned, LOGMOD_EXTENSION, "The voice engine client");
}
