// The message and error beeps: tones, a WAVE sound, or bytes to the COM
// port, as the configuration says.
#include "client/runtime/beeps.h"

#include <cctype>
#include <cstring>

#include "shared/log/logging.h"
#include "client/runtime/runtime_services.h"
#include "client/runtime/session.h"
#include "client/runtime/sounds.h"

namespace {

void (*g_beepObserver)(char, const char*) = nullptr;

// At most this many bytes go to the port for one beep.
constexpr int kMaxComBeepBytes = 995;

// The closed text takes an int, partial two unsigned values (written, then wanted) and sent one;
// Send_com_bytes casts its arguments to suit these formats.
struct BeepTexts {
  const char* empty;
  const char* closed;
  const char* partial;
  const char* sent;
};

const BeepTexts kMessageTexts = {"Message Beep has empty COM Port data.",
                                 "Message Beep cannot send %d bytes to closed COM Port",
                                 "Message Beep only send %u of %u bytes to the COM Port",
                                 "Message Beep send %u bytes to the COM Port"};
const BeepTexts kErrorTexts = {"Error Beep has empty COM Port data.",
                               "Error Beep cannot send %d bytes to closed COM Port",
                               "Error Beep only send %u of %u bytes to the COM Port",
                               "Error Beep send %u bytes to the COM Port"};

// Returns -1 for anything else, which lets the decoder tell a \HH escape from a plain backslash.
int Hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void Send_com_bytes(const char* text, size_t length, const BeepTexts& texts) {
  BYTE bytes[kMaxComBeepBytes];
  // Decoding comes before the port check, so a setting with nothing behind "COM:" is reported as
  // empty even while the port is closed.
  const int count = Decode_com_beep_bytes(text, length, bytes, kMaxComBeepBytes);
  if (count == 0) {
    Log_line(LOG_WARNING, LOGMOD_SHELL, "%s", texts.empty);
    return;
  }
  if (!Runtime_services().com_port_is_open()) {
    Log_line(LOG_INFO, LOGMOD_SHELL, texts.closed, count);
    return;
  }
  const int written = Runtime_services().com_port_write(bytes, count);
  // A negative result from the write is logged as 0 bytes sent.
  if (written < count)
    Log_line(LOG_WARNING, LOGMOD_SHELL, texts.partial, static_cast<unsigned>(written < 0 ? 0 : written),
             static_cast<unsigned>(count));
  else
    Log_line(LOG_VERBOSE, LOGMOD_SHELL, texts.sent, static_cast<unsigned>(count));
}

// One beep: the setting's bytes to the port, its sound, or the tones.
void Sound_beep(const RuntimeSettings& settings, char kind, const char* setting, size_t size,
                const BeepTexts& texts) {
  if (!settings.present || settings.silent_mode) return;
  // The length is bounded by the field size because the setting may fill its array without a
  // terminator.
  const size_t length = strnlen(setting, size);
  if (g_beepObserver) g_beepObserver(kind, length ? setting : nullptr);
  // The prefix matches in any case. This path returns early, so a beep sent to the port does not
  // reach check_timeouts below.
  if (length >= 4 && strncasecmp(setting, "COM:", 4) == 0) {
    Send_com_bytes(setting + 4, length - 4, texts);
    return;
  }
  if (length) {
    WCHAR name[64] = {};
    // At most 63 units are written into the 64 zeroed ones, which leaves a terminator.
    MultiByteToWideChar(CP_ACP, 0, setting, static_cast<int>(length), name, 63);
    if (!Play_resource_wave(name)) {
      // The name is converted again so that PlaySoundW gets the setting's text whatever the first
      // attempt did to the buffer.
      MultiByteToWideChar(CP_ACP, 0, setting, static_cast<int>(length), name, 63);
      PlaySoundW(name, nullptr, SND_ASYNC | SND_NODEFAULT);
    }
  } else {
    const int volume = Configured_tone_volume();
    const int frequency = settings.scan_beep_frequency;
    const int duration = settings.scan_beep_duration;
    // An error starts two tones of double length: with frequency 1000 and duration 100 they are
    // 1400 and 1000, each for 200. A message starts one tone of 1000 for 100.
    if (kind == 'E') {
      Start_tone_thread(frequency + 400, duration * 2, volume);
      Start_tone_thread(frequency, duration * 2, volume);
    } else {
      Start_tone_thread(frequency, duration, volume);
    }
  }
  Runtime_services().check_timeouts(1);
}

// False while the active session is a VT/HP session with its bell off.
bool Bell_allows() {
  // Sessions of other emulation types have no bell setting asked for here, so they pass at once.
  if (Session_emulation_type(g_nActiveSession) != EMULATION_VTHP) return true;
  return !Runtime_services().vthp_bell_off(g_nActiveSession);
}

}  // namespace

// The capacity limits decoded bytes, not characters read. The text \0D\\x decodes to three bytes:
// 0x0D, one backslash and x. The output gets no terminator, so callers must use the count.
int Decode_com_beep_bytes(const char* text, size_t length, BYTE* out, int capacity) {
  int count = 0;
  for (size_t i = 0; i < length && count < capacity; ++i) {
    const char c = text[i];
    // Both digits must lie within the length; a backslash too near the end, or before a non-hex
    // character, falls through to the later branches.
    if (c == '\\' && i + 2 < length && Hex_digit(text[i + 1]) >= 0 && Hex_digit(text[i + 2]) >= 0) {
      out[count++] = static_cast<BYTE>(Hex_digit(text[i + 1]) * 16 + Hex_digit(text[i + 2]));
      i += 2;
    } else if (c == '\\' && i + 1 < length && text[i + 1] == '\\') {
      out[count++] = '\\';
      ++i;
    } else {
      out[count++] = static_cast<BYTE>(c);
    }
  }
  return count;
}

// Despite the callee's name, this plays the error beep: Sound_message_beep uses kind E and the
// error setting. Silent mode is tested first, so the bell is not asked about when nothing would
// sound.
void Error_beep() {
  const RuntimeSettings settings = Runtime_services().settings();
  if (!settings.present || settings.silent_mode || !Bell_allows()) return;
  Sound_message_beep();
}

// Silent mode is left to Sound_beep, which tests it again for every beep.
void Message_beep() {
  if (!Bell_allows()) return;
  Sound_message_beep_or_com();
}

void Sound_message_beep_or_com() {
  const RuntimeSettings settings = Runtime_services().settings();
  Sound_beep(settings, 'M', settings.message_beep_bytes, sizeof settings.message_beep_bytes, kMessageTexts);
}

void Sound_message_beep() {
  const RuntimeSettings settings = Runtime_services().settings();
  Sound_beep(settings, 'E', settings.error_beep_bytes, sizeof settings.error_beep_bytes, kErrorTexts);
}

// One observer is held at a time, and null removes it. It is told before the sound starts, so it
// is called even if playing then fails.
void Set_beep_observer(void (*observer)(char, const char*)) { g_beepObserver = observer; }
