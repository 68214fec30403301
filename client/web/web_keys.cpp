// Until WEB sessions exist no browser claims a key.
#include "client/web/web_keys.h"

int WebConnectionInterceptKey(int, const MSG*, int* consumed) {
  if (consumed) *consumed = 0;
  return 0;
}

void WebConnectionCharTyped(int, WCHAR) {}

void WebConnectionUpdateLayout(int) {}
