// Finding the two speech engines, keeping those that are ready, and the
// plain wrappers the rest of the client calls.
#include "client/peripherals/speech_engines.h"

#include <cstring>
#include <new>
#include <string>

#include "client/peripherals/peripherals_services.h"
#include "client/peripherals/speech_loader.h"
#include "client/runtime/app_messages.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/runtime_folders.h"
#include "client/runtime/startup_state.h"

// Null while the engine is not loaded or was not kept; the wrappers below test for that and give a
// fixed answer. Nothing here deletes the objects: they are shut down and the pointer cleared, and
// unloading goes through the extension manager.
CTextToSpeechInterface* g_pTextToSpeech = nullptr;
CSpeechToTextInterface* g_pSpeechToText = nullptr;

namespace {

constexpr const char16_t* kProgramFiles = u"\\Program Files";
constexpr const char* kTtsPathFile = "TextToSpeechVocDir.txt";
constexpr const char* kSttPathFile = "SpeechToTextDir.txt";

// The order of the list is the order of preference. When no candidate exists, `path` is left as it
// was.
bool First_existing(std::initializer_list<const char16_t*> paths, WCHAR path[kEnginePathSize]) {
  for (const char16_t* candidate : paths) {
    if (Path_exists(candidate)) {
      StringCchCopyW(path, kEnginePathSize, candidate);
      return true;
    }
  }
  return false;
}

// The engine is loaded from where it lies when that is inside the device's
// program files, else from a copy in the client's install folder.
std::u16string Tts_load_path(const WCHAR* enginePath) {
  const size_t n = wcslen(kProgramFiles);
  // The comparison ignores case and covers only the 14 characters of the prefix, so "\program
  // files\X\a.dll" is loaded in place while "\Storage\a.dll" is copied.
  if (_wcsnicmp(enginePath, kProgramFiles, n) == 0) return enginePath;
  WCHAR install[MAX_PATH] = {};
  // The limit of MAX_PATH - 1 keeps the last element at the zero it was initialised with.
  if (g_pszInstallFolder) MultiByteToWideChar(CP_ACP, 0, g_pszInstallFolder, -1, install, MAX_PATH - 1);
  std::u16string copy = std::u16string(install) + u"\\TextToSpeechVoc.dll";
  // FALSE lets the copy replace one from an earlier start. The path of the copy is returned
  // whether or not the copying worked.
  CopyFileW(enginePath, copy.c_str(), FALSE);
  return copy;
}

}  // namespace

// Load_engine_library receives these two as factories. A failed allocation gives null instead of
// an exception.
CTelnetExtensionInterface* Create_text_to_speech_interface() { return new (std::nothrow) CTextToSpeechInterface; }
CTelnetExtensionInterface* Create_speech_to_text_interface() { return new (std::nothrow) CSpeechToTextInterface; }

// Tries TextToSpeech.dll first and TextToSpeechVoc.dll only when that one is not found or does not
// load. A result of 1 means loaded, not ready to speak: Keep_available_speech_engines decides that
// later. `reboot` is only handed on to the loader.
int Load_text_to_speech_engine(BOOL* reboot) {
  WCHAR path[kEnginePathSize] = {};
  if (Read_engine_path(u"SOFTWARE\\Quorvane\\TextToSpeech", path) ||
      First_existing({u"\\Program Files\\Quorvane\\TextToSpeech\\speech\\components\\TextToSpeech.dll",
                      u"\\Program Files\\ScanSoft\\RealSpeakSolo\\speech\\components\\TextToSpeech.dll"},
                     path)) {
    // The cast gives null for a failed load as well as for an object of another type, and either
    // way the search goes on with the second engine.
    g_pTextToSpeech = dynamic_cast<CTextToSpeechInterface*>(Load_engine_library(
        EXTENSION_TEXT_TO_SPEECH, Create_text_to_speech_interface, path, Folder_of(path), false, reboot));
    if (g_pTextToSpeech) return 1;
  }

  // The registry comes first, then the path file that an earlier successful load wrote, then the
  // fixed folders. The path file can outlive the engine it names, so its path counts only if it
  // still exists.
  if (!Read_engine_path(u"SOFTWARE\\Quorvane\\TextToSpeechVoc", path) &&
      !(Read_engine_path_file(kTtsPathFile, path) && Path_exists(path)) &&
      !First_existing({u"\\Program Files\\Quorvane\\TextToSpeech\\common\\speech\\components\\TextToSpeechVoc.dll",
                       u"\\Program Files\\Nuance\\Vocalizer for Automotive\\common\\speech\\components\\"
                       u"TextToSpeechVoc.dll",
                       u"\\Program Files\\Nuance\\Vocalizer\\common\\speech\\components\\TextToSpeechVoc.dll"},
                      path))
    return g_pTextToSpeech != nullptr;
  // Taken from the engine's own path, not from loadPath: the components lie beside the original,
  // and a copy in the install folder has none next to it.
  const std::u16string folder = Folder_of(path);
  const std::u16string loadPath = Tts_load_path(path);
  HMODULE components[CTextToSpeechInterface::kComponentSlots] = {};
  components[0] = Load_engine_component(folder, u"vautov5.dll");
  // One vautov5.dll stands in for the pair of vmobilev5 files, which are tried only without it. A
  // component that does not load leaves its slot null, and the engine library is tried all the
  // same.
  if (!components[0]) {
    components[0] = Load_engine_component(folder, u"vmobilev5_common.dll");
    components[1] = Load_engine_component(folder, u"vmobilev5_api.dll");
  }
  g_pTextToSpeech = dynamic_cast<CTextToSpeechInterface*>(Load_engine_library(
      EXTENSION_TEXT_TO_SPEECH, Create_text_to_speech_interface, loadPath.c_str(), folder, true, reboot));
  if (!g_pTextToSpeech) {
    // Until TakeComponents is called the module handles belong to this function, so a failed
    // engine load has to release them here.
    for (HMODULE component : components)
      if (component) FreeLibrary(component);
    return 0;
  }
  g_pTextToSpeech->TakeComponents(components);
  // Keeps the place where the engine was found, not the copy it may have been loaded from, so the
  // next start can find the original without a registry entry.
  Keep_engine_path_file(kTtsPathFile, path);
  return 1;
}

int Load_speech_to_text_engine(BOOL* reboot) {
  WCHAR path[kEnginePathSize] = {};
  HKEY key;
  const WCHAR* subkey = u"SOFTWARE\\Quorvane\\SpeechToText_v2";
  // The key is opened only to see whether it exists. Once the v2 key is there the older one is not
  // consulted, even if no path can be read from v2; the search then moves on to the path file.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, KEY_READ, &key) == ERROR_SUCCESS)
    RegCloseKey(key);
  else
    subkey = u"SOFTWARE\\Quorvane\\SpeechToText";
  if (!Read_engine_path(subkey, path) && !(Read_engine_path_file(kSttPathFile, path) && Path_exists(path)) &&
      !First_existing({u"\\Program Files\\Quorvane\\SpeechToText\\SpeechToText.dll"}, path))
    return g_pSpeechToText != nullptr;
  const std::u16string folder = Folder_of(path);
  HMODULE components[CSpeechToTextInterface::kComponentSlots] = {};
  const WCHAR* const first[] = {u"vocon3200_platform.dll", u"vocon3200_base.dll", u"vocon3200_asr.dll",
                                u"vocon3200_pron.dll"};
  for (int i = 0; i < 4; ++i) components[i] = Load_engine_component(folder, first[i]);
  // The fourth file, vocon3200_pron.dll, may be missing; without any of the first three the whole
  // set is given up for the other one.
  if (!components[0] || !components[1] || !components[2]) {
    // The loop variable is a reference so that the slots themselves become null. Otherwise handles
    // already freed would stay in the array and be freed again, or handed to the engine, further
    // down.
    for (HMODULE& component : components) {
      if (component) FreeLibrary(component);
      component = nullptr;
    }
    components[0] = Load_engine_component(folder, u"vocon3200rsrc.dll");
    components[1] = Load_engine_component(folder, u"vocon3200api.dll");
    if (components[0] && components[1]) {
      WIN32_FIND_DATAW found;
      // The pattern is appended without a separator, so this relies on Folder_of keeping the
      // trailing backslash.
      HANDLE listing = FindFirstFileW((folder + u"vocon3200g2p*.dll").c_str(), &found);
      if (listing != INVALID_HANDLE_VALUE) {
        int slot = 2;
        do {
          // The slot advances only after a successful load, so the array has no gaps: if the first
          // and third of three files load, they take slots 2 and 3. The loop tests the slot before
          // it fetches another name, which keeps the index inside the array.
          components[slot] = Load_engine_component(folder, found.cFileName);
          if (components[slot]) ++slot;
        } while (slot < CSpeechToTextInterface::kComponentSlots && FindNextFileW(listing, &found));
        FindClose(listing);
      }
    }
  }
  g_pSpeechToText = dynamic_cast<CSpeechToTextInterface*>(
      Load_engine_library(EXTENSION_SPEECH_TO_TEXT, Create_speech_to_text_interface, path, folder, true, reboot));
  // The components still belong to this function here, as in the text-to-speech loader; after
  // TakeComponents it must not free them.
  if (!g_pSpeechToText) {
    for (HMODULE component : components)
      if (component) FreeLibrary(component);
    return 0;
  }
  g_pSpeechToText->TakeComponents(components);
  Keep_engine_path_file(kSttPathFile, path);
  return 1;
}

// Shuts down and forgets each loaded engine that does not report itself available for session 0;
// speech-to-text must also be initialised. Run it after both loads, because the last step depends
// on which engines are left.
void Keep_available_speech_engines() {
  if (g_pTextToSpeech && !g_pTextToSpeech->Available(0)) {
    g_pTextToSpeech->Shutdown();
    g_pTextToSpeech = nullptr;
  }
  if (g_pSpeechToText && !(g_pSpeechToText->IsInitialized() && g_pSpeechToText->Available(0))) {
    g_pSpeechToText->Shutdown();
    g_pSpeechToText = nullptr;
  }
  // Speech-to-text gets a way to speak only when both engines were kept, since the callback's
  // requests end in the text-to-speech engine.
  if (g_pTextToSpeech && g_pSpeechToText) g_pSpeechToText->SetTextToSpeechCallback(Stt_speak_callback);
}

// Loads both engines, offers a reboot if a loader asked for one, then keeps what is ready and has
// the manager unload the rest. The result is 1 when at least one engine remains.
int Load_speech_engines(HWND owner) {
  BOOL reboot = FALSE;
  Load_text_to_speech_engine(&reboot);
  Load_speech_to_text_engine(&reboot);
  // Both loaders share one flag, so the user is asked at most once. After a "No", or if the boot
  // call returns, the start-up carries on with the engines it has.
  if (reboot && Message_box(owner,
                            u"The device needs to be rebooted before speech will be available.\n\nDo you want "
                            u"to reboot the device now?",
                            u"Speech Not Available", MB_YESNO) == IDYES)
    Peripherals_services().warm_boot_device(0);
  Keep_available_speech_engines();
  // The manager drops what the start-up does not keep.
  if (!g_pTextToSpeech) Peripherals_services().extension_manager().UnloadExtensions(EXTENSION_TEXT_TO_SPEECH);
  // The pointer is already null when the manager unloads the extension, so no wrapper can reach an
  // object that is going away.
  if (!g_pSpeechToText) Peripherals_services().extension_manager().UnloadExtensions(EXTENSION_SPEECH_TO_TEXT);
  return g_pTextToSpeech || g_pSpeechToText ? 1 : 0;
}

// Speech-to-text goes first because it may hold Stt_speak_callback, which leads to the other
// engine. With the pointers cleared, the wrappers fall back to their answers for a missing engine
// and a second call does nothing.
void Shutdown_speech_engines() {
  if (g_pSpeechToText) g_pSpeechToText->Shutdown();
  g_pSpeechToText = nullptr;
  if (g_pTextToSpeech) g_pTextToSpeech->Shutdown();
  g_pTextToSpeech = nullptr;
}

LONG Stt_speak_callback(LONG session, const WCHAR* persistentSettings, const WCHAR* temporarySettings,
                        const WCHAR* text, LONG wait) {
  // The request lives on this stack frame and holds only the caller's pointers. That works because
  // SendMessageW returns only after the window has handled the message; a posted message would
  // find the frame gone.
  SpeechRequest request{session, persistentSettings, temporarySettings, text, wait};
  HWND main = g_hMainWnd;
  if (!main) return 0;
  return static_cast<LONG>(SendMessageW(main, kMsgSpeechRequest, 0, reinterpret_cast<LPARAM>(&request)));
}

// Carries out a request in order: lasting settings, temporary settings, the text, then the old
// values again. A step that fails turns the result to 0 but does not stop the later ones; null or
// empty strings skip their step, so a request with nothing in it returns 1.
LRESULT Perform_speech_request(const SpeechRequest* request) {
  if (!request) return 0;
  const int session = request->session;
  LRESULT result = 1;
  if (request->persistentSettings && request->persistentSettings[0]) {
    if (Log_enabled(LOG_VERBOSE))
      Log_line(LOG_VERBOSE, LOGMOD_STT, "Reformatter applying text-to-speech persistent settings: \"%ls\"",
               request->persistentSettings);
    // No tables are passed for the old values, so these settings stay in force after the request.
    if (!Tts_engine_apply_settings(session, request->persistentSettings, nullptr, nullptr, nullptr, 0, 0)) result = 0;
  }
  // Zeroed so that the count is 0, and the restoring loop does nothing, when there are no
  // temporary settings.
  TtsSavedSettings saved{};
  if (request->temporarySettings && request->temporarySettings[0]) {
    if (Log_enabled(LOG_VERBOSE))
      Log_line(LOG_VERBOSE, LOGMOD_STT, "Reformatter applying text-to-speech temporary settings: \"%ls\"",
               request->temporarySettings);
    // The tables collect what is to be put back afterwards, at most kTtsSavedSettingsMax entries.
    if (!Tts_engine_apply_settings(session, request->temporarySettings, saved.names, saved.values, &saved.count,
                                   kTtsSavedSettingsMax, 0))
      result = 0;
  }
  if (request->text && request->text[0]) {
    if (Log_enabled(LOG_VERBOSE))
      Log_line(LOG_VERBOSE, LOGMOD_STT, "Reformatter playing text: \"%ls\"", request->text);
    if (!Tts_engine_speak(session, request->text, request->wait, 0)) result = 0;
  }
  // Runs after the speak call, also when applying or speaking failed, so that temporary settings
  // do not outlast the request.
  for (int i = 0; i < saved.count && g_pTextToSpeech; ++i)
    g_pTextToSpeech->AddSettingToQueue(session, saved.names[i], saved.values[i]);
  return result;
}

// ---- Text-to-speech wrappers ----

int Tts_engine_available(int session) { return g_pTextToSpeech ? g_pTextToSpeech->Available(session) : 0; }

int Tts_engine_cancel(int session) { return g_pTextToSpeech ? g_pTextToSpeech->TextToSpeechCancel(session) : 0; }

int Tts_engine_is_setting_available(int session, const char* name) {
  return g_pTextToSpeech ? g_pTextToSpeech->IsSettingAvailable(session, name) : 0;
}

// Without an engine the answer is -1 rather than 0, which keeps it apart from a setting whose
// value is 0.
int Tts_engine_get_setting(int session, const char* name) {
  return g_pTextToSpeech ? g_pTextToSpeech->GetSetting(session, name) : -1;
}

int Tts_engine_get_setting_max(int session, const char* name) {
  return g_pTextToSpeech ? g_pTextToSpeech->GetSettingMax(session, name) : -1;
}

const char* Tts_engine_get_setting_value_desc(int session, const char* name, int value) {
  return g_pTextToSpeech ? g_pTextToSpeech->GetSettingValueDescA(session, name, value) : "";
}

int Tts_engine_change_setting(int session, const char* name, int value) {
  return g_pTextToSpeech ? g_pTextToSpeech->ChangeSetting(session, name, value) : 0;
}

int Tts_engine_find_setting_value(int session, const char* name, const char* value, int exact) {
  return g_pTextToSpeech ? g_pTextToSpeech->FindSettingValueA(session, name, value, exact) : -1;
}

// Without an engine nothing can be pending, so the answer is 1 and a caller waiting for speech to
// end does not wait forever.
int Tts_engine_all_complete() { return g_pTextToSpeech ? g_pTextToSpeech->TextToSpeechAllComplete() : 1; }

void Tts_engine_get_error_desc_ansi(int session, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  // Emptied first for the case without an engine, and closed at the last byte afterwards whatever
  // the engine wrote. With a size of 1 only the terminator fits.
  buffer[0] = 0;
  if (g_pTextToSpeech) g_pTextToSpeech->GetErrorDescA(session, buffer, size);
  buffer[size - 1] = 0;
}

int Tts_engine_has_speaker_calibration() {
  // The loaded library may lack this export, so the function pointer is tested as well as the
  // engine.
  return g_pTextToSpeech && g_pTextToSpeech->m_pfnTTS_DoHeadsetSpeakerCalibration ? 1 : 0;
}

int Tts_engine_do_speaker_calibration(HWND owner, LONG a, LONG b) {
  return g_pTextToSpeech ? g_pTextToSpeech->DoHeadsetSpeakerCalibration(owner, a, b) : 0;
}

int Tts_engine_apply_settings(int session, const WCHAR* list, char (*names)[kTtsSettingNameSize], LONG* values,
                              int* count, int tableSize, int showErrors) {
  if (g_pTextToSpeech)
    return g_pTextToSpeech->ApplySettings(session, list, names, values, count, tableSize, showErrors);
  // Without an engine the list is still worked through if errors are to be shown, so the user
  // hears of each item. The result is 0 either way, and `names`, `values` and `count` are not
  // written.
  if (!showErrors || !list) return 0;
  // Every item is an unknown setting to an engine that is not there.
  class NoEngine final : public CSpeechSettingsEngine {
   public:
    LONG GetSettingMax(int, const char*) override { return -1; }
    LONG GetSetting(int, const char*) override { return -1; }
    LONG ChangeSetting(int, const char*, LONG) override { return 0; }
    LONG FindSettingValueW(int, const char*, const WCHAR*) override { return -1; }
    LONG FindSettingValueA(int, const char*, const char*) override { return -1; }
  } none;
  // Kept between calls, so a call that begins while another is still inside Apply_speech_settings
  // passes the same flag.
  static bool applying = false;
  SpeechSettingsOptions options;
  options.showErrors = true;
  Apply_speech_settings(&none, session, list, options, &applying);
  return 0;
}

int Tts_engine_add_setting_to_queue(int session, const char* name, int value) {
  return g_pTextToSpeech ? g_pTextToSpeech->AddSettingToQueue(session, name, value) : 0;
}

int Tts_engine_speak_ansi(int session, const char* text, int wait, UINT_PTR completion) {
  if (!g_pTextToSpeech) return 0;
  const int result = g_pTextToSpeech->TextToSpeechA(session, text, wait, completion);
  // The timeout check follows each attempt to speak, whatever the result, but is skipped when
  // there is no engine.
  Peripherals_services().check_timeouts(1);
  return result;
}

int Tts_engine_speak(int session, const WCHAR* text, int wait, UINT_PTR completion) {
  return Tts_engine_speak_with_settings(session, text, wait, completion, nullptr);
}

int Tts_engine_speak_with_settings(int session, const WCHAR* text, int wait, UINT_PTR completion,
                                   const char* settings) {
  if (!g_pTextToSpeech) return 0;
  const int result = g_pTextToSpeech->TextToSpeechW(session, text, wait, completion, settings);
  Peripherals_services().check_timeouts(1);
  return result;
}

// ---- Speech-to-text wrappers ----

int Stt_engine_available(int session) { return g_pSpeechToText ? g_pSpeechToText->Available(session) : 0; }

// Returns 0 with or without an engine, so the result does not tell whether anything was cancelled.
int Stt_engine_cancel(int session) {
  if (!g_pSpeechToText) return 0;
  g_pSpeechToText->SpeechToTextCancel(session, 1);
  Peripherals_services().check_timeouts(1);
  return 0;
}

int Stt_engine_is_setting_available(int session, const char* name) {
  return g_pSpeechToText ? g_pSpeechToText->IsSettingAvailable(session, name) : 0;
}

int Stt_engine_get_setting(int session, const char* name) {
  return g_pSpeechToText ? g_pSpeechToText->GetSetting(session, name) : -1;
}

int Stt_engine_get_setting_max(int session, const char* name) {
  return g_pSpeechToText ? g_pSpeechToText->GetSettingMax(session, name) : -1;
}

const char* Stt_engine_get_setting_value_desc(int session, const char* name, int value) {
  return g_pSpeechToText ? g_pSpeechToText->GetSettingValueDescA(session, name, value) : "";
}

int Stt_engine_change_setting(int session, const char* name, int value) {
  return g_pSpeechToText ? g_pSpeechToText->ChangeSetting(session, name, value) : 0;
}

int Stt_engine_find_setting_value(int session, const char* name, const char* value, int exact) {
  return g_pSpeechToText ? g_pSpeechToText->FindSettingValueA(session, name, value, exact) : -1;
}

// Without an engine this is an empty literal, not null, which the caller must not free.
const WCHAR* Stt_engine_get_user(int session, LONG a, LONG b) {
  return g_pSpeechToText ? g_pSpeechToText->GetUserW(session, a, b) : u"";
}

int Stt_engine_change_user(int session, const WCHAR* user) {
  return g_pSpeechToText ? g_pSpeechToText->ChangeUserW(session, user) : 0;
}

void Stt_engine_get_error_desc_ansi(int session, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  buffer[0] = 0;
  if (g_pSpeechToText) g_pSpeechToText->GetErrorDescA(session, buffer, size);
  buffer[size - 1] = 0;
}

// Here `size` counts WCHARs, not bytes; the last element is always set to zero.
void Stt_engine_get_error_desc(int session, WCHAR* buffer, int size) {
  if (!buffer || size <= 0) return;
  buffer[0] = 0;
  if (g_pSpeechToText) g_pSpeechToText->GetErrorDesc(session, buffer, size);
  buffer[size - 1] = 0;
}

int Stt_engine_has_microphone_calibration() {
  return g_pSpeechToText && g_pSpeechToText->m_pfnSTT_DoMicrophoneCalibration ? 1 : 0;
}

int Stt_engine_do_microphone_calibration(HWND owner) {
  return g_pSpeechToText ? g_pSpeechToText->DoMicrophoneCalibration(owner) : 0;
}

int Stt_engine_get_last_confidence_value(int session) {
  return g_pSpeechToText ? g_pSpeechToText->GetLastConfidenceValue(session) : 0;
}

int Stt_engine_set_audio_test_file(int session, const WCHAR* path, LONG a, LONG b) {
  return g_pSpeechToText ? g_pSpeechToText->SetAudioTestFile(session, path, a, b) : 0;
}

int Stt_engine_apply_settings(int session, const WCHAR* list) {
  return g_pSpeechToText ? g_pSpeechToText->ApplySettings(session, list) : 0;
}

// The arguments correspond to `done`, `resultValue` and `result` of Stt_engine_speech_to_text.
// They are passed on as plain addresses and not read here.
void Stt_engine_delete_memory_references(const void* done, const void* resultValue, const void* result) {
  if (g_pSpeechToText) g_pSpeechToText->DeleteMemoryReferences(done, resultValue, result);
}

int Stt_engine_speech_to_text(int session, WCHAR* result, int capacity, const char* grammar, WCHAR* second,
                              int secondCapacity, LONG* confidence, LONG* secondValue, int mode,
                              std::atomic<LONG>* done, std::atomic<LONG>* resultValue, const char* logMessage) {
  // With no engine the buffers, `done` and `resultValue` stay untouched, so a caller has to look
  // at the return value before it waits on `done`.
  if (!g_pSpeechToText) return 0;
  const int started = g_pSpeechToText->SpeechToTextW(session, result, capacity, grammar, second, secondCapacity,
                                                     confidence, secondValue, mode, done, resultValue, logMessage);
  Peripherals_services().check_timeouts(1);
  return started;
}
