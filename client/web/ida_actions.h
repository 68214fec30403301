// Performing ida: actions, and the client's one queue of actions deferred
// to the idle pass.
#pragma once

#include <mutex>
#include <string>

#include "client/web/ida_links.h"
#include "platform/windows.h"

class CBrowser;

// Performs the action for the browser (or none) and frees the argument.
// `keepScannerMode`: a scanner action leaves the browser's scanner mode as
// it is (a page load's own disable, whose mode was set when it began).
// `origin`: the origin of the page that asked (its link, script, frame or
// META command), empty when the person, a scan, a script or the console
// asked. A page's Back, Forward and Home lead only where its own
// history.back() and links may: never from the web into a device page.
void PerformIdaAction(CBrowser* browser, int code, WCHAR* argument, bool keepScannerMode = false,
                      const std::u16string& origin = {});

class CDeferredActionQueue {
 public:
  static constexpr int kCapacity = 50;

  CDeferredActionQueue() = default;
  ~CDeferredActionQueue();
  CDeferredActionQueue(const CDeferredActionQueue&) = delete;
  CDeferredActionQueue& operator=(const CDeferredActionQueue&) = delete;

  // Appends the entry; a full queue, or a last entry with the same
  // browser, code, argument and mode flag, drops it (its argument freed).
  void Push(CBrowser* browser, int code, WCHAR* argument, bool keepScannerMode = false,
            const std::u16string& origin = {});
  // Takes the oldest entry and performs it when its browser is still in
  // the connection table; true when an entry was taken.
  bool PerformNext();
  // Frees every argument and empties the queue.
  void Clear();
  // The browser is being destroyed: its entries stay but name no browser.
  void RemoveBrowser(CBrowser* browser);
  int Count();

 private:
  struct Entry {
    CBrowser* browser;
    int code;
    WCHAR* argument;
    bool keepScannerMode;
    std::u16string origin;  // of the page that asked; empty: not a page
  };
  std::mutex m_lock;
  int m_nCount = 0;
  Entry m_entries[kCapacity] = {};
  bool m_bRunning = false;
};

// The client's one queue (client/shell/static_objects.cpp).
extern CDeferredActionQueue g_DeferredActions;
