// The framework's test program: an application object that opens the
// exchange dialog and then, with /sheet, a property sheet of two pages, as
// a person would see them on any display. It prints what came back and
// ends with the dialog's result as its exit code.
#include <cstdio>

#include "platform/mfc/afx.h"
#include "tests/platform/mfc/exchange_dialog.h"

namespace {

class ShowSheetInfo : public CCommandLineInfo {
 public:
  void ParseParam(const WCHAR* param, BOOL flag, BOOL last) override {
    if (flag && CString(param).CompareNoCase(u"sheet") == 0) {
      sheet = true;
      return;
    }
    CCommandLineInfo::ParseParam(param, flag, last);
  }
  bool sheet = false;
};

class NumberPage : public CPropertyPage {
 public:
  NumberPage(UINT templateId, int control) : CPropertyPage(templateId), control_(control) {}
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, control_, value);
    DDV_MinMaxInt(dx, value, 1, 10);
  }
  int value = 3;

 private:
  int control_;
};

class DemoApp : public CWinApp {
 public:
  DemoApp() : CWinApp(u"MfcDemo") {}
  BOOL InitInstance() override {
    SetRegistryKey(u"Quorvane");
    ShowSheetInfo info;
    ParseCommandLine(info);
    qx::test::ExchangeDialog dialog;
    result_ = static_cast<int>(dialog.DoModal());
    std::printf("dialog %d name=%s count=%d\n", result_, CStringA(dialog.name).GetString(), dialog.count);
    if (info.sheet) {
      NumberPage host(210, 1101), terminal(211, 1102);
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
