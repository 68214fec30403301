// The provisioning document that creates or overwrites the device's
// cellular or dial-up connection named by a host profile, and handing it
// to the platform's device-management configuration.
#pragma once

#include <cstring>
#include <string>

#include "client/config/host_profile.h"

// A profile text field up to its terminator, never past the field.
template <size_t N>
std::string Wan_field_text(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// The document of the profile's WAN fields (UTF-16, CR LF after every
// line, tabs for indentation).
std::u16string Build_wan_provisioning_document(const HostProfile& profile);
// The value with &, <, >, " and ' written as entities.
std::u16string Escape_provisioning_value(const std::u16string& value);
// The log name of a result of DMProcessConfigXML ("<unknown>" for others).
const char* Provisioning_result_name(HRESULT result);
// True when the platform accepted the profile's document.
bool Provision_wan_connection(const HostProfile* profile);
