// An RFID reader library for the tests: every RFID_ export, answering what
// the test sets and counting its calls; tags (9455) and status (9456) are
// posted from a thread of its own. Built without RFID_IsTriggerActive and
// RFID_GetTriggerKeyList as qxtestrfidplain.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "tests/client/peripherals/test_library_values.h"

using qx::test::library::Count;
using qx::test::library::Set;
using qx::test::library::Value;

namespace {

HWND g_window = nullptr;
UINT g_tagMessage = 0;
UINT g_statusMessage = 0;
// Tag records stay until the library is unloaded: the client keeps
// pointers to them until it has delivered them.
std::deque<std::vector<BYTE>> g_tags;
BYTE g_configuration[kRfidConfigurationSize];
BYTE g_mask[kRfidMaskSize];
const DWORD g_triggerKeys[] = {0xC1, 0xC2, 0};

BOOL Answer(const char* name) {
  Count(name);
  return BOOL(Value((std::string(name) + " answer").c_str(), 1));
}

}  // namespace

QX_TEST_LIBRARY_CONTROL

QX_EXTENSION_EXPORT DWORD GetTelnetExtensionType() { return EXTENSION_RFID; }
QX_EXTENSION_EXPORT BOOL GetExtensionInfo(ExtensionInfo* info) { return info ? 1 : 0; }

QX_EXTENSION_EXPORT BOOL RFID_Initialize(HWND window, UINT tagMessage, UINT statusMessage, HWND* variable) {
  g_window = window;
  g_tagMessage = tagMessage;
  g_statusMessage = statusMessage;
  if (variable) *variable = window;
  return Answer("RFID_Initialize");
}
QX_EXTENSION_EXPORT BOOL RFID_Shutdown() { return Answer("RFID_Shutdown"); }
QX_EXTENSION_EXPORT BOOL RFID_Configure(const BYTE* record) {
  memcpy(g_configuration, record, sizeof g_configuration);
  return Answer("RFID_Configure");
}
QX_EXTENSION_EXPORT BOOL RFID_IsDeviceAvailable() { return Answer("RFID_IsDeviceAvailable"); }
QX_EXTENSION_EXPORT BOOL RFID_IsDeviceRemoveable() { return Answer("RFID_IsDeviceRemoveable"); }
QX_EXTENSION_EXPORT BOOL RFID_OpenDevice() { return Answer("RFID_OpenDevice"); }
QX_EXTENSION_EXPORT BOOL RFID_CloseDevice() { return Answer("RFID_CloseDevice"); }
QX_EXTENSION_EXPORT BOOL RFID_BeginScanning() { return Answer("RFID_BeginScanning"); }
QX_EXTENSION_EXPORT BOOL RFID_BeginScanningWithMask(const BYTE* mask) {
  memcpy(g_mask, mask, sizeof g_mask);
  return Answer("RFID_BeginScanningWithMask");
}
QX_EXTENSION_EXPORT BOOL RFID_EndScanning() { return Answer("RFID_EndScanning"); }
QX_EXTENSION_EXPORT BOOL RFID_ClearAllEntries() { return Answer("RFID_ClearAllEntries"); }
#ifndef QX_TEST_PLAIN_RFID
QX_EXTENSION_EXPORT BOOL RFID_IsTriggerActive() {
  Count("RFID_IsTriggerActive");
  return BOOL(Value("trigger pulled"));
}
QX_EXTENSION_EXPORT const DWORD* RFID_GetTriggerKeyList() { return g_triggerKeys; }
#endif
QX_EXTENSION_EXPORT DWORD RFID_GetLastError() { return DWORD(Value("error")); }
QX_EXTENSION_EXPORT const WCHAR* RFID_GetErrorMessage(DWORD) { return u"test error"; }
QX_EXTENSION_EXPORT int RFID_DoWork() {
  Count("RFID_DoWork");
  return int(Value("RFID_DoWork answer", 7));
}

// Test control: a tag as the reader reports it (a record of `size` bytes
// made by the test), a status, and what the client handed over.
QX_EXTENSION_EXPORT const BYTE* QxTestRfidTag(const BYTE* record, int size) {
  g_tags.emplace_back(record, record + size);
  const BYTE* kept = g_tags.back().data();
  qx::test::library::Post_from_thread(g_window, g_tagMessage, 0, reinterpret_cast<LPARAM>(kept));
  return kept;
}
QX_EXTENSION_EXPORT void QxTestRfidStatus(int type, int count) {
  qx::test::library::Post_from_thread(g_window, g_statusMessage, WPARAM(type), LPARAM(count));
}
QX_EXTENSION_EXPORT const BYTE* QxTestRfidConfiguration() { return g_configuration; }
QX_EXTENSION_EXPORT const BYTE* QxTestRfidMask() { return g_mask; }

// Every export has the type the client binds it by.
QX_EXPORT_TYPE(GetTelnetExtensionType, GetTelnetExtensionTypeFunction);
QX_EXPORT_TYPE(GetExtensionInfo, GetExtensionInfoFunction);
QX_EXPORT_TYPE(RFID_Initialize, RfidInitializeFunction);
QX_EXPORT_TYPE(RFID_Shutdown, RfidBoolFunction);
QX_EXPORT_TYPE(RFID_Configure, RfidConfigureFunction);
QX_EXPORT_TYPE(RFID_IsDeviceAvailable, RfidBoolFunction);
QX_EXPORT_TYPE(RFID_IsDeviceRemoveable, RfidBoolFunction);
QX_EXPORT_TYPE(RFID_OpenDevice, RfidBoolFunction);
QX_EXPORT_TYPE(RFID_CloseDevice, RfidBoolFunction);
QX_EXPORT_TYPE(RFID_BeginScanning, RfidBoolFunction);
QX_EXPORT_TYPE(RFID_BeginScanningWithMask, RfidMaskFunction);
QX_EXPORT_TYPE(RFID_EndScanning, RfidBoolFunction);
QX_EXPORT_TYPE(RFID_ClearAllEntries, RfidBoolFunction);
#ifndef QX_TEST_PLAIN_RFID
QX_EXPORT_TYPE(RFID_IsTriggerActive, RfidBoolFunction);
QX_EXPORT_TYPE(RFID_GetTriggerKeyList, RfidKeyListFunction);
#endif
QX_EXPORT_TYPE(RFID_GetLastError, RfidLastErrorFunction);
QX_EXPORT_TYPE(RFID_GetErrorMessage, RfidErrorMessageFunction);
QX_EXPORT_TYPE(RFID_DoWork, RfidDoWorkFunction);
