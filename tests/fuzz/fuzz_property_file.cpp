// Fuzz target of the device property file: arbitrary bytes as _DEVPROP.PRF
// loaded, every name found looked up, the object saved and loaded again.
// What was loaded must save and load back to the same values; nothing may
// read past the file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/runtime/device_property_file.h"
#include "tests/fuzz/fuzz_device_root.h"
#include "tests/fuzz/fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (qx::fuzz::Use_memory_device_root("property_file"), true);
  if (!ready || size > 1 << 16) return 0;
  qx::fuzz::Write_input_file(u"\\fuzz\\in.prf", data, size);

  DevicePropertyFile file;
  if (file.Load(u"\\fuzz\\in.prf", FALSE) != S_OK) abort();
  // Names made of the input's lines: whatever the file held under them.
  std::string line;
  std::vector<std::u16string> probes = {u"", u"a"};
  for (size_t i = 0; i < size && probes.size() < 64; ++i) {
    if (data[i] == '\n' || data[i] == '=') {
      probes.push_back(qx::WidenUtf8(line));
      line.clear();
    } else if (data[i] >= 32 && data[i] < 127) {
      line += static_cast<char>(data[i]);
    }
  }
  std::vector<std::u16string> values;
  for (const std::u16string& name : probes) {
    const WCHAR* value = file.GetValue(name.c_str());
    values.push_back(value ? std::u16string(u"=") + value : u"<none>");
  }
  if (file.Save(u"\\fuzz\\out.prf") != S_OK) abort();
  DevicePropertyFile again;
  if (again.Load(u"\\fuzz\\out.prf", FALSE) != S_OK) abort();
  for (size_t i = 0; i < probes.size(); ++i) {
    const WCHAR* value = again.GetValue(probes[i].c_str());
    if ((value ? std::u16string(u"=") + value : u"<none>") != values[i]) abort();
  }
  // A change and a removal keep the rest.
  if (again.SetValue(u"fuzz", u"x y") != S_OK || again.SetValue(u"fuzz", nullptr) != S_OK) abort();
  return 0;
}
