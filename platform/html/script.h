// Page scripts: one script context per document, over duktape (compiled
// from Debian's source with our own configuration, duktape/duk_config.h),
// bound to the document model. One heap per browser, so that a frame's
// script can reach its parent's window; each document has a global object
// of its own. A script that runs past its time budget or grows the heap
// past its limit stops with a script error; neither can hang the thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"

namespace qx::html {

class Browser;
class Document;
struct Context;
struct Node;
struct PageReply;

// execScript's results besides S_OK: the script did not compile; it
// failed while running (DISP_E_EXCEPTION); the document is being replaced
// or not made yet (E_ACCESSDENIED); a language this platform has no engine
// for (CO_E_CLASSSTRING, VBScript among them).
inline constexpr HRESULT kScriptSyntaxError = static_cast<HRESULT>(0x80020101);

// How long one run of a page's script may take (real time: a manual test
// clock must not keep an endless loop alive) and how much the browser's
// script heap may hold.
inline constexpr unsigned long kDefaultScriptTimeoutMs = 5000;
inline constexpr size_t kDefaultScriptHeapLimit = 64u * 1024 * 1024;
// Event handlers that fire events (a click handler that clicks) nest at
// most this deep.
inline constexpr int kMaxEventNesting = 32;
// What one script element may write while the page loads
// (document.write), in characters.
inline constexpr size_t kMaxWrittenLength = 4u * 1024 * 1024;

// An error raised by a page's own script.
struct ScriptErrorInfo {
  std::u16string message;  // "TypeError: ..." as the engine names it
  std::u16string url;      // the document's
  long line = 0;           // 0 when not known
  bool syntax = false;     // it did not compile
};

// What the host decides about an error (the facade asks its site):
// keep running the page's scripts, stop them, or no decision (a message
// box then shows the error and asks).
enum class ScriptErrorAnswer { None, Continue, Stop };

class ScriptHost;

// Events that scripts see, in the names the engine fires.
struct ScriptEvent {
  const char* type = "";  // "click", "keydown" ...
  unsigned keyCode = 0;
};

// The browser's script engine. Browser owns one and calls it; hosts reach
// it through the Browser's script calls.
class ScriptHost {
 public:
  explicit ScriptHost(Browser& browser);
  ~ScriptHost();
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  // A new document of the context gets its script context and runs its
  // script elements in document order (a src script is fetched first; the
  // rest wait for it). Detach ends a document's scripts (its timers stop);
  // a document whose script is running is kept until the script returns.
  void Attach(Context& context);
  void Detach(std::unique_ptr<Document> document);
  // Runs `code` in the document. `pageError`: an error is the page's own
  // (the host's hook decides, and it is listed); else it is only answered.
  // A string result is returned in `text` with `isString` set.
  HRESULT Run(Document& document, const std::u16string& code, bool pageError, std::u16string* text = nullptr,
              bool* isString = nullptr);
  // Fires the event at the element and the elements around it up to the
  // document. False when a handler cancelled it (returned false, or set
  // event.returnValue to false).
  bool Fire(Node* target, const ScriptEvent& event);
  // The window's load event (window.onload, else the body's onload).
  void FireLoad(Document& document);
  // Whether a script is running now (a document must not be freed under it).
  bool Busy() const;
  // The bytes every engine of the process keeps for its small blocks, so
  // that a test can see a page's blocks go with its browser.
  static size_t PooledBytes();
  // A src script of the document arrived (or failed: empty and false).
  void ScriptArrived(Document& document, bool ok, const std::string& bytes);
  // The document's scripts that wait for a src script to arrive.
  bool Waiting(const Document& document) const;
  // The reply to the document's XMLHttpRequest `id` arrived (or it failed).
  void RequestArrived(Document& document, long id, const PageReply& reply);

  // While one lives, documents replaced under a script are kept (the
  // browser holds one across an event and its default action, so that
  // neither sees its document freed by the other).
  class Hold {
   public:
    explicit Hold(ScriptHost& host);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    ScriptHost& host_;
  };

  std::vector<ScriptErrorInfo> errors;  // the page errors, oldest first
  unsigned long timeoutMs = kDefaultScriptTimeoutMs;
  size_t heapLimit = kDefaultScriptHeapLimit;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qx::html
