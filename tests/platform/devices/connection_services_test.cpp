// The device's connection services over the model: the libraries loaded by
// name, the Connection Manager's records, the telephony lines, and
// provisioning documents.
#include <gtest/gtest.h>

#include <thread>

#include "platform/windows.h"
#include "tests/support/connection_model_test.h"

namespace {

using qx::devices::CellularConnection;
using qx::devices::LineDevice;

class ConnectionServicesTest : public qx::test::ConnectionModelTest {
 protected:
  // Sets only the name and the subtype and leaves the other members as the record starts them,
  // which includes the status.
  static CellularConnection Connection(const char16_t* name, DWORD subtype = CM_CONNSUBTYPE_CELLULAR_PACKET) {
    CellularConnection connection;
    connection.description = name;
    connection.subtype = subtype;
    return connection;
  }

  // The detailed status list as the caller's buffer holds it.
  static std::vector<std::u16string> ListedNames(std::vector<uint64_t>& storage) {
    // The usual two calls: the first, without a buffer, fails but reports the bytes needed, and
    // the second gets a buffer of that size.
    DWORD size = 0;
    EXPECT_EQ(qx::devices::ConnMgrQueryDetailedStatus(nullptr, &size), Hresult_from_win32(ERROR_INSUFFICIENT_BUFFER));
    // Whole 8-byte words keep the records and their pointers aligned, and the division rounds up:
    // 100 bytes would take 13 words, not 12.
    storage.assign((size + 7) / 8, 0);
    auto* list = reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(storage.data());
    EXPECT_EQ(qx::devices::ConnMgrQueryDetailedStatus(list, &size), S_OK);
    std::vector<std::u16string> names;
    // Walks the list by its own pointers, which lead into storage. The names are copied out, but a
    // caller that walks the records again must keep storage alive and unchanged.
    for (auto* entry = list; entry; entry = entry->pNext) names.push_back(entry->szDescription);
    return names;
  }
};

TEST_F(ConnectionServicesTest, BothLibrariesExportTheirFunctionsByName) {
  struct Library {
    const char16_t* name;
    std::vector<const char*> exports;
  } libraries[] = {
      {u"CellCore.DLL",
       {"ConnMgrApiReadyEvent", "ConnMgrEnumDestinations", "ConnMgrEstablishConnectionSync", "ConnMgrReleaseConnection",
        "ConnMgrMapConRef", "ConnMgrQueryDetailedStatus", "lineRegister", "lineUnregister", "lineGetEquipmentState",
        "lineSetEquipmentState"}},
      {u"CoreDLL.DLL",
       {"lineInitializeEx", "lineShutdown", "lineOpen", "lineClose", "lineGetDevCaps", "lineNegotiateAPIVersion"}},
  };
  // Each library goes through the same round: load it, find its functions, free it, hide it and
  // see the next load fail. The names are in mixed case to show that case doesn't count.
  for (const Library& library : libraries) {
    HMODULE module = LoadLibraryW(library.name);
    ASSERT_NE(module, nullptr) << qx::NarrowUtf8(library.name);
    for (const char* name : library.exports) EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    FreeLibrary(module);
    qx::loader::HideLibrary(library.name);
    EXPECT_EQ(LoadLibraryW(library.name), nullptr) << "a hidden library is as if removed";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  }
  // Hiding is remembered by the loader and not by a module, so it has to be undone before the
  // library can be loaded again.
  qx::loader::ShowAllLibraries();
  // Lower case and without an extension, and still the same library is found.
  HMODULE again = LoadLibraryW(u"cellcore");
  EXPECT_NE(again, nullptr);
  FreeLibrary(again);
}

TEST_F(ConnectionServicesTest, TheDetailedStatusListLiesInsideTheCallersBuffer) {
  qx::devices::SetCellularConnections({Connection(u"GPRS One"), Connection(u"Dial", CM_CONNSUBTYPE_CELLULAR_DIALUP)});
  std::vector<uint64_t> storage;
  EXPECT_EQ(ListedNames(storage), (std::vector<std::u16string>{u"GPRS One", u"Dial"}));
  auto* list = reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(storage.data());
  // One past the last word of the buffer. Each name must start before it, so the strings lie
  // behind the records in the caller's memory and need no freeing of their own.
  const BYTE* end = reinterpret_cast<const BYTE*>(storage.data() + storage.size());
  for (auto* entry = list; entry; entry = entry->pNext) {
    EXPECT_LT(reinterpret_cast<const BYTE*>(entry->szDescription), end);
    EXPECT_EQ(entry->dwType, CM_CONNTYPE_CELLULAR);
    EXPECT_EQ(entry->dwConnectionStatus, CONNMGR_STATUS_DISCONNECTED);
  }
  // The records follow the order in which the connections were set, and each keeps its own
  // subtype.
  EXPECT_EQ(list->pNext->dwSubtype, CM_CONNSUBTYPE_CELLULAR_DIALUP);

  // A buffer that exists but is too small is treated like none: the call fails and replaces the 8
  // with the size it needs.
  DWORD small = 8;
  EXPECT_EQ(qx::devices::ConnMgrQueryDetailedStatus(list, &small), Hresult_from_win32(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_GT(small, 8u);
  qx::devices::SetCellularConnections({});
  DWORD none = 0;
  EXPECT_EQ(qx::devices::ConnMgrQueryDetailedStatus(nullptr, &none), S_OK) << "an empty list needs no buffer";
  EXPECT_EQ(none, 0u);
}

TEST_F(ConnectionServicesTest, EstablishingFollowsThePhoneAndTheDestination) {
  qx::devices::SetCellularConnections({Connection(u"APN")});
  GUID own = GUID_NULL;
  ASSERT_EQ(qx::devices::ConnMgrMapConRef(ConRefType_NAP, u"APN", &own), S_OK);
  EXPECT_NE(own, GUID_NULL);
  // An unknown name fails and has to leave the GUID from the call before alone, because own serves
  // as the destination from here on.
  EXPECT_EQ(qx::devices::ConnMgrMapConRef(ConRefType_NAP, u"Other", &own), E_FAIL);

  CONNMGR_CONNECTIONINFO info{};
  info.cbSize = sizeof info;
  // guidDestNet counts only with this flag set; the end of the test clears it and the same record
  // is refused.
  info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
  info.guidDestNet = own;
  struct Case {
    std::vector<LineDevice> lines;
    DWORD equipment;
    HRESULT result;
    DWORD status;
  } cases[] = {
      {{}, LINEEQUIPSTATE_FULL, E_FAIL, CONNMGR_STATUS_NOPATHTODESTINATION},
      {{{u"Cellular Line", true}}, LINEEQUIPSTATE_NOTXRX, E_FAIL, CONNMGR_STATUS_PHONEOFF},
      {{{u"Cellular Line", true}}, LINEEQUIPSTATE_FULL, S_OK, CONNMGR_STATUS_CONNECTED},
  };
  // The cases go from no line at all, over a line whose radio is off, to a working phone. The
  // first two fail with the same result, so only the status tells a caller which it was.
  for (const Case& c : cases) {
    qx::devices::SetLineDevices(c.lines);
    qx::devices::SetEquipmentState(c.equipment);
    HANDLE connection = nullptr;
    DWORD status = 0;
    EXPECT_EQ(qx::devices::ConnMgrEstablishConnectionSync(&info, &connection, 30000, &status), c.result);
    EXPECT_EQ(status, c.status);
    // A handle is given out on success alone, so a failed attempt leaves nothing to release.
    EXPECT_EQ(connection != nullptr, SUCCEEDED(c.result));
    if (connection) {
      // The connection list follows the handle: connected while it is held and disconnected once
      // it is released.
      EXPECT_EQ(qx::devices::CellularConnections()[0].status, CONNMGR_STATUS_CONNECTED);
      EXPECT_EQ(qx::devices::ConnMgrReleaseConnection(connection, 0), S_OK);
      EXPECT_EQ(qx::devices::CellularConnections()[0].status, CONNMGR_STATUS_DISCONNECTED);
      EXPECT_EQ(qx::devices::ConnMgrReleaseConnection(connection, 0), E_INVALIDARG) << "released once only";
    }
  }
  info.dwParams = 0;
  HANDLE connection = nullptr;
  DWORD status = 0;
  EXPECT_EQ(qx::devices::ConnMgrEstablishConnectionSync(&info, &connection, 30000, &status), E_INVALIDARG);
}

TEST_F(ConnectionServicesTest, AnEstablishLongerThanItsTimeOutEndsAtTheTimeOutOnTheClock) {
  qx::time::UseManualClock(0, 1000);
  // The model would say yes after 45 seconds, which is later than the 30 seconds the caller is
  // ready to wait.
  qx::devices::SetEstablishAnswer(qx::devices::EstablishAnswer{S_OK, CONNMGR_STATUS_CONNECTED, 45000});
  CONNMGR_CONNECTIONINFO info{};
  info.cbSize = sizeof info;
  info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
  info.guidDestNet = IID_DestNetInternet;
  // The call below blocks this thread, so another one has to move the clock.
  std::thread mover([] {
    // Waits for the call to block first; a clock moved before that would not count towards its
    // time-out.
    ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
    qx::time::AdvanceManualClock(29999);
    // Still blocked after 29999 ms, so the call doesn't give up early; the last millisecond then
    // ends it.
    ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
    qx::time::AdvanceManualClock(1);
  });
  HANDLE connection = nullptr;
  DWORD status = 0;
  EXPECT_EQ(qx::devices::ConnMgrEstablishConnectionSync(&info, &connection, 30000, &status),
            Hresult_from_win32(ERROR_TIMEOUT));
  mover.join();
  EXPECT_EQ(status, CONNMGR_STATUS_WAITINGCONNECTION);
  // The start at 1000 plus the 30000 of the time-out: the call ended there and not at the 46000
  // when the answer was due.
  EXPECT_EQ(GetTickCount(), 31000u);
}

TEST_F(ConnectionServicesTest, AReadyEventHandedOutEarlyIsSignalledWhenTheManagerStarts) {
  qx::devices::SetConnectionManagerReady(false);
  // Taken while the manager is down, so a program can wait on it for the start; the test then sees
  // this same handle become signalled.
  HANDLE early = qx::devices::ConnMgrApiReadyEvent();
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(WaitForSingleObject(early, 0), DWORD(WAIT_TIMEOUT));
  qx::devices::SetConnectionManagerReady(true);
  EXPECT_EQ(WaitForSingleObject(early, 0), DWORD(WAIT_OBJECT_0));
  CloseHandle(early);
  // An event asked for after the start is signalled at once. Each handle is the caller's to close.
  HANDLE later = qx::devices::ConnMgrApiReadyEvent();
  EXPECT_EQ(WaitForSingleObject(later, 0), DWORD(WAIT_OBJECT_0));
  CloseHandle(later);
}

TEST_F(ConnectionServicesTest, ALongLineNameIsReadWithTheSizeTheRecordNeeds) {
  // 130 characters take 260 bytes, which don't fit behind the fixed part of a 292-byte record.
  const std::u16string longName(130, u'L');
  qx::devices::SetLineDevices({{u"Modem", false}, {longName, false}});
  HLINEAPP app = 0;
  DWORD devices = 0;
  DWORD version = TAPI_CURRENT_VERSION;
  LINEINITIALIZEEXPARAMS params{};
  params.dwTotalSize = sizeof params;
  // Asks for an event instead of a callback, and the call hands it back in hEvent.
  params.dwOptions = LINEINITIALIZEEXOPTION_USEEVENT;
  ASSERT_EQ(qx::devices::lineInitializeEx(&app, nullptr, nullptr, u"test", &devices, &version, &params), 0);
  EXPECT_EQ(devices, 2u);
  EXPECT_NE(params.hEvent, nullptr);

  // A vector of DWORDs gives the record the alignment its members need.
  std::vector<DWORD> record(292 / 4);
  auto* caps = reinterpret_cast<LINEDEVCAPS*>(record.data());
  caps->dwTotalSize = 292;
  // The call succeeds even though the name is missing, so a caller has to compare the needed size
  // with its own to notice.
  ASSERT_EQ(qx::devices::lineGetDevCaps(app, 1, TAPI_CURRENT_VERSION, 0, caps), 0);
  EXPECT_GT(caps->dwNeededSize, 292u);
  EXPECT_EQ(caps->dwLineNameSize, 0u) << "a name that does not fit is left out";
  const DWORD needed = caps->dwNeededSize;
  // Rounds up to whole DWORDs, so that a size which is no multiple of four doesn't leave the
  // buffer short.
  record.assign((needed + 3) / 4, 0);
  caps = reinterpret_cast<LINEDEVCAPS*>(record.data());
  caps->dwTotalSize = needed;
  ASSERT_EQ(qx::devices::lineGetDevCaps(app, 1, TAPI_CURRENT_VERSION, 0, caps), 0);
  // The offset counts bytes from the start of the record, hence the step through a BYTE pointer
  // before the text is read.
  const auto* name = reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(caps) + caps->dwLineNameOffset);
  EXPECT_EQ(std::u16string(name), longName);

  // Too small even for the fixed part, which is an error, unlike a record that merely lacks room
  // for the name.
  caps->dwTotalSize = 8;
  EXPECT_EQ(qx::devices::lineGetDevCaps(app, 0, TAPI_CURRENT_VERSION, 0, caps), LINEERR_STRUCTURETOOSMALL);
  // Two devices have the ids 0 and 1, so 2 is the first that doesn't exist.
  EXPECT_EQ(qx::devices::lineGetDevCaps(app, 2, TAPI_CURRENT_VERSION, 0, caps), LINEERR_BADDEVICEID);
  HLINE line = 0;
  // Device 0 is the modem, set up as not cellular, so the line opens but can't answer about a
  // phone.
  ASSERT_EQ(qx::devices::lineOpen(app, 0, &line, TAPI_CURRENT_VERSION, 0, 0, LINECALLPRIVILEGE_OWNER,
                                  LINEMEDIAMODE_DATAMODEM, nullptr),
            0);
  DWORD equipment = 0, radio = 0;
  EXPECT_EQ(qx::devices::lineGetEquipmentState(line, &equipment, &radio), LINEERR_OPERATIONUNAVAIL)
      << "a line that is not cellular has no equipment state";
  // The order matters: the line is closed after its app was shut down, to show that its handle
  // went with the app and that a second shutdown finds no app either.
  EXPECT_EQ(qx::devices::lineShutdown(app), 0);
  EXPECT_EQ(qx::devices::lineClose(line), LINEERR_INVALLINEHANDLE) << "shutting down closes the app's lines";
  EXPECT_EQ(qx::devices::lineShutdown(app), LINEERR_INVALAPPHANDLE);
}

TEST_F(ConnectionServicesTest, SwitchingThePhoneOnTakesItsTimeOnTheClock) {
  qx::time::UseManualClock(0, 0);
  qx::devices::SetLineDevices({{u"Cellular Line", true}});
  qx::devices::SetEquipmentState(LINEEQUIPSTATE_NOTXRX);
  qx::devices::SetSwitchOnTime(1200);
  HLINEAPP app = 0;
  DWORD devices = 0;
  DWORD version = TAPI_CURRENT_VERSION;
  ASSERT_EQ(qx::devices::lineInitializeEx(&app, nullptr, nullptr, u"test", &devices, &version, nullptr), 0);
  HLINE line = 0;
  ASSERT_EQ(qx::devices::lineOpen(app, 0, &line, TAPI_CURRENT_VERSION, 0, 0, 4, 16, nullptr), 0);
  // The call returns at once with success while the phone is still off. The new state appears only
  // when the 1200 ms have passed, so a caller has to ask again: off at 1199, on at 1200.
  ASSERT_EQ(qx::devices::lineSetEquipmentState(line, LINEEQUIPSTATE_FULL), 0);
  EXPECT_EQ(qx::devices::EquipmentState(), LINEEQUIPSTATE_NOTXRX);
  qx::time::AdvanceManualClock(1199);
  EXPECT_EQ(qx::devices::EquipmentState(), LINEEQUIPSTATE_NOTXRX);
  qx::time::AdvanceManualClock(1);
  DWORD equipment = 0, radio = 0;
  ASSERT_EQ(qx::devices::lineGetEquipmentState(line, &equipment, &radio), 0);
  EXPECT_EQ(equipment, LINEEQUIPSTATE_FULL);
  EXPECT_EQ(radio, LINERADIOSTATE_ON);
  ASSERT_EQ(qx::devices::lineRegister(line, LINEREGMODE_AUTOMATIC, nullptr, LINEOPFORMAT_NONE), 0);
  EXPECT_TRUE(qx::devices::PhoneRegistered());
  // Makes the next unregistering fail. A failed call must leave the phone registered, which the
  // check after it confirms.
  qx::devices::FailCellularCall(qx::devices::CellularCall::Unregister, LINEERR_OPERATIONFAILED);
  EXPECT_EQ(qx::devices::lineUnregister(line), LINEERR_OPERATIONFAILED);
  EXPECT_TRUE(qx::devices::PhoneRegistered());
  qx::devices::lineShutdown(app);
}

// Puts the body inside the root element as it stands, so special characters in it have to be
// escaped already.
std::u16string Document(const std::u16string& body) { return u"<wap-provisioningdoc>" + body + u"</wap-provisioningdoc>"; }

TEST_F(ConnectionServicesTest, ProvisioningCreatesOverwritesAndWritesTheRegistry) {
  // Covers two kinds of settings in one document: a packet connection with a parameter nested one
  // level deeper, and a registry value. The name and the user carry an escaped ampersand, to show
  // that they are unescaped before they are stored.
  const std::u16string first = Document(
      u"<characteristic type=\"CM_GPRSEntries\"><characteristic type=\"Work &amp; Play\">"
      u"<parm name=\"Username\" value=\"a&amp;b\" /><characteristic type=\"DevSpecificCellular\">"
      u"<parm name=\"GPRSInfoAccessPointName\" value=\"apn.example\" /></characteristic></characteristic>"
      u"</characteristic><characteristic type=\"Registry\">"
      u"<characteristic type=\"HKCU\\ControlPanel\\PhoneExtendFunction\" translation=\"filesystem\">"
      u"<parm name=\"GPRSAuthenticationMethod\" datatype=\"integer\" value=\"1\" /></characteristic></characteristic>");
  LPWSTR output = nullptr;
  ASSERT_EQ(DMProcessConfigXML(first.c_str(), CFGFLAG_PROCESS, &output), S_OK);
  ASSERT_NE(output, nullptr);
  // On success the output is the document itself, in a buffer that the caller frees with delete[].
  EXPECT_EQ(std::u16string(output), first);
  delete[] output;
  auto connections = qx::devices::CellularConnections();
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0].description, u"Work & Play");
  EXPECT_EQ(connections[0].subtype, CM_CONNSUBTYPE_CELLULAR_PACKET);
  EXPECT_EQ(connections[0].parameters[u"Username"], u"a&b");
  // The parameter from the nested element lands in the same map as the outer ones.
  EXPECT_EQ(connections[0].parameters[u"GPRSInfoAccessPointName"], u"apn.example");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\PhoneExtendFunction", 0, 0, &key), ERROR_SUCCESS);
  DWORD value = 0, size = 4, type = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"GPRSAuthenticationMethod", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 1u);
  RegCloseKey(key);

  // The same name under the other kind of entry, this time a dial-up connection.
  const std::u16string second = Document(
      u"<characteristic type=\"CM_PPPEntries\"><characteristic type=\"Work &amp; Play\">"
      u"<parm name=\"Phone\" value=\"555\" /></characteristic></characteristic>");
  ASSERT_EQ(DMProcessConfigXML(second.c_str(), CFGFLAG_PROCESS, &output), S_OK);
  delete[] output;
  connections = qx::devices::CellularConnections();
  ASSERT_EQ(connections.size(), 1u) << "the same name is overwritten";
  EXPECT_EQ(connections[0].subtype, CM_CONNSUBTYPE_CELLULAR_DIALUP);
  // The old parameters are gone, so the entry was replaced as a whole and not merged with the new
  // one.
  EXPECT_EQ(connections[0].parameters.count(u"Username"), 0u);
  EXPECT_EQ(connections[0].parameters[u"Phone"], u"555");
}

TEST_F(ConnectionServicesTest, ADocumentThatIsRefusedChangesNothing) {
  // The first five are faults of form: an open element, plain text, a wrong root, two roots and a
  // parm without a name. The last two are well formed but name an unknown characteristic or
  // registry root. The sixth puts a valid connection before its fault, so New may not be created
  // before the whole document has been accepted.
  struct Case {
    const char16_t* document;
    HRESULT result;
  } cases[] = {
      {u"<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">", CONFIG_E_BAD_XML},
      {u"not a document", CONFIG_E_BAD_XML},
      {u"<other/>", CONFIG_E_BAD_XML},
      {u"<wap-provisioningdoc/><second/>", CONFIG_E_BAD_XML},
      {u"<wap-provisioningdoc><parm value=\"x\"/></wap-provisioningdoc>", CONFIG_E_BAD_XML},
      {u"<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\"><characteristic type=\"New\"/>"
       u"</characteristic><characteristic type=\"Unknown\"/></wap-provisioningdoc>",
       CONFIG_E_CSPEXCEPTION},
      {u"<wap-provisioningdoc><characteristic type=\"Registry\"><characteristic type=\"HKXX\\Key\">"
       u"<parm name=\"v\" value=\"1\"/></characteristic></characteristic></wap-provisioningdoc>",
       CONFIG_E_CSPEXCEPTION},
  };
  for (const Case& c : cases) {
    // Starts as a pointer that isn't null, so the check below proves that a refused document
    // clears it.
    LPWSTR output = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(DMProcessConfigXML(c.document, CFGFLAG_PROCESS, &output), c.result) << qx::NarrowUtf8(c.document);
    EXPECT_EQ(output, nullptr);
    EXPECT_TRUE(qx::devices::CellularConnections().empty()) << qx::NarrowUtf8(c.document);
  }
  EXPECT_EQ(DMProcessConfigXML(nullptr, CFGFLAG_PROCESS, nullptr), E_INVALIDARG);
}

TEST_F(ConnectionServicesTest, DestinationsAreListedUntilTheEnd) {
  CONNMGR_DESTINATION_INFO info{};
  ASSERT_EQ(qx::devices::ConnMgrEnumDestinations(0, &info), S_OK);
  EXPECT_EQ(info.guid, IID_DestNetInternet);
  EXPECT_EQ(std::u16string(info.szDescription), u"The Internet");
  // The list has one entry, so index 1 is its end; a negative index gets the same answer.
  EXPECT_EQ(qx::devices::ConnMgrEnumDestinations(1, &info), E_FAIL);
  EXPECT_EQ(qx::devices::ConnMgrEnumDestinations(-1, &info), E_FAIL);
  qx::devices::SetConnectionDestinations({{GUID_NULL, std::u16string(200, u'd')}});
  ASSERT_EQ(qx::devices::ConnMgrEnumDestinations(0, &info), S_OK);
  // Of the 200 letters 127 are kept, and the text still ends with a null, since its length is
  // measured here by reading up to one.
  EXPECT_EQ(std::u16string(info.szDescription).size(), 127u) << "a long description is cut to the record";
}

}  // namespace
