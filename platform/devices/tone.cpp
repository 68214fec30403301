// One square-wave tone on the wave output, played on the calling thread.
#include <cstdint>
#include <vector>

#include "platform/devices/sound.h"
#include "platform/kernel/kernel.h"
#include "platform/time/time.h"

namespace qx::devices {

// Builds the whole tone in memory as 16-bit mono samples, plays it on the first output that opens
// and blocks until the buffer is done or its time is up. The buffer and header must stay alive
// until the output is closed. An error in playing is returned ahead of one in closing.
UINT PlayToneWave(int frequency, DWORD duration, int volume) {
  if (frequency < 100 || frequency > 20000 || duration == 0 || duration > 100000) return MMSYSERR_INVALPARAM;
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!event) return MMSYSERR_NOMEM;
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
  HWAVEOUT output = nullptr;
  // The answer when there is no device, as the loop then never runs.
  UINT result = MMSYSERR_NODRIVER;
  const UINT devices = waveOutGetNumDevs();
  for (UINT device = 0; device < devices; ++device) {
    result = waveOutOpen(&output, device, &format, reinterpret_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT);
    if (result == MMSYSERR_NOERROR) break;
  }
  if (result != MMSYSERR_NOERROR) {
    CloseHandle(event);
    return result;
  }
  // In 64 bits: a long tone's sample count overflows 32.
  const uint64_t period = 44100u / static_cast<unsigned>(frequency);
  // For 100000 ms the product is 4,410,000,000, above the 32-bit limit of 4,294,967,295; the
  // result is 4,410,000 samples.
  const uint64_t samples = static_cast<uint64_t>(duration) * 44100u / 1000u;
  std::vector<int16_t> buffer;
  const int16_t amplitude = static_cast<int16_t>((volume < 0 ? 0 : (volume > 255 ? 255 : volume)) * 32767 / 255);
  try {
    buffer.resize(static_cast<size_t>(samples + period));
  } catch (...) {
    waveOutClose(output);
    CloseHandle(event);
    return MMSYSERR_NOMEM;
  }
  for (uint64_t i = 0; i < buffer.size(); ++i) {
    const uint64_t phase = i % period;
    // At 440 Hz the period is 44100 / 440 = 100 samples: phases 0 to 50 are low and 51 to 99 high.
    buffer[i] = 2 * phase <= period ? static_cast<int16_t>(-amplitude) : amplitude;
  }
  std::vector<char> bytes(buffer.size() * 2);
  for (size_t i = 0; i < buffer.size(); ++i) {
    bytes[2 * i] = static_cast<char>(buffer[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>((buffer[i] >> 8) & 0xFF);
  }
  WAVEHDR header{};
  header.lpData = bytes.data();
  // Leaves out the extra period at the buffer's end: 1000 ms plays 44100 samples, 88200 bytes.
  header.dwBufferLength = static_cast<DWORD>(samples * 2);
  header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
  header.dwLoops = 1;
  UINT played = waveOutPrepareHeader(output, &header, sizeof header);
  if (played == MMSYSERR_NOERROR) played = waveOutWrite(output, &header, sizeof header);
  if (played == MMSYSERR_NOERROR) {
    const DWORD start = GetTickCount();
    while (!(header.dwFlags & WHDR_DONE)) {
      // The unsigned difference stays right when the tick count wraps.
      if (GetTickCount() - start > duration + 200) {
        // An output that stalls: the tone is given up, not played.
        waveOutReset(output);
        played = MMSYSERR_ERROR;
        break;
      }
      WaitForSingleObject(event, duration + 400);
    }
  }
  // A buffer still queued cannot be unprepared, so a stalled output is reset first.
  waveOutUnprepareHeader(output, &header, sizeof header);
  result = waveOutClose(output);
  CloseHandle(event);
  return played != MMSYSERR_NOERROR ? played : result;
}

}  // namespace qx::devices
