// Stand-in for the request workers: none are taken, so the platform's own
// handler keeps serving http and https.
#include "client/web/handler_threads.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}

CHttpHandlerThreadData::CHttpHandlerThreadData() = default;

CHttpHandlerThreadData::~CHttpHandlerThreadData() {
  delete[] m_pwszUrl;
  delete[] m_pwszMimeType;
  delete[] m_pData;
}

bool Http_handler_workers_available() {
  Warn_not_available_once(&g_warned, LOGMOD_WEBHANDLER, "The WEB protocol handler's request workers");
  return false;
}

CHttpHandlerThreadData* GetHttpHandlerThread(CHttpHandler*, CBrowser*, LPCWSTR, IInternetProtocolSink*,
                                             IInternetBindInfo*, LONG) {
  Warn_not_available_once(&g_warned, LOGMOD_WEBHANDLER, "The WEB protocol handler's request workers");
  return nullptr;
}
