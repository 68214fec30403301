// What each SGR parameter does to the attribute word and the shadow, as one
// table, so that the rendition handler and the parser's quick reading of
// renditions give every parameter the same meaning.
#pragma once

#include <array>

#include "client/emulation/vt_screen.h"

// A parameter's effect: attribute = (attribute & keep) | set, with the bits
// of `fromDefaults` taken from the default colours (a default attribute
// word); shadow = (shadow & shadowKeep) | shadowSet. `extended`: 38 or 48,
// whose arguments (5;n or 2;r;g;b) are skipped, since they are not shown.
struct VtSgrEffect {
  WORD keep;
  WORD set;
  WORD fromDefaults;
  BYTE shadowKeep;
  BYTE shadowSet;
  BYTE extended;
};

// Parameters from this value on change nothing; it indexes a last entry
// that changes nothing.
constexpr int kVtSgrNoEffect = 108;

constexpr auto kVtSgrEffects = [] {
  std::array<VtSgrEffect, kVtSgrNoEffect + 1> table{};
  for (VtSgrEffect& effect : table) effect = {0xFFFF, 0, 0, 0xFF, 0, 0};
  constexpr BYTE kShown = kShadowBold | kShadowUnderline | kShadowBlink | kShadowReverse | kShadowConcealed;
  auto Sets = [&](int value, WORD attribute, BYTE shadow) {
    table[value].set = attribute;
    table[value].shadowSet = shadow;
  };
  auto Clears = [&](int value, WORD attribute, BYTE shadow) {
    table[value].keep = static_cast<WORD>(~attribute);
    table[value].shadowKeep = static_cast<BYTE>(~shadow);
  };
  table[0] = {0, 0, 0xFF00, static_cast<BYTE>(~kShown), 0, 0};
  Clears(1, kAttrFaint, 0);
  Sets(1, kAttrBold, kShadowBold);
  Clears(2, kAttrBold, kShadowBold);
  Sets(2, kAttrFaint, 0);
  Sets(3, kAttrItalic, 0);
  Sets(4, kAttrUnderline, kShadowUnderline);
  Sets(5, kAttrBlink, kShadowBlink);
  Sets(7, kAttrReverse, kShadowReverse);
  Sets(8, 0, kShadowConcealed);
  Sets(9, kAttrCrossedOut, 0);
  Clears(22, kAttrBold | kAttrFaint, kShadowBold);
  Clears(23, kAttrItalic, 0);
  Clears(24, kAttrUnderline, kShadowUnderline);
  Clears(25, kAttrBlink, kShadowBlink);
  Clears(27, kAttrReverse, kShadowReverse);
  Clears(28, 0, kShadowConcealed);
  Clears(29, kAttrCrossedOut, 0);
  for (int v = 0; v < 8; ++v) {
    table[30 + v] = {0xF0FF, static_cast<WORD>(v << 8), 0, 0xFF, 0, 0};
    table[40 + v] = {0x0FFF, static_cast<WORD>(v << 12), 0, 0xFF, 0, 0};
    table[90 + v] = {0xF0FF, static_cast<WORD>((v + 8) << 8), 0, 0xFF, 0, 0};
    table[100 + v] = {0x0FFF, static_cast<WORD>((v + 8) << 12), 0, 0xFF, 0, 0};
  }
  table[39] = {0xF0FF, 0, 0x0F00, 0xFF, 0, 0};
  table[49] = {0x0FFF, 0, 0xF000, 0xFF, 0, 0};
  table[38].extended = table[48].extended = 1;
  return table;
}();

inline const VtSgrEffect& Vt_sgr_effect(int value) {
  return kVtSgrEffects[value >= 0 && value < kVtSgrNoEffect ? value : kVtSgrNoEffect];
}

// One parameter's effect on the attribute word and the shadow. Only 0, 39
// and 49 ask the default attribute word (`defaults`, called at most once).
template <typename Defaults>
inline void Vt_apply_sgr(const VtSgrEffect& effect, WORD* attribute, BYTE* shadow, Defaults&& defaults) {
  WORD word = static_cast<WORD>((*attribute & effect.keep) | effect.set);
  if (effect.fromDefaults) word = static_cast<WORD>(word | (defaults() & effect.fromDefaults));
  *attribute = word;
  *shadow = static_cast<BYTE>((*shadow & effect.shadowKeep) | effect.shadowSet);
}
