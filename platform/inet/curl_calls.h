// libcurl's calls, bound by name when the module first needs them: a
// program that fetches nothing does not load libcurl nor what it brings
// with it (TLS, Kerberos, LDAP, SASL, RTMP and SSH libraries, about 20 in
// all). Private to the module.
#pragma once

#include <curl/curl.h>

#include <string>

namespace qx::inet {

struct CurlCalls {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL* easy, CURLoption option, ...);
  CURLcode (*easy_getinfo)(CURL* easy, CURLINFO info, ...);
  CURLcode (*easy_pause)(CURL* easy, int mask);
  void (*easy_cleanup)(CURL* easy);
  const char* (*easy_strerror)(CURLcode code);
  CURLM* (*multi_init)();
  CURLMcode (*multi_add_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_perform)(CURLM* multi, int* running);
  CURLMsg* (*multi_info_read)(CURLM* multi, int* left);
  CURLMcode (*multi_poll)(CURLM* multi, struct curl_waitfd* extra, unsigned count, int timeoutMs, int* ready);
  CURLMcode (*multi_wakeup)(CURLM* multi);
  struct curl_slist* (*slist_append)(struct curl_slist* list, const char* text);
  void (*slist_free_all)(struct curl_slist* list);
  CURLSH* (*share_init)();
  CURLSHcode (*share_setopt)(CURLSH* share, CURLSHoption option, ...);
};

// The calls, libcurl loaded and its global set-up done at the first. When
// libcurl cannot be loaded (the loader's reason is written to standard
// error once, as a missing library at the program's start was), the
// calls are stand-ins: no handle is made, every transfer fails with
// CURLE_FAILED_INIT and the reason as its text, and the engine's thread
// still waits and wakes.
const CurlCalls& Curl();
// Test control, before the first call: the library loaded instead of
// libcurl's.
void SetCurlLibraryForTest(const std::string& name);

}  // namespace qx::inet
