// The registry's keys in memory and their text form (README.md).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"

namespace qx::registry {

struct Value {
  std::u16string name;  // empty: the key's default value
  DWORD type = 0;
  std::vector<BYTE> data;  // as it was set
};

struct Key {
  std::u16string name;
  std::vector<Value> values;                 // in the order first set
  std::vector<std::shared_ptr<Key>> subkeys;  // by name without case
  bool deleted = false;

  std::shared_ptr<Key> FindSubkey(const std::u16string& name) const;
  // The subkey of that name, made when missing (`created` tells).
  std::shared_ptr<Key> SubkeyFor(const std::u16string& name, bool& created);
  Value* FindValue(const std::u16string& name);
};

// HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS in
// the order of their handle values.
constexpr size_t kRootCount = 4;
using Roots = std::array<std::shared_ptr<Key>, kRootCount>;
extern const char* const kRootNames[kRootCount];

Roots EmptyRoots();

// The text of a hive; every value round-trips byte for byte.
std::string WriteHive(const Roots& roots);
// Reads what it can: lines that do not parse are skipped. False when
// there were such lines.
bool ReadHive(const std::string& text, Roots& roots);

constexpr size_t kMaxKeyName = 255;

}  // namespace qx::registry
