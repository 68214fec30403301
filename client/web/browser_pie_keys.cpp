// The kind-1 browser's keys: what the client's key road leaves of a key
// goes back to the page as private key messages, clicks of console
// buttons, Tab moves, navigation keys sent to the focused window, or the
// Return that submits the focused field's form. Main thread, except the
// console buttons, the navigation keys and the Return's form walk, which
// run where the page's windows and fields live.
#include <cwctype>
#include <string>

#include "shared/log/logging.h"
#include "client/web/browser_pie.h"
#include "client/web/browser_pie_forms.h"
#include "client/web/browser_thread_support.h"
#include "client/web/web_menu.h"
#include "platform/windows.h"

using qx::html::IPIEButton;
using qx::html::IPIEButtonOld;

namespace {

constexpr DWORD kReturnRepeatMs = 200;
constexpr int kCaptionMax = 100;

std::u16string Class_of(HWND window) {
  WCHAR name[32] = {};
  GetClassName(window, name, 31);
  return name;
}

bool Same_no_case(const std::u16string& a, const char16_t* b) {
  return Browser_equal_no_case(a.c_str(), b);
}

bool Is_push_style(HWND window) {
  const LONG style = GetWindowLong(window, GWL_STYLE) & 0xF;
  return style == BS_PUSHBUTTON || style == BS_DEFPUSHBUTTON || style == BS_OWNERDRAW;
}

bool Is_push_button(HWND window) { return Same_no_case(Class_of(window), u"ATL:BUTTON") && Is_push_style(window); }

void Post_key(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Log_line(0, LOGMOD_WEB, "HandleKeyMessage %04x %08x %08x", message, static_cast<unsigned>(wParam),
           static_cast<unsigned>(lParam));
  static constexpr UINT kReal[] = {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR};
  UINT number = message;
  for (UINT i = 0; i < 6; ++i)
    if (kReal[i] == message) number = BTM_KEYDOWN + i;
  PostMessage(window, number, wParam, lParam);
}

struct NavigationKey {
  DWORD key;
  BYTE vk;
};
constexpr NavigationKey kNavigationKeys[] = {
    {0x4700, VK_HOME}, {0x4800, VK_UP},  {0x4900, VK_PRIOR}, {0x4B00, VK_LEFT},   {0x4D00, VK_RIGHT},
    {0x4F00, VK_END},  {0x5000, VK_DOWN}, {0x5100, VK_NEXT}, {0x5300, VK_DELETE},
};

constexpr int kPageUpFunction = 1001;
constexpr int kPageDownFunction = 1002;

}  // namespace

int Console_function_number(DWORD key) {
  const bool lowZero = (key & 0xFF) == 0;
  if (lowZero && key >= 0x3B00 && key <= 0x4400) return static_cast<int>((key - 0x3B00) >> 8) + 1;
  if (key == 0x8500) return 11;
  if (key == 0x8600) return 12;
  if (lowZero && key >= 0x5400 && key <= 0x5D00) return static_cast<int>((key - 0x5400) >> 8) + 11;
  if (lowZero && key >= 0x5E00 && key <= 0x6100) return static_cast<int>((key - 0x5E00) >> 8) + 21;
  if (key >= 0xCC31 && key <= 0xCC39) return static_cast<int>(key - 0xCC30);
  if (key == 0xCC30) return 10;
  if (key == 0x4900 || key == 0x8D00) return kPageUpFunction;
  if (key == 0x5100 || key == 0x9100) return kPageDownFunction;
  return 0;
}

bool Console_button_matches(const char16_t* caption, int function) {
  if (!caption || !function) return false;
  while (*caption == u' ' || *caption == u'\t' || *caption == u'\r' || *caption == u'\n') ++caption;
  auto alone = [&](char16_t mark) { return caption[0] == mark && (caption[1] == 0 || caption[1] == u' '); };
  if (function == kPageUpFunction) return alone(u'^');
  if (function == kPageDownFunction) return alone(u'v');
  if (caption[0] != u'F' || caption[1] < u'0' || caption[1] > u'9') return false;
  int number = 0;
  for (const char16_t* at = caption + 1; *at >= u'0' && *at <= u'9' && number <= 1000; ++at) number = number * 10 + (*at - u'0');
  return number == function;
}

// ---- the key filter and the Return notice ----

int CBrowser_PIE::InterceptKey(const MSG* message, int* handled) {
  if (handled) *handled = 0;
  if (!message || !message->wParam || !Pie_window_inside(m_hControlWindow, message->hwnd)) return 0;
  const UINT kind = message->message;
  if (kind != WM_KEYDOWN && kind != WM_KEYUP && kind != WM_SYSKEYDOWN && kind != WM_SYSKEYUP) return 0;
  const WPARAM key = message->wParam;
  if (key == VK_TAB) return 0;
  if (key >= '0' && key <= '9' && GetKeyState(VK_MENU) < 0) return 0;
  return key >= VK_F1 && key <= VK_F12 ? 1 : 0;
}

void CBrowser_PIE::CharTyped(WCHAR character) {
  if (character != 13) return;
  m_dwReturnTime = GetTickCount();
  m_bReturnTimeSet = true;
}

// ---- HandleKey ----

bool CBrowser_PIE::ClickConsoleButton(DWORD key) {
  const int mode = m_sSettings.m_nControlOption18;
  if (mode != 1 && mode != 2) return false;
  const int function = Console_function_number(key);
  if (!function) return false;
  if (mode != 2 && !(m_pBrowserMainPage && Browser_console_url(m_pBrowserMainPage->GetUrl()))) return false;
  for (HWND child = GetWindow(m_hControlWindow, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!Is_push_button(child)) continue;
    WCHAR caption[kCaptionMax + 1] = {};
    GetWindowText(child, caption, kCaptionMax + 1);
    if (!Console_button_matches(caption, function)) continue;
    PostMessage(child, BM_CLICK, 0, 0);
    Log_line(2, LOGMOD_WEB,
             function == kPageUpFunction     ? "CBrowser_PIE::HandleKey SAP PageUp Click"
             : function == kPageDownFunction ? "CBrowser_PIE::HandleKey SAP PageDown Click"
                                             : "CBrowser_PIE::HandleKey SAP Function Click");
    return true;
  }
  return false;
}

int CBrowser_PIE::HandleKey(DWORD key, int firstPass) {
  if (GetThreadId() == GetCurrentThreadId()) LOG_ASSERT_FAILED(LOGMOD_WEB, "GetThreadId() != GetCurrentThreadId()");
  Log_line(2, LOGMOD_WEB, "CBrowser_PIE::HandleKey( 0x%08X, %s )", static_cast<unsigned>(key),
           firstPass ? "TRUE" : "FALSE");
  if (OfferKeyToPage(key, firstPass)) return 1;
  if (firstPass || !m_hHostWindow || !m_hControlWindow) return 0;

  HWND target = GetFocus();
  if (!Pie_window_inside(m_hHostWindow, target)) {
    // What waits for the main thread runs in its loop after the key: run
    // here, a message that closed the session destroyed this browser under
    // the key.
    target = m_hControlWindow;
    SetFocus(m_hControlWindow);
  }
  Log_line(0, LOGMOD_WEB, "CBrowser_PIE::HandleKey proceeding...");
  if (key == 13 && m_bReturnTimeSet && GetTickCount() - m_dwReturnTime < kReturnRepeatMs) {
    Log_line(2, LOGMOD_WEB, "CBrowser_PIE::HandleKey Return Ignored");
    return 1;
  }
  if (key == 0x0F00) SetModifierKeyState(0, 0, 0);
  // A Back Tab still on its way moves the focus after the keys behind it
  // were asked for: those go to the browser thread, which gives each to
  // the focus it finds when it takes them.
  if (m_nBackTabsAhead.load() > 0) {
    if (key == 0x0F00) ++m_nBackTabsAhead;
    if (!PostToThread(BTM_FOCUS_KEY, static_cast<WPARAM>(key), 0) && key == 0x0F00) --m_nBackTabsAhead;
    return 1;
  }
  DeliverKey(target, key);
  return 1;
}

// What is left of a key for the page: on the main thread posted to the
// browser thread, on the browser thread (a key behind a Back Tab) made at
// once, in its place among the thread's messages.
void CBrowser_PIE::DeliverKey(HWND target, DWORD key) {
  const bool here = GetThreadId() == GetCurrentThreadId();
  auto key_message = [&](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!here) return Post_key(window, message, wParam, lParam);
    static constexpr UINT kReal[] = {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR};
    MSG made{window, message, wParam, lParam, GetTickCount(), {}};
    for (UINT i = 0; i < 6; ++i)
      if (kReal[i] == message) made.message = BTM_KEYDOWN + i;
    RunLoopMessage(made);
  };
  if (key == 9 || key == 0x0F00) {
    HWND page = target;
    while (page && !Pie_is_page_window(page)) page = GetParent(page);
    if (page && page != target) SetFocus(page);
    if (!page) page = target;
    if (key == 0x0F00) {
      // Typed by the thread that owns the page: from here it would wait
      // for that thread, and with it for a long layout of the page.
      if (here) {
        DoBackTab(page);
      } else {
        ++m_nBackTabsAhead;
        if (!PostToThread(BTM_BACK_TAB, reinterpret_cast<WPARAM>(page), 0)) --m_nBackTabsAhead;
      }
    } else {
      // Only the browser thread marks a Tab of its own: the mark, read by
      // that thread as it takes a Tab typed meanwhile, dropped the typed
      // one or let the page move on it twice. A posted Tab is dispatched
      // untranslated and makes no character to be marked.
      if (here) m_bTabInProgress = 1;
      key_message(page, WM_KEYDOWN, 9, 1);
      key_message(page, WM_KEYUP, 9, static_cast<LPARAM>(0xC0000001));
      if (here) m_bTabInProgress = 0;
      Log_line(2, LOGMOD_WEB, "CBrowser_PIE::HandleKey Tab Processed");
    }
  } else if (key >= 0x10000) {
    key_message(target, WM_CHAR, key & 0xFFFF, 0);
  } else if (key >= 0x100) {
    // Sent from the main thread, the key would wait for the browser
    // thread, and with it for a long layout of the page.
    if (here) DoPageKey(target, key);
    else PostToThread(BTM_PAGE_KEY, reinterpret_cast<WPARAM>(target), static_cast<LPARAM>(key));
  } else if (key == 13) {
    HWND focus = GetFocus();
    if (focus && focus != m_hControlWindow && Pie_window_inside(m_hControlWindow, focus) && Is_push_button(focus)) {
      if (here) SendMessage(focus, BM_CLICK, 0, 0);
      else PostMessage(focus, BM_CLICK, 0, 0);
      Log_line(0, LOGMOD_WEB, "CBrowser_PIE::HandleKey Return Processed");
      return;
    }
    // The fields and their interfaces belong to the browser thread: the
    // form is looked for, and submitted, there.
    if (focus && here) DoReturnKey(focus);
    else if (focus) PostToThread(BTM_RETURN_KEY, reinterpret_cast<WPARAM>(focus), 0);
  } else if (key == 8 || key >= 0x21) {
    key_message(target, WM_CHAR, key, 0);
    if (!here) Sleep(1);
  } else if (key == 0x20) {
    if (Same_no_case(Class_of(target), u"PIEHTML")) {
      key_message(target, WM_KEYDOWN, 0x20, 0);
      key_message(target, WM_KEYUP, 0x20, 0);
    } else {
      key_message(target, WM_CHAR, 0x20, 0);
    }
    if (!here) Sleep(1);
  }
  Log_line(0, LOGMOD_WEB, "CBrowser_PIE::HandleKey Exited");
}

// ---- on the browser thread ----

void CBrowser_PIE::DoPageKey(HWND target, DWORD key) {
  CheckThread();
  if (ClickConsoleButton(key) || !IsWindow(target)) return;
  for (const NavigationKey& navigation : kNavigationKeys) {
    if (navigation.key != key) continue;
    m_bSynthesizedKey = 1;
    SendMessage(target, WM_KEYDOWN, navigation.vk, 0x01000001);
    SendMessage(target, WM_KEYUP, navigation.vk, static_cast<LPARAM>(0xC1000001));
    HWND focus = GetFocus();
    SendMessage(focus, WM_KEYDOWN, 0, 0);
    SendMessage(focus, WM_KEYUP, 0, 0);
    m_bSynthesizedKey = 0;
  }
}


// Shift-Tab reaches the page as a person types it: the page reads Shift
// from the keyboard state, which posted keys do not change. The keys are
// this thread's own input, taken at once, so that what was posted after
// the Back Tab comes after it.
void CBrowser_PIE::DoBackTab(HWND target) {
  CheckThread();
  if (IsWindow(target)) {
    m_bTabInProgress = 2;
    if (GetAsyncKeyState(VK_SHIFT) >= 0) keybd_event(VK_SHIFT, 0, KEYEVENTF_SILENT, 0);
    keybd_event(VK_TAB, 0, KEYEVENTF_SILENT, 0);
    keybd_event(VK_TAB, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    if (GetAsyncKeyState(VK_SHIFT) < 0) keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    // The Tab's character finds the flag set, and is dropped as the flag
    // is cleared: it never comes back to the client as a Tab forward.
    for (MSG message; PeekMessage(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE);) RunLoopMessage(message);
    m_bTabInProgress = 0;
    Log_line(2, LOGMOD_WEB, "CBrowser_PIE::HandleKey Back Tab Processed");
  }
  --m_nBackTabsAhead;
}

// A key asked for behind a Back Tab, given to the focus the thread has now.
void CBrowser_PIE::DoFocusKey(DWORD key) {
  CheckThread();
  if (!m_hHostWindow || !m_hControlWindow) {
    if (key == 0x0F00) --m_nBackTabsAhead;
    return;
  }
  HWND target = GetFocus();
  if (!Pie_window_inside(m_hHostWindow, target)) {
    target = m_hControlWindow;
    SetFocus(m_hControlWindow);
  }
  DeliverKey(target, key);
}

void CBrowser_PIE::DoReturnKey(HWND focus) {
  CheckThread();
  if (!focus || !IsWindow(focus)) return;
  PieForm* owner = nullptr;
  PieElement* field = nullptr;
  for (CBrowserPage* page = GetMainPage(); page && !field; page = GetNextPage(page))
    for (PieForm* form = static_cast<CBrowserPage_PIE*>(page)->FirstForm(); form && !field; form = form->next.get())
      for (PieElement* e = form->firstElement.get(); e; e = e->next.get())
        if (e->window == focus) {
          field = e;
          owner = form;
          break;
        }
  if (field && field->type != kPieTextArea) {
    for (PieElement* e = owner->firstElement.get(); e; e = e->next.get()) {
      if (e->type != kPieSubmit) continue;
      if (e->m_pElement) {
        const bool newLayout = NewLayout();
        IDispatch* button = nullptr;
        if (SUCCEEDED(e->m_pElement->QueryInterface(qx::html::IID_IPIEButton, reinterpret_cast<void**>(&button))) &&
            button) {
          VARIANT_BOOL disabled = VARIANT_TRUE;
          HRESULT hr = newLayout ? static_cast<IPIEButton*>(button)->get_disabled(&disabled)
                                 : static_cast<IPIEButtonOld*>(button)->get_disabled(&disabled);
          bool clicked = false;
          if (SUCCEEDED(hr) && disabled == VARIANT_FALSE) {
            hr = newLayout ? static_cast<IPIEButton*>(button)->click() : static_cast<IPIEButtonOld*>(button)->click();
            clicked = SUCCEEDED(hr);
          }
          button->Release();
          if (clicked) {
            Log_line(0, LOGMOD_WEB, "CBrowser_PIE::HandleKey Submit Processed");
            return;
          }
        }
      }
      if (e->window && IsWindow(e->window) && Same_no_case(Class_of(e->window), u"ATL:BUTTON")) {
        PostMessage(e->window, BM_CLICK, 0, 0);
        Log_line(0, LOGMOD_WEB, "CBrowser_PIE::HandleKey Button Click Processed");
        return;
      }
    }
  }
  // The keys posted before this Return have been handled and the ones
  // after it not yet: the key goes in now, in its place.
  SendMessage(focus, WM_KEYDOWN, VK_RETURN, 1);
}
