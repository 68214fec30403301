// Device-management provisioning: a "wap-provisioningdoc" document read
// with pugixml, checked whole, then put into effect through the back-end
// (connections) and the registry (registry settings).
#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/core/codepage.h"
#include "platform/core/strings.h"
#include "platform/devices/connection_services.h"
#include "platform/registry/registry.h"

namespace {

using qx::devices::ProvisionedConnection;

// Checks a provisioning document completely before applying any of it. DMProcessConfigXML parses
// the text, Read verifies the shape and sorts the contents into Settings, and with CFGFLAG_PROCESS
// the connections go to the back-end and then each registry setting to Write. The result code
// tells the stage: CONFIG_E_BAD_XML for a malformed document, CONFIG_E_CSPEXCEPTION for a
// well-formed one asking for something unsupported, CONFIG_E_TRANSACTIONINGFAILURE for a registry
// call that failed.
struct RegistrySetting {
  HKEY root = nullptr;
  std::u16string key;
  std::u16string name;
  bool integer = false;
  std::u16string value;
};

// What a document asks for, collected before anything is changed. Connections are applied ahead of
// registry settings, wherever they stand in the document.
struct Settings {
  std::vector<ProvisionedConnection> connections;
  std::vector<RegistrySetting> registry;
};

// pugixml hands out UTF-8, and an empty string rather than null for an absent attribute, so a parm
// without a value is stored with an empty one.
std::u16string Wide(const char* text) { return qx::WidenUtf8(text); }

// Text between elements is a node too; the loops skip it with this test, so stray text is no
// error.
bool IsElement(const pugi::xml_node& node) { return node.type() == pugi::node_element; }

// Every element below a characteristic is a characteristic or a parameter,
// and each has the attribute that names it.
HRESULT CheckShape(const pugi::xml_node& node) {
  for (const pugi::xml_node& child : node.children()) {
    if (!IsElement(child)) continue;
    const bool characteristic = std::strcmp(child.name(), "characteristic") == 0;
    const bool parameter = std::strcmp(child.name(), "parm") == 0;
    if (!characteristic && !parameter) return CONFIG_E_BAD_XML;
    // The attribute has to exist, but an empty one passes.
    if (!child.attribute(characteristic ? "type" : "name")) return CONFIG_E_BAD_XML;
    if (characteristic) {
      // Descends into characteristics alone; what stands inside a parm is not looked at.
      if (HRESULT result = CheckShape(child); FAILED(result)) return result;
    }
  }
  return S_OK;
}

// A connection's characteristic: its parameters, and those of a nested
// "DevSpecificCellular" characteristic.
HRESULT ReadConnection(const pugi::xml_node& node, const char* entries, Settings& settings) {
  ProvisionedConnection connection;
  connection.name = Wide(node.attribute("type").value());
  // Keeps the type of the enclosing characteristic, CM_GPRSEntries or CM_PPPEntries, so the
  // back-end can tell the kinds apart.
  connection.entries = Wide(entries);
  for (const pugi::xml_node& child : node.children()) {
    if (!IsElement(child)) continue;
    if (std::strcmp(child.name(), "parm") == 0) {
      // Assignment by name: a parameter given twice keeps the value read last, and nested ones
      // share the same names.
      connection.parameters[Wide(child.attribute("name").value())] = Wide(child.attribute("value").value());
      continue;
    }
    // CheckShape let through just two element names, so anything that is not a parm here is a
    // characteristic.
    if (std::strcmp(child.attribute("type").value(), "DevSpecificCellular") != 0) return CONFIG_E_CSPEXCEPTION;
    for (const pugi::xml_node& parameter : child.children("parm"))
      connection.parameters[Wide(parameter.attribute("name").value())] = Wide(parameter.attribute("value").value());
    // The loop above picks out parms and would pass over a deeper characteristic in silence; this
    // refuses the document instead.
    if (child.child("characteristic")) return CONFIG_E_CSPEXCEPTION;
  }
  settings.connections.push_back(std::move(connection));
  return S_OK;
}

HRESULT ReadRegistry(const pugi::xml_node& node, Settings& settings) {
  for (const pugi::xml_node& key : node.children()) {
    if (!IsElement(key)) continue;
    if (std::strcmp(key.name(), "characteristic") != 0 || key.child("characteristic")) return CONFIG_E_CSPEXCEPTION;
    const std::string path = key.attribute("type").value();
    RegistrySetting setting;
    // The prefix is compared without regard to case and includes the backslash: "hkcu\Software" is
    // accepted, a bare "HKCU" is not.
    if (_strnicmp(path.c_str(), "HKCU\\", 5) == 0) {
      setting.root = HKEY_CURRENT_USER;
    } else if (_strnicmp(path.c_str(), "HKLM\\", 5) == 0) {
      setting.root = HKEY_LOCAL_MACHINE;
    } else {
      return CONFIG_E_CSPEXCEPTION;
    }
    setting.key = Wide(path.c_str() + 5);
    // One setting is reused for all parms of the key: root and key stay, the other fields are
    // overwritten each time and a copy is stored. A key without parms yields nothing, so it is not
    // created.
    for (const pugi::xml_node& parameter : key.children("parm")) {
      setting.name = Wide(parameter.attribute("name").value());
      setting.integer = std::strcmp(parameter.attribute("datatype").value(), "integer") == 0;
      setting.value = Wide(parameter.attribute("value").value());
      if (setting.integer) {
        char* end = nullptr;
        const std::string digits = parameter.attribute("value").value();
        // Run for its end pointer; Write converts again. Base 0 follows the prefix: "0x10" is 16,
        // "010" is 8, "10" is 10.
        std::strtoul(digits.c_str(), &end, 0);
        // The empty text needs its own test, because there the end pointer already stands on the
        // terminator and looks like success.
        if (digits.empty() || *end) return CONFIG_E_CSPEXCEPTION;
      }
      settings.registry.push_back(setting);
    }
  }
  return S_OK;
}

HRESULT Read(const pugi::xml_node& root, Settings& settings) {
  // Has to come first: the readers below rely on the element names and attributes it has checked.
  if (HRESULT result = CheckShape(root); FAILED(result)) return result;
  for (const pugi::xml_node& node : root.children()) {
    if (!IsElement(node)) continue;
    // A parm directly under the root passes the shape check but belongs to no characteristic, so
    // it is refused here.
    if (std::strcmp(node.name(), "characteristic") != 0) return CONFIG_E_CSPEXCEPTION;
    const char* type = node.attribute("type").value();
    HRESULT result = S_OK;
    if (std::strcmp(type, "CM_GPRSEntries") == 0 || std::strcmp(type, "CM_PPPEntries") == 0) {
      for (const pugi::xml_node& connection : node.children()) {
        if (!IsElement(connection)) continue;
        if (std::strcmp(connection.name(), "characteristic") != 0) return CONFIG_E_CSPEXCEPTION;
        if (result = ReadConnection(connection, type, settings); FAILED(result)) return result;
      }
    } else if (std::strcmp(type, "Registry") == 0) {
      result = ReadRegistry(node, settings);
    } else {
      result = CONFIG_E_CSPEXCEPTION;
    }
    if (FAILED(result)) return result;
  }
  return S_OK;
}

HRESULT Write(const RegistrySetting& setting) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(setting.root, setting.key.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return CONFIG_E_TRANSACTIONINGFAILURE;
  LONG result;
  if (setting.integer) {
    const DWORD value = DWORD(std::strtoul(qx::NarrowUtf8(setting.value).c_str(), nullptr, 0));
    // Laid out low byte first whatever the host's order: 258 is stored as 02 01 00 00.
    BYTE bytes[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
    result = RegSetValueExW(key, setting.name.c_str(), 0, REG_DWORD, bytes, 4);
  } else {
    // The size is in bytes and counts the terminating NUL: "ab" is written as 6 bytes.
    result = RegSetValueExW(key, setting.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(setting.value.c_str()),
                            DWORD((setting.value.size() + 1) * sizeof(WCHAR)));
  }
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? S_OK : CONFIG_E_TRANSACTIONINGFAILURE;
}

}  // namespace

HRESULT DMProcessConfigXML(LPCWSTR document, DWORD flags, LPWSTR* output) {
  if (!document || !output) return E_INVALIDARG;
  *output = nullptr;
  const size_t length = wcslen(document);
  pugi::xml_document parsed;
  // The size is given in bytes, and the encoding is named so that pugixml does not have to guess
  // it.
  if (!parsed.load_buffer(document, length * sizeof(WCHAR), pugi::parse_default, pugi::encoding_utf16)) {
    return CONFIG_E_BAD_XML;
  }
  size_t roots = 0;
  // pugixml accepts several top-level elements and document_element returns the first, so they are
  // counted to insist on exactly one.
  for (const pugi::xml_node& node : parsed.children()) roots += IsElement(node);
  const pugi::xml_node root = parsed.document_element();
  if (roots != 1 || std::strcmp(root.name(), "wap-provisioningdoc") != 0) return CONFIG_E_BAD_XML;
  Settings settings;
  if (HRESULT result = Read(root, settings); FAILED(result)) return result;
  // Allocated before anything is applied, so running out of memory cannot be reported after
  // settings took effect. On success the caller owns the array, which comes from new[].
  WCHAR* copy = new (std::nothrow) WCHAR[length + 1];
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, document, (length + 1) * sizeof(WCHAR));
  // Without this flag the document is checked and copied back, and nothing changes.
  if (flags & CFGFLAG_PROCESS) {
    HRESULT result = qx::devices::Services().Provision(settings.connections);
    for (const RegistrySetting& setting : settings.registry) {
      // After the first failure the remaining settings are skipped and that failure is what the
      // caller gets.
      if (SUCCEEDED(result)) result = Write(setting);
    }
    if (FAILED(result)) {
      delete[] copy;
      return result;
    }
  }
  *output = copy;
  return S_OK;
}
