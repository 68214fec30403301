// The small pages of a terminal host: the LU name of an IBM host, the
// terminal type text of a VT host and the session that opens the host by
// itself.
#include "desktop/hostprofiles/page_checks.h"
#include "desktop/hostprofiles/page_fields.h"
#include "desktop/hostprofiles/pages.h"

namespace yarrowby {

namespace {

// Fills three small property pages from a HostBody and writes their values back. On each page
// LoadFromProfile decides whether the page applies and keeps the body in m_pBody, or null when it
// does not, and SaveToProfile does nothing without it. The IBM and VT pages pass a text through
// DDX, while the session page follows its combo box by a selection handler.
constexpr UINT kStrNoSession = 174, kStrSession = 175;

}  // namespace

CPropertiesIBM::CPropertiesIBM(bool is3270)
    : CHostPage(is3270 ? 140 : 105, is3270 ? "CPropertiesIBM3270" : "CPropertiesIBM5250"), m_b3270(is3270) {}

BOOL CPropertiesIBM::LoadFromProfile(HostBody* body) {
  // The two forms of this page exclude each other: "IBM-3278" belongs to the 3270 form, and other
  // types that begin with "IBM" belong to the 5250 form.
  const bool applies = m_b3270 ? Type_begins(body, u"IBM-327")
                               : Type_begins(body, u"IBM") && !Type_begins(body, u"IBM-327");
  m_pBody = applies ? body : nullptr;
  if (applies) m_luName = body->LU_ID;
  return applies;
}

void CPropertiesIBM::DoDataExchange(CDataExchange* dx) {
  CHostPage::DoDataExchange(dx);
  Exchange_text(dx, 1019, m_luName, 100);
}

void CPropertiesIBM::SaveToProfile() {
  if (m_pBody) Store_text(m_pBody->LU_ID, m_luName);
}

BOOL CPropertiesVT::LoadFromProfile(HostBody* body) {
  const bool applies = Shows_vt_page(body);
  m_pBody = applies ? body : nullptr;
  if (applies) m_negotiation = body->telnet_negotiation_string;
  return applies;
}

void CPropertiesVT::DoDataExchange(CDataExchange* dx) {
  CHostPage::DoDataExchange(dx);
  Exchange_text(dx, 1018, m_negotiation, 20);
}

void CPropertiesVT::SaveToProfile() {
  if (m_pBody) Store_text(m_pBody->telnet_negotiation_string, m_negotiation);
}

BEGIN_MESSAGE_MAP(CPropertiesAutoLaunch, CHostPage)
  ON_CBN_SELCHANGE(1091, OnSessionChanged)
END_MESSAGE_MAP()

BOOL CPropertiesAutoLaunch::LoadFromProfile(HostBody* body) {
  // This page applies to a host of any type, so a null body is the one case that turns it away.
  m_pBody = body;
  if (body) m_session = body->nAutoLaunchSession;
  return body != nullptr;
}

BOOL CPropertiesAutoLaunch::OnInitDialog() {
  CHostPage::OnInitDialog();
  HWND list = GetDlgItem(1091);
  ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
  const CString session = Bundle_text(kStrSession);
  int selected = 0;
  for (int n = 0; n <= 4; ++n) {
    CString text = Bundle_text(kStrNoSession);
    if (n > 0) text.Format(u"%s %d", session.GetString(), n);
    // The session number travels as item data, so reading the choice back does not depend on the
    // order of the entries. Entry 0 keeps the text for no session, and 1 to 4 are numbered.
    const LRESULT index = ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
    ::SendMessageW(list, CB_SETITEMDATA, WPARAM(index), LPARAM(n));
    if (n == m_session) selected = int(index);
  }
  // An unknown stored value shows the first entry and stays until another
  // is picked.
  ::SendMessageW(list, CB_SETCURSEL, WPARAM(selected), 0);
  return TRUE;
}

void CPropertiesAutoLaunch::OnSessionChanged() {
  HWND list = GetDlgItem(1091);
  const LRESULT index = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
  // A negative index means that nothing is selected, and m_session then keeps its value.
  if (index >= 0) m_session = int(::SendMessageW(list, CB_GETITEMDATA, WPARAM(index), 0));
}

void CPropertiesAutoLaunch::SaveToProfile() {
  if (m_pBody) m_pBody->nAutoLaunchSession = BYTE(m_session);
}

}  // namespace yarrowby
