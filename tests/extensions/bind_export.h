// Binds one export of a library loaded for a test; a missing one fails it.
#pragma once

#include <gtest/gtest.h>

#include "platform/windows.h"

template <class F>
void Bind_export(HMODULE library, const char* name, F& function) {
  function = reinterpret_cast<F>(GetProcAddress(library, name));
  ASSERT_NE(function, nullptr) << name;
}
