// Window classes: one name space per process, names without case.
#include <atomic>
#include <cstring>

#include "platform/core/strings.h"
#include "platform/window/internal.h"

namespace qx::window {
namespace {

// Keeps the window classes in the shared State and answers registration, lookup and class-slot
// calls from them. The public calls check their arguments, take the module lock and find a class
// by name or atom through FindClassLocked, or by window through ClassOfLocked; failures answer
// zero with the last error set. The class-long functions all end in ClassSlot, which serves
// negative indexes from named fields and the others from the class extra bytes through ExtraSlot.
constexpr int kMaxExtraBytes = 4096;
constexpr size_t kMaxClassName = 256;

// The caller holds the lock. An atom is a number carried in the pointer, so it is compared as one
// and not read as text. Text matches the registered name or the alias without regard to case, and
// the class earliest in the list wins.
std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name) {
  for (auto& cls : S().classes) {
    if (IsAtom(name) ? cls->atom == reinterpret_cast<uintptr_t>(name)
                     : _wcsicmp(cls->name.c_str(), name) == 0 ||
                           (!cls->alias.empty() && _wcsicmp(cls->alias.c_str(), name) == 0))
      return cls;
  }
  return nullptr;
}

// The class of a window of this process, or null with the error set.
std::shared_ptr<WindowClass> ClassOfLocked(HWND window) {
  auto found = FindLocal(window);
  if (!found) return nullptr;
  if (!found->cls) SetLastError(ERROR_ACCESS_DENIED);  // the desktop's
  return found->cls;
}

void Fill(const WindowClass& cls, WNDCLASSW& out) {
  out.style = cls.style;
  out.lpfnWndProc = cls.proc;
  out.cbClsExtra = cls.classExtra;
  out.cbWndExtra = cls.windowExtra;
  out.hInstance = cls.instance;
  out.hIcon = cls.icon;
  out.hCursor = cls.cursor;
  out.hbrBackground = cls.background;
  // Both name pointers point into the class itself: they stay good only while the class lives, and
  // the menu's only until SetMenuName replaces the text. The class name given is the registered
  // one, even when there is an alias.
  out.lpszMenuName = reinterpret_cast<LPCWSTR>(cls.menuName);
  out.lpszClassName = cls.name.c_str();
}

void SetMenuName(WindowClass& cls, LPCWSTR name) {
  if (IsAtom(name)) {
    cls.menuText.clear();
    cls.menuName = reinterpret_cast<LONG_PTR>(name);
  } else {
    // The text is copied first, because menuName must point at the class's own copy and not at the
    // caller's string.
    cls.menuText = name;
    cls.menuName = reinterpret_cast<LONG_PTR>(cls.menuText.c_str());
  }
}

// Reads or writes one class slot; `size` is 4 or 8 for offsets into the
// class extra bytes. Answers the previous value.
bool ClassSlot(HWND window, int index, size_t size, const LONG_PTR* value, LONG_PTR& previous) {
  Lock hold = TakeLock();
  auto cls = ClassOfLocked(window);
  if (!cls) return false;
  // Zero and above are byte offsets into the extra bytes; the GCL_ constants below are negative,
  // so the two cannot collide.
  if (index >= 0) return ExtraSlot(cls->extra, index, size, value, previous);
  switch (index) {
    case GCL_MENUNAME:
      previous = cls->menuName;
      if (value) SetMenuName(*cls, reinterpret_cast<LPCWSTR>(*value));
      return true;
    case GCL_HBRBACKGROUND:
      previous = reinterpret_cast<LONG_PTR>(cls->background);
      if (value) cls->background = reinterpret_cast<HBRUSH>(*value);
      return true;
    case GCL_HCURSOR:
      previous = reinterpret_cast<LONG_PTR>(cls->cursor);
      if (value) cls->cursor = reinterpret_cast<HCURSOR>(*value);
      return true;
    case GCL_HICON:
      previous = reinterpret_cast<LONG_PTR>(cls->icon);
      if (value) cls->icon = reinterpret_cast<HICON>(*value);
      return true;
    case GCL_WNDPROC:
      previous = reinterpret_cast<LONG_PTR>(cls->proc);
      if (value) {
        // RegisterClassW refuses a null procedure too, so a class keeps one that is not null.
        if (!*value) break;
        cls->proc = reinterpret_cast<WNDPROC>(*value);
      }
      return true;
    case GCL_STYLE:
      previous = cls->style;
      if (value) cls->style = static_cast<UINT>(*value);
      return true;
    case GCL_CBWNDEXTRA:
    case GCL_CBCLSEXTRA:
    case GCW_ATOM:
      if (value) break;  // fixed at registration
      previous = index == GCW_ATOM ? cls->atom : index == GCL_CBWNDEXTRA ? cls->windowExtra : cls->classExtra;
      return true;
    default:
      break;
  }
  // Reached by an unknown index, a write to a slot fixed at registration, and a null window
  // procedure.
  SetLastError(ERROR_INVALID_INDEX);
  return false;
}

}  // namespace

// Takes no lock itself: the caller must hold it already.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name) { return FindClassLocked(name); }

namespace {
// Atomic, since it is set and read without the module lock.
std::atomic<void (*)()> g_systemClassProvider{nullptr};
}  // namespace

void SetSystemClassProvider(void (*provider)()) { g_systemClassProvider = provider; }

void ProvideSystemClasses() {
  // Loaded once, so the pointer tested is the pointer called even if another thread replaces it in
  // between.
  if (auto provider = g_systemClassProvider.load()) provider();
}

bool ExtraSlot(std::vector<BYTE>& bytes, int index, size_t size, const LONG_PTR* value,
               LONG_PTR& previous) {
  // The sign is tested first so that the cast cannot turn a negative index into a huge one. With 8
  // extra bytes, index 4 and size 4 just fit (8), while index 4 and size 8 would need 12 and are
  // refused.
  if (index < 0 || static_cast<size_t>(index) + size > bytes.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return false;
  }
  // The offset need not be aligned, so the values are moved with memcpy and not through a typed
  // pointer.
  BYTE* at = bytes.data() + index;
  if (size == 4) {
    LONG old;
    std::memcpy(&old, at, 4);
    // Widening keeps the sign: four stored bytes of 0xFF read as -1. A write keeps the low 32
    // bits.
    previous = old;
    if (value) {
      LONG narrow = static_cast<LONG>(*value);
      std::memcpy(at, &narrow, 4);
    }
  } else {
    std::memcpy(&previous, at, sizeof previous);
    if (value) std::memcpy(at, value, sizeof *value);
  }
  return true;
}

}  // namespace qx::window

using namespace qx::window;

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  // The order matters: the name is read only once it is known to be neither null nor an atom. A
  // name of 256 characters is accepted, one of 257 refused.
  if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName ||
      IsAtom(windowClass->lpszClassName) || !*windowClass->lpszClassName ||
      wcslen(windowClass->lpszClassName) > kMaxClassName || windowClass->cbClsExtra < 0 ||
      windowClass->cbWndExtra < 0 || windowClass->cbClsExtra > kMaxExtraBytes ||
      windowClass->cbWndExtra > kMaxExtraBytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Lock hold = TakeLock();
  State& s = S();
  // This also finds aliases, so a new class cannot take the alias of an existing one as its name.
  if (FindClassLocked(windowClass->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  if (s.nextAtom == 0) {  // every atom used
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  // Unregistering does not give an atom back; the counter coming round to 0 is what the test above
  // catches.
  cls->atom = s.nextAtom++;
  cls->name = windowClass->lpszClassName;
  cls->style = windowClass->style;
  cls->proc = windowClass->lpfnWndProc;
  cls->classExtra = windowClass->cbClsExtra;
  cls->windowExtra = windowClass->cbWndExtra;
  cls->instance = windowClass->hInstance;
  cls->icon = windowClass->hIcon;
  cls->cursor = windowClass->hCursor;
  cls->background = windowClass->hbrBackground;
  SetMenuName(*cls, windowClass->lpszMenuName);
  cls->extra.assign(static_cast<size_t>(cls->classExtra), 0);
  s.classes.push_back(cls);
  return cls->atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  Lock hold = TakeLock();
  auto cls = className ? FindClassLocked(className) : nullptr;
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // The class is still in use by windows, so it stays registered until the count is back to zero.
  if (cls->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  auto& classes = S().classes;
  for (auto it = classes.begin(); it != classes.end(); ++it)
    if (*it == cls) {
      classes.erase(it);
      break;
    }
  return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR className, LPWNDCLASSW windowClass) {
  if (!windowClass || !className) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Lock hold = TakeLock();
  auto cls = FindClassLocked(className);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  Fill(*cls, *windowClass);
  return TRUE;
}

int GetClassNameW(HWND window, LPWSTR buffer, int size) {
  RemoteWindow far;
  {
    // The lock covers only the lookup; a remote window's address is copied out so that the other
    // process is asked with the lock released.
    Lock hold = TakeLock();
    auto found = Find(window);
    if (!found || !found->remote) {
      auto cls = ClassOfLocked(window);
      // The alias, when set, is what callers see as the class name.
      return cls ? CopyOut(cls->alias.empty() ? cls->name : cls->alias, buffer, size) : 0;
    }
    far = found->far;
  }
  // Another program's window: its process names the class.
  std::u16string name;
  DWORD flags = 0, thread = 0;
  if (!remote::Query(far, flags, thread, &name)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return CopyOut(name, buffer, size);
}

namespace qx::window {

BOOL SetClassAlias(LPCWSTR className, LPCWSTR alias) {
  Lock hold = TakeLock();
  auto cls = className ? FindClassLocked(className) : nullptr;
  // A null alias removes the present one, but an empty string is refused. A longer alias than a
  // class name may be is cut below.
  if (!cls || (alias && !*alias)) {
    SetLastError(cls ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  cls->alias = alias ? std::u16string(alias).substr(0, kMaxClassName) : std::u16string();
  return TRUE;
}

}  // namespace qx::window

DWORD GetClassLongW(HWND window, int index) {
  LONG_PTR previous = 0;
  // Zero means failure or a slot that holds zero. To tell them apart a caller clears the last
  // error first and looks at it afterwards; this holds for all four functions here.
  return ClassSlot(window, index, 4, nullptr, previous) ? static_cast<DWORD>(previous) : 0;
}

DWORD SetClassLongW(HWND window, int index, LONG value) {
  LONG_PTR wide = value, previous = 0;
  return ClassSlot(window, index, 4, &wide, previous) ? static_cast<DWORD>(previous) : 0;
}

ULONG_PTR GetClassLongPtrW(HWND window, int index) {
  LONG_PTR previous = 0;
  return ClassSlot(window, index, 8, nullptr, previous) ? static_cast<ULONG_PTR>(previous) : 0;
}

ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value) {
  LONG_PTR previous = 0;
  return ClassSlot(window, index, 8, &value, previous) ? static_cast<ULONG_PTR>(previous) : 0;
}
