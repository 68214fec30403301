// The client's protocol handler as the browsers register it: the class
// factory each browser embeds, and the shared state that lives from the
// first browser to the last.
#pragma once

#include "platform/windows.h"

class CBrowser;

// Hands out the protocol handler for the schemes it is registered for.
class CHttpHandlerFactory : public IClassFactory {
 public:
  explicit CHttpHandlerFactory(CBrowser* browser) : m_pBrowser(browser) {}
  virtual ~CHttpHandlerFactory() = default;
  CHttpHandlerFactory(const CHttpHandlerFactory&) = delete;
  CHttpHandlerFactory& operator=(const CHttpHandlerFactory&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;  // never deletes: the browser embeds it
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT LockServer(BOOL lock) override;

  CBrowser* Browser() const { return m_pBrowser; }
  LONG References() const { return m_nReferences; }

 private:
  CBrowser* m_pBrowser;
  LONG m_nReferences = 0;
};

// The protocol handler's shared state: the first user creates the named
// mutex "CHttpHandler Quorvane Telnet Mutex", the last one closes it.
void StartupHttpHandler();
void ShutdownHttpHandler();
// Whether the named mutex is still open (the shutdown is not finished).
bool Http_handler_mutex_exists();
