#include "platform/mfc/controls.h"

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)

void CEdit::GetSel(int& start, int& end) const {
  DWORD both = static_cast<DWORD>(SendMessage(EM_GETSEL));
  start = LOWORD(both);
  end = HIWORD(both);
}
