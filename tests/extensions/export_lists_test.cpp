// Every extension library the build makes exports exactly names of its
// kind (shared/extension/extension_contract.h), the two required common
// exports among them, and nothing else but a test library's control.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shared/extension/extension_contract.h"

namespace {

// One line of the build's list: a path, a kind number and, optionally, further export names joined
// by commas.
struct Library {
  std::string path;
  DWORD kind;
  std::set<std::string> extra;
};

// Reads the list afresh on each call. A list that cannot be opened yields no lines and so an empty
// vector, which each caller has to turn into a failure itself.
std::vector<Library> Built_libraries() {
  std::vector<Library> libraries;
  std::ifstream list(QX_EXTENSION_LIST);
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    Library library;
    std::string extra;
    // Blank lines and lines without a numeric kind are skipped. The path ends at the first white
    // space.
    if (!(fields >> library.path >> library.kind)) continue;
    fields >> extra;
    std::istringstream names(extra);
    // A third field of Foo,,Bar gives Foo and Bar, the empty piece being dropped; a line with no
    // third field leaves the set empty.
    for (std::string name; std::getline(names, name, ',');)
      if (!name.empty()) library.extra.insert(name);
    libraries.push_back(library);
  }
  return libraries;
}

// The library's defined dynamic symbols as nm lists them, but its entry
// point: the loader finds DllMain by name here, where the desktop system
// finds it in the module's header, not among its exports.
std::set<std::string> Dynamic_symbols(const std::string& path) {
  std::set<std::string> symbols;
  // Error output shares the pipe, so a complaint from nm of three or more words is parsed like a
  // symbol line and its third word lands in the set, where it shows up in the test's failure.
  const std::string command = "nm -D --defined-only '" + path + "' 2>&1";
  FILE* nm = popen(command.c_str(), "r");
  if (!nm) return symbols;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, nm)) {
    std::istringstream fields(buffer);
    std::string address, type, name;
    // A defined symbol's line has three fields, as in "0000000000001139 T PingAddress", and the
    // last is kept. Lines with fewer fields are ignored.
    if (fields >> address >> type >> name && name != "DllMain") symbols.insert(name);
  }
  pclose(nm);
  return symbols;
}

TEST(ExtensionExports, EveryBuiltLibraryExportsOnlyItsKindsNames) {
  const std::vector<Library> libraries = Built_libraries();
  // Without this check an empty list would pass, since the loop would have nothing to examine.
  ASSERT_FALSE(libraries.empty()) << "no extension libraries listed in " << QX_EXTENSION_LIST;
  for (const Library& library : libraries) {
    SCOPED_TRACE(library.path);
    // Built anew for each library, so one library's control exports are not permitted in another.
    std::set<std::string> allowed(std::begin(kCommonExports), std::end(kCommonExports));
    for (const char* name : Extension_kind_exports(library.kind)) allowed.insert(name);
    allowed.insert(library.extra.begin(), library.extra.end());
    const std::set<std::string> exported = Dynamic_symbols(library.path);
    // This direction only forbids foreign names. A library may leave out names of its kind; the
    // checks after it demand the two common ones and the listed extras.
    for (const std::string& name : exported)
      EXPECT_TRUE(allowed.count(name)) << "exports " << name << ", which its kind does not name";
    EXPECT_TRUE(exported.count("GetTelnetExtensionType"));
    EXPECT_TRUE(exported.count("GetExtensionInfo"));
    for (const std::string& name : library.extra)
      EXPECT_TRUE(exported.count(name)) << "the control export " << name << " is missing";
  }
}

// The system's own libraries export exactly the functions they have, no
// more of their kind's list.
struct OwnTable {
  // The leading slash makes the comparison cover a whole file name: /Network.so matches
  // lib/Network.so but not lib/MyNetwork.so.
  const char* file;
  std::set<std::string> names;
};

const OwnTable kOwnTables[] = {
    {"/Ormiscan.so",
     {"GetTelnetExtensionType", "GetExtensionInfo", "ScnInitialize", "Shutdown", "SetScannerState",
      "GetScannerState", "GetSupportedDecoders", "GetEnabledDecoders", "SetEnabledDecoders",
      "GetGlobalParameter", "SetGlobalParameter", "GetDecoderParameters", "SetDecoderParameters",
      "GetLastScanError", "GetErrorMessage", "GetHardwareVendor", "GetScanKeyList", "ScanKeyPressed",
      "ScanKeyReleased", "IsNoThreadVersion", "ShouldRestoreScannerSettings"}},
    {"/Ormidev.so",
     {"Initialize", "GetTelnetExtensionType", "GetExtensionInfo", "GetAboutPropSheet", "GetDeviceType",
      "GetKeyboardLayoutId", "GenerateToneAlt", "GetDeviceKeyCount", "ShowTaskbar", "IsTaskbarHidden",
      "IsTaskbarRestricted", "IsTaskbarLocked", "RegisterWithTaskbarService", "TaskbarNotifyIcon",
      "SetQuorvaneCallback", "GetAppKeyCount", "SetAppKey", "SetAppKeyCallback", "RebootDevice", "SuspendDevice",
      "GetBatteryType", "GetPowerState", "GetPowerStatePercent", "SaveDefaultPowerTimeouts",
      "RestoreDefaultPowerTimeouts", "SetPowerACTimeout", "SetPowerBatteryTimeout", "GetPowerACTimeout",
      "GetPowerBatteryTimeout", "PreventSuspend", "CanCheckComport", "RunProgram"}},
    {"/Network.so",
     {"GetTelnetExtensionType", "GetExtensionInfo", "Initialize", "Shutdown", "PingAddress", "GetAdapterStatus",
      "GetAdapterSignalQuality", "GetAdapterSignalStrength", "GetAdapterESSID", "GetMACAddr",
      "GetAboutPropSheet"}},
};

// Set equality fails on a missing name as well as on an added one, so a change to a library's
// exports needs the same change in its table.
TEST(ExtensionExports, OwnLibrariesExportExactlyTheirTables) {
  const std::vector<Library> libraries = Built_libraries();
  for (const OwnTable& own : kOwnTables) {
    SCOPED_TRACE(own.file);
    const std::string tail = own.file;
    int found = 0;
    for (const Library& library : libraries) {
      // The length test must come first: the sizes are unsigned, so a 4-character path minus the
      // 11 of /Network.so would wrap to a huge offset and substr would throw.
      if (library.path.size() < tail.size() || library.path.substr(library.path.size() - tail.size()) != tail)
        continue;
      ++found;
      EXPECT_EQ(Dynamic_symbols(library.path), own.names);
    }
    // A library absent from the list would otherwise go unchecked, and one listed twice is refused
    // too.
    EXPECT_EQ(found, 1);
  }
}

TEST(ExtensionExports, KindListsAreDisjointFromTheCommonNamesAndEmptyAboveNine) {
  const std::set<std::string> common(std::begin(kCommonExports), std::end(kCommonExports));
  // Kinds run from 0 to kExtensionTypeCount - 1. Each needs at least one name, none of them common
  // and none repeated; seen starts empty for every kind, so two kinds may share a name.
  for (DWORD kind = 0; kind < kExtensionTypeCount; ++kind) {
    std::set<std::string> seen;
    for (const char* name : Extension_kind_exports(kind)) {
      EXPECT_FALSE(common.count(name)) << name;
      EXPECT_TRUE(seen.insert(name).second) << "kind " << kind << " lists " << name << " twice";
    }
    EXPECT_FALSE(seen.empty());
  }
  // The first number past the range and the largest DWORD both have to give an empty list.
  EXPECT_TRUE(Extension_kind_exports(kExtensionTypeCount).empty());
  EXPECT_TRUE(Extension_kind_exports(0xFFFFFFFFu).empty());
}

}  // namespace
