// A small extension library for the tests: the common exports, with
// answers the test sets through exports of its own.
#include <cstdint>

#include "shared/extension/extension_contract.h"

namespace {

uint32_t g_type = 2;
int32_t g_unloadWhenDone = 1;
const uint32_t* g_loggerLevel = nullptr;
int g_aboutCalls = 0;
// The device's keyboard: -1 and no layout answer as a library without
// the two exports would.
int32_t g_deviceKeyCount = -1;
char16_t g_layout[64] = {};

// The About page, built in memory: a child dialog titled "Test extension"
// with one static text (id 0x4321). Words of the dialog template in order.
constexpr char16_t kPageTitle[] = u"Test extension";
constexpr char16_t kPageText[] = u"Test library page";
struct AboutTemplate {
  alignas(4) uint16_t words[64] = {};
  int at = 0;
  void Word(uint16_t value) { words[at++] = value; }
  void Text(const char16_t* text) {
    do Word(*text); while (*text++);
  }
  AboutTemplate() {
    Word(0x0000), Word(0x40C0);  // WS_CHILD | WS_CAPTION
    Word(0), Word(0);            // extended style
    Word(1);                     // one control
    Word(0), Word(0), Word(135), Word(119);
    Word(0), Word(0);            // no menu, the default class
    Text(kPageTitle);
    if (at % 2) Word(0);
    Word(0x0000), Word(0x5000);  // WS_CHILD | WS_VISIBLE
    Word(0), Word(0);
    Word(4), Word(8), Word(127), Word(12);
    Word(0x4321);
    Word(0xFFFF), Word(0x0082);  // static
    Text(kPageText);
    Word(0);                     // no creation data
  }
};
const AboutTemplate g_aboutTemplate;

INT_PTR About_page_proc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? 1 : 0; }

}  // namespace

QX_EXTENSION_EXPORT uint32_t GetTelnetExtensionType() { return g_type; }

QX_EXTENSION_EXPORT int32_t GetExtensionInfo(ExtensionInfo* info) {
  if (!info) return 0;
  info->majorVersion = 1;
  info->minorVersion = 2;
  const char16_t text[] = u"Test extension";
  for (unsigned i = 0; i < sizeof text / sizeof text[0]; ++i) info->description[i] = text[i];
  return 1;
}

QX_EXTENSION_EXPORT int32_t UnloadWhenDone() { return g_unloadWhenDone; }

QX_EXTENSION_EXPORT void QXLoggerDLLInit(const DWORD* level, LogTextFunction, LogTextFunction,
                                         LogCallTraceFunction, LogHexDumpFunction) {
  g_loggerLevel = level;
}

QX_EXTENSION_EXPORT int32_t GetAboutPropSheet(ExtensionAboutPage* page) {
  ++g_aboutCalls;
  if (page) {
    page->dwSize = sizeof *page;
    page->dwFlags = PSP_USETITLE | PSP_DLGINDIRECT;
    page->pszTitle = kPageTitle;
    page->pResource = reinterpret_cast<LPCDLGTEMPLATEW>(g_aboutTemplate.words);
    page->pfnDlgProc = About_page_proc;
  }
  return 1;
}

QX_EXTENSION_EXPORT int32_t GetDeviceKeyCount() { return g_deviceKeyCount; }

QX_EXTENSION_EXPORT const char16_t* GetKeyboardLayoutId() { return g_layout[0] ? g_layout : nullptr; }

// Test control.
QX_EXTENSION_EXPORT void QxTestExtSet(uint32_t type, int32_t unloadWhenDone) {
  g_type = type;
  g_unloadWhenDone = unloadWhenDone;
}
QX_EXTENSION_EXPORT const uint32_t* QxTestExtLoggerLevel() {
  return g_loggerLevel;
}
QX_EXTENSION_EXPORT int QxTestExtAboutCalls() { return g_aboutCalls; }
QX_EXTENSION_EXPORT void QxTestExtKeyboard(int32_t keyCount, const char16_t* layout) {
  g_deviceKeyCount = keyCount;
  unsigned i = 0;
  for (; layout && layout[i] && i + 1 < sizeof g_layout / sizeof g_layout[0]; ++i) g_layout[i] = layout[i];
  g_layout[i] = 0;
}

// Every export has the type the client binds it by.
QX_EXPORT_TYPE(GetTelnetExtensionType, GetTelnetExtensionTypeFunction);
QX_EXPORT_TYPE(GetExtensionInfo, GetExtensionInfoFunction);
QX_EXPORT_TYPE(UnloadWhenDone, UnloadWhenDoneFunction);
QX_EXPORT_TYPE(QXLoggerDLLInit, QXLoggerDLLInitFunction);
QX_EXPORT_TYPE(GetAboutPropSheet, GetAboutPropSheetFunction);
QX_EXPORT_TYPE(GetDeviceKeyCount, DeviceIntFunction);
QX_EXPORT_TYPE(GetKeyboardLayoutId, DeviceTextFunction);
