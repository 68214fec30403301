// The cookie jar: libcurl's cookie engine, one jar for the process, shared
// by every request that does not ask for INTERNET_FLAG_NO_COOKIES.
// Persistent cookies are also kept as "cookie:" entries of the URL cache,
// one per domain and path, whose file holds them one per line in the
// engine's text form; deleting such an entry forgets its cookies.
#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

namespace qx::inet {

// The share that holds the jar (and the name cache); requests attach it.
CURLSH* CookieShare();
// Reads the persistent cookies of the current device root into the jar
// when that has not been done for it yet.
void EnsureCookiesLoaded();

// After a response: its Set-Cookie values as received from `host` for
// `path`. Persistent ones are written to their "cookie:" entries; a value
// longer than the limit is taken out of the jar again and answers false.
bool NoteResponseCookies(const std::string& host, const std::string& path,
                         const std::vector<std::string>& setCookieValues);

// The lines of a "cookie:" entry's file: their cookies leave the jar.
void ForgetPersistentCookies(const std::string& fileText);
// INTERNET_OPTION_END_BROWSER_SESSION.
void DropSessionCookies();
void ClearCookiesForTest();

}  // namespace qx::inet
