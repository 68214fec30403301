// MulDiv, kept out of the headers every file includes: include it where
// it is used.
#pragma once

#include "platform/core/wintypes.h"

// number x numerator / denominator through 64 bits, rounded half away from
// zero; -1 when the denominator is 0 or the result does not fit.
inline int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const long long product = static_cast<long long>(number) * numerator;
  const bool negative = (product < 0) != (denominator < 0);
  const unsigned long long magnitude = static_cast<unsigned long long>(product < 0 ? -product : product);
  const unsigned long long divisor =
      static_cast<unsigned long long>(denominator < 0 ? -static_cast<long long>(denominator) : denominator);
  const unsigned long long quotient = (magnitude + divisor / 2) / divisor;
  if (quotient > 0x7FFFFFFFull) return -1;
  return negative ? -static_cast<int>(quotient) : static_cast<int>(quotient);
}
