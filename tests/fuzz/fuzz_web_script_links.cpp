// Fuzz target of script requests: the bytes are a request text after
// "qxs:" (a script name with %XX escapes and an argument list), run with
// one loaded script whose name the text may or may not reach.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/script/script_state.h"
#include "client/web/web_script_links.h"
#include "tests/fuzz/web_page_session.h"
#include "tests/shared/script/script_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  static QX_Macro* script = [] {
    qx::test::ScriptBuilder builder("Pay Now");
    builder.Action(4);
    QX_Macro* made = builder.Take().release();
    made->next = g_pLoadedScripts;
    g_pLoadedScripts = made;
    Create_web_script_mutex();
    return made;
  }();
  qx::test::TestBrowser* browser = qx::fuzz::Web_page_session();
  const std::string request(reinterpret_cast<const char*>(data), size);
  char name[100] = {};
  if (RunScriptLink(0, request.c_str(), 0, name) && std::string(name) != "Pay Now") abort();
  while (Start_next_script_request()) {
  }
  (void)script;
  qx::fuzz::Forget_web_input(browser);
  return 0;
}
