/*
 * Gives the test browser its page and a real but unshown window, and turns both kinds of
 * navigation into one recorded line with the parts joined by "|". Every new browser registers the
 * same window class again; a repeated registration fails harmlessly, since the class then exists.
 */
#include "tests/client/web/test_browser.h"

#include "platform/core/codepage.h"

namespace qx::test {

TestBrowser::TestBrowser(int session, int kind, bool initialised, int registerProtocols)
    : CBrowser(session, registerProtocols, 1), kind_(kind), initialised_(initialised) {
  m_pBrowserMainPage = new TestPage(this);
  InitCommonControls();
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = u"TestBrowserControl";
  RegisterClassW(&windowClass);
  control_ = CreateWindowExW(0, u"TestBrowserControl", u"", WS_POPUP, 0, 0, 240, 300, nullptr, nullptr, nullptr, nullptr);
}

TestBrowser::~TestBrowser() {
  DetachRequests();
  if (control_) DestroyWindow(control_);
  // The flag belongs to the test and must outlive the browser.
  if (destroyed) *destroyed = true;
}

int TestBrowser::NavigateWide(const WCHAR* url, DWORD, const WCHAR* frame, const BYTE* postData, int postLength) {
  std::string text = qx::NarrowUtf8(url ? url : u"");
  if (frame) text += "|" + qx::NarrowUtf8(frame);
  // Post data comes with a length and need not be terminated.
  if (postData) text += "|" + std::string(reinterpret_cast<const char*>(postData), postLength);
  return Call("Navigate", text);
}

int TestBrowser::NavigateFrame(const char* framePath, const WCHAR* url) {
  return Call("NavigateFrame", std::string(framePath ? framePath : "") + "|" + qx::NarrowUtf8(url));
}

}  // namespace qx::test
