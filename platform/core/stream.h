// Kernel objects other than files that ReadFile and WriteFile reach: the
// device's streams (serial ports). The file functions hand a call to the
// object when its handle is one of these.
#pragma once

#include <memory>

#include "platform/core/handle.h"

namespace qx {

class StreamObject : public KernelObject {
 public:
  // As ReadFile and WriteFile: the counts are set (0 on failure), the last
  // error on FALSE.
  virtual BOOL Read(void* buffer, DWORD toRead, DWORD* read) = 0;
  virtual BOOL Write(const void* data, DWORD toWrite, DWORD* written) = 0;
};

// The stream behind a handle, or null; the last error is left as it was.
inline std::shared_ptr<StreamObject> LookupStream(HANDLE handle) {
  const DWORD error = GetLastError();
  auto stream = std::dynamic_pointer_cast<StreamObject>(LookupHandle(handle));
  SetLastError(error);
  return stream;
}

}  // namespace qx
