// What the pages share: the options the program starts with, the "shown
// when" tests of the terminal pages, and the small pages without a file of
// their own.
#include <string>

#include "desktop/hostprofiles/pages.h"

namespace yarrowby {

namespace {

PageOptions g_options;

}  // namespace

const PageOptions& Page_options() { return g_options; }
void Set_page_options(const PageOptions& options) { g_options = options; }

bool Type_begins(const HostBody* body, const char16_t* prefix) {
  if (!body) return false;
  const std::u16string type(body->telnet_terminal_type);
  return type.rfind(prefix, 0) == 0;
}

bool Shows_vt_page(const HostBody* body) { return body && !Type_begins(body, u"IBM") && !Is_web_host(*body); }

bool Shows_vt_login_page(const HostBody* body) {
  return Shows_vt_page(body) && (!body->bSshEnable || body->connection.bSshTunnel);
}

BOOL CPropertiesInfo::LoadFromProfile(HostBody* body) {
  m_pBody = nullptr;
  return body == nullptr;
}

// The configuration page.
BEGIN_MESSAGE_MAP(CPropertiesCfg, CHostPage)
  ON_BN_CLICKED(1016, OnEditConfiguration)
  ON_BN_CLICKED(1000, OnResetConfiguration)
END_MESSAGE_MAP()

BOOL CPropertiesCfg::LoadFromProfile(HostBody* body) {
  const bool applies = body && g_options.showCfgPage;
  m_pBody = applies ? body : nullptr;
  return applies;
}

void CPropertiesCfg::OnEditConfiguration() {
  if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_APP, kRequestEditConfiguration, 0);
}

void CPropertiesCfg::OnResetConfiguration() {
  if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_APP, kRequestResetConfiguration, 0);
}

}  // namespace yarrowby
