// The page META commands. A page controls the client through META tags in
// its head (http-equiv names the command, content its argument) and through
// key and scanner attributes of its active elements; the client raises page
// events by looking for a META tag named after the event and performing its
// content with the event's values in its placeholders.
#include "client/runtime/app_messages.h"
#include "client/runtime/startup_state.h"
#include "client/web/page_commands.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "client/config/serial_printer.h"
#include "client/config/terminal_config.h"
#include "client/net/tcp_printer.h"
#include "client/peripherals/speech_engines.h"
#include "client/peripherals/symbology_settings.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/session.h"
#include "client/web/browser.h"
#include "client/web/ida_actions.h"
#include "client/web/ida_links.h"
#include "client/web/tag_scan.h"
#include "client/web/web_connections.h"
#include "client/web/web_script_links.h"
#include "client/web/web_services.h"
#include "shared/script/symbology_names.h"
#include "platform/html/origin.h"

namespace {

constexpr int kNameSize = 100;      // an http-equiv value keeps 99 characters
constexpr int kContentSize = 1100;  // a content 1099
constexpr int kArgumentMax = 999;   // characters of one event argument
constexpr HRESULT kScriptSyntaxError = static_cast<HRESULT>(0x80020101);
constexpr char kPrefix[] = "Pagivox_";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;

bool Begins(const char* text, const char* prefix) {
  return text && _strnicmp(text, prefix, std::strlen(prefix)) == 0;
}

bool Same(const char* a, const char* b) { return a && b && _stricmp(a, b) == 0; }

// The name without a leading "Pagivox_"; *prefixed says whether it had one.
const char* Without_prefix(const char* name, int* prefixed = nullptr) {
  const bool has = Begins(name, kPrefix);
  if (prefixed) *prefixed = has ? 1 : 0;
  return has ? name + kPrefixLength : name;
}

int Session_of(CBrowserPage* page) { return page->m_pBrowser ? page->m_pBrowser->GetSessionIndex() : 0; }

HWND Owner_of(int session) {
  HWND owner = WebConnectionGetDocumentWindow(session);
  return owner ? owner : Get_main_window();
}

// An error box over the session's page; the texts hold 8-bit names (%hs).
void Show_error(int session, const WCHAR* caption, const WCHAR* format, ...) {
  WCHAR text[2 * kContentSize + 200];
  va_list arguments;
  va_start(arguments, format);
  StringCchVPrintfW(text, sizeof text / sizeof text[0], format, arguments);
  va_end(arguments);
  Message_box(Owner_of(session), text, caption, MB_OK | MB_ICONSTOP);
}

// The symbology table's entry of the configuration for a code, or null.
SymbologySettings* Configured_symbology(int code) {
  if (!g_pSettings) return nullptr;
  SymbologyTableRecord& table = g_pSettings->SymbologyTable;
  const DWORD count = table.count < kMaxSymbologies ? table.count : kMaxSymbologies;
  for (DWORD at = 0; at < count; ++at) {
    if (table.entries[at].code == code) return &table.entries[at];
  }
  return nullptr;
}

int Hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = static_cast<char>(c | 0x20);
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// Key map of the prefixed form: client key code, virtual-key code.
struct KeyMapRow {
  DWORD key;
  DWORD virtualKey;
};
constexpr KeyMapRow kPrefixedKeys[] = {
    {0x4900, 0x21}, {0x5100, 0x22}, {0x4F00, 0x23}, {0x4700, 0x24}, {0x4B00, 0x25}, {0x4800, 0x26},
    {0x4D00, 0x27}, {0x5000, 0x28}, {0x5200, 0x2D}, {0x5300, 0x2E}, {0x3B00, 0x70}, {0x3C00, 0x71},
    {0x3D00, 0x72}, {0x3E00, 0x73}, {0x3F00, 0x74}, {0x4000, 0x75}, {0x4100, 0x76}, {0x4200, 0x77},
    {0x4300, 0x78}, {0x4400, 0x79}, {0x8500, 0x7A}, {0x8600, 0x7B}, {0x5400, 0x7A}, {0x5500, 0x7B},
    {0x5600, 0x7C}, {0x5700, 0x7D}, {0x5800, 0x7E}, {0x5900, 0x7F}, {0x5A00, 0x80}, {0x5B00, 0x81},
    {0x5C00, 0x82}, {0x5D00, 0x83}, {0x5E00, 0x84}, {0x5F00, 0x85}, {0x6000, 0x86}, {0x6100, 0x87},
    {0x0D, 0x0D},   {0x09, 0x09},   {0x1B, 0x1B},   {0x20, 0x20},   {0x08, 0x08},
};
static_assert(sizeof kPrefixedKeys / sizeof kPrefixedKeys[0] == 41);

// Where the head's META tags are: from the head tag up to its end (else the
// html tag up to its end); null when the page has neither.
const char* Meta_region(const char* source, const char** endName, bool log) {
  *endName = "/head";
  const char* start = FindFirstTag(source, "head", nullptr);
  if (start) return start;
  if (log && Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_WEB, " no <HEAD> tag found searching entire page");
  *endName = "/html";
  return FindFirstTag(source, "html", nullptr);
}

// Calls visit(http-equiv, content) for each META tag of the head, in
// document order; values are cut to their sizes.
template <typename Visit>
void For_each_meta(const char* source, bool log, Visit visit) {
  if (!source) return;
  const char* endName = nullptr;
  const char* at = Meta_region(source, &endName, log);
  while (at && (at = FindFirstTag(at, "meta", endName)) != nullptr) {
    char name[kNameSize] = {};
    char content[kContentSize] = {};
    char attribute[kNameSize];
    char value[kContentSize];
    for (int index = 0; GetTagAttribute(at, index, attribute, sizeof attribute, value, sizeof value, nullptr);
         ++index) {
      if (log && Log_enabled(LOG_VERBOSE))
        Log_line(LOG_VERBOSE, LOGMOD_WEB, " meta tag attribute: %s value: %s", attribute, value);
      if (Same(attribute, "http-equiv")) std::memcpy(name, value, sizeof name - 1);
      if (Same(attribute, "content")) std::memcpy(content, value, sizeof content - 1);
    }
    name[sizeof name - 1] = 0;
    content[sizeof content - 1] = 0;
    visit(name, content);
    at = SkipTag(at);
  }
}

// ---- Content templates ----

// A placeholder at `at` ("%s", "%d", "%u", any case, optionally with one of
// h, H, l, L before the letter): its length, else 0.
int Placeholder_length(const char* at) {
  if (at[0] != '%') return 0;
  int length = 1;
  if (std::strchr("hHlL", at[length]) && at[length]) ++length;
  return at[length] && std::strchr("sSdDuU", at[length]) ? length + 1 : 0;
}

std::u16string Widen(const char* text, int length) {
  std::u16string wide;
  if (length <= 0) return wide;
  wide.resize(static_cast<size_t>(length));
  const int made = MultiByteToWideChar(CP_ACP, 0, text, length, wide.data(), length);
  wide.resize(made > 0 ? static_cast<size_t>(made) : 0);
  return wide;
}

// An argument inside a script: escaped for the quote it stands in, or put
// in single quotes when it stands in none.
void Append_script_argument(std::u16string* out, const std::u16string& argument, char16_t quote) {
  if (!quote) out->push_back(u'\'');
  for (char16_t c : argument) {
    switch (c) {
      case u'\r': out->append(u"\\r"); break;
      case u'\n': out->append(u"\\n"); break;
      case u'\\': case u'\'': case u'"':
        out->push_back(u'\\');
        out->push_back(c);
        break;
      default: out->push_back(c);
    }
  }
  if (!quote) out->push_back(u'\'');
}

// An argument inside a URL: only what is never valid in one (controls,
// blanks, non-ASCII) is escaped; reserved characters stay, so that a page
// may navigate to a scanned address.
void Append_url_argument(std::u16string* out, const std::u16string& argument) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  const auto escape = [&](unsigned byte) {
    out->push_back(u'%');
    out->push_back(kHex[(byte >> 4) & 0xF]);
    out->push_back(kHex[byte & 0xF]);
  };
  for (size_t at = 0; at < argument.size(); ++at) {
    char32_t c = argument[at];
    if (c > 0x20 && c < 0x7F) {
      out->push_back(static_cast<char16_t>(c));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && at + 1 < argument.size() && argument[at + 1] >= 0xDC00 &&
        argument[at + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (argument[++at] - 0xDC00);
    }
    if (c < 0x80) {
      escape(c);
    } else if (c < 0x800) {
      escape(0xC0 | (c >> 6));
      escape(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      escape(0xE0 | (c >> 12));
      escape(0x80 | ((c >> 6) & 0x3F));
      escape(0x80 | (c & 0x3F));
    } else {
      escape(0xF0 | (c >> 18));
      escape(0x80 | ((c >> 12) & 0x3F));
      escape(0x80 | ((c >> 6) & 0x3F));
      escape(0x80 | (c & 0x3F));
    }
  }
}

// Whether the content is a script URL ("javascript:..."): not an http or
// rooted address, a ":" after its first character, and a scheme without
// blanks that names a script.
bool Is_script_url(const char* content) {
  if (Begins(content, "http") || content[0] == '/') return false;
  const char* colon = content[0] ? std::strchr(content + 1, ':') : nullptr;
  if (!colon) return false;
  bool script = false;
  for (const char* at = content; at < colon; ++at) {
    if (std::isspace(static_cast<unsigned char>(*at))) return false;
    if (at + 6 <= colon && _strnicmp(at, "script", 6) == 0) script = true;
  }
  return script;
}

// The address of a relative text against the page's: a rooted text
// replaces the base's path, any other text what follows the last "/" of
// the base's path. A base without a path keeps its host, and a "/" in the
// base's query or fragment is not taken for the path's.
std::u16string Resolve_relative(const WCHAR* baseUrl, const std::u16string& text) {
  std::u16string base = baseUrl && baseUrl[0] ? std::u16string(baseUrl) : std::u16string(u"http:///");
  const size_t scheme = base.find(u"://");
  const size_t authority = scheme == std::u16string::npos ? 0 : scheme + 3;
  size_t pathEnd = base.find_first_of(u"?#", authority);
  if (pathEnd == std::u16string::npos) pathEnd = base.size();
  const size_t pathStart = base.find(u'/', authority);
  const bool hasPath = pathStart != std::u16string::npos && pathStart < pathEnd;
  if (!text.empty() && text[0] == u'/') {
    return (hasPath ? base.substr(0, pathStart) : base.substr(0, pathEnd)) + text;
  }
  if (!hasPath) return base.substr(0, pathEnd) + u"/" + text;
  const size_t last = base.rfind(u'/', pathEnd - 1);
  return base.substr(0, last + 1) + text;
}

// Whether the text begins with the scheme (its letters without case, then
// ":"), after leading blanks and controls.
bool Has_scheme(const WCHAR* text, const char16_t* scheme) {
  if (!text) return false;
  while (*text && *text <= u' ') ++text;
  const size_t length = std::char_traits<char16_t>::length(scheme);
  return _wcsnicmp(text, scheme, length) == 0;
}

// The page a frame stands in, found from the main page.
CBrowserPage* Parent_of(CBrowserPage* page) {
  CBrowserPage* root = page->m_pBrowser ? page->m_pBrowser->m_pBrowserMainPage : nullptr;
  std::vector<CBrowserPage*> pending;
  if (root) pending.push_back(root);
  while (!pending.empty()) {
    CBrowserPage* at = pending.back();
    pending.pop_back();
    for (CBrowserPage* child = at->m_pFirstChildFrame; child; child = child->m_pNextNeighborFrame) {
      if (child == page) return at;
      pending.push_back(child);
    }
  }
  return nullptr;
}

// Whether the page may send the browser to the address: a page that came
// over http or https never to a device file, as the engine holds its links
// and scripts to it. A frame of no address of its own (about:blank) counts
// as the page around it; a page that came from file: or the client's own
// handler keeps what it has.
bool Page_may_navigate(CBrowserPage* page, const std::u16string& url) {
  if (!Has_scheme(url.c_str(), u"file:")) return true;
  std::u16string origin;
  {
    // A key's command is performed on the main thread while the browser
    // thread may change the frames and their addresses.
    auto hold = page->HoldPages();
    const WCHAR* from = page->GetUrl();
    for (CBrowserPage* at = page; at && (!from || Has_scheme(from, u"about:"));) {
      at = Parent_of(at);
      from = at ? at->GetUrl() : from;
    }
    origin = from ? from : u"";
  }
  const WCHAR* from = origin.c_str();
  const bool web = Has_scheme(from, u"http://") || Has_scheme(from, u"https://");
  if (web && Log_enabled(LOG_WARNING))
    Log_line(LOG_WARNING, LOGMOD_WEB, "A page of %ls may not navigate to %ls", from, url.c_str());
  return !web;
}

// A page's contents for an event (its META tags of the event's name, in
// document order) and its frames', copied under the pages' lock.
struct PageMetas {
  CBrowserPage* page = nullptr;
  std::vector<std::pair<std::string, std::string>> metas;  // http-equiv, content
  std::vector<PageMetas> frames;
};

void Copy_metas(CBrowserPage* page, const char* name, PageMetas* out) {
  out->page = page;
  // The source as it stands: a page's own reading (kind 1 on its thread)
  // came before the lock.
  const char* source = page->CBrowserPage::GetSource();
  if (source && name) {
    // The helpers need the terminator: a source without one is read no
    // further than its length.
    std::string terminated;
    if (source[page->GetSourceLength()] != 0) {
      if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_WEB, " Page not NULL terminated");
      terminated.assign(source, static_cast<size_t>(page->GetSourceLength()));
      source = terminated.c_str();
    }
    For_each_meta(source, true, [&](const char* equiv, const char* content) {
      if (content[0] && Same(Without_prefix(equiv), name)) out->metas.emplace_back(equiv, content);
    });
  }
  for (CBrowserPage* frame = page->m_pFirstChildFrame; frame; frame = frame->m_pNextNeighborFrame) {
    out->frames.emplace_back();
    Copy_metas(frame, name, &out->frames.back());
  }
}

struct PerformedMeta {
  const char* name;
  int allFrames;
  int minimumArguments;
  int maximumArguments;
  int reportErrors;
  const char* arguments[5];
  CBrowser::PagesState* pages;  // or null
};

// Whether a content performed closed the session, and the pages went with
// the browser.
bool Pages_gone(CBrowser::PagesState* pages) {
  if (!pages) return false;
  std::lock_guard<std::mutex> hold(pages->lock);
  return pages->browserGone;
}

// Each content of the page in turn (the result the last one's), then, when
// none was done or all frames are asked, the frames': the first done ends
// it unless all are asked.
int Perform_metas(const PageMetas& at, const PerformedMeta& event) {
  int result = 0;
  for (const auto& [equiv, content] : at.metas) {
    if (Pages_gone(event.pages)) return result;
    const char* const* a = event.arguments;
    result = at.page->PerformActionContent(equiv.c_str(), content.c_str(), event.minimumArguments,
                                           event.maximumArguments, event.reportErrors ? event.name : nullptr, a[0],
                                           a[1], a[2], a[3], a[4]);
  }
  if (result && !event.allFrames) return result;
  for (const PageMetas& frame : at.frames) {
    if (Pages_gone(event.pages)) return result;
    if (Log_enabled(LOG_VERBOSE))
      Log_line(LOG_VERBOSE, LOGMOD_WEB, " Trying sub frame %08x",
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(frame.page)));
    if (Perform_metas(frame, event)) {
      if (!event.allFrames) return 1;
      result = 1;
    }
  }
  return result;
}

}  // namespace

// ---- Unescaping ----

int Unescape_text(const char* text, int length, char* output, int keepUnknownEscapes) {
  if (!output) return 0;
  int written = 0;
  for (int at = 0; text && at < length; ++at) {
    const char c = text[at];
    if (c != '\\' || at + 1 >= length) {
      output[written++] = c;
      continue;
    }
    const char next = text[at + 1];
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(next)));
    const auto hex_pair = [&](int from) {
      return from + 1 < length && Hex_digit(text[from]) >= 0 && Hex_digit(text[from + 1]) >= 0;
    };
    if (lower == 'r' || lower == 'n' || lower == 't' || next == '\\') {
      output[written++] = lower == 'r' ? '\r' : lower == 'n' ? '\n' : lower == 't' ? '\t' : '\\';
      at += 1;
    } else if (lower == 'x' && hex_pair(at + 2)) {
      output[written++] = static_cast<char>(Hex_digit(text[at + 2]) * 16 + Hex_digit(text[at + 3]));
      at += 3;
    } else if (next == '0' && at + 2 < length && (text[at + 2] | 0x20) == 'x' && hex_pair(at + 3)) {
      output[written++] = static_cast<char>(Hex_digit(text[at + 3]) * 16 + Hex_digit(text[at + 4]));
      at += 4;
    } else if (hex_pair(at + 1)) {
      output[written++] = static_cast<char>(Hex_digit(text[at + 1]) * 16 + Hex_digit(text[at + 2]));
      at += 2;
    } else {
      if (keepUnknownEscapes) output[written++] = '\\';
      output[written++] = next;
      at += 1;
    }
  }
  output[written] = 0;
  return written;
}

// ---- Scanner symbologies ----

bool ParseScannerMetaTag(int session, const char* name, const char* content, int* decoderFound, int tagForm,
                         int allDecodersPass) {
  if (!name || !content) return false;
  const char* command = Without_prefix(name);
  if (Begins(command, "Scanner_")) command += 8;
  const bool allDecoders = Same(command, "ALL_DECODERS") || Same(command, "ALL_SYMBOLOGIES");
  if (session != g_nActiveSession || allDecoders != (allDecodersPass != 0)) return false;
  if (Same(command, "UPCE")) {
    const bool first = ParseScannerMetaTag(session, "UPCE0", content, decoderFound, tagForm, allDecodersPass);
    const bool second = ParseScannerMetaTag(session, "UPCE1", content, decoderFound, tagForm, allDecodersPass);
    return first || second;
  }
  int count = 0;
  const SymbologyName* table = Symbology_name_table(&count);
  bool changed = false;
  for (int row = 0; row < count; ++row) {
    if (!allDecoders && !Same(table[row].name, command)) continue;
    SymbologySettings* entry = Configured_symbology(table[row].value);
    if (!entry) continue;
    if (decoderFound) *decoderFound = 1;
    BYTE wanted = 0;
    if (Begins(content, "Enable")) {
      wanted = 1;
    } else if (!Begins(content, "Disable")) {
      if (tagForm) {
        Show_error(session, u"Tag Error", u"content \"%hs\" not valid for tag \"%hs\".", content, name);
      } else {
        Show_error(session, u"META Error", u"content \"%hs\" not valid for http-equiv \"%hs\".", content, name);
      }
      return false;
    }
    if (entry->enabled == wanted) {
      if (!allDecoders) return false;
      continue;
    }
    entry->enabled = wanted;
    changed = true;
  }
  return changed;
}

DWORD Prefixed_key_code(DWORD key) {
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return key;
  if (key >= 'a' && key <= 'z') return key - 'a' + 'A';
  for (const KeyMapRow& row : kPrefixedKeys) {
    if (row.key == key) return row.virtualKey;
  }
  return 0;
}

// ---- Parsing a page's commands ----

void CBrowserPage::GetInitialFrameInfo(int refresh) {
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_WEB, "GetInitialFrameInfo(%u)", refresh);
  if (m_bParsingCommands) return;
  m_bParsingCommands = 1;
  FreeKeyCommands();
  // The commands are put in place together when the parse ends: a key
  // meets none of them until then.
  ParsedKeys parsed;
  m_pParsedKeys = &parsed;
  if (m_bStylusDisabled) {
    // The stylus comes back for the application until a page turns it off
    // again.
    m_bStylusDisabled = 0;
    PostMessageW(Get_terminal_window(), kMsgRestoreMenuBar, 0, 0);
  }
  if (m_pBrowser) m_pBrowser->m_sSettings.m_nScanAutoAction = m_pBrowser->m_sSettings.m_nDefaultScanAutoAction;
  ResetPageState();
  int newPrintJob = 1;
  int symbologyChanged = 0;
  int decoderFound = 0;
  int stylusDisabled = 0;
  For_each_meta(GetSource(), false, [&](const char* name, const char* content) {
    if (!name[0] || !content[0]) return;
    if (refresh == 0) {
      ParseInitialFrameTag(name, content, &newPrintJob);
      if (Same(Without_prefix(name), "Stylus") && Same(content, "Disabled")) stylusDisabled = 1;
    }
    ParseInitialFrameOrElementTag(name, content, &symbologyChanged, &decoderFound, refresh, 0);
    ParseInitialFrameOrElementTag(name, content, &symbologyChanged, &decoderFound, refresh, 1);
  });
  m_pParsedKeys = nullptr;
  char* replaced = nullptr;
  {
    auto hold = HoldPages();
    if (parsed.first) {
      parsed.last->next = m_pFirstKeyCommand;
      m_pFirstKeyCommand = parsed.first;
    }
    if (parsed.onAllKeys) {
      replaced = m_pszOnAllKeys;
      m_pszOnAllKeys = parsed.onAllKeys;
    }
    if (parsed.prefixed) m_bPrefixedCommands = 1;
  }
  delete[] replaced;
  const int session = Session_of(this);
  if (symbologyChanged && session == g_nActiveSession && g_pSettings) Save_symbology_info(g_pSettings);
  WebConnectionBatteryEvent(session);
  WebConnectionSignalEvent(session, 1);
  if (stylusDisabled) {
    m_bStylusDisabled = 1;
    PostMessageW(Get_terminal_window(), kMsgHideInputPanel, 0, 0);
  }
  m_bParsingCommands = 0;
}

void CBrowserPage::ParseInitialFrameTag(const char* name, const char* content, int* newPrintJob) {
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_WEB, "ParseInitialFrameTag(\"%s\", \"%s\")", name ? name : "", content ? content : "");
  int prefixed = 0;
  const char* command = Without_prefix(name, &prefixed);
  if (!command || !command[0] || !content) return;
  const int session = Session_of(this);
  const int length = static_cast<int>(std::strlen(content));

  for (const char* print : {"Print_Continue", "Print_Finish", "Print_Done", "Print_Final", "PLSeriesLabel_Print",
                            "ZebraLabel_Print"}) {
    if (!Same(command, print)) continue;
    if (!content[0]) {
      Show_error(session, u"META Error", u"empty content not valid for http-equiv \"%hs\".", command);
      return;
    }
    if (!m_pBrowser) return;
    if (Same(command, "Print_Continue")) {
      m_pBrowser->AppendPrintData(content, length, *newPrintJob, prefixed);
    } else {
      m_pBrowser->PrintData(content, length, *newPrintJob, prefixed);
    }
    *newPrintJob = 0;
    return;
  }
  if (!content[0]) return;

  bool printerSelected = false;
  if (Same(command, "Print_Setup_TP")) {
    Select_tcp_printer(content, length);
    printerSelected = true;
  } else if (Same(command, "Print_Setup_SP") || Same(command, "Print_Setup_IP") || Same(command, "Print_Setup_BP")) {
    // Only a whole decimal number names a model.
    char* end = nullptr;
    const long model = std::strtol(content, &end, 10);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    const bool number = end != content && end && !*end && std::isdigit(static_cast<unsigned char>(content[0]));
    if (number && ((model >= 0 && model <= 13) || model == static_cast<long>(kUserDefinedPrinterModel)) &&
        g_pSettings) {
      g_pSettings->PrinterType = static_cast<DWORD>(model);
      g_pSettings->PrintSetting163 = Same(command, "Print_Setup_SP") ? 0 : Same(command, "Print_Setup_IP") ? 2 : 3;
      Load_serial_printer_settings(g_pSettings);
      printerSelected = true;
    }
  } else if (Same(command, "Print_Setup_NP")) {
    if (g_pSettings) g_pSettings->PrintSetting163 = 4;
    printerSelected = true;
  } else if (Same(command, "OnStartup") || Same(command, "OnLoaded") || Same(command, "IDA")) {
    PerformActionContent(command, content, 0, 0, command, nullptr, nullptr, nullptr, nullptr, nullptr);
  } else if (Same(command, "SpeechSetting")) {
    const char* at = content;
    const auto skip_blanks = [&] {
      while (*at == ' ' || *at == '\t') ++at;
    };
    for (;;) {
      skip_blanks();
      char item[kNameSize] = {};
      int used = 0;
      for (; std::isalnum(static_cast<unsigned char>(*at)) || *at == '_'; ++at) {
        if (used < kNameSize - 1) item[used++] = *at;
      }
      skip_blanks();
      if (*at != '=') break;
      ++at;
      skip_blanks();
      char raw[kContentSize] = {};
      int rawLength = 0;
      for (; *at && *at != ','; ++at) {
        if (rawLength < kContentSize - 1) raw[rawLength++] = *at;
      }
      while (rawLength > 0 && (raw[rawLength - 1] == ' ' || raw[rawLength - 1] == '\t')) raw[--rawLength] = 0;
      char value[kContentSize];
      Unescape_text(raw, rawLength, value, 0);
      skip_blanks();
      if (*at == ',') ++at;
      skip_blanks();
      if (!item[0] || !value[0]) {
        if (!*at) break;
        continue;
      }
      const bool stt = Begins(item, "stt_");
      const bool tts = Begins(item, "tts_");
      const char* setting = stt || tts ? item + 4 : item;
      long number = -1;
      if (value[0] == '0' && (value[1] | 0x20) == 'x' && Hex_digit(value[2]) >= 0) {
        number = std::strtol(value + 2, nullptr, 16);
      } else if (std::isdigit(static_cast<unsigned char>(value[0]))) {
        number = std::strtol(value, nullptr, 10);
      } else {
        number = stt ? Stt_engine_find_setting_value(session, setting, value, 0)
                     : Tts_engine_find_setting_value(session, setting, value, 0);
      }
      if (number >= 0) {
        if (stt) {
          Stt_engine_change_setting(session, setting, static_cast<int>(number));
        } else {
          Tts_engine_change_setting(session, setting, static_cast<int>(number));
        }
      }
      if (!*at) break;
    }
  } else if (Same(command, "TextToSpeech") || Same(command, "SpeechFromText")) {
    std::string text(static_cast<size_t>(length) + 1, '\0');
    Unescape_text(content, length, text.data(), 0);
    Tts_engine_speak_ansi(session, text.c_str(), 0, 0);
  }
  if (printerSelected && !g_bMessageInProgress)
    Web_services().display_kov_message("  Printer selected.", nullptr, nullptr, nullptr, 2);
}

void CBrowserPage::ParseInitialFrameOrElementTag(const char* name, const char* content, int* symbologyChanged,
                                                 int* decoderFound, int quiet, int pass) {
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_WEB, "ParseInitialFrameOrElementTag(\"%s\", \"%s\", %u, %u, %u, %u)",
             name ? name : "", content ? content : "", symbologyChanged ? *symbologyChanged : 0,
             decoderFound ? *decoderFound : 0, quiet, pass);
  int prefixed = 0;
  const char* command = Without_prefix(name, &prefixed);
  if (!command || !command[0] || !content || !content[0]) return;
  if (pass == 0) {
    long code = -1;
    int hexadecimal = 0;
    if (Begins(command, "OnKey0x") && Hex_digit(command[7]) >= 0) {
      code = std::strtol(command + 7, nullptr, 16);
      hexadecimal = 1;
    } else if (Begins(command, "OnKey") && std::isdigit(static_cast<unsigned char>(command[5]))) {
      code = std::strtol(command + 5, nullptr, 10);
    } else if (Same(command, "OnAllKeys")) {
      code = 0;
    }
    if (code >= 0) {
      const size_t length = std::strlen(content);
      char* copy = new (std::nothrow) char[length + 1];
      if (copy) {
        std::memcpy(copy, content, length + 1);
        if (code > 0) {
          auto* command = new (std::nothrow) KeyCommand{static_cast<DWORD>(code), copy, hexadecimal, nullptr};
          if (!command) {
            delete[] copy;
          } else if (m_pParsedKeys) {
            command->next = m_pParsedKeys->first;
            m_pParsedKeys->first = command;
            if (!m_pParsedKeys->last) m_pParsedKeys->last = command;
          } else {
            auto hold = HoldPages();
            command->next = m_pFirstKeyCommand;
            m_pFirstKeyCommand = command;
          }
        } else if (m_pParsedKeys) {
          delete[] m_pParsedKeys->onAllKeys;
          m_pParsedKeys->onAllKeys = copy;
        } else {
          char* replaced = nullptr;
          {
            auto hold = HoldPages();
            replaced = m_pszOnAllKeys;
            m_pszOnAllKeys = copy;
          }
          delete[] replaced;
        }
      }
      if (prefixed) {
        if (m_pParsedKeys) {
          m_pParsedKeys->prefixed = 1;
        } else {
          auto hold = HoldPages();
          m_bPrefixedCommands = 1;
        }
      }
    } else if (std::strcmp(command, "Scanner") == 0 && m_pBrowser) {
      const auto scanner_action = [&](int action, int automaticKey) {
        m_pBrowser->OnScannerAction(action);
        if (automaticKey >= 0) m_pBrowser->m_sSettings.m_nScanAutoAction = automaticKey;
      };
      if (Begins(content, "Enable") || Begins(content, "Resume")) {
        Web_services().deferred_actions().Push(m_pBrowser, kIdaScannerEnable, nullptr);
        scanner_action(kIdaScannerEnable, 0);
      } else if (Same(content, "AutoTab")) {
        scanner_action(kIdaScannerEnable, 1);
      } else if (Same(content, "AutoEnter")) {
        scanner_action(kIdaScannerEnable, 2);
      } else if (Same(content, "AutoEnterAndTab")) {
        scanner_action(kIdaScannerEnable, 3);
      } else if (Same(content, "AutoTabAndEnter")) {
        scanner_action(kIdaScannerEnable, 4);
      } else if (Same(content, "NoAuto")) {
        scanner_action(kIdaScannerEnable, 0);
      } else if (Begins(content, "Disable") || Begins(content, "Suspend")) {
        Web_services().deferred_actions().Push(m_pBrowser, kIdaScannerDisable, nullptr);
        scanner_action(kIdaScannerDisable, -1);
      } else if (Begins(content, "ForwardTrigger")) {
        Web_services().deferred_actions().Push(m_pBrowser, kIdaScannerPauseForward, nullptr);
        scanner_action(kIdaScannerPauseForward, -1);
      } else if (!quiet) {
        Show_error(Session_of(this), u"META Error", u"content \"%hs\" not valid for http-equiv \"%hs\".", content,
                   command);
      }
    }
  }
  if (ParseScannerMetaTag(Session_of(this), name, content, decoderFound, quiet, pass == 0) && symbologyChanged) {
    *symbologyChanged = 1;
  }
}

int CBrowserPage::ProcessActiveTag(const char* tag) {
  if (!tag) return 1;
  bool active = false;
  for (const char* name : {"<input", "<button", "<isindex", "<select", "<textarea", "<a"}) {
    const size_t length = std::strlen(name);
    if (_strnicmp(tag, name, length) == 0 && std::isspace(static_cast<unsigned char>(tag[length]))) active = true;
  }
  if (!active) return 1;
  if (Log_enabled(LOG_VERBOSE)) {
    const char* end = std::strchr(tag, '>');
    const int shown = end ? static_cast<int>(end - tag + 1) : static_cast<int>(std::strlen(tag));
    Log_line(LOG_VERBOSE, LOGMOD_WEB, "Active Tag: %.*s\n", shown, tag);
  }
  int symbologyChanged = 0;
  int decoderFound = 0;
  for (int pass = 0; pass < 2; ++pass) {
    char name[kNameSize];
    char value[kContentSize];
    for (int index = 0; GetTagAttribute(tag, index, name, sizeof name, value, sizeof value, nullptr); ++index) {
      ParseInitialFrameOrElementTag(name, value, &symbologyChanged, &decoderFound, 1, pass);
    }
  }
  if (symbologyChanged && Session_of(this) == g_nActiveSession && g_pSettings) Save_symbology_info(g_pSettings);
  return 1;
}

// ---- Keys and events ----

int CBrowserPage::HandlePageKey(DWORD key) {
  std::vector<PageKeyCommand> commands;
  const std::shared_ptr<CBrowser::PagesState> pages = m_pBrowser ? m_pBrowser->m_pPages : nullptr;
  {
    // The browser thread frees and rebuilds the commands and frames as a
    // page completes: they are copied under the pages' lock, and the pages
    // found stay while their commands are performed, without the lock, as
    // a command may wait for that thread.
    auto hold = HoldPages();
    FindPageKeys(key, &commands);
    if (commands.empty()) return 0;
    if (pages) ++pages->inUse;
  }
  int done = 0;
  for (const PageKeyCommand& command : commands) {
    if (pages) {
      // A command that closed the session took the browser and its pages.
      std::lock_guard<std::mutex> hold(pages->lock);
      if (pages->browserGone) break;
    }
    char argument[16];
    StringCchPrintfA(argument, sizeof argument, "%u", command.key);
    if (command.page->PerformActionContent(command.name.c_str(), command.content.c_str(), 0, 1,
                                           command.name.c_str(), argument, nullptr, nullptr, nullptr, nullptr)) {
      done = 1;
      break;
    }
  }
  if (pages) {
    std::lock_guard<std::mutex> hold(pages->lock);
    --pages->inUse;
  }
  return done;
}

void CBrowserPage::FindPageKeys(DWORD key, std::vector<PageKeyCommand>* found) {
  if (m_pFirstKeyCommand || m_pszOnAllKeys) {
    if (m_bPrefixedCommands) {
      key = Prefixed_key_code(key);
      if (!key) return;
    }
    const char* content = m_pszOnAllKeys;
    char name[32];
    StringCchCopyA(name, sizeof name, "OnAllKeys");
    for (const KeyCommand* command = m_pFirstKeyCommand; command; command = command->next) {
      if (command->key != key) continue;
      content = command->content;
      StringCchPrintfA(name, sizeof name, command->hexadecimal ? "OnKey0x%X" : "OnKey%u", command->key);
      break;
    }
    if (content) found->push_back(PageKeyCommand{this, name, content, key});
    return;
  }
  for (CBrowserPage* frame = m_pFirstChildFrame; frame; frame = frame->m_pNextNeighborFrame)
    frame->FindPageKeys(key, found);
}

int CBrowserPage::PerformActionIfMetaExists(const char* name, int allFrames, int minimumArguments,
                                            int maximumArguments, int reportErrors, const char* argument1,
                                            const char* argument2, const char* argument3, const char* argument4,
                                            const char* argument5) {
  RefreshSources();
  PageMetas found;
  const std::shared_ptr<CBrowser::PagesState> pages = m_pBrowser ? m_pBrowser->m_pPages : nullptr;
  {
    // The main thread raises events while the browser thread frees and
    // rebuilds the sources and frames as a page completes: the contents
    // are copied under the pages' lock and performed after it, the pages
    // staying meanwhile (see HandlePageKey).
    auto hold = HoldPages();
    if (Log_enabled(LOG_VERBOSE)) {
      Log_line(LOG_VERBOSE, LOGMOD_WEB, "PerformActionIfMetaExists(%s,%d,%d,%d,%d,...)", name ? name : "",
               allFrames, minimumArguments, maximumArguments, reportErrors);
      Log_line(LOG_VERBOSE, LOGMOD_WEB, " Page source pointer:%08x size:%u",
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pszSource)), m_nSourceLength);
    }
    Copy_metas(this, name, &found);
    if (pages) ++pages->inUse;
  }
  const PerformedMeta perform{name,      allFrames, minimumArguments, maximumArguments, reportErrors,
                              {argument1, argument2, argument3, argument4, argument5}, pages.get()};
  const int result = Perform_metas(found, perform);
  if (pages) {
    std::lock_guard<std::mutex> hold(pages->lock);
    --pages->inUse;
  }
  return result;
}

void CBrowserPage::RefreshSources() {}

int CBrowserPage::PerformActionContent(const char* name, const char* content, int minimumArguments,
                                       int maximumArguments, const char* nameForErrors, const char* argument1,
                                       const char* argument2, const char* argument3, const char* argument4,
                                       const char* argument5) {
  if (!name || !name[0] || !content || !content[0]) return 0;
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_WEB, "PerformActionContent(%s)", name);
  const int session = Session_of(this);

  if (Begins(content, "IDA_") || Begins(content, "ida:IDA_")) {
    WCHAR* argument = nullptr;
    const int action = ParseIdaLinkNarrow(content, &argument, 1);
    if (m_pBrowser) {
      // The page's own command: its Back, Forward and Home lead only where
      // the page itself may go.
      const WCHAR* url = GetUrl();
      Web_services().deferred_actions().Push(m_pBrowser, action, argument, false,
                                             qx::html::OriginOf(url && url[0] ? url : u"about:blank"));
      m_pBrowser->OnScannerAction(action);
    } else {
      Free_ida_argument(argument);
    }
    return 1;
  }
  if (std::strncmp(content, "qxs:", 4) == 0) {
    RunScriptLink(session, content + 4, 0, nullptr);
    return 1;
  }

  const bool script = Is_script_url(content);
  const char* arguments[] = {argument1, argument2, argument3, argument4, argument5};
  std::u16string expanded;
  expanded.reserve(std::strlen(content) + 1000);
  int used = 0;
  bool missing = false;
  char16_t quote = 0;  // the script quote the text stands in
  const char* literal = content;
  const auto flush_literal = [&](const char* end) {
    const std::u16string part = Widen(literal, static_cast<int>(end - literal));
    if (script) {
      for (size_t at = 0; at < part.size(); ++at) {
        const char16_t c = part[at];
        if (quote && c == u'\\') {
          ++at;  // an escaped character never ends the quote
        } else if (quote && c == quote) {
          quote = 0;
        } else if (!quote && (c == u'\'' || c == u'"')) {
          quote = c;
        }
      }
    }
    expanded += part;
  };
  const char* at = content;
  while (*at) {
    if (at[0] == '%' && at[1] == '%') {
      flush_literal(at + 1);  // the first of the two
      at += 2;
      literal = at;
      continue;
    }
    const int placeholder = Placeholder_length(at);
    if (!placeholder) {
      ++at;
      continue;
    }
    flush_literal(at);
    at += placeholder;
    literal = at;
    if (used >= 5 || !arguments[used]) {
      ++used;
      missing = true;
      break;
    }
    const char* argument = arguments[used++];
    const int length = static_cast<int>(strnlen(argument, kArgumentMax));
    const std::u16string wide = Widen(argument, length);
    if (script) {
      Append_script_argument(&expanded, wide, quote);
    } else {
      Append_url_argument(&expanded, wide);
    }
  }
  if (!missing) flush_literal(at);

  if (missing || used < minimumArguments || used > maximumArguments) {
    if (nameForErrors) {
      if (maximumArguments < 1) {
        Show_error(session, u"META Error", u"META http-equiv \"%hs\" does not support arguments.", nameForErrors);
      } else if (used == 1) {
        Show_error(session, u"META Error",
                   u"META http-equiv \"%hs\" does not support 1 argument.  %d to %d arguments are supported.",
                   nameForErrors, minimumArguments, maximumArguments);
      } else {
        Show_error(session, u"META Error",
                   u"META http-equiv \"%hs\" does not support %d arguments.  %d to %d arguments are supported.",
                   nameForErrors, used, minimumArguments, maximumArguments);
      }
    }
    return 0;
  }

  if (script) {
    const HRESULT result = CallScript(expanded.c_str(), Same(name, "OnLoaded") ? 1 : 0);
    if (result >= 0 || result == kScriptSyntaxError) {
      if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_WEB, "CallScript succeeded.");
      return 1;
    }
    Show_error(session, u"Script Error", u"Error 0x%08X reported executing script:\n%ls",
               static_cast<unsigned>(result), expanded.c_str());
    return 0;
  }
  if (!m_pBrowser) return 0;
  // The page asks, so the page's origin answers, as for its links.
  const std::u16string url =
      expanded.find(u':') != std::u16string::npos ? expanded : Resolve_relative(CopyUrl().c_str(), expanded);
  if (!Page_may_navigate(this, url)) return 0;
  return m_pBrowser->NavigateWide(url.c_str(), 0, nullptr, nullptr, 0);
}
