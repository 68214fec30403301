/*
 * Implements the parts of CMenu that manage the handle's lifetime or need more than one system
 * call. An object holds at most one menu, which Attach enforces and Detach ends.
 */
#include "platform/mfc/menu.h"

#include "platform/mfc/app.h"
#include "platform/mfc/temp_objects.h"
#include "platform/mfc/wnd.h"

IMPLEMENT_DYNAMIC(CMenu, CObject)

namespace {

thread_local qx::mfc::TempObjects<HMENU, CMenu> t_tempMenus;

}  // namespace

CMenu::~CMenu() {
  // The system may have destroyed the menu already, along with its window or parent menu, so the
  // handle is checked first.
  if (m_hMenu != nullptr && ::IsMenu(m_hMenu)) ::DestroyMenu(m_hMenu);
}

BOOL CMenu::Attach(HMENU menu) {
  if (menu == nullptr || m_hMenu != nullptr) return FALSE;
  m_hMenu = menu;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU menu = m_hMenu;
  m_hMenu = nullptr;
  return menu;
}

CMenu* CMenu::FromHandle(HMENU menu) { return t_tempMenus.For<CMenu>(menu); }

void CMenu::DeleteTempMap() { t_tempMenus.Clear(); }

BOOL CMenu::LoadMenu(UINT id) {
  // Tested before loading, since Attach would refuse the new menu and leave it without an owner.
  if (m_hMenu != nullptr) return FALSE;
  return Attach(::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id)));
}

BOOL CMenu::DestroyMenu() {
  HMENU menu = Detach();
  return menu != nullptr && ::DestroyMenu(menu);
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  text.Empty();
  int length = ::GetMenuStringW(m_hMenu, item, nullptr, 0, flags);
  if (length <= 0) return 0;
  WCHAR* buffer = text.GetBufferSetLength(length);
  // The first call gave the length without the closing null, hence the extra one.
  int got = ::GetMenuStringW(m_hMenu, item, buffer, length + 1, flags);
  text.ReleaseBuffer(got > 0 && got <= length ? got : 0);
  return text.GetLength();
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* window, const RECT* rect) {
  return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, window != nullptr ? window->GetSafeHwnd() : nullptr, rect);
}
