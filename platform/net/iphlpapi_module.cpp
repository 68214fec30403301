// iphlpapi.so: the IP Helper library that the client binds by name. It
// only exports the platform's functions under their plain names.
#define QX_ICMP_NO_GLOBALS
#include <type_traits>

#include "platform/net/icmp.h"
#include "platform/net/iphlpapi.h"

#define IPHLPAPI_EXPORT extern "C" __attribute__((visibility("default")))

// The platform's GetAdaptersInfo is a C++ function of the global
// namespace; the export, a C function of the same name and of the type
// callers bind it by (GetAdaptersInfoFunction), stands in a namespace of
// its own.
namespace qx::iphlpapi_exports {
IPHLPAPI_EXPORT DWORD GetAdaptersInfo(PIP_ADAPTER_INFO info, ULONG* size) { return ::GetAdaptersInfo(info, size); }
}  // namespace qx::iphlpapi_exports
static_assert(std::is_same_v<decltype(&qx::iphlpapi_exports::GetAdaptersInfo), GetAdaptersInfoFunction>);

// ICMP echo.
IPHLPAPI_EXPORT HANDLE IcmpCreateFile() { return qx::net::IcmpOpen(); }
IPHLPAPI_EXPORT BOOL IcmpCloseHandle(HANDLE handle) { return qx::net::IcmpClose(handle); }
IPHLPAPI_EXPORT DWORD IcmpSendEcho(HANDLE handle, IPAddr destination, LPVOID requestData, WORD requestSize,
                                   void* options, LPVOID replyBuffer, DWORD replySize, DWORD timeout) {
  return qx::net::IcmpEcho(handle, destination, requestData, requestSize,
                           static_cast<PIP_OPTION_INFORMATION>(options), replyBuffer, replySize, timeout);
}
