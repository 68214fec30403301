// Dialogs from templates of the resource handle, with data exchange
// between member variables and controls.
#pragma once

#include "platform/mfc/object.h"
#include "platform/mfc/string.h"
#include "platform/mfc/wnd.h"
#include "platform/window/idle.h"

// Sent by a dialog's modal loop to the dialog while its queue is empty
// (wParam MSGF_DIALOGBOX, lParam the idle pass); a nonzero answer asks for
// another pass.
#define WM_KICKIDLE 0x036A
#ifndef MSGF_DIALOGBOX
#define MSGF_DIALOGBOX 0
#endif

// While it lives, the thread's waits for messages send WM_KICKIDLE to the
// window `*window` names (when it is one) while the queue is empty: the
// idle time of a modal loop.
class QxModalIdle {
 public:
  explicit QxModalIdle(const HWND* window);
  ~QxModalIdle();
  QxModalIdle(const QxModalIdle&) = delete;
  QxModalIdle& operator=(const QxModalIdle&) = delete;

 private:
  qx::window::IdleHandler previous_;
};

// Thrown by a failed exchange after its message was shown.
class CUserException : public CException {
  DECLARE_DYNAMIC(CUserException)
};

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  // The control the next check reports on; null when the dialog has none.
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  // Focuses the last control (its text selected when it is an edit) and
  // ends the exchange with CUserException.
  [[noreturn]] void Fail();

  CWnd* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
  HWND m_idLastControl = nullptr;
  BOOL m_bEditLastControl = FALSE;
};

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
  DECLARE_MESSAGE_MAP()
 public:
  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd* parent = nullptr) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

  // Makes the dialog from template m_nIDTemplate of the resource handle,
  // runs it with its owner disabled and answers the EndDialog result (-1
  // when the template or a window could not be made).
  virtual INT_PTR DoModal();
  // A modeless dialog; FALSE when it could not be made.
  virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
  // Ends a modal dialog with `result` (a modeless one is hidden).
  void EndDialog(int result);

  // TRUE lets the dialog give the focus to its first control.
  virtual BOOL OnInitDialog();
  // Exchange with validation, then EndDialog(IDOK); a failed exchange keeps
  // the dialog open.
  virtual void OnOK();
  virtual void OnCancel();
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void GotoDlgCtrl(HWND control);

  UINT m_nIDTemplate = 0;
  CWnd* m_pParentWnd = nullptr;

 protected:
  friend INT_PTR QxFrameworkDlgProc(HWND, UINT, WPARAM, LPARAM);
  int m_nModalResult = -1;
};

// The owner of a modal window: `parent`, else the main window unless that
// is `self`; null when there is neither.
HWND QxOwnerFor(CWnd* parent, const CWnd* self);

// The procedure of the framework's dialogs.
INT_PTR QxFrameworkDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Exchanges between a control and a member variable.
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// The index of the checked button of the group that starts at `id`; -1
// for none.
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& value);
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& value);
// Subclasses the control into `control` the first time.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

// Checks after an exchange; a failure shows its message with the limits.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars);
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue);
