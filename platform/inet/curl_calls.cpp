#include "platform/inet/curl_calls.h"

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace qx::inet {
namespace {

// libcurl's ABI name, the same since 2006.
std::string g_library = "libcurl.so.4";
// Set in Load() before the table is handed out. No_easy_strerror returns a pointer into it, so
// changing it later could leave a caller with a dangling text.
std::string g_reason;

// The stand-ins of a libcurl that could not be loaded.
std::mutex g_waitLock;
std::condition_variable g_woken;
// Stays set until a poll takes it, so a wakeup that comes before the wait begins is not lost.
bool g_wake = false;

CURLcode No_global_init(long) { return CURLE_FAILED_INIT; }
CURL* No_easy_init() { return nullptr; }
CURLcode No_easy_setopt(CURL*, CURLoption, ...) { return CURLE_FAILED_INIT; }
CURLcode No_easy_getinfo(CURL*, CURLINFO, ...) { return CURLE_FAILED_INIT; }
CURLcode No_easy_pause(CURL*, int) { return CURLE_FAILED_INIT; }
void No_easy_cleanup(CURL*) {}
const char* No_easy_strerror(CURLcode) { return g_reason.c_str(); }
CURLM* No_multi_init() { return nullptr; }
CURLMcode No_multi_add_handle(CURLM*, CURL*) { return CURLM_BAD_HANDLE; }
CURLMcode No_multi_remove_handle(CURLM*, CURL*) { return CURLM_BAD_HANDLE; }
CURLMcode No_multi_perform(CURLM*, int* running) {
  if (running) *running = 0;
  return CURLM_BAD_HANDLE;
}
CURLMsg* No_multi_info_read(CURLM*, int* left) {
  if (left) *left = 0;
  return nullptr;
}
CURLMcode No_multi_poll(CURLM*, struct curl_waitfd*, unsigned, int timeoutMs, int* ready) {
  if (ready) *ready = 0;
  std::unique_lock<std::mutex> hold(g_waitLock);
  // Ends at once if g_wake is already true, otherwise at a wakeup or after timeoutMs; a spurious
  // wake goes back to waiting.
  g_woken.wait_for(hold, std::chrono::milliseconds(timeoutMs), [] { return g_wake; });
  g_wake = false;
  return CURLM_OK;
}
CURLMcode No_multi_wakeup(CURLM*) {
  {
    std::lock_guard<std::mutex> hold(g_waitLock);
    g_wake = true;
  }
  g_woken.notify_all();
  return CURLM_OK;
}
struct curl_slist* No_slist_append(struct curl_slist* list, const char*) { return list; }
void No_slist_free_all(struct curl_slist*) {}
CURLSH* No_share_init() { return nullptr; }
CURLSHcode No_share_setopt(CURLSH*, CURLSHoption, ...) { return CURLSHE_INVALID; }

// Filled by position: the order here must be that of the fields in CurlCalls.
constexpr CurlCalls kStandIns{No_global_init,     No_easy_init,         No_easy_setopt,         No_easy_getinfo,
                              No_easy_pause,      No_easy_cleanup,      No_easy_strerror,       No_multi_init,
                              No_multi_add_handle, No_multi_remove_handle, No_multi_perform,    No_multi_info_read,
                              No_multi_poll,      No_multi_wakeup,      No_slist_append,        No_slist_free_all,
                              No_share_init,      No_share_setopt};

template <typename Call>
bool Bind(void* library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(dlsym(library, name));
  return call != nullptr;
}

CurlCalls Load() {
  void* library = dlopen(g_library.c_str(), RTLD_NOW | RTLD_LOCAL);
  CurlCalls calls{};
  bool bound = library != nullptr;
  if (bound) {
    // The chain stops at the first name not found, so the dlerror() below speaks of that one.
    bound = Bind(library, "curl_global_init", calls.global_init) && Bind(library, "curl_easy_init", calls.easy_init) &&
            Bind(library, "curl_easy_setopt", calls.easy_setopt) &&
            Bind(library, "curl_easy_getinfo", calls.easy_getinfo) &&
            Bind(library, "curl_easy_pause", calls.easy_pause) &&
            Bind(library, "curl_easy_cleanup", calls.easy_cleanup) &&
            Bind(library, "curl_easy_strerror", calls.easy_strerror) &&
            Bind(library, "curl_multi_init", calls.multi_init) &&
            Bind(library, "curl_multi_add_handle", calls.multi_add_handle) &&
            Bind(library, "curl_multi_remove_handle", calls.multi_remove_handle) &&
            Bind(library, "curl_multi_perform", calls.multi_perform) &&
            Bind(library, "curl_multi_info_read", calls.multi_info_read) &&
            Bind(library, "curl_multi_poll", calls.multi_poll) &&
            Bind(library, "curl_multi_wakeup", calls.multi_wakeup) &&
            Bind(library, "curl_slist_append", calls.slist_append) &&
            Bind(library, "curl_slist_free_all", calls.slist_free_all) &&
            Bind(library, "curl_share_init", calls.share_init) &&
            Bind(library, "curl_share_setopt", calls.share_setopt);
  }
  if (!bound) {
    // Read before dlclose, which may replace or clear the loader's message.
    const char* why = dlerror();
    g_reason = g_library + " could not be loaded: " + (why ? why : "a call is missing");
    std::fprintf(stderr, "%s\n", g_reason.c_str());
    if (library) dlclose(library);
    return kStandIns;
  }
  // Kept for the process: its thread and handles live to the end.
  calls.global_init(CURL_GLOBAL_ALL);
  return calls;
}

}  // namespace

const CurlCalls& Curl() {
  // A local static: threads that arrive together wait until the one Load() is done.
  static const CurlCalls calls = Load();
  return calls;
}

void SetCurlLibraryForTest(const std::string& name) { g_library = name; }

}  // namespace qx::inet
