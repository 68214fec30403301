// The configuration as the session-monitor console reads it (request 50):
// a 9328-byte little-endian image, each field at its natural place on the
// device in record order, pointers as 4 bytes; the nested scanner, symbology
// and pass-key records field by field where they lie in the record.
#pragma once

#include "platform/windows.h"

struct TerminalConfig;

constexpr DWORD kTerminalConfigImageSize = 9328;

// A field of the image and where its value lives in the record.
struct ConfigImageField {
  const char* name;
  uint16_t imageOffset;
  uint16_t imageSize;
  uint16_t sourceOffset;
  uint8_t elementSize;  // 1, 2 or 4; 0 for a pointer
  uint8_t align = 0;    // where a nested record starts on a wider alignment than its first field
};

// The placed table and its length.
const ConfigImageField* Terminal_config_image_fields(size_t* count);
// The image of `config` (zero for none) into `image`.
void Terminal_config_image(const TerminalConfig* config, BYTE image[kTerminalConfigImageSize]);
