// A dialog in the manner of the host editor's main window, which the
// framework's tests and its test program drive: a host list, a child
// property sheet whose pages follow the selected host, a bitmap button
// that moves the host up and an item added to the system menu.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/controls.h"
#include "platform/mfc/propsheet.h"

namespace qx::test {

constexpr int kHostList = 1000, kMoveUp = 1087, kSheetFrame = 1026, kAboutCommand = 16;
constexpr int kHostField = 1101, kTerminalField = 1102, kWebField = 1103;

// A page with one number field from 1 to 10.
class NumberFieldPage : public CPropertyPage {
 public:
  NumberFieldPage(UINT templateId, int control) : CPropertyPage(templateId), control_(control) {}
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, control_, value);
    DDV_MinMaxInt(dx, value, 1, 10);
  }
  int value = 3;

 private:
  int control_;
};

struct Host {
  std::u16string name;
  bool web = false;
};

class HostsDialog : public CDialog {
 public:
  HostsDialog() : CDialog(220) {}
  BOOL OnInitDialog() override;
  void OnOK() override;

  // The pages of the selected host: the host page, then the terminal page
  // or, for a web host, the web page.
  void ShowHost(int index);
  // The current page's exchange with validation; FALSE keeps everything.
  BOOL StorePages();

  void OnSelchangeHostList();
  void OnMoveUp();
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnDestroy();

  std::vector<Host> hosts = {{u"alpha", false}, {u"beta", true}, {u"gamma", false}};
  int shown = -1;
  int aboutShown = 0;
  CPropertySheet sheet{u"Properties"};
  NumberFieldPage hostPage{210, kHostField};
  NumberFieldPage terminalPage{211, kTerminalField};
  NumberFieldPage webPage{212, kWebField};
  CBitmapButton moveUp;
  CListBox list;
  DECLARE_MESSAGE_MAP()
};

}  // namespace qx::test
