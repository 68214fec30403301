/*
 * Checks typed host addresses, ports and aliases, and moves values between page controls and
 * stored fields. The Check_ functions only compute a text number, with 0 for acceptable; the
 * Validate functions load that text, show it and, for a page being stored, stop the exchange. Port
 * texts go through Port_value both when checked and when stored, so the two readings agree.
 */
#include "desktop/hostprofiles/page_checks.h"

#include <algorithm>

#include "desktop/hostprofiles/page_fields.h"
#include "desktop/hostprofiles/pages.h"
#include "platform/ui/messagebox.h"

namespace yarrowby {

namespace {

bool Is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool Is_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool Same_without_case(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() && Begins_without_case(a, b);
}

// Digits past these limits only say "too large": the sums stop growing.
unsigned Add_digit(unsigned value, char16_t digit, unsigned cap) {
  // The value never exceeds the cap between digits, so the product cannot overflow. The cap must
  // lie one above the largest valid number: 256 for an address part, 65536 for a port.
  value = value * 10 + unsigned(digit - u'0');
  return value > cap ? cap : value;
}

}  // namespace

unsigned Check_host_address(const std::u16string& text, char16_t* bad) {
  if (text.empty()) return kStrAddressEmpty;
  // A colon without a dot, as in "fe80::1", is taken as IPv6 and not examined further.
  if (text.find(u':') != std::u16string::npos && text.find(u'.') == std::u16string::npos) return 0;
  // The first character decides: a text that begins with a digit must be a dotted address, so
  // "1host" is refused at its "h".
  if (!Is_digit(text[0])) {
    // Must precede the character loop, which would refuse the "%".
    if (Same_without_case(text, u"%DHCPServer%") || Begins_without_case(text, u"%MinusOne")) return 0;
    for (char16_t c : text) {
      if (Is_letter(c) || Is_digit(c) || c == u'.' || c == u'-' || c == u'_') continue;
      if (bad) *bad = c;
      return kStrAddressCharacter;
    }
    return 0;
  }
  unsigned parts[4] = {};
  int part = 0;
  for (char16_t c : text) {
    if (Is_digit(c)) {
      parts[part] = Add_digit(parts[part], c, 256);
    } else if (c == u'.') {
      // Returns at a fourth dot, before the index could pass the end of the array.
      if (++part > 3) return kStrAddressParts;
    } else if (c == u'/' || c == u'|') {
      break;
    } else {
      return kStrAddressParts;
    }
  }
  if (part != 3) return kStrAddressParts;
  // The first part is held to a tighter rule than the others: 224 to 239, the multicast range, and
  // everything from 255 up are refused.
  if (parts[0] >= 255 || (parts[0] >= 224 && parts[0] <= 239)) return kStrAddressPart;
  for (int k = 1; k < 4; ++k)
    if (parts[k] > 255) return kStrAddressPart;
  return 0;
}

unsigned Port_value(const std::u16string& text) {
  size_t k = 0;
  while (k < text.size() && (text[k] == u' ' || text[k] == u'\t')) ++k;
  unsigned value = 0;
  // Stops at the first other character, so "23abc" gives 23; a text without leading digits gives
  // 0, which Check_port refuses.
  for (; k < text.size() && Is_digit(text[k]); ++k) value = Add_digit(value, text[k], 65536);
  return value;
}

unsigned Check_port(const std::u16string& text) {
  const unsigned value = Port_value(text);
  return value >= 1 && value <= 65535 ? 0 : kStrPortRange;
}

unsigned Check_alias(const std::u16string& alias, const HostNode* hosts, const HostBody* self) {
  if (alias.empty()) return kStrAliasEmpty;
  WCHAR other[51];
  for (const HostNode* node = hosts; node; node = node->next) {
    // The host being edited may keep its own alias. With a null self no entry is skipped.
    if (node->body && node->body == self) continue;
    Copy_host_alias(node, other);
    if (Same_without_case(alias, other)) return kStrAliasTaken;
  }
  return 0;
}

CString Bundle_text(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

void Fill_choices(HWND list, const std::vector<std::pair<UINT, int>>& entries, int value) {
  ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
  // Stays at the first entry when no value matches; if several match, the last one wins.
  int selected = 0;
  for (size_t k = 0; k < entries.size(); ++k) {
    const CString text = Bundle_text(entries[k].first);
    const LRESULT index = ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
    ::SendMessageW(list, CB_SETITEMDATA, WPARAM(index), LPARAM(entries[k].second));
    if (entries[k].second == value) selected = int(k);
  }
  ::SendMessageW(list, CB_SETCURSEL, WPARAM(selected), 0);
}

int Chosen_value(HWND list, int otherwise) {
  const LRESULT index = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
  // No selection gives a negative index, which must not be used to ask for item data.
  return index < 0 ? otherwise : int(::SendMessageW(list, CB_GETITEMDATA, WPARAM(index), 0));
}

CString Port_text(WORD port) {
  CString text;
  if (port) text.Format(u"%u", unsigned(port));
  return text;
}

// Port_value can answer 65536, which would wrap to 0 in a WORD, so it is lowered to 65535 first.
// An empty text is stored as 0, which Port_text shows as empty again.
WORD Stored_port(const CString& text) { return WORD(std::min(Port_value(text.GetString()), 65535u)); }

bool Is_windows_platform() { return std::u16string(Page_options().platform) == u"WINDOWS"; }

bool ValidateHostAddress(HWND owner, const WCHAR* text) {
  char16_t bad = 0;
  const unsigned result = Check_host_address(text ? text : u"", &bad);
  if (result == 0) return true;
  CString message = Bundle_text(result);
  // This text is a pattern for the character and its code. It is loaded again because Format
  // overwrites the message.
  if (result == kStrAddressCharacter) message.Format(Bundle_text(result).GetString(), bad, int(bad));
  ::MessageBoxW(owner, message.GetString(), nullptr, MB_OK | MB_ICONWARNING);
  return false;
}

bool ValidatePortNumber(HWND owner, const WCHAR* text) {
  if (Check_port(text ? text : u"") == 0) return true;
  ::MessageBoxW(owner, Bundle_text(kStrPortRange).GetString(), nullptr, MB_OK | MB_ICONWARNING);
  return false;
}

void Validate_address_and_port(CDataExchange* dx, HWND owner, CString& address, int addressId, CString& port,
                               int portId) {
  // Does not look at the exchange's direction, so call it only while storing. The trimmed texts
  // stay in the caller's strings.
  address.Trim();
  port.Trim();
  if (!ValidateHostAddress(owner, address.GetString())) {
    // Names the edit that gets the focus and must come before Fail, which throws; a wrong address
    // therefore leaves the port unchecked.
    dx->PrepareEditCtrl(addressId);
    dx->Fail();
  }
  if (!ValidatePortNumber(owner, port.GetString())) {
    dx->PrepareEditCtrl(portId);
    dx->Fail();
  }
}

}  // namespace yarrowby
