// URL monikers: pluggable protocol handlers per scheme, the bind
// information a protocol reads from its caller, MIME sniffing and the user
// agent. The binding driver that runs protocols for the HTML engine is in
// binding.h.
#pragma once

#include <string>

#include "platform/com/com.h"

// Result codes of URL monikers.
#define INET_E_INVALID_URL ((HRESULT)0x800C0002)
#define INET_E_NO_SESSION ((HRESULT)0x800C0003)
#define INET_E_CANNOT_CONNECT ((HRESULT)0x800C0004)
#define INET_E_RESOURCE_NOT_FOUND ((HRESULT)0x800C0005)
#define INET_E_OBJECT_NOT_FOUND ((HRESULT)0x800C0006)
#define INET_E_DATA_NOT_AVAILABLE ((HRESULT)0x800C0007)
#define INET_E_DOWNLOAD_FAILURE ((HRESULT)0x800C0008)
#define INET_E_AUTHENTICATION_REQUIRED ((HRESULT)0x800C0009)
#define INET_E_NO_VALID_MEDIA ((HRESULT)0x800C000A)
#define INET_E_CONNECTION_TIMEOUT ((HRESULT)0x800C000B)
#define INET_E_INVALID_REQUEST ((HRESULT)0x800C000C)
#define INET_E_UNKNOWN_PROTOCOL ((HRESULT)0x800C000D)
#define INET_E_SECURITY_PROBLEM ((HRESULT)0x800C000E)
#define INET_E_CANNOT_LOAD_DATA ((HRESULT)0x800C000F)
#define INET_E_CANNOT_INSTANTIATE_OBJECT ((HRESULT)0x800C0010)
#define INET_E_USE_DEFAULT_PROTOCOLHANDLER ((HRESULT)0x800C0011)
#define INET_E_REDIRECT_FAILED ((HRESULT)0x800C0014)
#define INET_E_USE_DEFAULT_SETTING ((HRESULT)0x800C0012)

// Bind flags (BINDINFO's grfBINDF).
#define BINDF_ASYNCHRONOUS 0x00000001
#define BINDF_ASYNCSTORAGE 0x00000002
#define BINDF_NOPROGRESSIVERENDERING 0x00000004
#define BINDF_OFFLINEOPERATION 0x00000008
#define BINDF_GETNEWESTVERSION 0x00000010
#define BINDF_NOWRITECACHE 0x00000020
#define BINDF_NEEDFILE 0x00000040
#define BINDF_PULLDATA 0x00000080
#define BINDF_IGNORESECURITYPROBLEM 0x00000100
#define BINDF_RESYNCHRONIZE 0x00000200
#define BINDF_HYPERLINK 0x00000400
#define BINDF_NO_UI 0x00000800
#define BINDF_SILENTOPERATION 0x00001000
#define BINDF_PRAGMA_NO_CACHE 0x00002000
#define BINDF_FORMS_SUBMIT 0x00040000
#define BINDF_GETFROMCACHE_IF_NET_FAIL 0x00080000
#define BINDF_FWD_BACK 0x00200000

#define BINDVERB_GET 0
#define BINDVERB_POST 1
#define BINDVERB_PUT 2
#define BINDVERB_CUSTOM 3

// Bind strings (IInternetBindInfo::GetBindString).
#define BINDSTRING_HEADERS 1
#define BINDSTRING_ACCEPT_MIMES 2
#define BINDSTRING_USER_AGENT 10
#define BINDSTRING_POST_DATA_MIME 13
#define BINDSTRING_URL 14

// Progress statuses (IInternetProtocolSink::ReportProgress).
#define BINDSTATUS_FINDINGRESOURCE 1
#define BINDSTATUS_CONNECTING 2
#define BINDSTATUS_REDIRECTING 3
#define BINDSTATUS_BEGINDOWNLOADDATA 4
#define BINDSTATUS_DOWNLOADINGDATA 5
#define BINDSTATUS_ENDDOWNLOADDATA 6
#define BINDSTATUS_SENDINGREQUEST 11
#define BINDSTATUS_MIMETYPEAVAILABLE 13
#define BINDSTATUS_CACHEFILENAMEAVAILABLE 14
#define BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE 22
#define BINDSTATUS_POLICY_HREF 43
#define BINDSTATUS_P3P_HEADER 44

// Data notifications (IInternetProtocolSink::ReportData).
#define BSCF_FIRSTDATANOTIFICATION 0x01
#define BSCF_INTERMEDIATEDATANOTIFICATION 0x02
#define BSCF_LASTDATANOTIFICATION 0x04
#define BSCF_DATAFULLYAVAILABLE 0x08
#define BSCF_AVAILABLEDATASIZEUNKNOWN 0x10

// Start flags (IInternetProtocolRoot::Start).
#define PI_PARSE_URL 0x0001
#define PI_FILTER_MODE 0x0002
#define PI_FORCE_ASYNC 0x0004
#define PI_USE_WORKERTHREAD 0x0008
#define PI_MIMEVERIFICATION 0x0010

#define TYMED_NULL 0
#define TYMED_HGLOBAL 1
#define TYMED_FILE 2
#define TYMED_ISTREAM 4

struct STGMEDIUM {
  DWORD tymed;
  union {
    HGLOBAL hGlobal;
    LPOLESTR lpszFileName;
    IStream* pstm;
  };
  IUnknown* pUnkForRelease;
};
// Frees the medium's memory or releases its stream, then empties it.
void ReleaseStgMedium(STGMEDIUM* medium);

struct SECURITY_ATTRIBUTES_ {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};

struct BINDINFO {
  ULONG cbSize;
  LPWSTR szExtraInfo;
  STGMEDIUM stgmedData;  // the body to send (TYMED_HGLOBAL or TYMED_ISTREAM)
  DWORD grfBindInfoF;
  DWORD dwBindVerb;
  LPWSTR szCustomVerb;  // CoTaskMemAlloc'd
  DWORD cbstgmedData;   // the body's size in bytes
  DWORD dwOptions;
  DWORD dwOptionsFlags;
  DWORD dwCodePage;
  SECURITY_ATTRIBUTES_ securityAttributes;
  IID iid;
  IUnknown* pUnk;
  DWORD dwReserved;
};
// Frees what GetBindInfo handed out (texts, the medium) and empties it.
void ReleaseBindInfo(BINDINFO* info);

// What a protocol hands back through Switch to be given to Continue on the
// binding's thread. Its data stays the protocol's.
struct PROTOCOLDATA {
  DWORD grfFlags;
  DWORD dwState;
  LPVOID pData;
  ULONG cbData;
};

inline constexpr IID IID_IInternetProtocolRoot = {
    0x02D1FB90, 0xC017, 0x470F, {0x89, 0xCD, 0x37, 0x4B, 0x55, 0x52, 0x54, 0x13}};
inline constexpr IID IID_IInternetProtocol = {
    0xA378FF78, 0x8CA2, 0x47AF, {0x8E, 0x71, 0xFD, 0x35, 0x83, 0x65, 0x4C, 0xE3}};
inline constexpr IID IID_IInternetProtocolSink = {
    0xD485922E, 0x7429, 0x43F2, {0xBF, 0x31, 0x98, 0xFD, 0xDD, 0xE0, 0xBB, 0x5E}};
inline constexpr IID IID_IInternetBindInfo = {
    0x189BE6FE, 0x2625, 0x4E08, {0xA4, 0x44, 0xEB, 0xF7, 0x42, 0xD7, 0x5C, 0x05}};
inline constexpr IID IID_IInternetPriority = {
    0xE34BA26A, 0x503B, 0x4A35, {0x86, 0x5E, 0xA7, 0x14, 0x85, 0xD3, 0xE7, 0xE2}};
inline constexpr IID IID_IInternetSession = {
    0xFF1A6003, 0x59AA, 0x4871, {0x9A, 0x6F, 0x3E, 0xFF, 0x29, 0xED, 0xA2, 0x31}};
inline constexpr IID IID_IHttpNegotiate = {0x2B29476A, 0x2E16, 0x4099, {0x83, 0x9B, 0x90, 0xEA, 0x22, 0x77, 0x44, 0x0E}};

struct IInternetProtocolSink;
struct IInternetBindInfo;
struct IBindCtx;  // not used here: FindMimeFromData takes null
using LPBC = IBindCtx*;

struct IInternetProtocolRoot : IUnknown {
  static constexpr const IID& kIid = IID_IInternetProtocolRoot;
  virtual HRESULT Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo, DWORD flags,
                        ULONG_PTR reserved) = 0;
  virtual HRESULT Continue(PROTOCOLDATA* data) = 0;
  virtual HRESULT Abort(HRESULT reason, DWORD options) = 0;
  virtual HRESULT Terminate(DWORD options) = 0;
  virtual HRESULT Suspend() = 0;
  virtual HRESULT Resume() = 0;
};

struct IInternetProtocol : IInternetProtocolRoot {
  static constexpr const IID& kIid = IID_IInternetProtocol;
  virtual HRESULT Read(void* buffer, ULONG size, ULONG* read) = 0;
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;
  virtual HRESULT LockRequest(DWORD options) = 0;
  virtual HRESULT UnlockRequest() = 0;
};

struct IInternetProtocolSink : IUnknown {
  static constexpr const IID& kIid = IID_IInternetProtocolSink;
  virtual HRESULT Switch(PROTOCOLDATA* data) = 0;
  virtual HRESULT ReportProgress(ULONG status, LPCWSTR text) = 0;
  virtual HRESULT ReportData(DWORD flags, ULONG progress, ULONG progressMax) = 0;
  virtual HRESULT ReportResult(HRESULT result, DWORD error, LPCWSTR text) = 0;
};

struct IInternetBindInfo : IUnknown {
  static constexpr const IID& kIid = IID_IInternetBindInfo;
  virtual HRESULT GetBindInfo(DWORD* flags, BINDINFO* info) = 0;
  // Up to `count` texts of the kind, each CoTaskMemAlloc'd for the caller.
  virtual HRESULT GetBindString(ULONG kind, LPOLESTR* texts, ULONG count, ULONG* fetched) = 0;
};

struct IInternetPriority : IUnknown {
  static constexpr const IID& kIid = IID_IInternetPriority;
  virtual HRESULT SetPriority(LONG priority) = 0;
  virtual HRESULT GetPriority(LONG* priority) = 0;
};

struct IHttpNegotiate : IUnknown {
  static constexpr const IID& kIid = IID_IHttpNegotiate;
  // Extra request headers ("Name: value\r\n" lines, CoTaskMemAlloc'd) or null.
  virtual HRESULT BeginningTransaction(LPCWSTR url, LPCWSTR headers, DWORD reserved, LPWSTR* additional) = 0;
  virtual HRESULT OnResponse(DWORD status, LPCWSTR responseHeaders, LPCWSTR requestHeaders, LPWSTR* additional) = 0;
};

struct IInternetSession : IUnknown {
  static constexpr const IID& kIid = IID_IInternetSession;
  virtual HRESULT RegisterNameSpace(IClassFactory* factory, REFCLSID clsid, LPCWSTR scheme, ULONG patternCount,
                                    const LPCWSTR* patterns, DWORD reserved) = 0;
  virtual HRESULT UnregisterNameSpace(IClassFactory* factory, LPCWSTR scheme) = 0;
  virtual HRESULT RegisterMimeFilter(IClassFactory* factory, REFCLSID clsid, LPCWSTR type) = 0;
  virtual HRESULT UnregisterMimeFilter(IClassFactory* factory, LPCWSTR type) = 0;
  virtual HRESULT CreateBinding(LPBC context, LPCWSTR url, IUnknown* outer, IUnknown** inner,
                                IInternetProtocol** protocol, DWORD options) = 0;
  virtual HRESULT SetSessionOption(DWORD option, LPVOID buffer, DWORD length, DWORD reserved) = 0;
  virtual HRESULT GetSessionOption(DWORD option, LPVOID buffer, DWORD* length, DWORD reserved) = 0;
};

// The process's one internet session; `mode` and `reserved` must be 0.
HRESULT CoInternetGetSession(DWORD mode, IInternetSession** session, DWORD reserved);

// The type of `size` bytes of `buffer` (never read past `size`), with the
// URL and the caller's proposed type as hints; the answer is
// CoTaskMemAlloc'd. The rules are in README.md.
HRESULT FindMimeFromData(LPBC context, LPCWSTR url, LPVOID buffer, DWORD size, LPCWSTR proposed, DWORD flags,
                         LPWSTR* mimeType, DWORD reserved);

// The device's user agent text; a short buffer gives E_OUTOFMEMORY with
// the size needed (terminator included) in *size.
HRESULT ObtainUserAgentString(DWORD option, LPSTR buffer, DWORD* size);

namespace qx::inet {

// The device path a file: URL names, its escapes decoded; empty when it
// names none, or a path with a control character or bytes that are no UTF-8.
std::u16string DevicePathOfFileUrl(LPCWSTR url);
// A device file's type: its name's (.htm is a page, .txt text); a name of
// no known type is sniffed from its first bytes, but never as markup.
std::u16string DeviceFileType(const std::u16string& path, const void* data, size_t size);

// The newest factory registered for the scheme (compared without case),
// with a reference for the caller, or null.
IClassFactory* FindNameSpaceHandler(const WCHAR* scheme, size_t length);
// Test control: drops every registration (ResetForTest calls it).
void ForgetNameSpacesForTest();
// Test control: called on the caller's thread when a lookup found a
// factory, after the session let go of its lock (null: none).
void SetNameSpaceLookupHookForTest(void (*hook)(IClassFactory* found));

}  // namespace qx::inet
