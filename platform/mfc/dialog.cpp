/*
 * Runs dialogs from templates of the resource module and moves values between their controls and
 * variables. DoModal and Create pass the object along as the creation parameter; the dialog
 * procedure attaches it at WM_INITDIALOG and from then on finds it by its window. The DDX_
 * functions read or fill a control depending on the exchange's direction, and the DDV_ functions
 * check a value just read. The exchange remembers the last control prepared, so a check has to
 * directly follow its value's exchange. A refused value shows a warning, returns the focus to its
 * control and throws CUserException, which stops the remaining exchanges.
 */
#include "platform/mfc/dialog.h"

#include "platform/mfc/app.h"
#include "platform/mfc/message.h"

IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
END_MESSAGE_MAP()

namespace {

// Shows framework text `id` with its inserts (the limits) as a warning.
void Complain(UINT id, const WCHAR* first = nullptr, const WCHAR* second = nullptr) {
  CString text;
  text.FormatMessage(qx::mfc::FrameworkText(id).c_str(), first, second);
  qx::mfc::ShowFrameworkMessage(text.Str(), MB_OK | MB_ICONEXCLAMATION);
}

// A whole number written in decimal with an optional sign and blanks
// around it; false for anything else or a value beyond [low, high].
bool ParseWhole(const CString& text, long long low, long long high, long long& value) {
  // Works on a trimmed copy and sets `value` only on success: " -42 " gives -42, while "12a", a
  // lone sign and an empty text are refused.
  CString t(text);
  t.Trim();
  int i = 0;
  bool negative = false;
  if (t.GetAt(0) == u'-' || t.GetAt(0) == u'+') {
    negative = t.GetAt(0) == u'-';
    ++i;
  }
  if (i >= t.GetLength()) return false;
  long long v = 0;
  for (; i < t.GetLength(); ++i) {
    WCHAR c = t.GetAt(i);
    if (c < u'0' || c > u'9') return false;
    // The check below holds v to ten digits between rounds, so this step cannot overflow however
    // long the text is.
    v = v * 10 + (c - u'0');
    if (v > 9999999999LL) return false;  // beyond every 32-bit value: stop early
  }
  if (negative) v = -v;
  if (v < low || v > high) return false;
  value = v;
  return true;
}

bool IsRadio(HWND control) {
  LONG type = static_cast<LONG>(GetWindowLongW(control, GWL_STYLE)) & BS_TYPEMASK;
  return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

}  // namespace

QxModalIdle::QxModalIdle(const HWND* window)
    : previous_(qx::window::SetIdleHandler([window](LONG pass) {
        // Idle work runs while the queue is empty, never between two
        // waiting messages.
        HWND target = *window;
        // The handle is read through the pointer on each call, because the handler is installed
        // before the dialog's window exists. Until the window is attached, and once it is gone,
        // there is no idle work.
        if (target == nullptr || !::IsWindow(target)) return false;
        return ::SendMessageW(target, WM_KICKIDLE, MSGF_DIALOGBOX, pass) != 0;
      })) {}

// Putting the earlier handler back lets modal dialogs nest: when the inner one ends, the outer
// one's idle work resumes.
QxModalIdle::~QxModalIdle() { qx::window::SetIdleHandler(std::move(previous_)); }

// ---- CDataExchange

HWND CDataExchange::PrepareCtrl(int id) {
  m_idLastControl = m_pDlgWnd != nullptr ? ::GetDlgItem(m_pDlgWnd->m_hWnd, id) : nullptr;
  m_bEditLastControl = FALSE;
  return m_idLastControl;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND control = PrepareCtrl(id);
  // Set after PrepareCtrl, which clears it; Fail uses it to select the text.
  m_bEditLastControl = TRUE;
  return control;
}

// Does not return: the throw takes control out of the exchange function that called it, so the
// variable being read keeps its old value. Focus and selection come first, leaving the user at the
// refused text, ready to type over it.
void CDataExchange::Fail() {
  if (m_idLastControl != nullptr && m_pDlgWnd != nullptr) {
    if (CDialog* dialog = dynamic_cast<CDialog*>(m_pDlgWnd)) {
      dialog->GotoDlgCtrl(m_idLastControl);
    } else {
      ::SetFocus(m_idLastControl);
    }
    if (m_bEditLastControl) ::SendMessageW(m_idLastControl, EM_SETSEL, 0, -1);
  }
  throw CUserException();
}

// ---- CDialog

INT_PTR QxFrameworkDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    CDialog* dialog = reinterpret_cast<CDialog*>(lParam);
    // `lParam` is the object that DoModal or Create passed. Messages sent before this one find no
    // attached object and get the default handling below.
    if (dialog == nullptr || !dialog->Attach(window)) return TRUE;
    return dialog->OnInitDialog();
  }
  CWnd* object = CWnd::FromHandlePermanent(window);
  if (object == nullptr) return FALSE;
  if (message == WM_NCDESTROY) {
    // This is the window's last message. Detaching comes first because PostNcDestroy is virtual
    // and an override may delete the object, which is not touched afterwards.
    object->Detach();
    object->PostNcDestroy();
    return FALSE;
  }
  LRESULT result = 0;
  if (!object->OnWndMsg(message, wParam, lParam, &result)) return FALSE;
  // A dialog procedure's return value only says whether the message was handled; the message's own
  // result travels through this slot.
  SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
  return TRUE;
}

HWND QxOwnerFor(CWnd* parent, const CWnd* self) {
  // A parent with a window wins, then the main window. A dialog that is itself the main window
  // must not own itself, so it gets no owner.
  if (parent != nullptr && parent->GetSafeHwnd() != nullptr) return parent->GetSafeHwnd();
  CWnd* main = AfxGetMainWnd();
  return main != nullptr && main != self ? main->GetSafeHwnd() : nullptr;
}

INT_PTR CDialog::DoModal() {
  HWND owner = QxOwnerFor(m_pParentWnd, this);
  m_nModalResult = -1;
  INT_PTR result;
  {
    // The inner block ends the idle handler, which points at this object's handle, before the
    // Detach below.
    QxModalIdle idle(&m_hWnd);
    result = DialogBoxParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(m_nIDTemplate), owner, &QxFrameworkDlgProc,
                             reinterpret_cast<LPARAM>(this));
  }
  Detach();
  return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  m_nIDTemplate = templateId;
  if (parent != nullptr) m_pParentWnd = parent;
  // Unlike DoModal, this does not fall back to the main window.
  HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->GetSafeHwnd() : nullptr;
  HWND window = CreateDialogParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(templateId), owner,
                                   &QxFrameworkDlgProc, reinterpret_cast<LPARAM>(this));
  // A window alone is not enough: if attaching failed at WM_INITDIALOG, or the window was
  // destroyed meanwhile, m_hWnd differs and the answer is FALSE.
  return window != nullptr && m_hWnd == window ? TRUE : FALSE;
}

void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  // The modal loop ends only after the current handler returns, so code after this call still
  // runs.
  if (m_hWnd != nullptr) ::EndDialog(m_hWnd, result);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A refused value keeps the dialog open.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The base class gets the command first, so a handler it finds for IDOK or IDCANCEL takes the
  // place of OnOK or OnCancel.
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      OnOK();
      return TRUE;
    case IDCANCEL:
      OnCancel();
      return TRUE;
    default:
      return FALSE;
  }
}

void CDialog::GotoDlgCtrl(HWND control) {
  // Unlike a bare SetFocus, this message also keeps the default button's border right. TRUE says
  // that wParam is a handle.
  if (control != nullptr) ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

// ---- exchanges

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (control == nullptr) return;
  if (dx->m_bSaveAndValidate) {
    value = QxWindowText(control);
  } else {
    ::SetWindowTextW(control, value);
  }
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (control == nullptr) return;
  if (dx->m_bSaveAndValidate) {
    long long parsed = 0;
    if (!ParseWhole(QxWindowText(control), INT32_MIN, INT32_MAX, parsed)) {
      // The warning has to come before Fail, which throws.
      Complain(qx::mfc::kTextEnterInteger);
      dx->Fail();
    }
    value = static_cast<int>(parsed);
  } else {
    CString text;
    text.Format(u"%d", value);
    ::SetWindowTextW(control, text);
  }
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (control == nullptr) return;
  if (dx->m_bSaveAndValidate) {
    long long parsed = 0;
    if (!ParseWhole(QxWindowText(control), 0, UINT32_MAX, parsed)) {
      Complain(qx::mfc::kTextEnterUnsigned);
      dx->Fail();
    }
    value = static_cast<UINT>(parsed);
  } else {
    CString text;
    text.Format(u"%u", value);
    ::SetWindowTextW(control, text);
  }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND control = dx->PrepareCtrl(id);
  if (control == nullptr) return;
  if (dx->m_bSaveAndValidate) {
    value = static_cast<int>(::SendMessageW(control, BM_GETCHECK, 0, 0));
  } else {
    ::SendMessageW(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
  }
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
  HWND control = dx->PrepareCtrl(id);
  if (control == nullptr) return;
  // -1 remains when no button of the group is checked.
  if (dx->m_bSaveAndValidate) value = -1;
  int index = 0;
  for (HWND button = control; button != nullptr; button = ::GetWindow(button, GW_HWNDNEXT)) {
    // The next WS_GROUP control begins another group. The first button normally has that style
    // itself, so it is exempt from the test.
    if (button != control && (GetWindowLongW(button, GWL_STYLE) & WS_GROUP)) break;
    // Other controls between the radio buttons are passed over without taking an index: with
    // buttons A, B and C, value 1 is B even if a label stands before it.
    if (!IsRadio(button)) continue;
    if (dx->m_bSaveAndValidate) {
      if (::SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      ::SendMessageW(button, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    ++index;
  }
}

namespace {

void ExchangeIndex(CDataExchange* dx, int id, int& value, UINT getMessage, UINT setMessage) {
  HWND control = dx->PrepareCtrl(id);
  if (control == nullptr) return;
  if (dx->m_bSaveAndValidate) {
    // With nothing selected the control answers -1, and -1 sent back clears the selection, so the
    // value survives the round trip.
    value = static_cast<int>(::SendMessageW(control, getMessage, 0, 0));
  } else {
    ::SendMessageW(control, setMessage, static_cast<WPARAM>(value), 0);
  }
}

}  // namespace

void DDX_CBIndex(CDataExchange* dx, int id, int& value) {
  ExchangeIndex(dx, id, value, CB_GETCURSEL, CB_SETCURSEL);
}

void DDX_LBIndex(CDataExchange* dx, int id, int& value) {
  ExchangeIndex(dx, id, value, LB_GETCURSEL, LB_SETCURSEL);
}

void DDX_CBString(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (control == nullptr) return;
  // On the way in, CB_SELECTSTRING picks the first entry that begins with the text, whatever its
  // case: "Re" selects "Red".
  if (dx->m_bSaveAndValidate) {
    value = QxWindowText(control);
    // A drop-down list has no edit: its text is the selected entry's.
    if ((GetWindowLongW(control, GWL_STYLE) & 3) == CBS_DROPDOWNLIST) {
      LRESULT selected = ::SendMessageW(control, CB_GETCURSEL, 0, 0);
      value.Empty();
      if (selected != CB_ERR) {
        LRESULT length = ::SendMessageW(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0);
        if (length > 0) {
          WCHAR* buffer = value.GetBufferSetLength(static_cast<int>(length));
          ::SendMessageW(control, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(buffer));
          value.ReleaseBuffer();
        }
      }
    }
  } else if (::SendMessageW(control, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(value.GetString())) == CB_ERR) {
    // Not in the list: the text is shown as it is where the box can show it.
    ::SetWindowTextW(control, value);
  }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // The exchange runs again with each UpdateData, but a control is subclassed only the first time.
  if (control.m_hWnd != nullptr) return;
  HWND item = dx->PrepareCtrl(id);
  if (item != nullptr) control.SubclassWindow(item);
}

void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars) {
  // On the way in, the limit goes to the edit control itself, so typing stops there; the length
  // check below runs when reading back.
  if (!dx->m_bSaveAndValidate) {
    if (dx->m_idLastControl != nullptr) {
      ::SendMessageW(dx->m_idLastControl, EM_LIMITTEXT, static_cast<WPARAM>(maxChars), 0);
    }
    return;
  }
  if (value.GetLength() > maxChars) {
    CString limit;
    limit.Format(u"%d", maxChars);
    Complain(qx::mfc::kTextMaxChars, limit);
    dx->Fail();
  }
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue) {
  // Nothing is checked while filling the controls, so a starting value out of range is still
  // shown.
  if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue)) return;
  CString low, high;
  low.Format(u"%d", minValue);
  high.Format(u"%d", maxValue);
  Complain(qx::mfc::kTextIntegerRange, low, high);
  dx->Fail();
}

void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue) {
  if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue)) return;
  CString low, high;
  // %u keeps limits above 2147483647 from showing as negative.
  low.Format(u"%u", minValue);
  high.Format(u"%u", maxValue);
  Complain(qx::mfc::kTextIntegerRange, low, high);
  dx->Fail();
}
