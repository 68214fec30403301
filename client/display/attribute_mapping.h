// The emulations' screen attributes as display attributes: 5250 attribute
// bytes, 3270 field attributes with their extended attribute byte, and
// VT/HP rendition and colour bytes. The colour settings come from the
// terminal configuration; this is the one place that knows which
// configuration field carries each of them.
#pragma once

#include "client/display/display_types.h"
#include "platform/windows.h"

struct TerminalConfig;

// The colour settings the mappers read. Foreground and background settings
// hold the palette index + 1 (0 = not set). The four 3270 field-type colours
// are plain palette indexes (their defaults 2, 1, 6 and 15 are green, red,
// turquoise and white); 0 there means not set and gives that field type's
// default colour, so that an unformatted screen is never black on black.
struct AttributeColours {
  BYTE foreground = 0;
  BYTE background = 0;
  BYTE foreground5250 = 0;
  BYTE background5250 = 0;
  BYTE foreground3270 = 0;
  BYTE background3270 = 0;
  // Unprotected normal, unprotected intensified, protected normal,
  // protected intensified.
  BYTE fieldColours3270[4] = {2, 1, 6, 15};
  BYTE underlineInputFields3270 = 0;
};

// The settings of a configuration record; the defaults above for null.
AttributeColours Read_attribute_colours(const TerminalConfig* configuration);

DisplayAttribute Map_5250_attribute(const AttributeColours& colours, BYTE attribute);
// `formatted`: the 3270 screen holds field attributes (its input fields
// may then be underlined).
DisplayAttribute Map_3270_attribute(const AttributeColours& colours, BYTE fieldAttribute,
                                    BYTE extended, bool formatted);
DisplayAttribute Map_vt_attribute(BYTE rendition, BYTE colours);
