// qxhtmlview --control.
#include "tests/tools/qxhtmlview/control_viewer.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/codepage.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/windows.h"

namespace qx::htmlview {

namespace {

// Hosts a browser control in a popup window as large as the screen and drives it through COM.
// Create comes first, because Open and the Escape key use its pointers unchecked. Open hands a
// file's text to the engine behind the control, or navigates to anything else as a URL. TakeKey is
// offered each message before dispatch; F7 and F8 read the text size and write it back one step
// away, both through the document's command target.
LRESULT CALLBACK ContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    // The page's window.close(), through the control window, ends the viewer too.
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// Create can stop part way, so each pointer is tested before it is released. web and control hold
// separate references, hence two releases.
ControlViewer::~ControlViewer() {
  if (web) web->Release();
  if (control) {
    IOleObject* object = nullptr;
    if (SUCCEEDED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)))) {
      // The control is closed and lets go of its site before the site's own reference is dropped
      // below.
      object->Close(OLECLOSE_NOSAVE);
      object->SetClientSite(nullptr);
      object->Release();
    }
    control->Release();
  }
  if (site) site->Release();
  if (container && IsWindow(container)) DestroyWindow(container);
  CoUninitialize();
}

bool ControlViewer::Create() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return false;
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &ContainerProc;
  windowClass.lpszClassName = u"QxHtmlViewContainer";
  // The result is ignored: a second viewer's registration fails, but the class from the first
  // still serves.
  RegisterClassW(&windowClass);
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  container = CreateWindowExW(0, u"QxHtmlViewContainer", u"qxhtmlview", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                              nullptr, nullptr, nullptr, nullptr);
  if (!container) return false;
  site = new controlhost::TestSite(container);
  control = controlhost::PlaceControl(container, site, RECT{0, 0, width, height});
  if (!control) return false;
  return SUCCEEDED(control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&web)));
}

bool IsFile(const std::string& where) {
  struct stat info{};
  return where.find("://") == std::string::npos && stat(where.c_str(), &info) == 0;
}

bool LoadFile(html::Browser& browser, const std::string& where) {
  // The page given to the engine as the viewer does, under the file URL of
  // its path (its neighbours are fetched as such).
  std::ifstream in(where, std::ios::binary);
  std::stringstream all;
  // Streaming an empty file inserts nothing and sets the fail bit, so an empty page is reported as
  // unreadable too.
  if (!(in && all << in.rdbuf())) return false;
  std::string bytes = all.str();
  char full[4096];
  std::string path = realpath(where.c_str(), full) ? full : where;
  browser.LoadText(html::DecodeBytes(bytes, html::DetectCharset(bytes, u"")), WidenUtf8("file://" + path));
  return true;
}

bool ControlViewer::Open(const std::string& where) {
  if (IsFile(where)) return LoadFile(*html::BrowserOfControl(control), where);
  std::u16string wide = WidenUtf8(where);
  BSTR text = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()), static_cast<UINT>(wide.size()));
  HRESULT hr = web->Navigate(text, nullptr, nullptr, nullptr, nullptr);
  SysFreeString(text);
  return SUCCEEDED(hr);
}

// The caller owns the returned reference and must release it; null means no document yet or no
// command target.
IOleCommandTarget* ControlViewer::CommandTarget() {
  IDispatch* document = nullptr;
  if (!web || web->get_Document(&document) != S_OK || !document) return nullptr;
  IOleCommandTarget* target = nullptr;
  document->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&target));
  document->Release();
  return target;
}

int ControlViewer::Zoom() {
  IOleCommandTarget* target = CommandTarget();
  if (!target) return -1;
  VARIANT out;
  VariantInit(&out);
  // A null input with an output asks for the current size; SetZoom passes them the other way round
  // to change it.
  HRESULT hr = target->Exec(nullptr, OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, &out);
  target->Release();
  return SUCCEEDED(hr) && out.vt == VT_I4 ? out.lVal : -1;
}

bool ControlViewer::SetZoom(int level) {
  IOleCommandTarget* target = CommandTarget();
  if (!target) return false;
  VARIANT in;
  VariantInit(&in);
  in.vt = VT_I4;
  in.lVal = level;
  HRESULT hr = target->Exec(nullptr, OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &in, nullptr);
  target->Release();
  return SUCCEEDED(hr);
}

bool ControlViewer::TakeKey(const MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  if (message.wParam == VK_F7 || message.wParam == VK_F8) {
    // With the size at 0, F7 gives -1 and nothing is set, yet the key still counts as taken and
    // never reaches the control.
    int level = Zoom() + (message.wParam == VK_F8 ? 1 : -1);
    if (level >= 0 && level < html::kZoomLevels) SetZoom(level);
    return true;
  }
  if (message.wParam == VK_ESCAPE) {
    web->GoBack();
    return true;
  }
  return false;
}

bool ControlViewer::Snapshot(const std::string& pngPath) {
  // Lets pending paints finish, since the capture reads the window itself.
  qx::window::PumpUntilIdle();
  gdi::Image image;
  return gdi::CaptureWindow(container, image) && gdi::WritePng(image, pngPath);
}

}  // namespace qx::htmlview
