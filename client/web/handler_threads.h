// The request workers of the protocol handler and the record one keeps per
// request. Until the workers are built, GetHttpHandlerThread takes none and
// Start leaves http and https to the platform's own handler.
#pragma once

#include <mutex>

#include "platform/windows.h"

class CBrowser;
class CHttpHandler;

// What a worker publishes of one request. The worker appends to the data
// and sets the complete flag only under `m_lock`; Read copies under it.
struct CHttpHandlerThreadData {
  CHttpHandlerThreadData();
  ~CHttpHandlerThreadData();
  CHttpHandlerThreadData(const CHttpHandlerThreadData&) = delete;
  CHttpHandlerThreadData& operator=(const CHttpHandlerThreadData&) = delete;

  std::mutex m_lock;
  WCHAR* m_pwszUrl = nullptr;       // new[]
  WCHAR* m_pwszMimeType = nullptr;  // new[], or null
  BYTE* m_pData = nullptr;          // new[]
  DWORD m_nDataLength = 0;
  int m_bComplete = 0;
  int m_nLastReported = -1;  // progress last reported; negative: none
  int m_bCallingClassAvailable = 0;
  LONG m_nPriority = 3;
  HANDLE m_hEvent = nullptr;  // the worker waits on it for its handler
};

// Whether request workers exist to serve http and https.
bool Http_handler_workers_available();
// The record of the worker that now serves the request, or null.
CHttpHandlerThreadData* GetHttpHandlerThread(CHttpHandler* handler, CBrowser* browser, LPCWSTR url,
                                             IInternetProtocolSink* sink, IInternetBindInfo* bindInfo,
                                             LONG priority);
