// The device's connection services as its programs call them: the
// Connection Manager and the cellular line's equipment state (exported by
// "CellCore.dll"), the telephony line functions (exported by
// "coredll.dll") and device-management provisioning (DMProcessConfigXML,
// called directly). A program binds the library functions by name at run
// time, so the records and the function types the libraries export are
// declared here for both sides; the calls themselves are in qx::devices.
//
// Underneath is one back-end (connection_services.h): on Linux the model
// of a device, which tests set up and inspect.
#pragma once

#include "platform/com/guid.h"
#include "platform/core/strings.h"
#include "platform/core/wintypes.h"

// ---- Connection Manager ----

// The Internet destination, which every device lists.
inline constexpr GUID IID_DestNetInternet = {
    0x436EF144, 0xB4FB, 0x4863, {0xA0, 0x41, 0x8F, 0x90, 0x5A, 0x62, 0xC5, 0x72}};

// Connection statuses (CONNMGR_STATUS_*): bit 0x10 connected, 0x20 the
// disconnected group, 0x40 waiting, 0x80 going down.
#define CONNMGR_STATUS_UNKNOWN 0x00u
#define CONNMGR_STATUS_CONNECTED 0x10u
#define CONNMGR_STATUS_SUSPENDED 0x11u
#define CONNMGR_STATUS_DISCONNECTED 0x20u
#define CONNMGR_STATUS_CONNECTIONFAILED 0x21u
#define CONNMGR_STATUS_CONNECTIONCANCELED 0x22u
#define CONNMGR_STATUS_CONNECTIONDISABLED 0x23u
#define CONNMGR_STATUS_NOPATHTODESTINATION 0x24u
#define CONNMGR_STATUS_WAITINGFORPATH 0x25u
#define CONNMGR_STATUS_WAITINGFORPHONE 0x26u
#define CONNMGR_STATUS_PHONEOFF 0x27u
#define CONNMGR_STATUS_EXCLUSIVECONFLICT 0x28u
#define CONNMGR_STATUS_NORESOURCES 0x29u
#define CONNMGR_STATUS_CONNECTIONLINKFAILED 0x2Au
#define CONNMGR_STATUS_AUTHENTICATIONFAILED 0x2Bu
#define CONNMGR_STATUS_WAITINGCONNECTION 0x40u
#define CONNMGR_STATUS_WAITINGFORRESOURCE 0x41u
#define CONNMGR_STATUS_WAITINGFORNETWORK 0x42u
#define CONNMGR_STATUS_WAITINGDISCONNECTION 0x80u
#define CONNMGR_STATUS_WAITINGCONNECTIONABORT 0x81u

// CONNMGR_CONNECTIONINFO: what an establish asks for.
#define CONNMGR_PARAM_GUIDDESTNET 0x1u
#define CONNMGR_FLAG_NO_ERROR_MSGS 0x40u
#define CONNMGR_PRIORITY_USERINTERACTIVE 0x8000u

struct CONNMGR_CONNECTIONINFO {
  DWORD cbSize;  // sizeof the record (64 bytes on the device's 32-bit pointers)
  DWORD dwParams;
  DWORD dwFlags;
  DWORD dwPriority;
  BOOL bExclusive;
  BOOL bDisabled;
  GUID guidDestNet;
  HWND hWnd;
  UINT uMsg;
  LPARAM lParam;
  ULONG ulMaxCost;
  ULONG ulMinRcvBw;
  ULONG ulMaxConnLatency;
};

struct CONNMGR_DESTINATION_INFO {
  GUID guid;
  WCHAR szDescription[128];
  BOOL fSecure;
};

// The detailed status list: records chained by pNext, all inside the
// caller's buffer with the texts they point to.
#define CONNMGRDETAILEDSTATUS_VERSION 1u
#define CONNMGRDETAILEDSTATUS_PARAM_TYPE 0x1u
#define CONNMGRDETAILEDSTATUS_PARAM_SUBTYPE 0x2u
#define CONNMGRDETAILEDSTATUS_PARAM_DESTNET 0x10u
#define CONNMGRDETAILEDSTATUS_PARAM_DESCRIPTION 0x40u
#define CONNMGRDETAILEDSTATUS_PARAM_CONNSTATUS 0x100u
#define CM_CONNTYPE_CELLULAR 1u
// Cellular subtypes: packet data (GPRS-style) connections and dial-up
// (circuit) ones; a provisioned CM_GPRSEntries connection is the first, a
// CM_PPPEntries one the second.
#define CM_CONNSUBTYPE_CELLULAR_DIALUP 1u
#define CM_CONNSUBTYPE_CELLULAR_PACKET 2u

struct CONNMGR_CONNECTION_DETAILED_STATUS {
  CONNMGR_CONNECTION_DETAILED_STATUS* pNext;
  DWORD dwVer;
  DWORD dwParams;  // which of the fields below are valid
  DWORD dwType;
  DWORD dwSubtype;
  DWORD dwFlags;
  DWORD dwSecure;
  GUID guidDestNet;
  GUID guidSourceNet;
  WCHAR* szDescription;
  WCHAR* szAdapterName;
  DWORD dwConnectionStatus;
  DWORD dwSignalQuality;
};

// Reference types of ConnMgrMapConRef.
enum ConnMgrConRefTypeEnum { ConRefType_NAP = 0, ConRefType_PROXY = 1 };

using ConnMgrApiReadyEventFunction = HANDLE (*)();
using ConnMgrEnumDestinationsFunction = HRESULT (*)(int index, CONNMGR_DESTINATION_INFO* info);
using ConnMgrEstablishConnectionSyncFunction = HRESULT (*)(CONNMGR_CONNECTIONINFO* info, HANDLE* connection,
                                                           DWORD timeoutMs, DWORD* status);
using ConnMgrReleaseConnectionFunction = HRESULT (*)(HANDLE connection, LONG cache);
using ConnMgrMapConRefFunction = HRESULT (*)(ConnMgrConRefTypeEnum type, LPCWSTR reference, GUID* destination);
using ConnMgrQueryDetailedStatusFunction = HRESULT (*)(CONNMGR_CONNECTION_DETAILED_STATUS* buffer, DWORD* size);

// ---- Telephony lines ----

using HLINEAPP = DWORD;
using HLINE = DWORD;
using LINECALLBACK = void (*)(DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR param1,
                              DWORD_PTR param2, DWORD_PTR param3);

// Line results: 0 success, else one of these (negative as a LONG).
#define LINEERR_BADDEVICEID ((LONG)0x80000002)
#define LINEERR_INCOMPATIBLEAPIVERSION ((LONG)0x8000000C)
#define LINEERR_INVALAPPHANDLE ((LONG)0x80000015)
#define LINEERR_INVALLINEHANDLE ((LONG)0x8000002B)
#define LINEERR_INVALPOINTER ((LONG)0x80000035)
#define LINEERR_INVALPARAM ((LONG)0x80000032)
#define LINEERR_OPERATIONFAILED ((LONG)0x80000048)
#define LINEERR_OPERATIONUNAVAIL ((LONG)0x80000049)
#define LINEERR_STRUCTURETOOSMALL ((LONG)0x8000004D)

#define TAPI_CURRENT_VERSION 0x00020000u
#define LINEINITIALIZEEXOPTION_USEEVENT 2u
#define LINECALLPRIVILEGE_OWNER 4u
#define LINEMEDIAMODE_DATAMODEM 16u
#define LINEREGMODE_AUTOMATIC 1u
#define LINEOPFORMAT_NONE 0u

// Equipment states of a cellular line.
#define LINEEQUIPSTATE_MINIMUM 1u
#define LINEEQUIPSTATE_RXONLY 2u
#define LINEEQUIPSTATE_TXONLY 3u
#define LINEEQUIPSTATE_NOTXRX 4u
#define LINEEQUIPSTATE_FULL 5u
#define LINERADIOSTATE_OFF 1u
#define LINERADIOSTATE_ON 2u

struct LINEINITIALIZEEXPARAMS {
  DWORD dwTotalSize;
  DWORD dwNeededSize;
  DWORD dwUsedSize;
  DWORD dwOptions;
  HANDLE hEvent;  // with the use-event option: signalled when line messages wait
  DWORD dwCompletionKey;
};

struct LINEEXTENSIONID {
  DWORD dwExtensionID0;
  DWORD dwExtensionID1;
  DWORD dwExtensionID2;
  DWORD dwExtensionID3;
};

// A line device's capabilities: this fixed part, then the texts it points
// to by offset from the record's start (sizes in bytes, with the
// terminator). dwNeededSize is what the whole record takes; what did not
// fit into dwTotalSize is left out (its size and offset 0).
struct LINEDEVCAPS {
  DWORD dwTotalSize;
  DWORD dwNeededSize;
  DWORD dwUsedSize;
  DWORD dwProviderInfoSize;
  DWORD dwProviderInfoOffset;
  DWORD dwPermanentLineID;
  DWORD dwLineNameSize;
  DWORD dwLineNameOffset;
  DWORD dwStringFormat;  // 1: UTF-16
  DWORD dwNumAddresses;
  DWORD dwMediaModes;
};
#define STRINGFORMAT_UNICODE 1u

using lineInitializeExFunction = LONG (*)(HLINEAPP* app, HINSTANCE instance, LINECALLBACK callback,
                                          LPCWSTR appName, DWORD* deviceCount, DWORD* apiVersion,
                                          LINEINITIALIZEEXPARAMS* params);
using lineShutdownFunction = LONG (*)(HLINEAPP app);
using lineNegotiateAPIVersionFunction = LONG (*)(HLINEAPP app, DWORD device, DWORD lowVersion,
                                                 DWORD highVersion, DWORD* apiVersion,
                                                 LINEEXTENSIONID* extension);
using lineGetDevCapsFunction = LONG (*)(HLINEAPP app, DWORD device, DWORD apiVersion, DWORD extVersion,
                                        LINEDEVCAPS* caps);
using lineOpenFunction = LONG (*)(HLINEAPP app, DWORD device, HLINE* line, DWORD apiVersion,
                                  DWORD extVersion, DWORD_PTR callbackInstance, DWORD privileges,
                                  DWORD mediaModes, const void* callParams);
using lineCloseFunction = LONG (*)(HLINE line);
using lineRegisterFunction = LONG (*)(HLINE line, DWORD mode, LPCWSTR operatorName, DWORD format);
using lineUnregisterFunction = LONG (*)(HLINE line);
using lineGetEquipmentStateFunction = LONG (*)(HLINE line, DWORD* equipment, DWORD* radio);
using lineSetEquipmentStateFunction = LONG (*)(HLINE line, DWORD state);

// ---- Provisioning ----

#define CFGFLAG_PROCESS 0x1u
#define CONFIG_S_PROCESSINGCANCELED ((HRESULT)0x00042005)
#define CONFIG_E_OBJECTBUSY ((HRESULT)0x80042001)
#define CONFIG_E_CANCELTIMEOUT ((HRESULT)0x80042002)
#define CONFIG_E_ENTRYNOTFOUND ((HRESULT)0x80042004)
#define CONFIG_E_CSPEXCEPTION ((HRESULT)0x80042007)
#define CONFIG_E_TRANSACTIONINGFAILURE ((HRESULT)0x80042008)
#define CONFIG_E_BAD_XML ((HRESULT)0x80042009)

// Processes a "wap-provisioningdoc" document (UTF-16). With
// CFGFLAG_PROCESS its settings take effect: a "CM_GPRSEntries" or
// "CM_PPPEntries" characteristic creates or overwrites the connections it
// names, a "Registry" one writes its values (keys under "HKCU\" or
// "HKLM\"; parameters of datatype "integer" as DWORDs, others as texts).
// Nothing takes effect unless the whole document is valid. *output receives the
// processed document, allocated with new[]; the caller delete[]s it (null
// on failure). A document that does not parse, or whose root is not
// "wap-provisioningdoc", is CONFIG_E_BAD_XML; a characteristic the device
// has no handler for (or a malformed one) is CONFIG_E_CSPEXCEPTION.
HRESULT DMProcessConfigXML(LPCWSTR document, DWORD flags, LPWSTR* output);

namespace qx::devices {

// The library functions, under the names the libraries export them by
// (CellCore.so and coredll.so forward to these).
HANDLE ConnMgrApiReadyEvent();
HRESULT ConnMgrEnumDestinations(int index, CONNMGR_DESTINATION_INFO* info);
HRESULT ConnMgrEstablishConnectionSync(CONNMGR_CONNECTIONINFO* info, HANDLE* connection, DWORD timeoutMs,
                                       DWORD* status);
HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG cache);
HRESULT ConnMgrMapConRef(ConnMgrConRefTypeEnum type, LPCWSTR reference, GUID* destination);
HRESULT ConnMgrQueryDetailedStatus(CONNMGR_CONNECTION_DETAILED_STATUS* buffer, DWORD* size);

LONG lineInitializeEx(HLINEAPP* app, HINSTANCE instance, LINECALLBACK callback, LPCWSTR appName,
                      DWORD* deviceCount, DWORD* apiVersion, LINEINITIALIZEEXPARAMS* params);
LONG lineShutdown(HLINEAPP app);
LONG lineNegotiateAPIVersion(HLINEAPP app, DWORD device, DWORD lowVersion, DWORD highVersion,
                             DWORD* apiVersion, LINEEXTENSIONID* extension);
LONG lineGetDevCaps(HLINEAPP app, DWORD device, DWORD apiVersion, DWORD extVersion, LINEDEVCAPS* caps);
LONG lineOpen(HLINEAPP app, DWORD device, HLINE* line, DWORD apiVersion, DWORD extVersion,
              DWORD_PTR callbackInstance, DWORD privileges, DWORD mediaModes, const void* callParams);
LONG lineClose(HLINE line);
LONG lineRegister(HLINE line, DWORD mode, LPCWSTR operatorName, DWORD format);
LONG lineUnregister(HLINE line);
LONG lineGetEquipmentState(HLINE line, DWORD* equipment, DWORD* radio);
LONG lineSetEquipmentState(HLINE line, DWORD state);

}  // namespace qx::devices
