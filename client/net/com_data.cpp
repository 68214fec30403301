#include "client/net/com_data.h"

#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_SERIAL, "Serial data"); }

}  // namespace

int Com_data_start(int flag) {
  Warn_once();
  return 0;
}

void Com_data_stop() {}

int Com_send(const BYTE* bytes, int length) {
  Warn_once();
  return 0;
}
