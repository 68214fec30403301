// The device-management agent's property file _DEVPROP.PRF: name/value
// lines separated by '=', ':' or white space, with '#' and '!' comments and
// backslash escapes. Loaded, looked up, changed and saved by the status
// screens, the scripts, the session monitor and the usage statistics.
//
// Results are COM status codes: S_OK, E_INVALIDARG, E_OUTOFMEMORY, E_FAIL
// or a Win32 error as 0x80070000 | code.
#pragma once

#include "platform/windows.h"

class DevicePropertyFile {
 public:
  DevicePropertyFile() = default;
  virtual ~DevicePropertyFile();
  DevicePropertyFile(const DevicePropertyFile&) = delete;
  DevicePropertyFile& operator=(const DevicePropertyFile&) = delete;

  // A new object from the heap; null without memory.
  static DevicePropertyFile* Create();

  // Drops the content and reads the file at `path`, or at the agent's place
  // (the folder of the registry value YRK of the key Oskerwind below
  // HKEY_LOCAL_MACHINE, SOFTWARE, Quorvane, then "_DEVPROP.PRF") for a null
  // or empty path. A
  // file that cannot be opened gives its Win32 error, or S_OK and an empty
  // object with `create` set.
  HRESULT Load(const WCHAR* path, BOOL create);
  // The value of the first entry of that name; null when there is none.
  const WCHAR* GetValue(const WCHAR* name) const;
  // Replaces the value of the first entry of that name (or adds the entry at
  // the end); a null value removes it. An equal value changes nothing.
  HRESULT SetValue(const WCHAR* name, const WCHAR* value);
  // Writes the entries to `path`, or to the file loaded for null; without a
  // path nothing is written while nothing changed and the file exists.
  HRESULT Save(const WCHAR* path);
  void FreeList();
  void Close();

  bool Modified() const { return m_bModified != 0; }
  const WCHAR* FileName() const { return m_pszFileName; }

 private:
  struct Entry;
  HRESULT Parse(const BYTE* data, size_t size);
  bool Append(const WCHAR* name, size_t nameLength, const WCHAR* value, size_t valueLength);

  int32_t m_bModified = 0;
  WCHAR* m_pszFileName = nullptr;
  Entry* m_pHead = nullptr;
  Entry* m_pTail = nullptr;
};

// For callers that hold only a pointer: E_INVALIDARG (null) for no object.
HRESULT Load_device_property_file(DevicePropertyFile* file, const WCHAR* path, BOOL create);
const WCHAR* Get_device_property(const DevicePropertyFile* file, const WCHAR* name);
HRESULT Release_device_property_file(DevicePropertyFile* file);

// The device property `name` from the agent's file as UTF-8 into `buffer`
// (terminated, cut to `size`); false when the file or the property is
// missing.
bool Read_device_property(const char* name, char* buffer, int size);

// Test control: after `count` more entries every entry allocation fails, as
// without memory (-1: none fails).
void Fail_property_entries_after(int count);
