// The pages whose own Parts are not built yet: each shows its template,
// stores nothing and says once that it is not available yet. Their "shown
// when" tests are final; the main dialog builds the sheet from them.
#include <string>

#include "desktop/hostprofiles/pages.h"
#include "shared/log/standin_notice.h"

namespace yarrowby {

namespace {

// Shared by the whole sheet and read when pages load, so Set_page_options must run before that for
// its values to count.
PageOptions g_options;

// The number is unused but belongs to the test's signature that CStandInPage calls.
bool Is_web(const HostBody* body, int) { return body && Is_web_host(*body); }

}  // namespace

const PageOptions& Page_options() { return g_options; }
void Set_page_options(const PageOptions& options) { g_options = options; }

bool Type_begins(const HostBody* body, const char16_t* prefix) {
  if (!body) return false;
  const std::u16string type(body->telnet_terminal_type);
  // Searching backwards from position 0 can match only at the very start. Case counts: "ibm-3278"
  // does not begin with "IBM".
  return type.rfind(prefix, 0) == 0;
}

// The null test is needed here, since Type_begins answers false for a null body and its negation
// would let one through.
bool Shows_vt_page(const HostBody* body) { return body && !Type_begins(body, u"IBM") && !Is_web_host(*body); }

bool Shows_vt_login_page(const HostBody* body) {
  // With SSH enabled, this login page remains only for a connection that uses the tunnel.
  return Shows_vt_page(body) && (!body->bSshEnable || body->connection.bSshTunnel);
}

BOOL CStandInPage::LoadFromProfile(HostBody* body) {
  const bool applies = applies_(body, number_);
  m_pBody = applies ? body : nullptr;
  if (applies) Warn_not_available_once(&warned_, LOGMOD_SHELL, m_pszClassName);
  return applies;
}

BOOL CPropertiesInfo::LoadFromProfile(HostBody* body) {
  // Applies just when there is no host, so there is never a body to save to.
  m_pBody = nullptr;
  return body == nullptr;
}

CPropertiesHostWeb::CPropertiesHostWeb() : CStandInPage(125, "CPropertiesHostWeb", Is_web) {}
CPropertiesWebFilter::CPropertiesWebFilter() : CStandInPage(127, "CPropertiesWebFilter", Is_web) {}
CPropertiesWebInsert::CPropertiesWebInsert() : CStandInPage(141, "CPropertiesWebInsert", Is_web) {}

void CPropertiesWebInsert::RemoveInsertsOfHost(const WCHAR*) {
  // Kept across calls, so deleting several hosts gives one notice.
  static bool warned = false;
  Warn_not_available_once(&warned, LOGMOD_SHELL, "Removing a deleted host's web page inserts");
}

// The configuration page.
BEGIN_MESSAGE_MAP(CPropertiesCfg, CHostPage)
  ON_BN_CLICKED(1016, OnEditConfiguration)
  ON_BN_CLICKED(1000, OnResetConfiguration)
END_MESSAGE_MAP()

BOOL CPropertiesCfg::LoadFromProfile(HostBody* body) {
  // Needs both a host and the option; without either, the page holds no body.
  const bool applies = body && g_options.showCfgPage;
  m_pBody = applies ? body : nullptr;
  return applies;
}

void CPropertiesCfg::OnEditConfiguration() {
  // The main window does the work, and SendMessage returns after it has handled the request.
  // Without a main window the click does nothing.
  if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_APP, kRequestEditConfiguration, 0);
}

void CPropertiesCfg::OnResetConfiguration() {
  if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_APP, kRequestResetConfiguration, 0);
}

}  // namespace yarrowby
