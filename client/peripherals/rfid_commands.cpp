// The RFID escape commands of VT/HP hosts: reader parameters A and S, clear
// (C), the tag mask (F) and reading (R). Parameters are separated by ';',
// at most four of at most 31 characters of 0-9 and a-f each; a command
// whose parameters break these rules, or that gets the wrong ones, is
// ignored without a reply.
#include "client/peripherals/rfid_commands.h"

#include <cstdio>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/emulation/vt_output.h"
#include "client/peripherals/extension_interfaces.h"

namespace {

constexpr int kMaxParameters = 4;
constexpr int kMaxParameterLength = 31;
constexpr int kMaxMaskBits = kRfidMaskBytes * 8;
constexpr int kMaxMaskDigits = kRfidMaskBytes * 2;

struct Parameter {
  const char* text;
  int length;
  bool decimal;
  unsigned long value;  // held at 1 << 20 when larger
};

struct Parameters {
  Parameter items[kMaxParameters];
  int count = 0;
};

// The parameter text split at ';'; false when it breaks the rules.
bool Parse_parameters(const char* text, int length, Parameters& out) {
  out.count = 0;
  if (length == 0) return true;
  int start = 0;
  for (int i = 0; i <= length; ++i) {
    if (i < length && text[i] != ';') continue;
    if (out.count == kMaxParameters) return false;
    Parameter& parameter = out.items[out.count++];
    parameter = Parameter{text + start, i - start, true, 0};
    if (parameter.length == 0 || parameter.length > kMaxParameterLength) return false;
    for (int k = 0; k < parameter.length; ++k) {
      const char c = parameter.text[k];
      if (c >= '0' && c <= '9') {
        if (parameter.value < (1ul << 20)) parameter.value = parameter.value * 10 + static_cast<unsigned long>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        parameter.decimal = false;
      } else {
        return false;
      }
    }
    start = i + 1;
  }
  return true;
}

bool Is(const Parameter& parameter, unsigned long value) { return parameter.decimal && parameter.value == value; }

void Reply(ScreenVthp* record, const char* text) {
  Vt_send_to_host(record, reinterpret_cast<const BYTE*>(text), static_cast<int>(strlen(text)), 1);
}

// A and S: set (1;n) or ask (0) one reader parameter.
void Reader_parameter(ScreenVthp* record, const Parameters& p, BYTE* setting, char letter) {
  if (p.count == 2 && Is(p.items[0], 1) && p.items[1].decimal) {
    if (p.items[1].value > 255) return;
    *setting = static_cast<BYTE>(p.items[1].value);
    g_pRfidExtension->Configure();
  } else if (p.count == 1 && Is(p.items[0], 0)) {
    char reply[32];
    snprintf(reply, sizeof reply, "\033$0;%u%c", static_cast<unsigned>(*setting), letter);
    Reply(record, reply);
  }
}

// F: clear (1;0), set (1;bits;start;hex) or ask (0) the tag mask. A bit
// count beyond the mask's 16 bytes is refused.
void Mask_command(ScreenVthp* record, const Parameters& p) {
  CRfidExtensionInterface* reader = g_pRfidExtension;
  if (p.count == 2 && Is(p.items[0], 1) && Is(p.items[1], 0)) {
    reader->ClearMask();
  } else if (p.count == 4 && Is(p.items[0], 1) && p.items[1].decimal && p.items[1].value > 0 &&
             p.items[1].value <= kMaxMaskBits && p.items[2].decimal && p.items[2].value <= 255 &&
             p.items[3].length <= kMaxMaskDigits) {
    BYTE mask[kRfidMaskSize] = {};
    mask[0] = static_cast<BYTE>(p.items[1].value);
    mask[1] = static_cast<BYTE>(p.items[2].value);
    Hex_text_to_bytes(p.items[3].text, p.items[3].length, mask + 2, kRfidMaskBytes);
    reader->SetMask(mask);
  } else if (p.count == 1 && Is(p.items[0], 0)) {
    const BYTE* mask = reader->Mask();
    if (mask[0] == 0) {
      Reply(record, "\033$0;0F");
      return;
    }
    char hex[kMaxMaskDigits + 1];
    Bytes_to_hex_text(mask + 2, (mask[0] + 7) / 8, hex, sizeof hex);
    char reply[64];
    snprintf(reply, sizeof reply, "\033$0;%d;%d;%sF", mask[0], mask[1], hex);
    Reply(record, reply);
  }
}

// R: stop (0;x) or start (1;x) reading; x = 1 asks whether the reader is
// open afterwards.
void Read_command(ScreenVthp* record, const Parameters& p) {
  if (p.count != 2 || !p.items[0].decimal || !p.items[1].decimal) return;
  if (p.items[0].value == 0) {
    Rfid_stop_reading();
  } else if (p.items[0].value == 1) {
    if (g_pSettings && !g_pSettings->RfidEnabled) {
      g_pSettings->RfidEnabled = 1;
      Rfid_do_work(0);
    }
    Rfid_start_reading();
  }
  if (p.items[1].value == 1) {
    char reply[16];
    snprintf(reply, sizeof reply, "\033$%dR", g_pRfidExtension->m_bDeviceOpen ? 1 : 0);
    Reply(record, reply);
  }
}

}  // namespace

void Rfid_handle_host_command(ScreenVthp* record, const BYTE* data, int from, int final) {
  if (!g_pRfidExtension || !g_pSettings || !data || from < 0 || final < from) return;
  Parameters parameters;
  if (!Parse_parameters(reinterpret_cast<const char*>(data + from), final - from, parameters)) return;
  switch (data[final]) {
    case 'A':
      Reader_parameter(record, parameters, &g_pSettings->RfidConfigSetting19, 'A');
      break;
    case 'S':
      Reader_parameter(record, parameters, &g_pSettings->RfidConfigSetting22, 'S');
      break;
    case 'C':
      if (parameters.count == 0 || (parameters.count == 1 && parameters.items[0].decimal)) Rfid_clear_tags();
      break;
    case 'F':
      Mask_command(record, parameters);
      break;
    case 'R':
      Read_command(record, parameters);
      break;
    default:
      break;
  }
}
