// A small extension library for the tests: the common exports, with
// answers the test sets through exports of its own.
#include <cstdint>

namespace {

struct Info {
  int32_t major;
  int32_t minor;
  char16_t description[260];
};

uint32_t g_type = 2;
int32_t g_unloadWhenDone = 1;
const uint32_t* g_loggerLevel = nullptr;
int g_aboutCalls = 0;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) uint32_t GetTelnetExtensionType() { return g_type; }

__attribute__((visibility("default"))) int32_t GetExtensionInfo(Info* info) {
  if (!info) return 0;
  info->major = 1;
  info->minor = 2;
  const char16_t text[] = u"Test extension";
  for (unsigned i = 0; i < sizeof text / sizeof text[0]; ++i) info->description[i] = text[i];
  return 1;
}

__attribute__((visibility("default"))) int32_t UnloadWhenDone() { return g_unloadWhenDone; }

__attribute__((visibility("default"))) void QXLoggerDLLInit(const uint32_t* level, void*, void*,
                                                            void*, void*) {
  g_loggerLevel = level;
}

__attribute__((visibility("default"))) int32_t GetAboutPropSheet(void* page) {
  ++g_aboutCalls;
  return 1;
}

// Test control.
__attribute__((visibility("default"))) void QxTestExtSet(uint32_t type, int32_t unloadWhenDone) {
  g_type = type;
  g_unloadWhenDone = unloadWhenDone;
}
__attribute__((visibility("default"))) const uint32_t* QxTestExtLoggerLevel() {
  return g_loggerLevel;
}
__attribute__((visibility("default"))) int QxTestExtAboutCalls() { return g_aboutCalls; }
}
