// iphlpapi.so: the IP Helper library that the client binds by name. It
// only exports the platform's GetAdaptersInfo under its plain name.
#include "platform/net/iphlpapi.h"

extern "C" __attribute__((visibility("default"))) DWORD GetAdaptersInfo(void* info, ULONG* size) {
  return ::GetAdaptersInfo(static_cast<PIP_ADAPTER_INFO>(info), size);
}
