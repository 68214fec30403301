// The dialog the framework's tests and its test program fill in: every
// kind of exchange and check on template 200 of the program's resources.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/mfc/controls.h"
#include "platform/mfc/dialog.h"

namespace qx::test {

constexpr int kName = 1001, kCount = 1002, kSecure = 1003, kFirstRadio = 1004, kCombo = 1007, kList = 1008;

class ExchangeDialog : public CDialog {
 public:
  ExchangeDialog() : CDialog(200) {}
  BOOL OnInitDialog() override {
    // Both lists are filled before the base OnInitDialog, whose first exchange selects by text and
    // by index and would find nothing in empty lists.
    for (const char16_t* text : {u"English", u"French", u"German"}) {
      SendDlgItemMessageW(m_hWnd, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      SendDlgItemMessageW(m_hWnd, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    if (endAtOnce) EndDialog(77);
    return CDialog::OnInitDialog();
  }
  void DoDataExchange(CDataExchange* dx) override {
    // Each DDV check directly follows the DDX of its own value, because a failed check puts the
    // focus on the control exchanged last.
    DDX_Text(dx, kName, name);
    DDV_MaxChars(dx, name, 8);
    DDX_Text(dx, kCount, count);
    DDV_MinMaxInt(dx, count, 1, 4);
    DDX_Check(dx, kSecure, secure);
    DDX_Radio(dx, kFirstRadio, emulation);
    DDX_Control(dx, kCombo, combo);
    DDX_CBString(dx, kCombo, language);
    DDX_LBIndex(dx, kList, listIndex);
  }
  LRESULT OnKickIdle(WPARAM, LPARAM pass) {
    // Guards kicks; kickCount is stored after the push, so another thread can poll it without the
    // lock.
    std::lock_guard<std::mutex> hold(kickLock);
    kicks.push_back(static_cast<LONG>(pass));
    kickCount = kicks.size();
    // Pass 0 returns 1 and asks for another pass; pass 1 returns 0 and ends the round.
    return pass < 1;  // two passes per idle time
  }
  CString name = u"host";
  int count = 2;
  int secure = 1;
  // Zero-based within the radio group, so 1 is the button after kFirstRadio.
  int emulation = 1;
  CString language = u"French";
  CComboBox combo;
  int listIndex = 2;
  bool endAtOnce = false;
  std::mutex kickLock;
  std::vector<LONG> kicks;
  std::atomic<size_t> kickCount{0};
  DECLARE_MESSAGE_MAP()
};


}  // namespace qx::test
