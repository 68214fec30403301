/*
 * Answers WinHelpW and HtmlHelpW with HTML pages from a folder, shown in a window of its own. Both
 * go through Serve, which resolves the request to a page path, has ShowPage load it into the
 * calling thread's window, then records the outcome. The record and the test settings are shared
 * by threads behind one mutex, while a window and its Viewer stay with the thread that made them.
 * The window's user data holds the Viewer from ShowPage until WM_NCDESTROY deletes it.
 */
#include "platform/mfc/help.h"

#include <memory>
#include <mutex>

#include "platform/core/strings.h"
#include "platform/display/display.h"
#include "platform/html/browser.h"
#include "platform/html/document.h"
#include "platform/html/layout.h"

namespace {

// Any thread may ask for help, so the other fields are read and written only with `lock` held.
struct HelpState {
  std::mutex lock;
  std::vector<qx::mfc::HelpRequest> requests;
  bool fail = false;
  ULONG_PTR failTopic = 0;
  std::u16string folderForTest;
};

HelpState& State() {
  static HelpState state;
  return state;
}

// A directory does not count: "Name.chm::/" leaves an empty page name, so the path is the folder
// itself and no page is found.
bool Exists(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The folder of a help file's topics: "Drovel.chm" (or .hlp) keeps them in
// "Drovel.help" beside it.
std::u16string TopicFolder(const std::u16string& file) {
  {
    HelpState& state = State();
    // The mutex is not recursive, so a caller must not hold it here; Serve lets go of it before it
    // looks for the page.
    std::lock_guard<std::mutex> hold(state.lock);
    const std::u16string& folder = state.folderForTest;
    if (!folder.empty()) return folder.back() == u'/' || folder.back() == u'\\' ? folder : folder + u"/";
  }
  std::u16string base = file.substr(0, file.find(u"::"));
  const size_t dot = base.find_last_of(u'.');
  const size_t slash = base.find_last_of(u"/\\");
  // A dot counts only after the last slash: "v1.2/Drovel" keeps its name and gives
  // "v1.2/Drovel.help/".
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) base.resize(dot);
  return base + u".help/";
}

std::u16string Hex(ULONG_PTR value) {
  static const char16_t kDigits[] = u"0123456789abcdef";
  std::u16string text;
  // The body runs before the test so that 0 gives "0" and not an empty name; 131200 gives "20080".
  do {
    text.insert(text.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return text;
}

// The topic's page: a context number's "<number in hex>.html", a named
// page ("file.chm::/page.html", or HH_DISPLAY_TOPIC's text), else the
// contents "index.html". Empty when the page is not there.
std::u16string TopicPage(bool html, LPCWSTR file, UINT command, ULONG_PTR data) {
  if (file == nullptr || file[0] == 0) return {};
  const std::u16string help(file);
  const std::u16string folder = TopicFolder(help);
  std::u16string page = u"index.html";
  // The two interfaces number their commands apart: 1 is HELP_CONTEXT for WinHelp but
  // HH_DISPLAY_TOC for HtmlHelp.
  const bool context = html ? command == HH_HELP_CONTEXT : command == HELP_CONTEXT;
  if (context) page = Hex(data) + u".html";
  else if (const size_t named = help.find(u"::"); named != std::u16string::npos)
    page = help.substr(named + 2);
  else if (html && command == HH_DISPLAY_TOPIC && data != 0)
    page = reinterpret_cast<LPCWSTR>(data);
  while (!page.empty() && (page[0] == u'/' || page[0] == u'\\')) page.erase(0, 1);
  const std::u16string path = folder + page;
  return Exists(path) ? path : std::u16string();
}

// The help window: the topic's page laid out by the platform's HTML engine.
// A link to another page of the help shows that page; the wheel, the arrow
// and page keys scroll; Escape closes it.
constexpr char16_t kViewerClass[] = u"QxHelpViewer";

class Viewer : public qx::html::BrowserEvents {
 public:
  Viewer() : view_(browser_) {}
  bool Show(const std::u16string& path);
  void Paint(HWND window);
  void Resize(int width, int height) {
    view_.SetSize(width, height);
    // A text display shows the page as cells of the terminal's size: its
    // text scaled down from pixels would not read.
    const SIZE grid = qx::display::CellGridSize();
    view_.SetCellGrid(grid.cx, grid.cy);
    Redraw();
  }
  void ScrollBy(int dy) {
    view_.Update();  // a page loaded since has a layout of its own
    if (qx::html::PageLayout* layout = view_.LayoutOf(browser_.Top()))
      layout->SetScroll(layout->ScrollLeft(), layout->ScrollTop() + dy);
    Redraw();
  }
  void Tap(int x, int y) {
    view_.Update();
    view_.Tap(x, y);
    Redraw();
  }
  // Tab and Shift+Tab move between the links, Return follows one: the
  // keys a person without a pointer has.
  void Key(unsigned key, bool shift) {
    view_.Update();
    browser_.HandleKey(key, shift);
    TakePending();
    Redraw();
  }
  bool BeforeNavigate(qx::html::Context&, const qx::html::NavigationRequest& request) override {
    std::u16string url = request.url;
    if (url.rfind(u"file://", 0) == 0) url.erase(0, 7);
    url = url.substr(0, url.find_first_of(u"?#"));
    if (Exists(url)) pending_ = url;
    return true;  // nothing leaves the help
  }
  void TitleChange(const std::u16string& title) override {
    if (window_ != nullptr && !title.empty()) SetWindowTextW(window_, title.c_str());
  }
  void TakePending() {
    if (pending_.empty()) return;
    const std::u16string next = std::move(pending_);
    // A moved-from string has no promised value, so it is emptied by hand. This comes before Show,
    // so a target set during the load is not wiped.
    pending_.clear();
    Show(next);
  }

  // Null until ShowPage sets it; Redraw and TitleChange do nothing before that.
  HWND window_ = nullptr;
  std::u16string shown_;

 private:
  void Redraw() {
    // FALSE skips erasing the background, since Paint fills the whole client area itself.
    if (window_ != nullptr) InvalidateRect(window_, nullptr, FALSE);
  }

  // Declared before view_, which is built on it and so must be constructed after it and destroyed
  // before it.
  qx::html::Browser browser_{this};
  qx::html::PageView view_;
  std::u16string pending_;
};

// False means the file could not be opened; an empty file succeeds with empty text.
bool ReadText(const std::u16string& path, std::u16string& text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string bytes;
  char buffer[8192];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  text = qx::WidenUtf8(bytes);
  return true;
}

// The file is read before anything changes, so a failed read leaves the old page, its title and
// shown_ in place.
bool Viewer::Show(const std::u16string& path) {
  std::u16string text;
  if (!ReadText(path, text)) return false;
  std::u16string url = path;
  for (char16_t& c : url)
    if (c == u'\\') c = u'/';
  browser_.LoadText(text, u"file://" + url);
  shown_ = path;
  if (window_ != nullptr) {
    const std::u16string title = browser_.Top().document ? qx::html::Title(*browser_.Top().document) : std::u16string();
    SetWindowTextW(window_, title.empty() ? u"Help" : title.c_str());
    // Starts the new page at its top, whatever the scroll position was, and asks for a repaint.
    ScrollBy(-(1 << 28));
  }
  return true;
}

void Viewer::Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (dc == nullptr) return;
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  view_.Update();
  view_.Paint(dc);
  EndPaint(window, &paint);
  // On a text display the page is painted a second time, as character cells, and handed over for
  // this window; WM_NCDESTROY takes them back.
  if (!view_.Cells()) return;
  qx::display::TextScreen cells;
  cells.Resize(view_.CellRows(), view_.CellColumns());
  view_.PaintCells(cells);
  cells.cellWindow = window;
  qx::display::SetWindowCells(window, std::move(cells));
}

Viewer* ViewerOf(HWND window) { return reinterpret_cast<Viewer*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

LRESULT CALLBACK ViewerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Viewer* viewer = ViewerOf(window);
  // Messages sent while CreateWindowExW runs arrive before the Viewer is stored, and any after
  // WM_NCDESTROY find it gone.
  if (viewer == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: viewer->Paint(window); return 0;
    case WM_SIZE: viewer->Resize(LOWORD(lParam), HIWORD(lParam)); return 0;
    // The SHORT cast keeps the sign of the wheel's turn: one notch forward is 120, giving -1 * 48,
    // so the page moves up by 48.
    case WM_MOUSEWHEEL: viewer->ScrollBy(-static_cast<SHORT>(HIWORD(wParam)) / WHEEL_DELTA * 48); return 0;
    case WM_LBUTTONDOWN:
      viewer->Tap(static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)));
      viewer->TakePending();
      return 0;
    case WM_KEYDOWN: {
      RECT client;
      GetClientRect(window, &client);
      // A page step leaves 16 of the old view visible, and is at least 16: a height of 400 steps
      // by 384, a height of 20 by 16.
      const int page = std::max<int>(16, client.bottom - 16);
      switch (wParam) {
        case VK_UP: viewer->ScrollBy(-16); break;
        case VK_DOWN: viewer->ScrollBy(16); break;
        case VK_PRIOR: viewer->ScrollBy(-page); break;
        case VK_NEXT:
        case VK_SPACE: viewer->ScrollBy(page); break;
        case VK_HOME: viewer->ScrollBy(-(1 << 28)); break;
        case VK_END: viewer->ScrollBy(1 << 28); break;
        // DestroyWindow sends WM_NCDESTROY before it returns, so `viewer` is already deleted and
        // must not be used after this.
        case VK_ESCAPE: DestroyWindow(window); break;
        case VK_TAB:
        case VK_RETURN: viewer->Key(static_cast<unsigned>(wParam), GetKeyState(VK_SHIFT) < 0); break;
        default: break;
      }
      return 0;
    }
    case WM_NCDESTROY:
      qx::display::RemoveWindowCells(window);
      // The pointer is cleared before the delete so that no later message can reach the dead
      // Viewer.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      delete viewer;
      return DefWindowProcW(window, message, wParam, lParam);
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// The thread's help window, made over `owner` when it has none; it shows
// `page`.
HWND ShowPage(HWND owner, const std::u16string& page) {
  HWND window = FindWindowW(kViewerClass, nullptr);
  if (window != nullptr && GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) window = nullptr;
  if (window == nullptr) {
    WNDCLASSW cls{};
    cls.lpfnWndProc = ViewerProc;
    cls.lpszClassName = kViewerClass;
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Once the class exists a repeated registration fails without harm, and the existing class is
    // used.
    RegisterClassW(&cls);
    RECT place{0, 0, 640, 480};
    if (owner != nullptr) GetWindowRect(owner, &place);
    // Half the owner's width and three quarters of its height, against its right edge. Without an
    // owner, 640 by 480 gives a window of 320 by 360 at x 320, y 24.
    const int width = std::max<int>(320, (place.right - place.left) / 2);
    const int height = std::max<int>(240, (place.bottom - place.top) * 3 / 4);
    window = CreateWindowExW(0, kViewerClass, u"Help", WS_OVERLAPPEDWINDOW, place.right - width, place.top + 24, width,
                             height, owner, nullptr, nullptr, nullptr);  // it goes with its owner
    if (window == nullptr) return nullptr;
    auto* viewer = new Viewer;
    viewer->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(viewer));
    RECT client;
    GetClientRect(window, &client);
    // The WM_SIZE of the creation came too early for the Viewer, so it gets its first size here,
    // before a page is laid out.
    viewer->Resize(client.right, client.bottom);
  }
  if (!ViewerOf(window)->Show(page)) return nullptr;
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  UpdateWindow(window);
  return window;
}

void CloseViewers() {
  while (HWND window = FindWindowW(kViewerClass, nullptr)) {
    // A thread cannot destroy another thread's window; without this break the loop would find the
    // same one forever.
    if (GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) break;
    DestroyWindow(window);
  }
}

// Records the request and shows its page; the help window, null when the
// page is missing (or a test made the request fail).
HWND Serve(HWND caller, bool html, LPCWSTR file, UINT command, ULONG_PTR data) {
  HelpState& state = State();
  qx::mfc::HelpRequest request;
  {
    // Held only while the request is filled in, because TopicFolder takes the same lock further
    // down.
    std::lock_guard<std::mutex> hold(state.lock);
    request.html = html;
    request.file = file != nullptr ? std::u16string(file) : std::u16string();
    request.command = command;
    request.data = data;
    request.failed = state.fail && (state.failTopic == 0 || state.failTopic == data);
  }
  HWND shown = nullptr;
  const bool quit = html ? command == HH_CLOSE_ALL : command == HELP_QUIT;
  if (quit) {
    CloseViewers();
  } else if (!request.failed) {
    const std::u16string page = TopicPage(html, file, command, data);
    shown = page.empty() ? nullptr : ShowPage(caller, page);
    request.failed = shown == nullptr;
  }
  std::lock_guard<std::mutex> hold(state.lock);
  // Added last, so that `failed` tells how the request really ended.
  state.requests.push_back(request);
  // Quitting has no page to show, so another non-null window stands for success; WinHelpW turns
  // null into FALSE.
  if (quit) return caller != nullptr ? caller : GetDesktopWindow();
  return shown;
}

}  // namespace

BOOL WinHelpW(HWND window, LPCWSTR file, UINT command, ULONG_PTR data) {
  return Serve(window, false, file, command, data) != nullptr ? TRUE : FALSE;
}

HWND HtmlHelpW(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data) {
  return Serve(caller, true, file, command, data);
}

namespace qx::mfc {

std::vector<HelpRequest> TakeHelpRequests() {
  HelpState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  std::vector<HelpRequest> taken;
  // The swap hands over the record and empties it under one lock, so no request is lost or
  // returned twice.
  taken.swap(state.requests);
  return taken;
}

void FailHelpForTest(bool fail, ULONG_PTR failTopic) {
  HelpState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.fail = fail;
  state.failTopic = failTopic;
}

void UseHelpFolderForTest(const std::u16string& folder) {
  HelpState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.folderForTest = folder;
}

std::u16string ShownHelpPage() {
  HWND window = FindWindowW(kViewerClass, nullptr);
  if (window == nullptr || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) return {};
  Viewer* viewer = ViewerOf(window);
  return viewer != nullptr ? viewer->shown_ : std::u16string();
}

}  // namespace qx::mfc
