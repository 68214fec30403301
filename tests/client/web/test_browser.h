// A browser for the tests: every host operation is recorded, the control
// and document windows are plain windows, and the page runs no script but
// remembers the last one.
#pragma once

#include <string>
#include <vector>

#include "client/web/browser.h"

namespace qx::test {

// Stands in for the main page or a child frame. A test sets scriptResult beforehand to choose how
// the next script ends.
class TestPage : public CBrowserPage {
 public:
  explicit TestPage(CBrowser* browser) : CBrowserPage(browser) {}
  HRESULT CallScript(const WCHAR* script, int whenComplete) override {
    scripts.push_back(script);
    return scriptResult;
  }
  // Replaces the base class's reset, so nothing is reset here and only the count of requests is
  // kept.
  void ResetPageState() override { ++parses; }

  std::vector<std::u16string> scripts;
  HRESULT scriptResult = S_OK;
  int parses = 0;
};

// Operations that return a result through Call report 1, so callers see them succeed. Tests read
// calls in order and usually clear it first.
class TestBrowser : public CBrowser {
 public:
  TestBrowser(int session, int kind, bool initialised = true, int registerProtocols = 1);
  ~TestBrowser() override;

  int GetBrowserKind() override { return kind_; }
  // Passing false to the constructor forces a failed start; passing true still leaves the answer
  // to the base class.
  int IsInitialized() override { return initialised_ && CBrowser::IsInitialized(); }
  HWND GetControlWindow() override { return control_; }
  HWND GetDocumentWindow() override { return control_; }
  int NavigateWide(const WCHAR* url, DWORD, const WCHAR* frame, const BYTE* postData, int postLength) override;
  int NavigateFrame(const char* framePath, const WCHAR* url) override;
  int ShowHtml(const char* html, int keepHistory) override { return Call("ShowHtml", html); }
  void Stop() override { Call("Stop"); }
  void Refresh() override { Call("Refresh"); }
  int GoBack() override { return Call("GoBack"); }
  int GoForward() override { return Call("GoForward"); }
  int GetZoomLevel(int) override { return zoom; }
  // The level is kept for GetZoomLevel to return, while flag is neither kept nor recorded.
  void SetZoomLevel(int level, int flag) override {
    zoom = level;
    Call("SetZoomLevel", std::to_string(level));
  }
  void UpdateLayout() override { Call("UpdateLayout"); }
  void Show(int visible) override { Call("Show", std::to_string(visible)); }
  int InterceptKey(const MSG*, int*) override { return 0; }
  void CharTyped(WCHAR character) override { Call("CharTyped", std::to_string(static_cast<int>(character))); }
  int PrepareScanTarget(const BYTE* data, int length, int) override {
    // The explicit length keeps zero bytes in the data, which a terminated string would cut off.
    Call("PrepareScanTarget", std::string(reinterpret_cast<const char*>(data), length));
    return 0;
  }
  int PutScanData(const BYTE* data, int length, int) override {
    Call("PutScanData", std::string(reinterpret_cast<const char*>(data), length));
    return putScanResult;
  }
  // Keys offered to the page are recorded before the page sees them.
  int HandleKey(DWORD key, int firstPass) override {
    Call(firstPass ? "FirstKey" : "Key", std::to_string(key));
    return CBrowser::HandleKey(key, firstPass);
  }
  int FocusElement(const char* frame, const char* element) override {
    return Call("FocusElement", std::string(frame) + "|" + element);
  }
  void FocusAndSetElement(const char* frame, const char* element, const char* value) override {
    Call("FocusAndSetElement", std::string(frame) + "|" + element + "|" + value);
  }
  void SetElement(const char* frame, const char* element, const char* value) override {
    Call("SetElement", std::string(frame) + "|" + element + "|" + value);
  }
  HRESULT OnBrowserEvent(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    Call("Event", std::to_string(id));
    return S_OK;
  }
  void ExtraCommand() override { Call("ExtraCommand"); }
  int CanExtraCommand() override { return extra; }

  // The cast holds because the constructor installs a TestPage; a test that swaps the main page
  // must put in a TestPage too.
  TestPage* Page() { return static_cast<TestPage*>(m_pBrowserMainPage); }
  int Call(const std::string& name, const std::string& argument = "") {
    // An empty argument leaves out the colon: Stop gives "Stop", Show(0) gives "Show:0".
    calls.push_back(argument.empty() ? name : name + ":" + argument);
    return 1;
  }

  std::vector<std::string> calls;
  int zoom = 2;
  int extra = 0;
  // What PutScanData returns, so that a test can choose the outcome of a scan.
  int putScanResult = 0;
  // Set by the destructor, so a test sees when the object went.
  bool* destroyed = nullptr;

 private:
  int kind_;
  bool initialised_;
  HWND control_ = nullptr;
};

}  // namespace qx::test
