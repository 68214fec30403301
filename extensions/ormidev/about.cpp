// Ormidev's About page: power, power management and display facts from the
// library's string resources, refreshed every two seconds while it shows.
#include "extensions/include/about_page_proc.h"
#include "extensions/ormidev/ormidev.h"

namespace ormidev {

namespace {

// Turns what the device object reports into one block of text and puts it in the dialog's text
// control on each WM_TIMER. Labels and words come from the module's string table by number, so the
// ids used here and the resources must stay in step. The shared page handler sees each message
// first, and only what it leaves reaches the switch. The text is built anew each time, so no state
// is carried from one tick to the next.
constexpr int kTextControl = 1000;

// A string that isn't in the table leaves the zeroed buffer empty; one longer than 127 characters
// is cut.
std::u16string Resource_string(HMODULE module, UINT id) {
  WCHAR text[128] = {};
  LoadStringW(module, id, text, static_cast<int>(std::size(text)));
  return text;
}

// "    %s = %s\r\n" with the two texts.
std::u16string Value_line(HMODULE module, UINT name, const std::u16string& value) {
  return u"    " + Resource_string(module, name) + u" = " + value + u"\r\n";
}

// Zero gets string 29, the same words the page shows while power-off is disabled. Whole minutes
// use string 28 and all else string 27 in seconds: 180 is shown as 3, 90 stays 90. Both strings
// serve as formats, so each must take exactly one int.
std::u16string Idle_time(HMODULE module, int seconds) {
  if (seconds == 0) return Resource_string(module, 29);
  WCHAR text[64] = {};
  if (seconds % 60 == 0) {
    StringCchPrintfW(text, std::size(text), Resource_string(module, 28).c_str(), seconds / 60);
  } else {
    StringCchPrintfW(text, std::size(text), Resource_string(module, 27).c_str(), seconds);
  }
  return text;
}

std::u16string Level_line(HMODULE module, UINT name, int value, int maximum) {
  WCHAR text[128] = {};
  StringCchPrintfW(text, std::size(text), u"    %s = %ld max(%ld)\r\n", Resource_string(module, name).c_str(),
                   static_cast<long>(value), static_cast<long>(maximum));
  return text;
}

}  // namespace

std::u16string Build_about_text(QXDevice* device, HMODULE module) {
  static const UINT kBatteryNames[] = {1, 2, 3, 4, 5, 22, 23};
  static const UINT kLevelNames[] = {16, 17, 18, 19, 20};
  std::u16string text = Resource_string(module, 7) + u"\r\n";
  const int type = device->GetBatteryType();
  // Types 0 to 6 index the table, whose ids are not consecutive: type 5 gives string 22. Any other
  // type shows string 6.
  text += Value_line(module, 13, Resource_string(module, type >= 0 && type <= 6 ? kBatteryNames[type] : 6));
  const int level = device->GetPowerState();
  text += Value_line(module, 14, Resource_string(module, level >= 0 && level <= 4 ? kLevelNames[level] : 21));
  text += u"\r\n";
  text += Resource_string(module, 24) + u"\r\n";
  if (device->IsGwesPowerOffDisabled()) {
    text += Value_line(module, 25, Resource_string(module, 29));
    text += Value_line(module, 26, Resource_string(module, 29));
  } else {
    text += Value_line(module, 25, Idle_time(module, device->GetPowerBatteryTimeout()));
    text += Value_line(module, 26, Idle_time(module, device->GetPowerACTimeout()));
  }
  text += u"\r\n";
  // The display heading is written once, by whichever of the two facts is there first. With both
  // at -1 the whole section is left out.
  bool heading = false;
  const int intensity = device->GetBacklightIntensity();
  if (intensity != -1) {
    text += Resource_string(module, 10) + u"\r\n";
    heading = true;
    text += Level_line(module, 11, intensity, device->GetBacklightIntensityLevels());
  }
  const int contrast = device->GetContrast();
  if (contrast != -1) {
    if (!heading) text += Resource_string(module, 10) + u"\r\n";
    text += Level_line(module, 12, contrast, device->GetContrastLevels());
  }
  return text;
}

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR answer = FALSE;
  if (Handle_about_page_message(dialog, message, wParam, lParam, answer)) return answer;
  switch (message) {
    case WM_TIMER: {
      if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kLogMask, "AboutDlgProc: Timer Called");
      // Without a device the tick still counts as handled and the old text stays.
      if (!g_pDevice) {
        if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kLogMask, "AboutDlgProc: g_pDevice == NULL");
        return TRUE;
      }
      const std::u16string text = Build_about_text(g_pDevice, g_pDevice->Module());
      if (Log_enabled(LOG_VERBOSE))
        Log_line(LOG_VERBOSE, kLogMask, "AboutDlgProc: Information is %d characters long",
                 static_cast<int>(text.size()));
      SetDlgItemTextW(dialog, kTextControl, text.c_str());
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace ormidev
