// The WAN connection's provisioning document, written line by line: each
// element is followed by CR LF and the next line's tabs, and a closing
// element first takes one tab back.
#include "client/net/wan_provisioning.h"

#include "client/net/connection_libraries.h"
#include "client/net/wan_log.h"

namespace {

// Only a reservation: a longer document still grows the string as it is appended to.
constexpr size_t kInitialCapacity = 2477;
// nWanConnectionType is compared with this alone, so any other value takes the GPRS form of the
// document.
constexpr WCHAR kDialUpType = 1;

// N is deduced from the array itself, so the length limit follows the field's declaration. A field
// filled to its last character, without a terminator, is still read only to its end.
template <size_t N>
std::u16string Field(const char (&field)[N]) {
  return qx::Widen(Wan_field_text(field).c_str());
}

std::u16string Flag(BYTE value) { return value ? u"1" : u"0"; }

// Each line leaves the cursor already indented for the line after it, before it is known whether
// that one goes deeper or closes. That is why Close has to take a tab back. Every Open needs its
// Close, or the later indentation shifts.
class CProvisioningDocument {
 public:
  CProvisioningDocument() { m_text.reserve(kInitialCapacity); }

  // The depth rises before the line is written, so the tabs that follow suit the first child: the
  // outermost element gets none and leaves one behind it.
  void Open(const std::u16string& element) {
    ++m_depth;
    Line(element);
  }
  void Close(const std::u16string& element) {
    // At depth 3 the text ends in three tabs. One is removed, so the closing element stands behind
    // two, level with its opening one, and two tabs follow it for the next line.
    if (!m_text.empty() && m_text.back() == u'\t') m_text.pop_back();
    --m_depth;
    Line(element);
  }
  // Name and value go in as they are. Profile text must pass through Escape_provisioning_value
  // first, or a quote in it would end the attribute.
  void Parameter(const std::u16string& name, const std::u16string& value) {
    Line(u"<parm name=\"" + name + u"\" value=\"" + value + u"\" />");
  }
  void Line(const std::u16string& element) {
    m_text += element;
    m_text += u"\r\n";
    // A negative depth converted to size_t would ask for an enormous run of tabs, so it counts as
    // 0.
    m_text.append(size_t(m_depth > 0 ? m_depth : 0), u'\t');
  }
  const std::u16string& Text() const { return m_text; }

 private:
  std::u16string m_text;
  int m_depth = 0;
};

std::u16string Guid_text(const GUID& guid) {
  // The braced form takes 38 characters and a terminator, which fits in 40.
  WCHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

}  // namespace

// Reads the source once and writes to a second string, so the & of an entity just written is not
// escaped again: a<b&c becomes a&lt;b&amp;c. Escaping a value twice would change it.
std::u16string Escape_provisioning_value(const std::u16string& value) {
  std::u16string escaped;
  escaped.reserve(value.size());
  for (char16_t c : value) {
    switch (c) {
      case u'&': escaped += u"&amp;"; break;
      case u'<': escaped += u"&lt;"; break;
      case u'>': escaped += u"&gt;"; break;
      case u'"': escaped += u"&quot;"; break;
      case u'\'': escaped += u"&apos;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::u16string Build_wan_provisioning_document(const HostProfile& p) {
  const bool dialUp = p.nWanConnectionType == kDialUpType;
  // One profile field serves both kinds: the phone number for dial-up, the access point name for
  // GPRS. It is escaped here once for all its uses below.
  const std::u16string details = Escape_provisioning_value(Field(p.szWanConnectionDetails));
  CProvisioningDocument d;
  d.Open(u"<wap-provisioningdoc>");
  d.Open(dialUp ? u"<characteristic type=\"CM_PPPEntries\">" : u"<characteristic type=\"CM_GPRSEntries\">");
  d.Open(u"<characteristic type=\"" + Escape_provisioning_value(Field(p.szWanConnectionName)) + u"\">");
  d.Parameter(u"DestId", Guid_text(g_guidDestNetInternet));
  d.Parameter(u"DeviceName", u"Cellular Line");
  d.Parameter(u"DeviceType", u"modem");
  d.Parameter(u"Enabled", u"1");
  d.Parameter(u"Username", Escape_provisioning_value(Field(p.szWanUserName)));
  d.Parameter(u"Password", Escape_provisioning_value(Field(p.szWanPassword)));
  // Judged by the first character of the raw field: an empty password gives 0.
  d.Parameter(u"RequirePw", p.szWanPassword[0] ? u"1" : u"0");
  d.Parameter(u"Domain", Escape_provisioning_value(Field(p.szWanDomain)));
  if (dialUp) d.Parameter(u"Phone", details);
  d.Parameter(u"SpecificIpAddr", Flag(p.bWanSpecificIpAddr));
  if (p.bWanSpecificIpAddr) d.Parameter(u"IpAddr", Escape_provisioning_value(Field(p.szWanIpAddr)));
  d.Parameter(u"SwCompression", Flag(p.bWanSwCompression));
  d.Parameter(u"IpHeaderCompression", Flag(p.bWanIpHeaderCompression));
  d.Parameter(u"SpecificNameServers", Flag(p.bWanSpecificNameServers));
  d.Parameter(u"DnsAddr", Escape_provisioning_value(Field(p.szWanDnsAddr)));
  d.Parameter(u"AltDnsAddr", Escape_provisioning_value(Field(p.szWanAltDnsAddr)));
  d.Parameter(u"WinsAddr", Escape_provisioning_value(Field(p.szWanWinsAddr)));
  d.Parameter(u"AltWinsAddr", Escape_provisioning_value(Field(p.szWanAltWinsAddr)));
  if (!dialUp) {
    d.Open(u"<characteristic type=\"DevSpecificCellular\">");
    d.Parameter(u"GPRSInfoValid", u"1");
    d.Parameter(u"GPRSInfoAccessPointName", details);
    d.Parameter(u"BearerInfoValid", u"1");
    d.Parameter(u"GPRSInfoProtocolType", u"2");
    d.Parameter(u"GPRSInfoL2ProtocolType", u"2");
    d.Parameter(u"GPRSInfoAddress", u"");
    d.Parameter(u"GPRSInfoDataCompression", u"1");
    d.Parameter(u"GPRSInfoHeaderCompression", u"1");
    d.Parameter(u"GPRSInfoParameters", u"");
    d.Close(u"</characteristic>");
    // GPRS entries carry the access point in the Phone value too, behind a prefix: details of
    // "internet" give "~GPRS!internet".
    d.Parameter(u"Phone", u"~GPRS!" + details);
  }
  d.Close(u"</characteristic>");
  d.Close(u"</characteristic>");
  // The two closes above brought the depth from 3 back to 1, so this block is a sibling of the
  // connection entries, not part of them.
  d.Open(u"<characteristic type=\"Registry\">");
  d.Open(u"<characteristic type=\"HKCU\\ControlPanel\\PhoneExtendFunction\" translation=\"filesystem\">");
  // Written through Line because Parameter has no place for the datatype attribute.
  d.Line(u"<parm name=\"GPRSAuthenticationMethod\" datatype=\"integer\" value=\"1\" />");
  d.Close(u"</characteristic>");
  d.Close(u"</characteristic>");
  d.Close(u"</wap-provisioningdoc>");
  return d.Text();
}

const char* Provisioning_result_name(HRESULT result) {
  switch (result) {
    case S_OK: return "OK";
    case CONFIG_S_PROCESSINGCANCELED: return "PROCESSINGCANCELED";
    case CONFIG_E_OBJECTBUSY: return "OBJECTBUSY";
    case CONFIG_E_CANCELTIMEOUT: return "CANCELTIMEOUT";
    case CONFIG_E_ENTRYNOTFOUND: return "ENTRYNOTFOUND";
    case CONFIG_E_CSPEXCEPTION: return "CSPEXCEPTION";
    case CONFIG_E_TRANSACTIONINGFAILURE: return "TRANSACTIONINGFAILURE";
    case CONFIG_E_BAD_XML: return "BAD_XML";
    default: return "<unknown>";
  }
}

bool Provision_wan_connection(const HostProfile* profile) {
  if (!profile) return false;
  const std::u16string document = Build_wan_provisioning_document(*profile);
  LPWSTR output = nullptr;
  const HRESULT result = DMProcessConfigXML(document.c_str(), CFGFLAG_PROCESS, &output);
  const bool accepted = SUCCEEDED(result);
  Log_wan(accepted ? LOG_INFO : LOG_WARNING, "DMProcessConfigXML(): %s (%#x)", Provisioning_result_name(result),
          DWORD(result));
  if (!accepted) {
    Log_hex_dump(kWanLogMask, document.data(), DWORD(document.size() * sizeof(WCHAR)), "DMProcessConfigXML in bytes");
  }
  // The platform allocates the output text and leaves it to the caller to free; when it returned
  // none, deleting null does nothing.
  delete[] output;
  return accepted;
}
