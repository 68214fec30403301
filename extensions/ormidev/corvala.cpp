// The Corvala specialisation: the maker's hardware library itc50.dll for
// power, backlight, boot, suspend and tones, where it is present.
#include <cwchar>

#include "extensions/ormidev/ormidev.h"

namespace ormidev {

namespace {

// Serves the device calls through functions bound by name from itc50.dll. Initialize has to run
// before the library can be used, and each method tests the pointers it needs before calling
// through them. Reboot, suspend and power state go to the generic device when the library can't
// answer. Brightness, light and tone have no such second way in these methods: they do nothing or
// return their failure value.
constexpr DWORD kItcSuccess = 0x01910000u;
constexpr DWORD kItcNotForced = 0xC1910001u;

// The library must be loaded. A missing export stores null, which the methods test for.
template <class F>
void Bind(HMODULE library, const char* name, F& function) {
  function = reinterpret_cast<F>(GetProcAddress(library, name));
}

}  // namespace

// The bound pointers lead into this library, so it is kept until the object itself goes.
CorvalaDevice::~CorvalaDevice() {
  if (itc_) FreeLibrary(itc_);
  itc_ = nullptr;
}

// The program's own folder is tried before \Windows. The answer is 1 even when neither has the
// library, since the object still works through its fallbacks; a repeated call keeps the library
// it holds.
BOOL CorvalaDevice::Initialize() {
  if (itc_) return 1;
  WCHAR program[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  // A full buffer means a cut path, so it is dropped and only \Windows is tried. The cut below
  // keeps the separator: \App\run.exe leads to \App\itc50.dll.
  std::u16string path(program, length < MAX_PATH ? length : 0);
  const size_t cut = path.find_last_of(u"\\/");
  if (cut != std::u16string::npos) itc_ = LoadLibraryW((path.substr(0, cut + 1) + u"itc50.dll").c_str());
  if (!itc_) itc_ = LoadLibraryW(u"\\Windows\\itc50.dll");
  if (!itc_) return 1;
  Bind(itc_, "ITCPowerStatus", ITCPowerStatus_);
  Bind(itc_, "ITCGetScreenBrightness", ITCGetScreenBrightness_);
  Bind(itc_, "ITCSetScreenBrightness", ITCSetScreenBrightness_);
  Bind(itc_, "ITCGetScreenLight", ITCGetScreenLight_);
  Bind(itc_, "ITCSetScreenLight", ITCSetScreenLight_);
  Bind(itc_, "ITCGetMaxScreenBrightness", ITCGetMaxScreenBrightness_);
  Bind(itc_, "ITCWarmBoot", ITCWarmBoot_);
  Bind(itc_, "ITCColdBoot", ITCColdBoot_);
  Bind(itc_, "ITCSuspend", ITCSuspend_);
  Bind(itc_, "ITCIsAudioToneSupported", ITCIsAudioToneSupported_);
  Bind(itc_, "ITCAudioPlayTone", ITCAudioPlayTone_);
  Bind(itc_, "ITC_GetToneVolumeNormal", ITC_GetToneVolumeNormal_);
  return 1;
}

// Kind 3 is the cold boot, as in the generic device, and any other kind a warm one. Both exports
// must be there, even though one call uses only one of them.
int CorvalaDevice::RebootDevice(int kind) {
  if (!ITCWarmBoot_ || !ITCColdBoot_) return QXDevice::RebootDevice(kind);
  return (kind == 3 ? ITCColdBoot_() : ITCWarmBoot_()) == kItcSuccess ? 1 : 0;
}

int CorvalaDevice::SuspendDevice(int ignored, int force) {
  if (!ITCSuspend_) return QXDevice::SuspendDevice(ignored, force);
  const DWORD result = ITCSuspend_();
  // ITCSuspend_ takes no force argument, so force only decides how its "not forced" answer counts:
  // as success when the caller didn't insist, else as failure.
  return result == kItcSuccess || (result == kItcNotForced && !force) ? 1 : 0;
}

// The result points into this object's own buffer and is overwritten by the next call. CK3\0002
// gives "intg038", an id outside the table "intUNKNOWN000"; null means the registry value couldn't
// be read.
const WCHAR* CorvalaDevice::GetKeyboardLayoutId() {
  std::u16string current;
  if (!Read_string(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\KEYBD", u"CurrentActiveLayoutId", current)) return nullptr;
  struct Layout {
    const char16_t* id;
    const char16_t* code;
  };
  static const Layout kLayouts[] = {
      {u"CK3\\TE2000_CK3_NUMERIC", u"025"}, {u"CK3\\0002", u"038"},
      {u"CK3\\0001", u"058"},               {u"CK3\\TE2000_CK3_ALPHA", u"058"},
      {u"CK3R-AlphaNumeric\\0001", u"051"}, {u"CK3R-Numeric\\0001", u"038"},
  };
  const WCHAR* letter = u"UNKNOWN";
  const WCHAR* code = u"000";
  for (const Layout& layout : kLayouts) {
    if (current == layout.id) {
      letter = u"g";
      code = layout.code;
      break;
    }
  }
  StringCchPrintfW(layout_, std::size(layout_), u"int%s%s", letter, code);
  return layout_;
}

int CorvalaDevice::GetPowerState() {
  if (ITCPowerStatus_) {
    DWORD values[4] = {};
    if (ITCPowerStatus_(&values[0], &values[1], &values[2], &values[3]) == kItcSuccess) {
      // This answer comes before the battery level, just as AC power does in the generic device. A
      // successful call with an unlisted level gives 0 without asking the generic device, which is
      // used only when the call fails or is missing.
      if (values[0] == 0x01910019u) return 1;
      switch (values[1]) {
        case 0x0191001Bu: return 2;
        case 0x0191001Cu: return 3;
        case 0x0191001Du: return 4;
        default: return 0;
      }
    }
  }
  return QXDevice::GetPowerState();
}

void CorvalaDevice::SetBacklightIntensity(int level) {
  if (!ITCSetScreenBrightness_) return;
  const int maximum = GetBacklightIntensityLevels();
  // The maximum is treated as a count, so 10 allows levels 0 to 9. When it can't be read it is -1
  // and no level passes.
  if (level >= 0 && level < maximum) ITCSetScreenBrightness_(static_cast<DWORD>(level));
}

// The -1 makes the About page leave the brightness line out.
int CorvalaDevice::GetBacklightIntensity() {
  DWORD value = 0;
  if (!ITCGetScreenBrightness_ || ITCGetScreenBrightness_(&value) != 0) return -1;
  return static_cast<int>(value);
}

// Only the value 1 switches the light on; any other value switches it off.
void CorvalaDevice::SetBacklightState(int on) {
  if (ITCSetScreenLight_) ITCSetScreenLight_(on == 1 ? 1 : 0, 0);
}

int CorvalaDevice::GetBacklightState() {
  DWORD value = 0;
  if (!ITCGetScreenLight_ || ITCGetScreenLight_(&value) != 0) return 0;
  return value != 0 ? 1 : 0;
}

int CorvalaDevice::GetBacklightIntensityLevels() {
  DWORD value = 0;
  if (!ITCGetMaxScreenBrightness_ || ITCGetMaxScreenBrightness_(&value) != 0) return -1;
  return static_cast<int>(value);
}

BOOL CorvalaDevice::GenerateToneAlt(DWORD frequency, DWORD duration) {
  // All three exports are needed before the first is called. The volume is read anew for each
  // tone.
  if (!ITCIsAudioToneSupported_ || !ITCAudioPlayTone_ || !ITC_GetToneVolumeNormal_) return 0;
  if (!ITCIsAudioToneSupported_()) return 0;
  const DWORD volume = ITC_GetToneVolumeNormal_();
  return ITCAudioPlayTone_(frequency, duration, volume) == kItcSuccess ? 1 : 0;
}

}  // namespace ormidev
