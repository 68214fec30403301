// The framework's test program: an application object that opens the
// exchange dialog and then, with /sheet, a property sheet of two pages, as
// a person would see them on any display; /hosts opens the host-list
// dialog with its child sheet instead. It prints what came back and ends
// with the first dialog's result as its exit code.
#include <cstdio>

#include "platform/mfc/afx.h"
#include "tests/platform/mfc/exchange_dialog.h"
#include "tests/platform/mfc/hosts_dialog.h"

namespace {

class ShowSheetInfo : public CCommandLineInfo {
 public:
  void ParseParam(const WCHAR* param, BOOL flag, BOOL last) override {
    if (flag && CString(param).CompareNoCase(u"sheet") == 0) {
      sheet = true;
      return;
    }
    if (flag && CString(param).CompareNoCase(u"hosts") == 0) {
      hosts = true;
      return;
    }
    CCommandLineInfo::ParseParam(param, flag, last);
  }
  bool sheet = false;
  bool hosts = false;
};

class DemoApp : public CWinApp {
 public:
  DemoApp() : CWinApp(u"MfcDemo") {}
  BOOL InitInstance() override {
    SetRegistryKey(u"Quorvane");
    ShowSheetInfo info;
    ParseCommandLine(info);
    if (info.hosts) {
      qx::test::HostsDialog hosts;
      result_ = static_cast<int>(hosts.DoModal());
      std::printf("hosts %d host=%d terminal=%d web=%d\n", result_, hosts.hostPage.value, hosts.terminalPage.value,
                  hosts.webPage.value);
      std::fflush(stdout);
      return FALSE;
    }
    qx::test::ExchangeDialog dialog;
    result_ = static_cast<int>(dialog.DoModal());
    std::printf("dialog %d name=%s count=%d\n", result_, CStringA(dialog.name).GetString(), dialog.count);
    if (info.sheet) {
      qx::test::NumberFieldPage host(210, qx::test::kHostField), terminal(211, qx::test::kTerminalField);
      CPropertySheet sheet(u"Options");
      sheet.AddPage(&host);
      sheet.AddPage(&terminal);
      INT_PTR answer = sheet.DoModal();
      std::printf("sheet %d host=%d terminal=%d\n", static_cast<int>(answer), host.value, terminal.value);
    }
    std::fflush(stdout);
    return FALSE;
  }
  int ExitInstance() override {
    CWinApp::ExitInstance();
    return result_;
  }

 private:
  int result_ = -1;
};

DemoApp theApp;

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
  return AfxWinMain(instance, previous, commandLine, show);
}
