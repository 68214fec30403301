// The checks several pages share: host addresses, port numbers and the
// alias of a host. Each answers 0 for an acceptable value, else the number
// of the text that says why not; the Validate_ forms show that text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "desktop/hostprofiles/host_body.h"
#include "platform/mfc/afx.h"

namespace yarrowby {

constexpr unsigned kStrAddressEmpty = 152, kStrAddressParts = 153, kStrAddressPart = 154;
constexpr unsigned kStrAddressCharacter = 155, kStrPortRange = 156;
constexpr unsigned kStrAliasEmpty = 157, kStrAliasTaken = 158;

// A name, a dotted IPv4 address (with "/" or "|" and anything after it),
// an IPv6 text or one of the placeholders "%DHCPServer%" and "%MinusOne…".
// For 155 *bad is the first character that a name cannot hold.
unsigned Check_host_address(const std::u16string& text, char16_t* bad = nullptr);
// The decimal value of the digits the text begins with (after blanks), at
// most 65536 however many digits follow, so that no port wraps into range.
unsigned Port_value(const std::u16string& text);
unsigned Check_port(const std::u16string& text);
// Empty, or the alias of another host of the list (compared without case).
unsigned Check_alias(const std::u16string& alias, const HostNode* hosts, const HostBody* self);

// Text `id` of the language bundle.
CString Bundle_text(UINT id);
// Fills a drop-down list with bundle texts and their values and selects
// `value` (the first entry when none has it).
void Fill_choices(HWND list, const std::vector<std::pair<UINT, int>>& entries, int value);
// The value of the chosen entry, `otherwise` when none is chosen.
int Chosen_value(HWND list, int otherwise);
// A port as a page shows it (empty for 0) and stores it.
CString Port_text(WORD port);
WORD Stored_port(const CString& text);
// The platform given with /S: is exactly "WINDOWS".
bool Is_windows_platform();
// Shows the check's message over `owner` (warning icon); true when the
// value is acceptable.
bool ValidateHostAddress(HWND owner, const WCHAR* text);
bool ValidatePortNumber(HWND owner, const WCHAR* text);
// While storing a page: trims the address and the port, shows the message
// of the first that is wrong and fails the exchange on its edit.
void Validate_address_and_port(CDataExchange* dx, HWND owner, CString& address, int addressId, CString& port,
                               int portId);

}  // namespace yarrowby
