// The kind-0 browser's keys: a session key (the client's key code) becomes
// Tab moves between fields, or a key press the control understands, posted
// to the browser thread under private numbers and recorded, so that the key
// interception knows the browser's own keys from the user's.
#include <atomic>

#include "shared/log/logging.h"
#include "client/web/browser_ie.h"
#include "client/web/browser_thread_support.h"
#include "client/web/web_connections.h"
#include "platform/windows.h"

namespace {

// One simulation at a time across all kind-0 browsers.
std::atomic<bool> g_simulatingKey{false};
constexpr DWORD kBusyWaitMs = 1000;


struct Punctuation {
  char character;
  BYTE vk;
  bool shift;
};
// The pairs follow the US keyboard: '!' is Shift with '1'. With the letters, digits and the space
// the table covers printing ASCII, so Translate_browser_key needs no case for an unlisted sign.
constexpr Punctuation kPunctuation[] = {
    {'!', '1', true},  {'@', '2', true},  {'#', '3', true},  {'$', '4', true},  {'%', '5', true},
    {'^', '6', true},  {'&', '7', true},  {'*', '8', true},  {'(', '9', true},  {')', '0', true},
    {'\'', 222, false}, {'"', 222, true}, {',', 188, false}, {'<', 188, true},  {'-', 189, false},
    {'_', 189, true},  {'.', 190, false}, {'>', 190, true},  {'/', 191, false}, {'?', 191, true},
    {';', 186, false}, {':', 186, true},  {'=', 187, false}, {'+', 187, true},  {'[', 219, false},
    {'{', 219, true},  {'\\', 220, false}, {'|', 220, true}, {']', 221, false}, {'}', 221, true},
    {'`', 192, false}, {'~', 192, true},
};

// A session key matched by its exact code. A modifier of 0 means none is pressed, and a character
// of 0 that no BTM_CHAR goes between the down and the up.
struct NamedKey {
  DWORD key;
  BYTE vk;
  BYTE modifier;
  DWORD character;
};
// The codes are unique, so the order of the rows has no effect. Tab (9) and 0x0F00 are absent
// because HandleKey turns them into element moves before it translates, while Ctrl+Tab (0xCC09)
// does go through as a key press.
constexpr NamedKey kNamedKeys[] = {
    {8, VK_BACK, 0, 0},
    {10, VK_RETURN, VK_CONTROL, 10},
    {13, VK_RETURN, 0, 13},
    {27, VK_ESCAPE, 0, 27},
    {127, VK_BACK, VK_CONTROL, 0},
    {0x5400, VK_F11, 0, 0},
    {0x8500, VK_F11, 0, 0},
    {0x5500, VK_F12, 0, 0},
    {0x8600, VK_F12, 0, 0},
    {0x4700, VK_HOME, 0, 0},
    {0x4800, VK_UP, 0, 0},
    {0x4900, VK_PRIOR, 0, 0},
    {0x4B00, VK_LEFT, 0, 0},
    {0x4D00, VK_RIGHT, 0, 0},
    {0x4F00, VK_END, 0, 0},
    {0x5000, VK_DOWN, 0, 0},
    {0x5100, VK_NEXT, 0, 0},
    {0x5200, VK_INSERT, 0, 0},
    {0x5300, VK_DELETE, 0, 0},
    {0x7300, VK_LEFT, VK_CONTROL, 0},
    {0x7400, VK_RIGHT, VK_CONTROL, 0},
    {0x7500, VK_END, VK_CONTROL, 0},
    {0x7600, VK_NEXT, VK_CONTROL, 0},
    {0x7700, VK_HOME, VK_CONTROL, 0},
    {0x8400, VK_PRIOR, VK_CONTROL, 0},
    {0x8D00, VK_UP, VK_CONTROL, 0},
    {0x9100, VK_DOWN, VK_CONTROL, 0},
    {0x9200, VK_INSERT, VK_CONTROL, 0},
    {0x9300, VK_DELETE, VK_CONTROL, 0},
    {0xCC2E, VK_DELETE, VK_CONTROL, 0},
    {0xCB08, VK_BACK, VK_SHIFT, 0},
    {0xCB0D, VK_RETURN, VK_SHIFT, 13},
    {0xCB1B, VK_ESCAPE, VK_SHIFT, 0},
    {0xCB2D, VK_INSERT, VK_SHIFT, 0},
    {0xCB2E, VK_DELETE, VK_SHIFT, 0},
    {0xCC09, VK_TAB, VK_CONTROL, 0},
    {0xCC1B, VK_ESCAPE, VK_CONTROL, 0},
};

bool Is_down(BYTE vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

}  // namespace

// Sorts a session key by range: from 0x10000 up a bare character (0x100E9 gives 0xE9), 32 to 255 a
// character with its key if it has one, the rest function and editing keys. 127 is kept out of the
// middle range because kNamedKeys has it as Ctrl+Backspace.
BrowserKeyTranslation Translate_browser_key(DWORD key) {
  BrowserKeyTranslation t;
  if (key >= 0x10000) {
    t.character = key & 0xFFFF;
    return t;
  }
  if (key >= 32 && key <= 255 && key != 127) {
    t.character = key;
    if (key >= 'a' && key <= 'z') {
      // Virtual keys for letters are the capital codes, so 'a' (97) and 'A' (65) both give 65. No
      // Shift is set for the capital; the case travels in t.character.
      t.vk = static_cast<BYTE>(key - 'a' + 'A');
    } else if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
      t.vk = static_cast<BYTE>(key);
    } else {
      // The code itself serves as virtual key for the space (32); other punctuation below 127 is
      // replaced from the table. From 128 up there is no key, and HandleKey posts the character
      // alone.
      t.vk = key < 127 ? static_cast<BYTE>(key) : 0;
      for (const Punctuation& p : kPunctuation) {
        if (static_cast<unsigned char>(p.character) != key) continue;
        t.vk = p.vk;
        t.modifier = p.shift ? VK_SHIFT : 0;
      }
    }
    return t;
  }
  // In a key message's lParam bit 0 is a repeat count of 1 and bit 24 the extended-key flag;
  // HandleKey adds the scan code between them.
  t.lParamBase = 0x01000001;
  const DWORD low = key & 0xFF;
  if (low == 0 && key >= 0x3B00 && key <= 0x4400) {
    // The codes go up by 0x100 per key: 0x3D00 is 2 steps past 0x3B00 and gives F3.
    t.vk = static_cast<BYTE>(VK_F1 + ((key - 0x3B00) >> 8));
  } else if (low == 0 && key >= 0x5600 && key <= 0x6100) {
    t.vk = static_cast<BYTE>(VK_F13 + ((key - 0x5600) >> 8));
  } else if (key >= 0xCB21 && key <= 0xCB28) {
    // The low byte is the virtual key: 0xCB25 is Shift with 0x25, the left arrow.
    t.vk = static_cast<BYTE>(key - 0xCB00);
    t.modifier = VK_SHIFT;
  } else if (key >= 0xCC30 && key <= 0xCC39) {
    t.vk = static_cast<BYTE>(key - 0xCC00);
    t.modifier = VK_CONTROL;
  } else {
    for (const NamedKey& named : kNamedKeys) {
      if (named.key != key) continue;
      t.vk = named.vk;
      t.modifier = named.modifier;
      t.character = named.character;
    }
  }
  return t;
}

// Turns F1 to F10 into Ctrl with a digit and gives other keys back unchanged. Mode 2 converts
// whatever the address, mode 1 for a console address alone.
DWORD Convert_console_key(DWORD key, int mode, const WCHAR* address) {
  if ((mode != 1 && mode != 2) || key < 0x3B00 || key > 0x4400 || (key & 0xFF)) return key;
  if (mode != 2 && !Browser_console_url(address)) return key;
  // F1 gives 0xCC31 and F9 0xCC39. F10 by the same sum would give 0xCC3A, past the digits, so it
  // takes 0xCC30, Ctrl with 0.
  const DWORD converted = key == 0x4400 ? 0xCC30 : 0xCC31 + ((key - 0x3B00) >> 8);
  Log_line(2, LOGMOD_WEB, "Converted key to 0x%04X", static_cast<unsigned>(converted));
  return converted;
}

void CBrowser_IE::PostRecorded(HWND target, UINT message, DWORD key, DWORD lParam) {
  static constexpr UINT kReal[] = {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR};
  UINT privateNumber = message;
  // The position in kReal is the offset from BTM_KEYDOWN, so its order must follow that of the
  // private numbers: WM_CHAR, at index 2, becomes BTM_KEYDOWN + 2.
  for (UINT i = 0; i < 6; ++i)
    if (kReal[i] == message) privateNumber = BTM_KEYDOWN + i;
  {
    // Recorded before it is posted, since the other thread may take the message at once and must
    // find it here. Past ten entries a message is still posted but not noted; HandleKey empties
    // the lists for a key and records two downs and two ups at most.
    std::lock_guard<std::mutex> hold(m_keyLock);
    if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && m_nDownCount < 10) {
      m_adwDownKeys[m_nDownCount] = key;
      m_adwDownParams[m_nDownCount++] = lParam;
    } else if ((message == WM_KEYUP || message == WM_SYSKEYUP) && m_nUpCount < 10) {
      m_adwUpKeys[m_nUpCount] = key;
      m_adwUpParams[m_nUpCount++] = lParam;
    }
  }
  PostMessage(target, privateNumber, key, static_cast<LPARAM>(lParam));
}

// Presses or lifts a modifier as input. m_nModifierPressed remembers the one pressed here, so that
// the lift leaves alone a modifier the person was holding already.
void CBrowser_IE::DoModifier(BYTE modifier, BYTE scan, bool down) {
  CheckThread();
  // A modifier the person holds is left as it is.
  if (down && !Is_down(modifier)) {
    m_nModifierPressed = modifier;
    keybd_event(modifier, scan, KEYEVENTF_SILENT, 0);
  } else if (!down && m_nModifierPressed == modifier) {
    m_nModifierPressed = 0;
    if (Is_down(modifier)) keybd_event(modifier, scan, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
  }
  // The input just made is taken off the queue here, because the thread's key state changes as the
  // message is removed, and the key that follows must be seen with the modifier in place.
  // Meanwhile the flag has InterceptKey let Shift, Ctrl and Alt pass.
  m_bTakingModifier = 1;
  for (MSG message; PeekMessage(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE);) RunLoopMessage(message);
  m_bTakingModifier = 0;
}

// A copy made under the lock, so the caller can walk it without. Entries already matched still
// count and appear as pairs of zeros.
std::vector<std::pair<DWORD, DWORD>> CBrowser_IE::RecordedKeys(bool downs) {
  std::lock_guard<std::mutex> hold(m_keyLock);
  std::vector<std::pair<DWORD, DWORD>> out;
  const int count = downs ? m_nDownCount : m_nUpCount;
  for (int i = 0; i < count; ++i)
    out.emplace_back(downs ? m_adwDownKeys[i] : m_adwUpKeys[i], downs ? m_adwDownParams[i] : m_adwUpParams[i]);
  return out;
}

// Looks for the message among the noted ones and uses the entry up: it is zeroed, so one post
// excuses one message, and a like press by the person later is not taken for it. InterceptKey
// turns away a wParam of 0 beforehand, so a spent entry cannot match there.
bool CBrowser_IE::MatchRecordedKey(const MSG& message) {
  const bool down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
  std::lock_guard<std::mutex> hold(m_keyLock);
  DWORD* keys = down ? m_adwDownKeys : m_adwUpKeys;
  DWORD* params = down ? m_adwDownParams : m_adwUpParams;
  const int count = down ? m_nDownCount : m_nUpCount;
  for (int i = 0; i < count; ++i) {
    if (keys[i] != message.wParam || params[i] != static_cast<DWORD>(message.lParam)) continue;
    keys[i] = 0;
    params[i] = 0;
    return true;
  }
  return false;
}

// Answers 1 for a key down or up that the person aimed at the document window or a child of it,
// and 0 for the rest. handled may be null.
int CBrowser_IE::InterceptKey(const MSG* message, int* handled) {
  if (handled) *handled = 0;
  if (!message || !message->wParam || !m_hDocumentWindow) return 0;
  const UINT kind = message->message;
  const bool down = kind == WM_KEYDOWN || kind == WM_SYSKEYDOWN;
  if (!down && kind != WM_KEYUP && kind != WM_SYSKEYUP) return 0;
  if (message->hwnd != m_hDocumentWindow && !IsChild(m_hDocumentWindow, message->hwnd)) return 0;
  if (m_bTakingModifier && message->wParam >= VK_SHIFT && message->wParam <= VK_MENU) return 0;
  if (m_bInjecting) {
    if (message->wParam >= VK_SHIFT && message->wParam <= VK_MENU) return 0;
    if (MatchRecordedKey(*message)) return 0;
  }
  // A held key's repeats are taken and dropped.
  if (down && (message->lParam & 0xFFFF) > 1 && handled) *handled = 1;
  return 1;
}

// Offers the key to the page, then simulates it. 0 means that a window is missing or that the page
// did not take it on the first pass; the second pass ends in 1, even for a key without a
// translation.
int CBrowser_IE::HandleKey(DWORD key, int firstPass) {
  Log_line(2, LOGMOD_WEB, "CBrowser_IE::HandleKey( 0x%08X, %s )", static_cast<unsigned>(key),
           firstPass ? "TRUE" : "FALSE");
  if (!m_hControlWindow || !m_hDocumentWindow) return 0;
  if (OfferKeyToPage(key, firstPass)) return 1;
  if (firstPass) return 0;
  const DWORD begin = GetTickCount();
  bool expected = false;
  while (!g_simulatingKey.compare_exchange_strong(expected, true)) {
    // A failed exchange writes the flag's value, true, into expected. Without this reset the next
    // try would match a flag that another simulation still holds.
    expected = false;
    if (GetTickCount() - begin >= kBusyWaitMs) {
      // The other simulation is taken to be stuck; this one goes ahead.
      g_simulatingKey = true;
      break;
    }
    Sleep(1);
    // Here and between the posts below the main thread serves what other
    // threads send it, and nothing posted: a message that closed the
    // session would destroy the browser under the key. The page's thread
    // never waits on what is posted.
    Browser_serve_sends(0);
  }
  struct Release {
    ~Release() { g_simulatingKey = false; }
  } release;

  HWND target = GetFocus();
  if (!target) target = GetActiveWindow();
  if (target && key < 256 && IsWindowInClientDialog(target)) {
    if (key == 9 || key == 10 || key == 13) {
      const WPARAM vk = key == 9 ? 9 : 13;
      PostMessage(target, WM_KEYDOWN, vk, 1);
      PostMessage(target, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001));
    } else {
      PostMessage(target, WM_CHAR, key, 0);
    }
    return 1;
  }
  if (!target || (target != m_hControlWindow && !IsChild(m_hControlWindow, target))) {
    SetFocus(m_hDocumentWindow);
    target = m_hDocumentWindow;
    Browser_serve_sends(0);
  }
  const WCHAR* address = m_pBrowserMainPage ? m_pBrowserMainPage->GetUrl() : nullptr;
  key = Convert_console_key(key, m_sSettings.m_nControlOption18, address);
  if (key == 9) {
    PostToThread(BTM_NEXT_ELEMENT, 0, 0);
    return 1;
  }
  if (key == 0x0F00) {
    PostToThread(BTM_PREVIOUS_ELEMENT, 0, 0);
    return 1;
  }
  const BrowserKeyTranslation t = Translate_browser_key(key);
  if (t.vk && Is_down(t.vk)) {
    keybd_event(t.vk, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    Sleep(0);
  }
  const bool charactersOnly = m_sSettings.m_nControlOption23 || (m_sSettings.m_bUseInternetExplorer && m_bPasswordElement);
  // For 'a' just BTM_CHAR is posted; '!' needs Shift and Enter is below 32, so both take the full
  // sequence.
  if (charactersOnly && t.vk && !t.modifier && key >= 32) {
    PostMessage(target, BTM_CHAR, key, 0);
    return 1;
  }
  if (t.vk) {
    {
      std::lock_guard<std::mutex> hold(m_keyLock);
      m_nDownCount = 0;
      m_nUpCount = 0;
    }
    m_bInjecting = 1;
    // Posted, as the key is: a page being laid out keeps its thread for
    // seconds, and the main thread goes on meanwhile.
    PostMessage(m_hDocumentWindow, BDW_KEYS_BEGIN, 0, 0);
    // The modifier goes down and up on the page's thread, in its place
    // among the key's messages: pressed from here it is input, which that
    // thread takes after everything posted, and a page being laid out
    // would have the key first.
    const BYTE modifierScan = t.modifier ? static_cast<BYTE>(MapVirtualKey(t.modifier, MAPVK_VK_TO_VSC)) : 0;
    if (t.modifier) {
      PostToThread(BTM_MODIFIER, t.modifier, MAKELPARAM(modifierScan, 1));
      PostRecorded(target, WM_KEYDOWN, t.modifier, modifierScan);
    }
    // The scan code goes into bits 16 to 23: Enter, scan 0x1C, gives 0x011C0001.
    const DWORD lParam = t.lParamBase | (MapVirtualKey(t.vk, MAPVK_VK_TO_VSC) << 16);
    bool enter = false;
    PostRecorded(target, WM_KEYDOWN, t.vk, lParam);
    Log_line(0, LOGMOD_WEB, "Browser_IE::HandleKey() sent WM_KEYDOWN 0x%04X", static_cast<unsigned>(t.vk));
    if (t.character) {
      Log_line(0, LOGMOD_WEB, "Browser_IE::HandleKey() sending character 0x%04X", static_cast<unsigned>(t.character));
      Browser_serve_sends(1);
      PostMessage(target, BTM_CHAR, t.character, 0);
      Browser_serve_sends(1);
      Log_line(0, LOGMOD_WEB, "Browser_IE::HandleKey() done sending character 0x%04X",
               static_cast<unsigned>(t.character));
      // Ctrl with Enter carries character 10 and Shift with Enter has a modifier, so neither holds
      // scans back.
      if (t.character == 13 && !t.modifier) {
        const DWORD now = GetTickCount();
        // A tick count of 0 is replaced, so that the stored time is nonzero after an Enter.
        m_dwLastEnterTime = now ? now : static_cast<DWORD>(-1);
        // A scan behind the Enter waits until the page has taken it, and
        // then for the navigation it began: the main thread goes on.
        enter = true;
        ++m_nEntersAhead;
        Log_line(0, LOGMOD_WEB, "Browser_IE::HandleKey() holding scans until the Enter key is taken");
      }
    }
    PostRecorded(target, WM_KEYUP, t.vk, lParam | 0xC0000000u);
    Browser_serve_sends(1);
    Log_line(0, LOGMOD_WEB, "Browser_IE::HandleKey() sent WM_KEYUP 0x%04X", static_cast<unsigned>(t.vk));
    if (t.modifier) {
      PostToThread(BTM_MODIFIER, t.modifier, MAKELPARAM(modifierScan, 0));
      PostRecorded(target, WM_KEYUP, t.modifier, modifierScan | 0xC0000000u);
    }
    // The Enter was counted before this post. If the post fails, no message will arrive to end the
    // wait, so the count is taken back here.
    if (enter && !PostToThread(BTM_ENTER_TAKEN, 0, 0)) --m_nEntersAhead;
    PostMessage(m_hDocumentWindow, BDW_KEYS_END, 0, 0);
    m_bInjecting = 0;
  } else if (t.character) {
    PostMessage(target, BTM_CHAR, t.character, 0);
    Log_line(0, LOGMOD_WEB, "Browser_IE::HandleKey() sending converted character 0x%04X",
             static_cast<unsigned>(t.character));
  }
  return 1;
}
