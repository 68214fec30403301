// Loading extension libraries: a folder scan that tries each library whose
// kind is wanted, and the load of one library through its kind's factory.
#include <string>

#include "client/peripherals/extension_manager.h"
#include "shared/log/logging.h"

namespace {

// Support libraries that lie beside the extensions and are never tried.
constexpr const char16_t* kSkippedLibraries[] = {
    u"OIDNDIS.DLL", u"OIDNDISC.DLL", u"QXTNOID.DLL", u"QXTNOIDC.DLL", u"ICUDT30.DLL",
    u"ICUUC30.DLL", u"QXAPPLNK.DLL", u"QXTBAPI.DLL", u"QXTBMGR.DLL", u"QXTBSVC.DLL",
    u"CEMSR.DLL",   u"CESCAN.DLL"};

// Pairs a file-name ending with the kind such a library is expected to have. LoadExtensions uses
// it only to avoid loading a library in vain; the kind that finally counts is the one
// LoadExtension gets from the library's own export.
struct SuffixType {
  const char16_t* suffix;
  DWORD type;
};
constexpr SuffixType kSuffixTypes[] = {
    {u"dev.dll", EXTENSION_DEVICE},      {u"msr.dll", EXTENSION_MSR},
    {u"net.dll", EXTENSION_NETWORK},     {u"network.dll", EXTENSION_NETWORK},
    {u"print.dll", EXTENSION_PRINTER},   {u"printer.dll", EXTENSION_PRINTER},
    {u"rfid.dll", EXTENSION_RFID},       {u"scan.dll", EXTENSION_SCANNER},
    {u"sshext.dll", EXTENSION_SSH},      {u"sslext.dll", EXTENSION_SSL}};

// The length test has to come first: for a text shorter than the suffix the subtraction would wrap
// and the pointer would leave the string.
bool Ends_with_no_case(const std::u16string& text, const char16_t* suffix) {
  const std::u16string tail(suffix);
  return text.size() >= tail.size() &&
         _wcsicmp(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

// Yields null when the module lacks the export, so callers test the result before calling it. The
// cast checks nothing: Function must match the export's real signature.
template <class Function>
Function Bind(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(GetProcAddress(module, name));
}

}  // namespace

// Loads the library, hands it the logger, asks its kind, then lets that kind's factory build the
// object that takes over the module. Every failure after the load gives the module up again.
BOOL CExtensionManager::LoadExtension(LPCWSTR path) {
  HMODULE module = LoadLibraryW(path);
  if (!module) {
    // The caller reads the loader's error (a speech engine whose own
    // libraries are missing has its folder registered).
    const DWORD error = GetLastError();
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_EXTENSION, "LoadLibrary failed with error 0x%08X: %ls", error, path);
    // Logging may itself change the thread's last error, so the saved value is put back for the
    // caller.
    SetLastError(error);
    return FALSE;
  }
  if (auto loggerInit = Bind<QXLoggerDLLInitFunction>(module, "QXLoggerDLLInit")) {
    loggerInit(&g_logConfig.level, g_logFunctions.logText, g_logFunctions.logLine,
               g_logFunctions.logCallTrace, g_logFunctions.logHexDump);
  }
  auto getType = Bind<GetTelnetExtensionTypeFunction>(module, "GetTelnetExtensionType");
  // A library without the export gets the first number past the valid kinds, which fails the range
  // test below.
  const DWORD type = getType ? getType() : kExtensionTypeCount;
  CTelnetExtensionInterface* object = nullptr;
  // The range test must precede the array access. FindExtension keeps a second library of an
  // already loaded kind from getting an object.
  if (type < kExtensionTypeCount && m_factories[type] && !FindExtension(type, 0))
    object = m_factories[type]();
  if (!object) {
    auto unloadWhenDone = Bind<UnloadWhenDoneFunction>(module, "UnloadWhenDone");
    // No object owns the module yet, so it is freed here, unless the library answers 0 and must
    // stay mapped.
    if (!unloadWhenDone || unloadWhenDone()) FreeLibrary(module);
    return FALSE;
  }
  if (!object->Initialize(module, TRUE)) {
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_EXTENSION, "Extension DLL type %lu Initialize() failed: %ls",
               type, path);
    delete object;  // releases the module it owns
    return FALSE;
  }
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_EXTENSION, "Extension DLL type %lu loaded: %ls", type, path);
  Append(object);
  return TRUE;
}

int CExtensionManager::LoadExtensions(LPCWSTR folder) {
  const std::u16string base = folder ? folder : u"";
  const std::u16string pattern = base + u"\\*.dll";
  WIN32_FIND_DATAW found;
  HANDLE listing = FindFirstFileW(pattern.c_str(), &found);
  // No matching file and an unreadable folder both end here, with nothing to close.
  if (listing == INVALID_HANDLE_VALUE) return 0;
  int kept = 0;
  do {
    // In a do-while, continue still evaluates the FindNextFileW condition, so a skipped entry
    // advances the scan.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    bool skipped = false;
    for (const char16_t* name : kSkippedLibraries) skipped = skipped || _wcsicmp(found.cFileName, name) == 0;
    if (skipped) continue;
    const std::u16string path = base + u"\\" + found.cFileName;
    // MAX_PATH (260) counts the terminator, so a path of 259 characters is the longest one tried.
    if (path.size() >= MAX_PATH) continue;
    // A name with no listed ending stays wanted and is loaded to learn its kind. No listed ending
    // is the tail of another, so at most one entry decides.
    bool wanted = true;
    for (const SuffixType& entry : kSuffixTypes) {
      if (Ends_with_no_case(path, entry.suffix))
        wanted = m_factories[entry.type] && !FindExtension(entry.type, 0);
    }
    if (!wanted) continue;
    if (LoadExtension(path.c_str())) {
      ++kept;
      if (Log_enabled(LOG_VERBOSE))
        Log_line(LOG_VERBOSE, LOGMOD_EXTENSION, "Extension DLL Loaded:  %ls", path.c_str());
    } else if (Log_enabled(LOG_WARNING)) {
      Log_line(LOG_WARNING, LOGMOD_EXTENSION, "Unable to load Extension DLL:  %ls", path.c_str());
    }
  } while (FindNextFileW(listing, &found));
  FindClose(listing);
  return kept;
}
