// The WAN provisioning document: line tables for both connection types,
// checked by xmllint and read back by pugixml, and handing it to the
// platform.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "client/net/wan_provisioning.h"
#include "shared/log/logging.h"
#include "tests/support/connection_model_test.h"

namespace {

// One line of an expected document: its depth in tabs and its text. Join adds the tabs and the
// line break, so neither belongs in the text.
struct Row {
  int tabs;
  const char* line;
};

// Turns a table into the exact text to compare with: {1, "<a>"} becomes a tab, <a>, then CR and
// LF. The last row gets its line break too, so the built document has to end in one. Widening
// comes last because the builder returns UTF-16.
std::u16string Join(const std::vector<Row>& rows) {
  std::string text;
  for (const Row& row : rows) text += std::string(size_t(row.tabs), '\t') + row.line + "\r\n";
  return qx::WidenUtf8(text);
}

// The braces zero the whole structure first, and the tables rely on it: a field that a test leaves
// alone shows up as value="0" or value="". The strings are copied without a length check, so each
// has to fit its field with its terminator.
HostProfile Profile(const char* name, WORD type, const char* details) {
  HostProfile profile{};
  std::strcpy(profile.szWanConnectionName, name);
  profile.nWanConnectionType = type;
  std::strcpy(profile.szWanConnectionDetails, details);
  return profile;
}

// The end that both connection types share. Its last row closes wap-provisioningdoc, so a table
// passed to With_tail has to open that element and leave it open.
const std::vector<Row> kTail = {
    {1, "<characteristic type=\"Registry\">"},
    {2, "<characteristic type=\"HKCU\\ControlPanel\\PhoneExtendFunction\" translation=\"filesystem\">"},
    {3, "<parm name=\"GPRSAuthenticationMethod\" datatype=\"integer\" value=\"1\" />"},
    {2, "</characteristic>"},
    {1, "</characteristic>"},
    {0, "</wap-provisioningdoc>"},
};

std::vector<Row> With_tail(std::vector<Row> rows) {
  rows.insert(rows.end(), kTail.begin(), kTail.end());
  return rows;
}

using WanProvisioningTest = qx::test::ConnectionModelTest;

// Type 1 selects CM_PPPEntries. Comparing the whole text also fixes the order of the rows and
// their indentation: here Phone follows Domain directly and holds the bare number. RequirePw is 0
// because the password is empty, and with SpecificIpAddr at 0 there is no IpAddr row at all, while
// the name server rows stay with empty values.
TEST_F(WanProvisioningTest, ADialUpProfileMakesPppEntriesWithAPhoneAndNoCellularSection) {
  HostProfile p = Profile("Dial \"Home\"", 1, "0800 555 1234");
  std::strcpy(p.szWanUserName, "a&b");
  std::strcpy(p.szWanDomain, "<corp>");
  p.bWanSwCompression = 1;
  EXPECT_EQ(Build_wan_provisioning_document(p),
            Join(With_tail({
                {0, "<wap-provisioningdoc>"},
                {1, "<characteristic type=\"CM_PPPEntries\">"},
                {2, "<characteristic type=\"Dial &quot;Home&quot;\">"},
                {3, "<parm name=\"DestId\" value=\"{436EF144-B4FB-4863-A041-8F905A62C572}\" />"},
                {3, "<parm name=\"DeviceName\" value=\"Cellular Line\" />"},
                {3, "<parm name=\"DeviceType\" value=\"modem\" />"},
                {3, "<parm name=\"Enabled\" value=\"1\" />"},
                {3, "<parm name=\"Username\" value=\"a&amp;b\" />"},
                {3, "<parm name=\"Password\" value=\"\" />"},
                {3, "<parm name=\"RequirePw\" value=\"0\" />"},
                {3, "<parm name=\"Domain\" value=\"&lt;corp&gt;\" />"},
                {3, "<parm name=\"Phone\" value=\"0800 555 1234\" />"},
                {3, "<parm name=\"SpecificIpAddr\" value=\"0\" />"},
                {3, "<parm name=\"SwCompression\" value=\"1\" />"},
                {3, "<parm name=\"IpHeaderCompression\" value=\"0\" />"},
                {3, "<parm name=\"SpecificNameServers\" value=\"0\" />"},
                {3, "<parm name=\"DnsAddr\" value=\"\" />"},
                {3, "<parm name=\"AltDnsAddr\" value=\"\" />"},
                {3, "<parm name=\"WinsAddr\" value=\"\" />"},
                {3, "<parm name=\"AltWinsAddr\" value=\"\" />"},
                {2, "</characteristic>"},
                {1, "</characteristic>"},
            })));
}

// Type 0 selects CM_GPRSEntries. Against the dial-up table, Phone moves behind the cellular
// section and becomes ~GPRS! plus the access point name, which also stands unprefixed inside that
// section. The non-empty password turns RequirePw to 1.
TEST_F(WanProvisioningTest, APacketDataProfileMakesGprsEntriesWithTheCellularSection) {
  HostProfile p = Profile("My Connection", 0, "it's.apn");
  std::strcpy(p.szWanUserName, "user");
  std::strcpy(p.szWanPassword, "secret");
  std::strcpy(p.szWanIpAddr, "10.1.2.3");
  std::strcpy(p.szWanDnsAddr, "10.0.0.1");
  std::strcpy(p.szWanAltDnsAddr, "10.0.0.2");
  std::strcpy(p.szWanWinsAddr, "10.0.0.3");
  std::strcpy(p.szWanAltWinsAddr, "10.0.0.4");
  // This flag brings in the IpAddr row directly after SpecificIpAddr.
  p.bWanSpecificIpAddr = 1;
  // The reverse of the dial-up test, which sets software compression and leaves this one at 0.
  // Between them, two swapped fields would show.
  p.bWanIpHeaderCompression = 1;
  p.bWanSpecificNameServers = 1;
  EXPECT_EQ(Build_wan_provisioning_document(p),
            Join(With_tail({
                {0, "<wap-provisioningdoc>"},
                {1, "<characteristic type=\"CM_GPRSEntries\">"},
                {2, "<characteristic type=\"My Connection\">"},
                {3, "<parm name=\"DestId\" value=\"{436EF144-B4FB-4863-A041-8F905A62C572}\" />"},
                {3, "<parm name=\"DeviceName\" value=\"Cellular Line\" />"},
                {3, "<parm name=\"DeviceType\" value=\"modem\" />"},
                {3, "<parm name=\"Enabled\" value=\"1\" />"},
                {3, "<parm name=\"Username\" value=\"user\" />"},
                {3, "<parm name=\"Password\" value=\"secret\" />"},
                {3, "<parm name=\"RequirePw\" value=\"1\" />"},
                {3, "<parm name=\"Domain\" value=\"\" />"},
                {3, "<parm name=\"SpecificIpAddr\" value=\"1\" />"},
                {3, "<parm name=\"IpAddr\" value=\"10.1.2.3\" />"},
                {3, "<parm name=\"SwCompression\" value=\"0\" />"},
                {3, "<parm name=\"IpHeaderCompression\" value=\"1\" />"},
                {3, "<parm name=\"SpecificNameServers\" value=\"1\" />"},
                {3, "<parm name=\"DnsAddr\" value=\"10.0.0.1\" />"},
                {3, "<parm name=\"AltDnsAddr\" value=\"10.0.0.2\" />"},
                {3, "<parm name=\"WinsAddr\" value=\"10.0.0.3\" />"},
                {3, "<parm name=\"AltWinsAddr\" value=\"10.0.0.4\" />"},
                {3, "<characteristic type=\"DevSpecificCellular\">"},
                {4, "<parm name=\"GPRSInfoValid\" value=\"1\" />"},
                {4, "<parm name=\"GPRSInfoAccessPointName\" value=\"it&apos;s.apn\" />"},
                {4, "<parm name=\"BearerInfoValid\" value=\"1\" />"},
                {4, "<parm name=\"GPRSInfoProtocolType\" value=\"2\" />"},
                {4, "<parm name=\"GPRSInfoL2ProtocolType\" value=\"2\" />"},
                {4, "<parm name=\"GPRSInfoAddress\" value=\"\" />"},
                {4, "<parm name=\"GPRSInfoDataCompression\" value=\"1\" />"},
                {4, "<parm name=\"GPRSInfoHeaderCompression\" value=\"1\" />"},
                {4, "<parm name=\"GPRSInfoParameters\" value=\"\" />"},
                {3, "</characteristic>"},
                {3, "<parm name=\"Phone\" value=\"~GPRS!it&apos;s.apn\" />"},
                {2, "</characteristic>"},
                {1, "</characteristic>"},
            })));
}

// The hex escape takes in every hex digit that follows, so it ends at g and gives the single
// character U+00E9. A letter from a to f in that place would be swallowed. The character itself
// has to come through unchanged, since only the five XML specials are replaced.
TEST_F(WanProvisioningTest, EveryMarkedCharacterIsEscapedAndNothingElse) {
  EXPECT_EQ(Escape_provisioning_value(u"a&b<c>d\"e'f\x00e9g"), u"a&amp;b&lt;c&gt;d&quot;e&apos;f\x00e9g");
  EXPECT_EQ(Escape_provisioning_value(u""), u"");
}

TEST_F(WanProvisioningTest, AFieldWithoutTerminatorIsReadToItsEndOnly) {
  HostProfile p = Profile("", 0, "");
  // Fills the array to its last byte, so only the field's size can stop the reader.
  std::memset(p.szWanConnectionName, 'N', sizeof p.szWanConnectionName);  // no terminator
  const std::u16string document = Build_wan_provisioning_document(p);
  // The quotes on both sides of the 21 letters make the match exact: one letter more or fewer and
  // the text is not found. A change to the field's length has to be followed here.
  EXPECT_NE(document.find(u"<characteristic type=\"" + std::u16string(21, u'N') + u"\">"), std::u16string::npos);
}

// Documents of both kinds with every character that needs escaping, as
// xmllint and pugixml read them.
std::vector<HostProfile> Varied_profiles() {
  // Each of the two profiles carries all five special characters, spread over name, details,
  // password and domain, so that more than one field is tested for escaping.
  HostProfile dial = Profile("O'Neil & Co", 1, "*99#<1>");
  std::strcpy(dial.szWanPassword, "p\"w");
  HostProfile packet = Profile("APN \"x\"", 0, "a&b.apn");
  std::strcpy(packet.szWanDomain, "d<>'");
  packet.bWanSpecificIpAddr = 1;
  std::strcpy(packet.szWanIpAddr, "1.2.3.4");
  // The order counts: the test of the accepted document takes element 1 and expects a packet data
  // connection from it.
  return {dial, packet};
}

TEST_F(WanProvisioningTest, XmllintFindsTheDocumentsWellFormed) {
  // A missing tool fails the test instead of skipping it, so a run without xmllint cannot pass for
  // a checked one.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
    GTEST_FAIL() << "xmllint is not installed (Debian package libxml2-utils)";
  for (const HostProfile& p : Varied_profiles()) {
    const std::u16string document = Build_wan_provisioning_document(p);
    const std::string path = Root() + "/document.xml";
    // Binary mode keeps the stream from translating line ends, which would put single bytes
    // between the two-byte units.
    std::ofstream file(path, std::ios::binary);
    file << '\xFF' << '\xFE';  // UTF-16LE, said by its byte-order mark
    // Low byte first, to agree with the mark: the opening < is written as 3C 00.
    for (char16_t c : document) file << char(c & 0xFF) << char(c >> 8);
    // Closing flushes the stream. Without it xmllint could read a file whose end is still in the
    // buffer.
    file.close();
    // xmllint's exit status is the verdict, and its messages are thrown away, so the connection
    // name is printed to tell which profile failed. The quotes let the path contain spaces.
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()), 0) << p.szWanConnectionName;
  }
}

TEST_F(WanProvisioningTest, PugixmlReadsBackTheValuesThatWentIn) {
  for (const HostProfile& p : Varied_profiles()) {
    const std::u16string document = Build_wan_provisioning_document(p);
    pugi::xml_document parsed;
    // The length is in bytes, two for each UTF-16 unit. The encoding is named because the string
    // carries no byte-order mark; pugixml takes encoding_utf16 as the machine's own byte order.
    ASSERT_TRUE(parsed.load_buffer(document.data(), document.size() * 2, pugi::parse_default, pugi::encoding_utf16));
    // Goes from the root through the CM_ section to the connection. This works by first children
    // only because parse_default drops the text nodes that hold nothing but tabs and line breaks.
    const pugi::xml_node connection = parsed.first_child().first_child().first_child();
    EXPECT_STREQ(connection.attribute("type").value(), p.szWanConnectionName);
    // Looks at direct children only, so the cellular section's parameters are not found here. For
    // a missing parameter pugixml hands back empty nodes, and the result is "".
    auto parameter = [&](const char* name) {
      return std::string(connection.find_child_by_attribute("parm", "name", name).attribute("value").value());
    };
    EXPECT_EQ(parameter("Password"), p.szWanPassword);
    EXPECT_EQ(parameter("Domain"), p.szWanDomain);
    EXPECT_EQ(parameter("Phone"), (p.nWanConnectionType == 1 ? "" : "~GPRS!") + std::string(p.szWanConnectionDetails));
    // The dial-up profile has no IpAddr row; the lookup gives "" and its unset field is "" as
    // well, so one check serves both.
    EXPECT_EQ(parameter("IpAddr"), p.szWanIpAddr);
    // Only packet data has a nested characteristic. The access point name in it has no ~GPRS!
    // prefix, unlike Phone.
    if (p.nWanConnectionType == 0) {
      EXPECT_STREQ(connection.child("characteristic")
                       .find_child_by_attribute("parm", "name", "GPRSInfoAccessPointName")
                       .attribute("value")
                       .value(),
                   p.szWanConnectionDetails);
    }
  }
}

TEST_F(WanProvisioningTest, TheAcceptedDocumentMakesTheConnectionAndTheLogNamesTheResult) {
  Set_log_options(LOG_VERBOSE, 0xFFFFFFFF, "\\wan.log", 1 << 20, 1);
  const HostProfile p = Varied_profiles()[1];
  EXPECT_TRUE(Provision_wan_connection(&p));
  // Logging is shut down before the file is read, so the search runs over a finished log.
  Shutdown_logging();
  EXPECT_NE(ReadDeviceFile(u"\\wan.log").find("DMProcessConfigXML(): OK (0)"), std::string::npos);
  const auto connections = qx::devices::CellularConnections();
  ASSERT_EQ(connections.size(), 1u);
  // The name arrives with plain quotes, so the escaping was undone on the platform's side.
  EXPECT_EQ(connections[0].description, u"APN \"x\"");
  EXPECT_EQ(connections[0].entries, u"CM_GPRSEntries");
  EXPECT_FALSE(Provision_wan_connection(nullptr));
}

TEST_F(WanProvisioningTest, ARefusedDocumentIsLoggedWithItsBytes) {
  Set_log_options(LOG_VERBOSE, 0xFFFFFFFF, "\\wan.log", 1 << 20, 1);
  // Has to be set before the call, which is then answered with this result.
  qx::devices::FailProvisioning(HRESULT(0x80042001));
  const HostProfile p = Profile("AB", 1, "1");
  EXPECT_FALSE(Provision_wan_connection(&p));
  Shutdown_logging();
  const std::string log = ReadDeviceFile(u"\\wan.log");
  const size_t at = log.find("DMProcessConfigXML(): OBJECTBUSY (0x80042001)");
  ASSERT_NE(at, std::string::npos) << log;
  // Steps back to the line break before the message and takes the two letters after it. If the
  // message is on the first line, rfind gives npos, and adding 1 wraps to 0, the start of the log.
  EXPECT_EQ(log.substr(log.rfind('\n', at) + 1, 2), "WA") << "a refusal is a warning";
  EXPECT_NE(log.find("DMProcessConfigXML in bytes"), std::string::npos);
  EXPECT_NE(log.find("3C 00 77 00"), std::string::npos) << "the document's first two characters, \"<w\"";
  EXPECT_TRUE(qx::devices::CellularConnections().empty());
}

TEST_F(WanProvisioningTest, ResultNamesFollowTheTable) {
  // The codes need the cast because those from 0x80000000 up do not fit a signed HRESULT in a
  // braced list. 0x00042005 lacks the failure bit yet has a name of its own. 0x80042003 lies
  // between known codes and is still unknown, so the lookup must match single values, not a range.
  const std::pair<HRESULT, const char*> names[] = {
      {S_OK, "OK"},
      {HRESULT(0x00042005), "PROCESSINGCANCELED"},
      {HRESULT(0x80042001), "OBJECTBUSY"},
      {HRESULT(0x80042002), "CANCELTIMEOUT"},
      {HRESULT(0x80042004), "ENTRYNOTFOUND"},
      {HRESULT(0x80042007), "CSPEXCEPTION"},
      {HRESULT(0x80042008), "TRANSACTIONINGFAILURE"},
      {HRESULT(0x80042009), "BAD_XML"},
      {HRESULT(0x80042003), "<unknown>"},
      {E_FAIL, "<unknown>"},
  };
  for (const auto& [result, name] : names) EXPECT_STREQ(Provisioning_result_name(result), name);
}

}  // namespace
