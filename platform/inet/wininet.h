// WinINet as the device offers it, over libcurl: internet, connection and
// request handles in the platform's handle table, synchronous and
// asynchronous HTTP requests with status callbacks, the URL cache, cookies,
// URL cracking and combining, and the error dialog.
//
// Asynchronous handles (INTERNET_FLAG_ASYNC on InternetOpen) come back at
// once; sending and reading answer ERROR_IO_PENDING and end with
// INTERNET_STATUS_REQUEST_COMPLETE. Status callbacks run on the module's
// own thread (the one that drives libcurl) with the handle's context, and
// never after InternetCloseHandle of that handle (or
// InternetSetStatusCallback with null) has returned. So neither call may be
// made while holding a lock that the callback takes. See README.md.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"
#include "platform/time/time.h"

using HINTERNET = LPVOID;
using LPHINTERNET = HINTERNET*;
using INTERNET_PORT = WORD;

#ifndef ERROR_IO_PENDING
#define ERROR_IO_PENDING 997L
#endif
#ifndef ERROR_CANCELLED
#define ERROR_CANCELLED 1223L
#endif

// Access types of InternetOpen.
#define INTERNET_OPEN_TYPE_PRECONFIG 0
#define INTERNET_OPEN_TYPE_DIRECT 1
#define INTERNET_OPEN_TYPE_PROXY 3
#define INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY 4

#define INTERNET_SERVICE_FTP 1
#define INTERNET_SERVICE_GOPHER 2
#define INTERNET_SERVICE_HTTP 3

#define INTERNET_INVALID_PORT_NUMBER 0
#define INTERNET_DEFAULT_FTP_PORT 21
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443

// Flags of InternetOpen, InternetConnect and HttpOpenRequest.
#define INTERNET_FLAG_RELOAD 0x80000000u
#define INTERNET_FLAG_RAW_DATA 0x40000000u
#define INTERNET_FLAG_EXISTING_CONNECT 0x20000000u
#define INTERNET_FLAG_ASYNC 0x10000000u
#define INTERNET_FLAG_PASSIVE 0x08000000u
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000u
#define INTERNET_FLAG_DONT_CACHE INTERNET_FLAG_NO_CACHE_WRITE
#define INTERNET_FLAG_MAKE_PERSISTENT 0x02000000u
#define INTERNET_FLAG_FROM_CACHE 0x01000000u
#define INTERNET_FLAG_OFFLINE INTERNET_FLAG_FROM_CACHE
#define INTERNET_FLAG_SECURE 0x00800000u
#define INTERNET_FLAG_KEEP_CONNECTION 0x00400000u
#define INTERNET_FLAG_NO_AUTO_REDIRECT 0x00200000u
#define INTERNET_FLAG_READ_PREFETCH 0x00100000u
#define INTERNET_FLAG_NO_COOKIES 0x00080000u
#define INTERNET_FLAG_NO_AUTH 0x00040000u
#define INTERNET_FLAG_CACHE_IF_NET_FAIL 0x00010000u
#define INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP 0x00008000u
#define INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS 0x00004000u
#define INTERNET_FLAG_IGNORE_CERT_DATE_INVALID 0x00002000u
#define INTERNET_FLAG_IGNORE_CERT_CN_INVALID 0x00001000u
#define INTERNET_FLAG_RESYNCHRONIZE 0x00000800u
#define INTERNET_FLAG_HYPERLINK 0x00000400u
#define INTERNET_FLAG_NO_UI 0x00000200u
#define INTERNET_FLAG_PRAGMA_NOCACHE 0x00000100u
#define INTERNET_FLAG_CACHE_ASYNC 0x00000080u
#define INTERNET_FLAG_FORMS_SUBMIT 0x00000040u
#define INTERNET_FLAG_FWD_BACK 0x00000020u
#define INTERNET_FLAG_NEED_FILE 0x00000010u
#define INTERNET_FLAG_TRANSFER_BINARY 0x00000002u

// INTERNET_OPTION_SECURITY_FLAGS.
#define SECURITY_FLAG_SECURE 0x00000001u
#define SECURITY_FLAG_IGNORE_REVOCATION 0x00000080u
#define SECURITY_FLAG_IGNORE_UNKNOWN_CA 0x00000100u
#define SECURITY_FLAG_IGNORE_WRONG_USAGE 0x00000200u
#define SECURITY_FLAG_IGNORE_CERT_CN_INVALID 0x00001000u
#define SECURITY_FLAG_IGNORE_CERT_DATE_INVALID 0x00002000u
#define SECURITY_FLAG_IGNORE_REDIRECT_TO_HTTPS 0x00004000u
#define SECURITY_FLAG_IGNORE_REDIRECT_TO_HTTP 0x00008000u
#define SECURITY_SET_MASK 0x0000F380u

// Status callback.
using INTERNET_STATUS_CALLBACK = void (*)(HINTERNET handle, DWORD_PTR context, DWORD status,
                                          LPVOID information, DWORD informationLength);
using LPINTERNET_STATUS_CALLBACK = INTERNET_STATUS_CALLBACK*;
#define INTERNET_INVALID_STATUS_CALLBACK (reinterpret_cast<INTERNET_STATUS_CALLBACK>(-1L))

struct INTERNET_ASYNC_RESULT {
  DWORD_PTR dwResult;
  DWORD dwError;
};
using LPINTERNET_ASYNC_RESULT = INTERNET_ASYNC_RESULT*;

#define INTERNET_STATUS_RESOLVING_NAME 10
#define INTERNET_STATUS_NAME_RESOLVED 11
#define INTERNET_STATUS_CONNECTING_TO_SERVER 20
#define INTERNET_STATUS_CONNECTED_TO_SERVER 21
#define INTERNET_STATUS_SENDING_REQUEST 30
#define INTERNET_STATUS_REQUEST_SENT 31
#define INTERNET_STATUS_RECEIVING_RESPONSE 40
#define INTERNET_STATUS_RESPONSE_RECEIVED 41
#define INTERNET_STATUS_CTL_RESPONSE_RECEIVED 42
#define INTERNET_STATUS_PREFETCH 43
#define INTERNET_STATUS_CLOSING_CONNECTION 50
#define INTERNET_STATUS_CONNECTION_CLOSED 51
#define INTERNET_STATUS_HANDLE_CREATED 60
#define INTERNET_STATUS_HANDLE_CLOSING 70
#define INTERNET_STATUS_DETECTING_PROXY 80
#define INTERNET_STATUS_REQUEST_COMPLETE 100
#define INTERNET_STATUS_REDIRECT 110
#define INTERNET_STATUS_INTERMEDIATE_RESPONSE 120
#define INTERNET_STATUS_USER_INPUT_REQUIRED 140
#define INTERNET_STATUS_STATE_CHANGE 200
#define INTERNET_STATUS_COOKIE_SENT 320
#define INTERNET_STATUS_COOKIE_RECEIVED 321
#define INTERNET_STATUS_PRIVACY_IMPACTED 324
#define INTERNET_STATUS_P3P_HEADER 325
#define INTERNET_STATUS_P3P_POLICYREF 326
#define INTERNET_STATUS_COOKIE_HISTORY 327

// Error numbers.
#define INTERNET_ERROR_BASE 12000
#define ERROR_INTERNET_OUT_OF_HANDLES 12001
#define ERROR_INTERNET_TIMEOUT 12002
#define ERROR_INTERNET_EXTENDED_ERROR 12003
#define ERROR_INTERNET_INTERNAL_ERROR 12004
#define ERROR_INTERNET_INVALID_URL 12005
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007
#define ERROR_INTERNET_PROTOCOL_NOT_FOUND 12008
#define ERROR_INTERNET_INVALID_OPTION 12009
#define ERROR_INTERNET_BAD_OPTION_LENGTH 12010
#define ERROR_INTERNET_OPTION_NOT_SETTABLE 12011
#define ERROR_INTERNET_SHUTDOWN 12012
#define ERROR_INTERNET_INCORRECT_USER_NAME 12013
#define ERROR_INTERNET_INCORRECT_PASSWORD 12014
#define ERROR_INTERNET_LOGIN_FAILURE 12015
#define ERROR_INTERNET_INVALID_OPERATION 12016
#define ERROR_INTERNET_OPERATION_CANCELLED 12017
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018
#define ERROR_INTERNET_INCORRECT_HANDLE_STATE 12019
#define ERROR_INTERNET_NOT_PROXY_REQUEST 12020
#define ERROR_INTERNET_REGISTRY_VALUE_NOT_FOUND 12021
#define ERROR_INTERNET_BAD_REGISTRY_PARAMETER 12022
#define ERROR_INTERNET_NO_DIRECT_ACCESS 12023
#define ERROR_INTERNET_NO_CONTEXT 12024
#define ERROR_INTERNET_NO_CALLBACK 12025
#define ERROR_INTERNET_REQUEST_PENDING 12026
#define ERROR_INTERNET_INCORRECT_FORMAT 12027
#define ERROR_INTERNET_ITEM_NOT_FOUND 12028
#define ERROR_INTERNET_CANNOT_CONNECT 12029
#define ERROR_INTERNET_CONNECTION_ABORTED 12030
#define ERROR_INTERNET_CONNECTION_RESET 12031
#define ERROR_INTERNET_FORCE_RETRY 12032
#define ERROR_INTERNET_INVALID_PROXY_REQUEST 12033
#define ERROR_INTERNET_NEED_UI 12034
#define ERROR_INTERNET_HANDLE_EXISTS 12036
#define ERROR_INTERNET_SEC_CERT_DATE_INVALID 12037
#define ERROR_INTERNET_SEC_CERT_CN_INVALID 12038
#define ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR 12039
#define ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR 12040
#define ERROR_INTERNET_MIXED_SECURITY 12041
#define ERROR_INTERNET_CHG_POST_IS_NON_SECURE 12042
#define ERROR_INTERNET_POST_IS_NON_SECURE 12043
#define ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED 12044
#define ERROR_INTERNET_INVALID_CA 12045
#define ERROR_INTERNET_CLIENT_AUTH_NOT_SETUP 12046
#define ERROR_INTERNET_ASYNC_THREAD_FAILED 12047
#define ERROR_INTERNET_REDIRECT_SCHEME_CHANGE 12048
#define ERROR_INTERNET_DIALOG_PENDING 12049
#define ERROR_INTERNET_RETRY_DIALOG 12050
#define ERROR_INTERNET_HTTPS_HTTP_SUBMIT_REDIR 12052
#define ERROR_INTERNET_INSERT_CDROM 12053
#define ERROR_INTERNET_FORTEZZA_LOGIN_NEEDED 12054
#define ERROR_INTERNET_SEC_CERT_ERRORS 12055
#define ERROR_INTERNET_SEC_CERT_NO_REV 12056
#define ERROR_INTERNET_SEC_CERT_REV_FAILED 12057
#define ERROR_HTTP_HEADER_NOT_FOUND 12150
#define ERROR_HTTP_DOWNLEVEL_SERVER 12151
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152
#define ERROR_HTTP_INVALID_HEADER 12153
#define ERROR_HTTP_INVALID_QUERY_REQUEST 12154
#define ERROR_HTTP_HEADER_ALREADY_EXISTS 12155
#define ERROR_HTTP_REDIRECT_FAILED 12156
#define ERROR_INTERNET_SECURITY_CHANNEL_ERROR 12157
#define ERROR_INTERNET_UNABLE_TO_CACHE_FILE 12158
#define ERROR_INTERNET_TCPIP_NOT_INSTALLED 12159
#define ERROR_HTTP_NOT_REDIRECTED 12160
#define ERROR_HTTP_COOKIE_NEEDS_CONFIRMATION 12161
#define ERROR_HTTP_COOKIE_DECLINED 12162
#define ERROR_INTERNET_DISCONNECTED 12163
#define ERROR_INTERNET_SERVER_UNREACHABLE 12164
#define ERROR_INTERNET_PROXY_SERVER_UNREACHABLE 12165
#define ERROR_INTERNET_BAD_AUTO_PROXY_SCRIPT 12166
#define ERROR_INTERNET_UNABLE_TO_DOWNLOAD_SCRIPT 12167
#define ERROR_HTTP_REDIRECT_NEEDS_CONFIRMATION 12168
#define ERROR_INTERNET_SEC_INVALID_CERT 12169
#define ERROR_INTERNET_SEC_CERT_REVOKED 12170
#define ERROR_INTERNET_FAILED_DUETOSECURITYCHECK 12171

// Options.
#define INTERNET_OPTION_CALLBACK 1
#define INTERNET_OPTION_CONNECT_TIMEOUT 2
#define INTERNET_OPTION_CONNECT_RETRIES 3
#define INTERNET_OPTION_SEND_TIMEOUT 5
#define INTERNET_OPTION_RECEIVE_TIMEOUT 6
#define INTERNET_OPTION_HANDLE_TYPE 9
#define INTERNET_OPTION_PARENT_HANDLE 21
#define INTERNET_OPTION_REQUEST_FLAGS 23
#define INTERNET_OPTION_USERNAME 28
#define INTERNET_OPTION_PASSWORD 29
#define INTERNET_OPTION_SECURITY_FLAGS 31
#define INTERNET_OPTION_URL 34
#define INTERNET_OPTION_SECURITY_CERTIFICATE 35
#define INTERNET_OPTION_REFRESH 37
#define INTERNET_OPTION_PROXY 38
#define INTERNET_OPTION_SETTINGS_CHANGED 39
#define INTERNET_OPTION_VERSION 40
#define INTERNET_OPTION_USER_AGENT 41
#define INTERNET_OPTION_END_BROWSER_SESSION 42
#define INTERNET_OPTION_PROXY_USERNAME 43
#define INTERNET_OPTION_PROXY_PASSWORD 44
#define INTERNET_OPTION_CONTEXT_VALUE 45
#define INTERNET_OPTION_REQUEST_PRIORITY 58
// The project's own option of a request handle: the address (wide dotted
// text) its server's name stands for, checked by the caller; the request
// connects there instead of resolving the name again. Ignored through a
// proxy, which resolves the name itself. An empty text clears it.
#define INTERNET_OPTION_QX_SERVER_ADDRESS 0x51580001u

#define INTERNET_HANDLE_TYPE_INTERNET 1
#define INTERNET_HANDLE_TYPE_CONNECT_HTTP 3
#define INTERNET_HANDLE_TYPE_HTTP_REQUEST 13

// The answer of INTERNET_OPTION_PROXY.
struct INTERNET_PROXY_INFO {
  DWORD dwAccessType;
  LPCWSTR lpszProxy;
  LPCWSTR lpszProxyBypass;
};
struct INTERNET_VERSION_INFO {
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
};

// HttpQueryInfo levels and modifiers.
#define HTTP_QUERY_MIME_VERSION 0
#define HTTP_QUERY_CONTENT_TYPE 1
#define HTTP_QUERY_CONTENT_TRANSFER_ENCODING 2
#define HTTP_QUERY_CONTENT_ID 3
#define HTTP_QUERY_CONTENT_DESCRIPTION 4
#define HTTP_QUERY_CONTENT_LENGTH 5
#define HTTP_QUERY_CONTENT_LANGUAGE 6
#define HTTP_QUERY_ALLOW 7
#define HTTP_QUERY_PUBLIC 8
#define HTTP_QUERY_DATE 9
#define HTTP_QUERY_EXPIRES 10
#define HTTP_QUERY_LAST_MODIFIED 11
#define HTTP_QUERY_MESSAGE_ID 12
#define HTTP_QUERY_URI 13
#define HTTP_QUERY_DERIVED_FROM 14
#define HTTP_QUERY_COST 15
#define HTTP_QUERY_LINK 16
#define HTTP_QUERY_PRAGMA 17
#define HTTP_QUERY_VERSION 18
#define HTTP_QUERY_STATUS_CODE 19
#define HTTP_QUERY_STATUS_TEXT 20
#define HTTP_QUERY_RAW_HEADERS 21
#define HTTP_QUERY_RAW_HEADERS_CRLF 22
#define HTTP_QUERY_CONNECTION 23
#define HTTP_QUERY_ACCEPT 24
#define HTTP_QUERY_ACCEPT_CHARSET 25
#define HTTP_QUERY_ACCEPT_ENCODING 26
#define HTTP_QUERY_ACCEPT_LANGUAGE 27
#define HTTP_QUERY_AUTHORIZATION 28
#define HTTP_QUERY_CONTENT_ENCODING 29
#define HTTP_QUERY_FORWARDED 30
#define HTTP_QUERY_FROM 31
#define HTTP_QUERY_IF_MODIFIED_SINCE 32
#define HTTP_QUERY_LOCATION 33
#define HTTP_QUERY_ORIG_URI 34
#define HTTP_QUERY_REFERER 35
#define HTTP_QUERY_RETRY_AFTER 36
#define HTTP_QUERY_SERVER 37
#define HTTP_QUERY_TITLE 38
#define HTTP_QUERY_USER_AGENT 39
#define HTTP_QUERY_WWW_AUTHENTICATE 40
#define HTTP_QUERY_PROXY_AUTHENTICATE 41
#define HTTP_QUERY_ACCEPT_RANGES 42
#define HTTP_QUERY_SET_COOKIE 43
#define HTTP_QUERY_COOKIE 44
#define HTTP_QUERY_REQUEST_METHOD 45
#define HTTP_QUERY_REFRESH 46
#define HTTP_QUERY_CONTENT_DISPOSITION 47
#define HTTP_QUERY_AGE 48
#define HTTP_QUERY_CACHE_CONTROL 49
#define HTTP_QUERY_CONTENT_BASE 50
#define HTTP_QUERY_CONTENT_LOCATION 51
#define HTTP_QUERY_CONTENT_MD5 52
#define HTTP_QUERY_CONTENT_RANGE 53
#define HTTP_QUERY_ETAG 54
#define HTTP_QUERY_HOST 55
#define HTTP_QUERY_IF_MATCH 56
#define HTTP_QUERY_IF_NONE_MATCH 57
#define HTTP_QUERY_IF_RANGE 58
#define HTTP_QUERY_IF_UNMODIFIED_SINCE 59
#define HTTP_QUERY_MAX_FORWARDS 60
#define HTTP_QUERY_PROXY_AUTHORIZATION 61
#define HTTP_QUERY_RANGE 62
#define HTTP_QUERY_TRANSFER_ENCODING 63
#define HTTP_QUERY_UPGRADE 64
#define HTTP_QUERY_VARY 65
#define HTTP_QUERY_VIA 66
#define HTTP_QUERY_WARNING 67
#define HTTP_QUERY_EXPECT 68
#define HTTP_QUERY_PROXY_CONNECTION 69
#define HTTP_QUERY_UNLESS_MODIFIED_SINCE 70
#define HTTP_QUERY_P3P 80
#define HTTP_QUERY_CUSTOM 65535
#define HTTP_QUERY_HEADER_MASK 0x0000FFFFu
#define HTTP_QUERY_FLAG_COALESCE 0x10000000u
#define HTTP_QUERY_FLAG_NUMBER 0x20000000u
#define HTTP_QUERY_FLAG_SYSTEMTIME 0x40000000u
#define HTTP_QUERY_FLAG_REQUEST_HEADERS 0x80000000u

// HttpAddRequestHeaders modifiers.
#define HTTP_ADDREQ_INDEX_MASK 0x0000FFFFu
#define HTTP_ADDREQ_FLAGS_MASK 0xFFFF0000u
#define HTTP_ADDREQ_FLAG_ADD_IF_NEW 0x10000000u
#define HTTP_ADDREQ_FLAG_ADD 0x20000000u
#define HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA 0x40000000u
#define HTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON 0x01000000u
#define HTTP_ADDREQ_FLAG_COALESCE HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA
#define HTTP_ADDREQ_FLAG_REPLACE 0x80000000u

// URLs.
enum INTERNET_SCHEME {
  INTERNET_SCHEME_PARTIAL = -2,
  INTERNET_SCHEME_UNKNOWN = -1,
  INTERNET_SCHEME_DEFAULT = 0,
  INTERNET_SCHEME_FTP,
  INTERNET_SCHEME_GOPHER,
  INTERNET_SCHEME_HTTP,
  INTERNET_SCHEME_HTTPS,
  INTERNET_SCHEME_FILE,
  INTERNET_SCHEME_NEWS,
  INTERNET_SCHEME_MAILTO,
  INTERNET_SCHEME_SOCKS,
  INTERNET_SCHEME_JAVASCRIPT,
  INTERNET_SCHEME_VBSCRIPT,
  INTERNET_SCHEME_RES,
};

// A component with a null pointer and a non-zero length is answered as a
// pointer into the given URL; with a buffer it is copied (the length is the
// buffer's size in characters on the way in, the text's length without the
// terminator on the way out); a zero length leaves it out.
struct URL_COMPONENTSW {
  DWORD dwStructSize;
  LPWSTR lpszScheme;
  DWORD dwSchemeLength;
  INTERNET_SCHEME nScheme;
  LPWSTR lpszHostName;
  DWORD dwHostNameLength;
  INTERNET_PORT nPort;
  LPWSTR lpszUserName;
  DWORD dwUserNameLength;
  LPWSTR lpszPassword;
  DWORD dwPasswordLength;
  LPWSTR lpszUrlPath;
  DWORD dwUrlPathLength;
  LPWSTR lpszExtraInfo;
  DWORD dwExtraInfoLength;
};
using LPURL_COMPONENTSW = URL_COMPONENTSW*;
using URL_COMPONENTS = URL_COMPONENTSW;
// The size the device's 32-bit callers put in dwStructSize; accepted too.
#define QX_URL_COMPONENTS_DEVICE_SIZE 60

#define ICU_ESCAPE 0x80000000u
#define ICU_USERNAME 0x40000000u
#define ICU_NO_ENCODE 0x20000000u
#define ICU_DECODE 0x10000000u
#define ICU_NO_META 0x08000000u
#define ICU_ENCODE_SPACES_ONLY 0x04000000u
#define ICU_BROWSER_MODE 0x02000000u
#define ICU_ENCODE_PERCENT 0x00001000u

// URL cache.
#define NORMAL_CACHE_ENTRY 0x00000001u
#define STICKY_CACHE_ENTRY 0x00000004u
#define EDITED_CACHE_ENTRY 0x00000008u
#define TRACK_OFFLINE_CACHE_ENTRY 0x00000010u
#define TRACK_ONLINE_CACHE_ENTRY 0x00000020u
#define SPARSE_CACHE_ENTRY 0x00010000u
#define COOKIE_CACHE_ENTRY 0x00100000u
#define URLHISTORY_CACHE_ENTRY 0x00200000u

// The record and its texts lie wholly inside the caller's buffer; the
// header text is dwHeaderInfoSize characters followed by a terminator.
struct INTERNET_CACHE_ENTRY_INFOW {
  DWORD dwStructSize;
  LPWSTR lpszSourceUrlName;
  LPWSTR lpszLocalFileName;
  DWORD CacheEntryType;
  DWORD dwUseCount;
  DWORD dwHitRate;
  DWORD dwSizeLow;
  DWORD dwSizeHigh;
  FILETIME LastModifiedTime;
  FILETIME ExpireTime;
  FILETIME LastAccessTime;
  FILETIME LastSyncTime;
  LPWSTR lpHeaderInfo;
  DWORD dwHeaderInfoSize;
  LPWSTR lpszFileExtension;
  union {
    DWORD dwReserved;
    DWORD dwExitTime;
  };
};
using LPINTERNET_CACHE_ENTRY_INFOW = INTERNET_CACHE_ENTRY_INFOW*;
using INTERNET_CACHE_ENTRY_INFO = INTERNET_CACHE_ENTRY_INFOW;
using LPINTERNET_CACHE_ENTRY_INFO = LPINTERNET_CACHE_ENTRY_INFOW;

// InternetErrorDlg.
#define FLAGS_ERROR_UI_FILTER_FOR_ERRORS 0x01u
#define FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS 0x02u
#define FLAGS_ERROR_UI_FLAGS_GENERATE_DATA 0x04u
#define FLAGS_ERROR_UI_FLAGS_NO_UI 0x08u
#define FLAGS_ERROR_UI_SERIALIZE_DIALOGS 0x10u

// Handles.
HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass,
                        DWORD flags);
HINTERNET InternetConnectW(HINTERNET session, LPCWSTR serverName, INTERNET_PORT port,
                           LPCWSTR userName, LPCWSTR password, DWORD service, DWORD flags,
                           DWORD_PTR context);
HINTERNET HttpOpenRequestW(HINTERNET connect, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                           LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags,
                           DWORD_PTR context);
BOOL InternetCloseHandle(HINTERNET handle);
INTERNET_STATUS_CALLBACK InternetSetStatusCallbackW(HINTERNET handle,
                                                    INTERNET_STATUS_CALLBACK callback);

// Requests.
BOOL HttpAddRequestHeadersW(HINTERNET request, LPCWSTR headers, DWORD headersLength,
                            DWORD modifiers);
BOOL HttpSendRequestW(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength);
BOOL HttpEndRequestW(HINTERNET request, LPVOID buffersOut, DWORD flags, DWORD_PTR context);
// Sizes in bytes; a text answer is wide. A buffer too small gives
// ERROR_INSUFFICIENT_BUFFER and the size needed, terminator included.
BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                    LPDWORD index);
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, LPDWORD read);

// Options; texts are wide, lengths of texts set are in characters.
BOOL InternetSetOptionW(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength);
BOOL InternetQueryOptionW(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD bufferLength);
BOOL InternetGetLastResponseInfoW(LPDWORD error, LPWSTR buffer, LPDWORD bufferLength);

// URLs (lengths in characters).
BOOL InternetCrackUrlW(LPCWSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTSW components);
BOOL InternetCombineUrlW(LPCWSTR baseUrl, LPCWSTR relativeUrl, LPWSTR buffer,
                         LPDWORD bufferLength, DWORD flags);

// Cookies (sizes in characters). Without INTERNET_COOKIE_HTTPONLY a cookie
// that is HttpOnly, or that would replace or stand beside an HttpOnly one
// the URL's host receives, is declined (ERROR_HTTP_COOKIE_DECLINED): only
// servers, and the client itself, set those.
#define INTERNET_COOKIE_HTTPONLY 0x00002000u
#define COOKIE_STATE_UNKNOWN 0u
#define COOKIE_STATE_ACCEPT 1u
BOOL InternetSetCookieW(LPCWSTR url, LPCWSTR cookieName, LPCWSTR cookieData);
DWORD InternetSetCookieExW(LPCWSTR url, LPCWSTR cookieName, LPCWSTR cookieData, DWORD flags, DWORD_PTR reserved);
BOOL InternetGetCookieW(LPCWSTR url, LPCWSTR cookieName, LPWSTR cookieData, LPDWORD size);

// URL cache (entry sizes in bytes).
BOOL CreateUrlCacheEntryW(LPCWSTR url, DWORD expectedFileSize, LPCWSTR fileExtension,
                          LPWSTR fileName, DWORD reserved);
BOOL CommitUrlCacheEntryW(LPCWSTR url, LPCWSTR localFileName, FILETIME expireTime,
                          FILETIME lastModifiedTime, DWORD cacheEntryType, LPWSTR headerInfo,
                          DWORD headerSize, LPCWSTR fileExtension, LPCWSTR originalUrl);
BOOL GetUrlCacheEntryInfoW(LPCWSTR url, LPINTERNET_CACHE_ENTRY_INFOW info, LPDWORD size);
BOOL RetrieveUrlCacheEntryFileW(LPCWSTR url, LPINTERNET_CACHE_ENTRY_INFOW info, LPDWORD size,
                                DWORD reserved);
BOOL UnlockUrlCacheEntryFileW(LPCWSTR url, DWORD reserved);
BOOL DeleteUrlCacheEntryW(LPCWSTR url);
HANDLE FindFirstUrlCacheEntryW(LPCWSTR pattern, LPINTERNET_CACHE_ENTRY_INFOW info, LPDWORD size);
BOOL FindNextUrlCacheEntryW(HANDLE find, LPINTERNET_CACHE_ENTRY_INFOW info, LPDWORD size);
BOOL FindCloseUrlCache(HANDLE find);

// The error dialog: credentials, certificates, and the answers the callers
// rely on for other errors (see README.md).
DWORD InternetErrorDlg(HWND window, HINTERNET request, DWORD error, DWORD flags, LPVOID* data);

#define InternetOpen InternetOpenW
#define InternetConnect InternetConnectW
#define HttpOpenRequest HttpOpenRequestW
#define InternetSetStatusCallback InternetSetStatusCallbackW
#define HttpAddRequestHeaders HttpAddRequestHeadersW
#define HttpSendRequest HttpSendRequestW
#define HttpEndRequest HttpEndRequestW
#define HttpQueryInfo HttpQueryInfoW
#define InternetSetOption InternetSetOptionW
#define InternetQueryOption InternetQueryOptionW
#define InternetGetLastResponseInfo InternetGetLastResponseInfoW
#define InternetCrackUrl InternetCrackUrlW
#define InternetCombineUrl InternetCombineUrlW
#define InternetSetCookie InternetSetCookieW
#define InternetGetCookie InternetGetCookieW
#define CreateUrlCacheEntry CreateUrlCacheEntryW
#define CommitUrlCacheEntry CommitUrlCacheEntryW
#define GetUrlCacheEntryInfo GetUrlCacheEntryInfoW
#define RetrieveUrlCacheEntryFile RetrieveUrlCacheEntryFileW
#define UnlockUrlCacheEntryFile UnlockUrlCacheEntryFileW
#define DeleteUrlCacheEntry DeleteUrlCacheEntryW
#define FindFirstUrlCacheEntry FindFirstUrlCacheEntryW
#define FindNextUrlCacheEntry FindNextUrlCacheEntryW

// Test control.
namespace qx::inet {

// The dialogs' captions and control ids, for automation.
inline constexpr char16_t kCredentialsCaption[] = u"Enter Network Password";
inline constexpr char16_t kCertificateCaption[] = u"Security Alert";
constexpr int kDialogSiteText = 1101;     // what asks: the site or proxy and realm
constexpr int kDialogUserName = 1102;     // credentials: user name edit
constexpr int kDialogPassword = 1103;     // credentials: password edit
constexpr int kDialogProblemText = 1111;  // certificate: what is wrong with it
constexpr int kDialogSubject = 1112;
constexpr int kDialogIssuer = 1113;
constexpr int kDialogValidFrom = 1114;
constexpr int kDialogValidTo = 1115;
constexpr int kDialogFingerprint = 1116;  // SHA-1 of the certificate, hexadecimal pairs

// InternetErrorDlg takes the next queued answer, if any, without a dialog.
void QueueErrorDialogAnswer(DWORD answer);
struct ErrorDialogRecord {
  DWORD error;
  DWORD flags;
  DWORD answer;
  bool shown;  // a dialog was put up (not a queued or fixed answer)
};
std::vector<ErrorDialogRecord> TakeErrorDialogs();

// A certificate authority (a PEM file) trusted besides the system's.
bool TrustCertificateAuthority(const std::string& pemFile);

// The most body bytes one request has held at once since it was sent.
size_t PeakBufferedBytes(HINTERNET request);
// Bytes a request holds before it stops reading from the network.
constexpr size_t kBodyBufferLimit = 256 * 1024;
// A response header block above this ends the request with
// ERROR_HTTP_INVALID_SERVER_RESPONSE; a Set-Cookie text above
// kCookieTextLimit with ERROR_HTTP_COOKIE_DECLINED.
constexpr size_t kHeaderBlockLimit = 64 * 1024;
constexpr size_t kCookieTextLimit = 4096;

// Closes every handle, forgets cookies, accepted certificates, trusted
// authorities, queued answers and the cache held in memory.
void ResetForTest();
// Open internet handles of all kinds.
size_t OpenHandleCount();

}  // namespace qx::inet
