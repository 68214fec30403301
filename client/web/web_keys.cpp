// The terminal window's keys and layout as a WEB session's browser sees
// them. Claiming key messages for the page is not built yet.
#include "client/web/web_keys.h"

int WebConnectionInterceptKey(int, const MSG*, int* consumed) {
  if (consumed) *consumed = 0;
  return 0;
}
