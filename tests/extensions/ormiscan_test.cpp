// Ormiscan on the platform's model reader: its exports and fixed answers,
// opening the reader, the scanner states and the reader thread, the
// symbology maps, the trigger on the manual clock, the decoder lists with
// and without each configuration interface, the global and decoder
// parameters, closing, and the faults the library mends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "extensions/ormiscan/ormiscan.h"
#include "platform/devices/barcode_model_hold.h"
#include "platform/kernel/kernel.h"
#include "tests/extensions/ormiscan_fixture.h"
#include "tests/support/pty_pair.h"

namespace {

using Event = qx::devices::BarcodeModelEvent;
using qx::devices::TakeBarcodeModelEvents;

// The reader reports HRESULTs, so the Win32 codes are wrapped in the same form before they are
// given to the model or compared.
const HRESULT kCancelled = Hresult_from_win32(ERROR_OPERATION_ABORTED);
const HRESULT kAccessDenied = Hresult_from_win32(ERROR_ACCESS_DENIED);

// Keeps the events in the order they came, so element 0 of the result is the earliest of its kind.
std::vector<Event> EventsOf(Event::Kind kind, const std::vector<Event>& events) {
  std::vector<Event> chosen;
  for (const Event& event : events) {
    if (event.kind == kind) chosen.push_back(event);
  }
  return chosen;
}

// Attribute 129 as set, in order: value and size.
std::vector<std::pair<DWORD, DWORD>> EnableSets(const std::vector<Event>& events) {
  // The attribute's id is not compared. A write to some other attribute would appear as an extra
  // pair and fail the exact comparisons.
  std::vector<std::pair<DWORD, DWORD>> sets;
  for (const Event& event : EventsOf(Event::kSetAttribute, events)) sets.push_back({event.value, event.size});
  return sets;
}

std::vector<int> Codes(const DecoderList& list) {
  // The count is clamped to the 72 entries compared here, so a count of 5000 reads 72 codes and a
  // negative one gives an empty vector instead of a bad range.
  return std::vector<int>(list.codes, list.codes + std::clamp<LONG>(list.count, 0, 72));
}

// Stores the name the library looks up when it opens the reader, so it has to be called before
// Initialize. The type is a parameter so that the same text can also be stored as something other
// than a string.
void SetDeviceName(const char16_t* name, DWORD type = REG_SZ) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorvane\\Sablirox\\Scanner", 0, nullptr, 0,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string value(name);
  // The size is in bytes and includes the terminator: "COM4:" has 5 characters, so (5 + 1) * 2 =
  // 12 bytes are stored.
  ASSERT_EQ(RegSetValueExW(key, u"CorvalaDeviceName", 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                           DWORD((value.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// ---- Exports and fixed answers -------------------------------------------------

TEST_F(OrmiscanTest, FixedAnswers) {
  EXPECT_EQ(x_.GetTelnetExtensionType(), 0u);
  // A null record is refused with 0, while a real one is filled in and answered with 1.
  EXPECT_EQ(x_.GetExtensionInfo(nullptr), 0);
  ExtensionInfo info{};
  EXPECT_EQ(x_.GetExtensionInfo(&info), 1);
  EXPECT_EQ(info.majorVersion, 1);
  EXPECT_EQ(info.minorVersion, 0);
  EXPECT_EQ(std::u16string(info.description), u"Corvala Scanner");
  EXPECT_EQ(std::u16string(x_.GetHardwareVendor()), u"Corvala");
  EXPECT_EQ(x_.GetErrorMessage(), nullptr);
  const DWORD* keys = x_.GetScanKeyList();
  // Four entries are read for three keys, because the zero after them is part of what is checked.
  EXPECT_EQ(std::vector<DWORD>(keys, keys + 4), (std::vector<DWORD>{237, 238, 239, 0}));
  EXPECT_EQ(x_.IsNoThreadVersion(), 0);
  EXPECT_EQ(x_.ShouldRestoreScannerSettings(), 1);
  // Nothing has been initialised in this test, so state 0 is the one the library starts in.
  EXPECT_EQ(x_.GetScannerState(), 0);
}

// ---- Opening the reader ---------------------------------------------------------

TEST_F(OrmiscanTest, TheReaderOpensUnderTheRegistrysNameElseAsDefault) {
  // The two names are judged differently. The registry's name counts as opened only on S_OK, so
  // S_FALSE sends the library on to "default", whereas S_FALSE from "default" itself is accepted.
  // A missing, empty or non-string value skips the first attempt altogether.
  struct Case {
    const char* name;
    const char16_t* registryName;  // null: no value
    DWORD type;
    HRESULT namedResult;    // the registry name's open
    HRESULT defaultResult;  // "default"'s
    // The device names in the order they are tried, so the comparison also catches a needless
    // second open after the first one worked.
    std::vector<std::u16string> opens;
    BOOL result;
  } const cases[] = {
      {"no value", nullptr, REG_SZ, S_OK, S_OK, {u"default"}, TRUE},
      {"a name", u"COM4:", REG_SZ, S_OK, S_OK, {u"COM4:"}, TRUE},
      {"an empty name", u"", REG_SZ, S_OK, S_OK, {u"default"}, TRUE},
      {"not a string", u"COM4:", REG_BINARY, S_OK, S_OK, {u"default"}, TRUE},
      {"the name fails", u"COM4:", REG_SZ, E_FAIL, S_OK, {u"COM4:", u"default"}, TRUE},
      {"the name answers S_FALSE", u"COM4:", REG_SZ, S_FALSE, S_OK, {u"COM4:", u"default"}, TRUE},
      {"default answers S_FALSE", u"COM4:", REG_SZ, E_FAIL, S_FALSE, {u"COM4:", u"default"}, TRUE},
      {"both fail", u"COM4:", REG_SZ, E_FAIL, kAccessDenied, {u"COM4:", u"default"}, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qx::devices::UseBarcodeModel(true);
    HKEY key;
    // Removes the name left by an earlier run of the loop, so that a case without a value really
    // has none. If the parent key cannot be opened, there is nothing to delete.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorvane\\Sablirox", 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
      RegDeleteKeyW(key, u"Scanner");
      RegCloseKey(key);
    }
    if (c.registryName) SetDeviceName(c.registryName, c.type);
    qx::devices::SetBarcodeModelOpenResult(u"COM4:", c.namedResult);
    qx::devices::SetBarcodeModelOpenResult(u"default", c.defaultResult);
    EXPECT_EQ(Initialize(), c.result);
    std::vector<std::u16string> opens;
    for (const Event& event : EventsOf(Event::kOpen, TakeBarcodeModelEvents())) opens.push_back(event.device);
    EXPECT_EQ(opens, c.opens);
    if (!c.result) {
      // The last attempt gives the error. In "both fail" the name fails with E_FAIL and "default"
      // with kAccessDenied, and kAccessDenied is what must be reported.
      EXPECT_EQ(x_.GetLastScanError(), DWORD(c.defaultResult));
    }
    // Closes the reader, since Initialize on a reader that is still open opens nothing and the
    // next case would record no names.
    x_.Shutdown();
  }
}

TEST_F(OrmiscanTest, OpeningSavesAttribute129AndSwitchesTheReaderOff) {
  // The reader starts switched on, so the zero written during the open is a real change of its
  // attribute.
  qx::devices::SetBarcodeModelEnable(1);
  ASSERT_TRUE(Initialize());
  const auto events = TakeBarcodeModelEvents();
  EXPECT_EQ(EventsOf(Event::kCreate, events).size(), 1u);
  EXPECT_EQ(EventsOf(Event::kGetAttribute, events).size(), 1u);
  // One write of value 0 with a size of 4 bytes. The size is compared because closing may write
  // the same attribute with 1 byte.
  EXPECT_EQ(EnableSets(events), (std::vector<std::pair<DWORD, DWORD>>{{0, 4}}));
  EXPECT_TRUE(Initialize());  // open already: nothing more
  EXPECT_TRUE(EventsOf(Event::kOpen, TakeBarcodeModelEvents()).empty());
}

TEST_F(OrmiscanTest, AReaderThatCannotBeCreatedFailsWithItsCode) {
  // Creation fails before any device name can be tried, and its HRESULT is kept unchanged as the
  // last scan error. Calls that need a reader then answer FALSE.
  qx::devices::SetBarcodeModelCreateResult(REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(Initialize());
  EXPECT_EQ(x_.GetLastScanError(), DWORD(REGDB_E_CLASSNOTREG));
  EXPECT_FALSE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  DecoderList list{};
  EXPECT_FALSE(x_.GetSupportedDecoders(&list));
}

// ---- States and the reader thread -----------------------------------------------

TEST_F(OrmiscanTest, StateRequestsWithoutAnOpenReader) {
  struct Case {
    // The order of the rows matters. The library starts in state 0, so the request for 0 names the
    // current state and succeeds; the refused requests leave it there. State 6 comes last because
    // it succeeds without a reader and changes the state.
    LONG state;
    BOOL result;
  } const cases[] = {{0, TRUE}, {-1, FALSE}, {1, FALSE}, {2, FALSE}, {3, FALSE},
                     {4, FALSE}, {5, FALSE}, {7, FALSE}, {6, TRUE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(x_.SetScannerState(c.state), c.result);
  }
  EXPECT_EQ(x_.GetScannerState(), 6);
  EXPECT_TRUE(TakeBarcodeModelEvents().empty());  // the current state does nothing, even unopened
}

TEST_F(OrmiscanTest, StateTwoTwiceStartsOneThread) {
  ASSERT_TRUE(Initialize());
  ASSERT_TRUE(x_.SetScannerState(SCNS_READY_FOR_REQUESTS));
  // Drops the events of the client's own reader, which Initialize opened and switched off, so that
  // the counts below belong to the thread's reader alone.
  TakeBarcodeModelEvents();
  ASSERT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  ASSERT_TRUE(ReaderWaits());
  EXPECT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  EXPECT_EQ(x_.GetScannerState(), SCNS_READY_TO_SCAN);
  const auto events = TakeBarcodeModelEvents();
  EXPECT_EQ(EventsOf(Event::kOpen, events).size(), 1u);  // the thread's own reader, once
  EXPECT_EQ(EnableSets(events), (std::vector<std::pair<DWORD, DWORD>>{{1, 4}}));
  // A second thread would have a read of its own waiting, which would make this 2.
  EXPECT_EQ(qx::devices::BarcodeModelReadsWaiting(), 1);
}

TEST_F(OrmiscanTest, ALabelReachesTheWindowAndTheReaderIsSwitchedOffAndOnAfterIt) {
  ASSERT_TRUE(Initialize());
  ASSERT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  ASSERT_TRUE(ReaderWaits());
  TakeBarcodeModelEvents();
  ASSERT_TRUE(qx::devices::BarcodeModelScan(6, "012345678905"));
  // Pumping is needed because the thread sends the label to this thread's window. The condition
  // takes the events as it looks, so the switch-off is used up here and the later comparison sees
  // only the switch-on.
  ASSERT_TRUE(PumpUntil([&] { return !EnableSets(TakeBarcodeModelEvents()).empty(); }));
  EXPECT_EQ(TakeScans(), (std::vector<DeliveredScan>{{50, "012345678905"}}));
  // Off for 200 ms: a label now is dropped.
  EXPECT_FALSE(qx::devices::BarcodeModelScan(6, "dropped"));
  // The thread must already be in its off time before the clock moves. Otherwise the 200 ms would
  // start from the later time, and the steps of 199 and 1 would not meet its end.
  ASSERT_TRUE(ThreadBlocked());
  qx::time::AdvanceManualClock(199);
  ASSERT_TRUE(ThreadBlocked());
  EXPECT_EQ(qx::devices::BarcodeModelReadsWaiting(), 0);
  qx::time::AdvanceManualClock(1);
  ASSERT_TRUE(ReaderWaits());
  EXPECT_EQ(EnableSets(TakeBarcodeModelEvents()), (std::vector<std::pair<DWORD, DWORD>>{{1, 4}}));

  SetParameter(39, 1);  // no toggle
  EXPECT_EQ(Scan(6, "again"), (DeliveredScan{50, "again"}));
  // With parameter 39 at 1 the label leaves the attribute alone: neither an off nor an on is
  // written.
  EXPECT_TRUE(EnableSets(TakeBarcodeModelEvents()).empty());
}

TEST_F(OrmiscanTest, ReaderIdsMapToTheClientsCodes) {
  // Two ids may share a code, as 7 and 27 both give 60. The ids 0, 17, 20 to 22, 28 and 0xFFFFFFFF
  // have no code of their own and give 242.
  const std::pair<DWORD, LONG> table[] = {
      {1, 55},   {2, 59},   {3, 162},  {4, 57},   {5, 54},   {6, 50},   {7, 60},  {27, 60},
      {8, 170},  {9, 166},  {10, 58},  {11, 51},  {12, 64},  {13, 56},  {14, 169}, {15, 122},
      {16, 164}, {18, 72},  {19, 49},  {23, 73},  {24, 74},  {25, 76},  {26, 116}, {0, 242},
      {17, 242}, {20, 242}, {21, 242}, {22, 242}, {28, 242}, {0xFFFFFFFF, 242}};
  ASSERT_TRUE(Initialize());
  // With the toggle off, the thread goes straight back to reading, so the loop needs no clock
  // steps between labels.
  SetParameter(39, 1);
  ASSERT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  for (const auto& [id, code] : table) {
    SCOPED_TRACE(id);
    // Code identifiers are off: an AIM prefix stays data.
    EXPECT_EQ(Scan(id, "]C0DATA"), (DeliveredScan{code, "]C0DATA"}));
  }
}

TEST_F(OrmiscanTest, WithCodeIdentifiersUnknownIdsTakeTheirCodeFromTheAimPrefix) {
  // The letter after the bracket counts with its case: "]E0" gives 241 but "]e0" gives 76. For
  // some letters the next character decides too, so "]L3" to "]L5" give 69 while "]L0", "]L2" and
  // a bare "]L" give 64. The prefix must be at the start, so "A]C0" stays at 242.
  const std::pair<const char*, LONG> table[] = {
      {"]A0X", 55},  {"]B0X", 169}, {"]C0X", 60},  {"]d1X", 73},  {"]E0X", 241}, {"]E3X", 241},
      {"]E4X", 52},  {"]E1X", 242}, {"]e0X", 76},  {"]F0X", 54},  {"]G0X", 59},  {"]H0X", 58},
      {"]I0X", 57},  {"]K0X", 170}, {"]L3X", 69},  {"]L4X", 69},  {"]L5X", 69},  {"]L0X", 64},
      {"]L2X", 64},  {"]M0X", 51},  {"]O0X", 164}, {"]o0X", 163}, {"]P0X", 166}, {"]p0X", 171},
      {"]Q1X", 74},  {"]S0X", 56},  {"]T0X", 162}, {"]U0X", 72},  {"]z0X", 116}, {"]a0X", 242},
      {"]E", 242},   {"]", 242},    {"A]C0", 242}, {"]L", 64}};
  ASSERT_TRUE(Initialize());
  SetParameter(39, 1);
  ASSERT_TRUE(SetParameter(0, 1));  // writes the AIM mode, 2
  const auto sets = EventsOf(Event::kConfigSet, TakeBarcodeModelEvents());
  // Values are read through get method 44 and written through set method 45. Entry 1 of the record
  // holds the mode.
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].id, 45u);
  EXPECT_EQ(qx::devices::BarcodeModelValues(44).value[1], 2u);
  ASSERT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  for (const auto& [data, code] : table) {
    SCOPED_TRACE(data);
    // Id 0 is one that the id table answers with 242, which leaves the choice of code to the
    // prefix. The data arrives with its prefix still on.
    EXPECT_EQ(Scan(0, data), (DeliveredScan{code, data}));
  }
  // A reader id the reader knows comes before the prefix.
  EXPECT_EQ(Scan(1, "]C0X"), (DeliveredScan{55, "]C0X"}));
}

TEST_F(OrmiscanTest, TheStripFlagDropsAThreeCharacterPrefixFromLongerData) {
  // The reader itself prefixes AIM identifiers (mode 2); parameter 0 reads
  // that, and closing writes it back and strips from then on.
  qx::devices::SetBarcodeModelValues(44, ModelValues(44, [](DWORD* v) { v[1] = 2; }));
  ASSERT_TRUE(Initialize());
  BYTE value = 0;
  // This get is a needed step and not just a check: it makes the library read the mode that the
  // later close writes back.
  ASSERT_TRUE(x_.GetGlobalParameter(0, &value));
  EXPECT_EQ(value, 1);
  // State 6 closes the reader, and the strip flag set by that close is still in force after the
  // next Initialize.
  ASSERT_TRUE(x_.SetScannerState(SCNS_PAUSED_RELEASED));
  const auto sets = EventsOf(Event::kConfigSet, TakeBarcodeModelEvents());
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].id, 45u);  // the saved mode written back
  ASSERT_TRUE(Initialize());
  SetParameter(39, 1);
  ASSERT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  // Only data longer than three characters is cut: "]E0A" becomes "A", but "]E0" stays whole. The
  // code is worked out from the uncut data, so a stripped label still gives 241. Data that does
  // not begin with the bracket is left as it is.
  const std::pair<const char*, DeliveredScan> table[] = {
      {"]E0ABC", {241, "ABC"}}, {"]E0A", {241, "A"}}, {"]E0", {241, "]E0"}},
      {"]C", {60, "]C"}},       {"X]C0AB", {242, "X]C0AB"}}};
  for (const auto& [data, scan] : table) {
    SCOPED_TRACE(data);
    EXPECT_EQ(Scan(0, data), scan);
  }
}

TEST_F(OrmiscanTest, ReadErrorsBackOffAndTimeOutsAreRepeatedAtOnce) {
  ASSERT_TRUE(Initialize());
  ASSERT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  ASSERT_TRUE(ReaderWaits());
  TakeBarcodeModelEvents();
  // A time-out is an ordinary end of a read, so the next read follows without a pause, though the
  // code is still kept as the last scan error.
  qx::devices::BarcodeModelReadError(BARCODE_E_TIMEOUT);
  ASSERT_TRUE(ThreadBlocked());  // in the next read at once
  EXPECT_EQ(qx::devices::BarcodeModelReadsWaiting(), 1);
  // The event stands for the read that timed out. The read now waiting has not ended and is not in
  // the list.
  EXPECT_EQ(EventsOf(Event::kRead, TakeBarcodeModelEvents()).size(), 1u);
  EXPECT_EQ(x_.GetLastScanError(), DWORD(BARCODE_E_TIMEOUT));

  qx::devices::BarcodeModelReadError(E_FAIL);
  ASSERT_TRUE(ThreadBlocked());  // backing off
  EXPECT_EQ(qx::devices::BarcodeModelReadsWaiting(), 0);
  EXPECT_EQ(x_.GetLastScanError(), DWORD(E_FAIL));
  // The clock stops 1 ms short of the 100 ms back-off and then completes it, which pins the length
  // exactly: no read waits at 99, and one does at 100.
  qx::time::AdvanceManualClock(99);
  ASSERT_TRUE(ThreadBlocked());
  EXPECT_EQ(qx::devices::BarcodeModelReadsWaiting(), 0);
  qx::time::AdvanceManualClock(1);
  ASSERT_TRUE(ReaderWaits());

  // An empty read sends nothing and backs off as well.
  ASSERT_TRUE(qx::devices::BarcodeModelScan(1, ""));
  ASSERT_TRUE(ThreadBlocked());
  EXPECT_EQ(qx::devices::BarcodeModelReadsWaiting(), 0);
  qx::time::AdvanceManualClock(100);
  ASSERT_TRUE(ReaderWaits());
  EXPECT_TRUE(TakeScans().empty());
}

TEST_F(OrmiscanTest, AStopCancelsTheReadAndJoinsTheThread) {
  ASSERT_TRUE(Initialize());
  ASSERT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  ASSERT_TRUE(ReaderWaits());
  TakeBarcodeModelEvents();
  // The read waits without end; only the cancel can end it.
  EXPECT_TRUE(x_.SetScannerState(SCNS_READY_FOR_REQUESTS));
  // The count is taken with no pumping or waiting in between, so the read must already have ended
  // when the state call returned.
  EXPECT_EQ(qx::devices::BarcodeModelReadsWaiting(), 0);
  const auto events = TakeBarcodeModelEvents();
  std::vector<Event::Kind> kinds;
  for (const Event& event : events) {
    // Trigger events are left out because stopping also lets the trigger go, and this check is
    // about the order of the other four.
    if (event.kind != Event::kTrigger) kinds.push_back(event.kind);
  }
  // Cancel, the thread's read ends cancelled, it switches its reader off and
  // closes it, all before the state call returns.
  EXPECT_EQ(kinds, (std::vector<Event::Kind>{Event::kCancel, Event::kRead, Event::kSetAttribute, Event::kClose}));
  // The result tells a cancelled read from one that happened to time out or fail at the same
  // moment.
  EXPECT_EQ(EventsOf(Event::kRead, events)[0].result, kCancelled);
  EXPECT_EQ(x_.GetScannerState(), SCNS_READY_FOR_REQUESTS);
  // The model refuses a label while its reader is switched off, which confirms that the thread's
  // last attribute write took effect.
  EXPECT_FALSE(qx::devices::BarcodeModelScan(1, "off"));
}

TEST_F(OrmiscanTest, AStopWhileTheThreadDeliversALabelDoesNotWaitForItInVain) {
  ASSERT_TRUE(Initialize());
  SetParameter(39, 1);
  ASSERT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  ASSERT_TRUE(ReaderWaits());
  // The send completes only when this thread handles messages, and this thread is about to wait
  // for the stop. A stop that simply joined the thread would have each of them waiting for the
  // other.
  ASSERT_TRUE(qx::devices::BarcodeModelScan(1, "LATE"));
  // No pumping: the thread may be blocked sending to this thread's window.
  EXPECT_TRUE(x_.SetScannerState(SCNS_DISABLED));
  EXPECT_EQ(qx::devices::BarcodeModelReadsWaiting(), 0);
  const auto scans = TakeScans();
  // Both outcomes are allowed, since the label may have been delivered before the stop or given up
  // because of it. What must not happen is a second copy or a changed one.
  EXPECT_LE(scans.size(), 1u);
  if (!scans.empty()) {
    EXPECT_EQ(scans[0], (DeliveredScan{55, "LATE"}));
  }
}

TEST_F(OrmiscanTest, AThreadThatEndedAfterALabelIsStartedAgainByARequestForTwo) {
  ASSERT_TRUE(Initialize());
  ASSERT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  ASSERT_TRUE(ReaderWaits());
  // The thread has already switched its reader on for the first time, so this failure meets the
  // switch-on at the end of the off time.
  qx::devices::FailBarcodeModelEnableSet(1, 0, E_FAIL);  // switching back on after the label fails
  TakeBarcodeModelEvents();
  ASSERT_TRUE(qx::devices::BarcodeModelScan(5, "A123B"));
  // The first write after the label is the switch-off. Once it is seen, the label has been read
  // and the off time follows.
  ASSERT_TRUE(PumpUntil([&] { return !EnableSets(TakeBarcodeModelEvents()).empty(); }));
  ASSERT_TRUE(ThreadBlocked());
  qx::time::AdvanceManualClock(200);
  // The close of the thread's reader is the sign that the failed switch-on ended the thread.
  ASSERT_TRUE(PumpUntil([] {
    return !EventsOf(Event::kClose, TakeBarcodeModelEvents()).empty();
  }));
  EXPECT_EQ(TakeScans(), (std::vector<DeliveredScan>{{54, "A123B"}}));
  EXPECT_EQ(x_.GetLastScanError(), DWORD(E_FAIL));
  // The state still reads as ready although no thread is reading. A request for the current state
  // can therefore not simply return; it has to check whether the thread is alive.
  EXPECT_EQ(x_.GetScannerState(), SCNS_READY_TO_SCAN);
  EXPECT_EQ(qx::devices::BarcodeModelReadsWaiting(), 0);

  EXPECT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  // The failure was used up by the first thread, so the new one switches on, reads and goes
  // through the toggle as usual.
  EXPECT_EQ(Scan(5, "C456D"), (DeliveredScan{54, "C456D"}));
}

// The same, with the start asked for while the ending thread is still
// inside its reader's close: the start waits for it and a new thread reads.
TEST_F(OrmiscanTest, AStartAskedForWhileTheEndingThreadClosesItsReaderStartsANewOne) {
  ASSERT_TRUE(Initialize());
  ASSERT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  ASSERT_TRUE(ReaderWaits());
  qx::devices::FailBarcodeModelEnableSet(1, 0, E_FAIL);
  TakeBarcodeModelEvents();
  // The hold is set before the label, so the ending thread is sure to be caught in its close.
  qx::devices::HoldBarcodeModelClose(true);
  ASSERT_TRUE(qx::devices::BarcodeModelScan(5, "A123B"));
  ASSERT_TRUE(PumpUntil([&] { return !EnableSets(TakeBarcodeModelEvents()).empty(); }));
  ASSERT_TRUE(ThreadBlocked());
  qx::time::AdvanceManualClock(200);
  // The close shows up in the events while it is still held, so from here on the thread is ending
  // but has not ended.
  ASSERT_TRUE(PumpUntil([] { return !EventsOf(Event::kClose, TakeBarcodeModelEvents()).empty(); }));
  // The close is let go once the start waits for the ending thread.
  std::thread release([] {
    qx::kernel::WaitForBlockedWaiters(1);
    qx::devices::HoldBarcodeModelClose(false);
  });
  // This call blocks the test's thread until the old thread is gone, which is why another thread
  // has to let the close go.
  EXPECT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  release.join();
  EXPECT_EQ(TakeScans(), (std::vector<DeliveredScan>{{54, "A123B"}}));
  // A full scan shows that a new thread reads. A start that had taken the ending thread for a live
  // one would return TRUE with nobody reading.
  EXPECT_EQ(Scan(5, "C456D"), (DeliveredScan{54, "C456D"}));
}

TEST_F(OrmiscanTest, AThreadThatCannotEnableItsReaderFailsTheStart) {
  ASSERT_TRUE(Initialize());
  // This time the failure is set before any thread exists, so it meets the switch-on that belongs
  // to the start.
  qx::devices::FailBarcodeModelEnableSet(1, 0, kAccessDenied);
  EXPECT_FALSE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  // The thread's failure travels back to the caller: the call answers FALSE, the state falls back
  // to disabled, and the last error is the one the thread met.
  EXPECT_EQ(x_.GetScannerState(), SCNS_DISABLED);
  EXPECT_EQ(x_.GetLastScanError(), DWORD(kAccessDenied));
  // The same request succeeds at once, so the failed start left nothing behind that blocks
  // another.
  EXPECT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
}

// A reader thread whose reader never opens: the start gives up after its
// time instead of hanging the client, says why, and a later start works.
TEST_F(OrmiscanTest, AStartWhoseReaderNeverOpensFailsInTimeAndSaysSo) {
  ASSERT_TRUE(Initialize());
  qx::devices::HoldBarcodeModelOpen(true);
  std::thread clock([] {
    // Once the reader thread waits in its open and the start waits on this
    // test's thread, the start's time runs out.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The loop is bounded in real time, so the helper thread ends and can be joined even if no
    // open is ever held.
    while (qx::devices::BarcodeModelOpensHeld() == 0 && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The clock moves only after a waiter is blocked. Moved earlier, the time would have passed
    // before the start began to count, and the start would go on waiting.
    if (qx::kernel::WaitForBlockedWaiters(1)) qx::time::AdvanceManualClock(ormiscan::kStartWaitMs);
  });
  EXPECT_FALSE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  clock.join();
  // The time-out is the library's own and not the reader's, so the plain Win32 code is expected
  // here and not an HRESULT.
  EXPECT_EQ(x_.GetLastScanError(), DWORD(ERROR_TIMEOUT));
  EXPECT_EQ(x_.GetScannerState(), SCNS_DISABLED);
  // Lets the thread left over from the failed start out of its open before another start is asked
  // for.
  qx::devices::HoldBarcodeModelOpen(false);
  EXPECT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  EXPECT_EQ(Scan(5, "A123B"), (DeliveredScan{54, "A123B"}));
}

TEST_F(OrmiscanTest, StateSixReleasesTheReaderAndClearsTheWindowUntilScnInitialize) {
  ASSERT_TRUE(Initialize());
  ASSERT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  ASSERT_TRUE(ReaderWaits());
  EXPECT_TRUE(x_.SetScannerState(SCNS_PAUSED_RELEASED));
  EXPECT_EQ(x_.GetScannerState(), SCNS_PAUSED_RELEASED);
  EXPECT_EQ(qx::devices::BarcodeModelReadsWaiting(), 0);
  // State 6 closed the client's reader, so a start is refused until ScnInitialize opens it again.
  // GetEnabledDecoders fails for the same reason.
  EXPECT_FALSE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  DecoderList list{};
  EXPECT_FALSE(x_.GetEnabledDecoders(&list));
  BYTE value = 0;
  EXPECT_TRUE(x_.GetGlobalParameter(41, &value));  // parameters answer at any time
  EXPECT_EQ(value, 1);
  // The client's re-initialisation: Shutdown, ScnInitialize, state 2.
  x_.Shutdown();
  ASSERT_TRUE(Initialize());
  ASSERT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  // Goes through the whole path, because a reader that works with a window still cleared would
  // read the label and deliver nothing.
  EXPECT_EQ(Scan(2, "93"), (DeliveredScan{59, "93"}));
}

TEST_F(OrmiscanTest, ScansGoNowhereWhileTheWindowIsNotGiven) {
  // A null window is accepted and does not stop the reader from opening or the thread from
  // running.
  ASSERT_TRUE(x_.ScnInitialize(nullptr, kScanMessage, nullptr));
  SetParameter(39, 1);
  ASSERT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  ASSERT_TRUE(ReaderWaits());
  ASSERT_TRUE(qx::devices::BarcodeModelScan(1, "NOWHERE"));
  // Waits until the label has been read, so that the empty list below means it was not delivered,
  // and not that it was still to come.
  ASSERT_TRUE(PumpUntil([] { return EventsOf(Event::kRead, TakeBarcodeModelEvents()).size() == 1; }));
  // The thread is back in a read, so it is past the point where it would have sent the label.
  ASSERT_TRUE(ReaderWaits());
  EXPECT_TRUE(TakeScans().empty());
}

// Closing: which branch runs by the re-enable flag (parameter 1) and the
// enable attribute saved at open.
TEST_F(OrmiscanTest, ClosingStopsTheThreadAndLeavesTheReaderAsTheFlagsSay) {
  // Parameter 1 comes first: when set, the thread's reader is switched off and the client's is
  // then switched on again with a 1-byte write, with a raw write as well where that interface
  // exists. Otherwise the enable value saved at open decides: 0 leaves just the thread's
  // switch-off, 1 leaves the attribute untouched.
  struct Case {
    const char* name;
    BYTE reenable;
    DWORD enableAtOpen;
    bool parameterCallAfterOpen;  // clears the saved flag
    bool raw;
    std::vector<std::pair<DWORD, DWORD>> enableSets;  // attribute 129 from the close on
    bool rawWrite;
  } const cases[] = {
      {"re-enable", 1, 0, false, true, {{0, 4}, {1, 1}}, true},
      {"re-enable without raw interface", 1, 0, false, false, {{0, 4}, {1, 1}}, false},
      {"stop", 0, 0, false, true, {{0, 4}}, false},
      {"saved enable, but a parameter call cleared it", 0, 1, true, true, {{0, 4}}, false},
      // The thread ends all the same, and leaves the reader on as it was.
      {"saved enable: the thread is not stopped", 0, 1, false, true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qx::devices::UseBarcodeModel(true);
    qx::devices::SetBarcodeModelInterfaces(true, true, c.raw);
    qx::devices::SetBarcodeModelEnable(c.enableAtOpen);
    ASSERT_TRUE(Initialize());
    // The set to 0 does not change the flag. It is made for its side effect, which is to clear the
    // enable value saved at open, so it has to come after Initialize.
    if (c.reenable) SetParameter(1, 1);
    else if (c.parameterCallAfterOpen) SetParameter(1, 0);
    ASSERT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
    ASSERT_TRUE(ReaderWaits());
    // Drops what opening and starting wrote, so the lists below hold only what the close does.
    TakeBarcodeModelEvents();
    EXPECT_TRUE(x_.SetScannerState(SCNS_PAUSED_RELEASED));
    EXPECT_EQ(qx::devices::BarcodeModelReadsWaiting(), 0);
    const auto events = TakeBarcodeModelEvents();
    EXPECT_EQ(EnableSets(events), c.enableSets);
    EXPECT_EQ(EventsOf(Event::kRawWrite, events).size(), c.rawWrite ? 1u : 0u);
    if (c.rawWrite) {
      EXPECT_EQ(EventsOf(Event::kRawWrite, events)[0].id, 0x7041u);
      EXPECT_EQ(EventsOf(Event::kRawWrite, events)[0].value, 1u);
    }
    EXPECT_EQ(EventsOf(Event::kClose, events).size(), 2u);  // the thread's reader and the client's
    // The flag belongs to the library and outlives the close. Left at 1 it would carry into the
    // next case, and the last case could not clear it itself, because a parameter call after its
    // open would also clear the saved value it depends on.
    SetParameter(1, 0);
    x_.Shutdown();
  }
}

// ---- The software trigger --------------------------------------------------------

TEST_F(OrmiscanTest, TheTriggerWorksInStateTwoAndLetsGoAfterASecond) {
  // Entry 1 of this record switches PDF417 on. It has to be in place before the decoders are asked
  // for below.
  qx::devices::SetBarcodeModelValues(34, ModelValues(34, [](DWORD* v) { v[1] = 1; }));
  ASSERT_TRUE(Initialize());
  x_.ScanKeyPressed();  // state 0: nothing
  // The list is not looked at. The call is made so that the library learns that PDF417 is on,
  // which gives its reads a time-out.
  DecoderList list{};
  ASSERT_TRUE(x_.GetEnabledDecoders(&list));  // PDF417 on: reads time out after 1000 ms
  ASSERT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  ASSERT_TRUE(ReaderWaits());
  TakeBarcodeModelEvents();

  // The tick is taken before the press, so the difference checked further down covers the whole
  // time the trigger was held.
  const DWORD pressed = GetTickCount();
  x_.ScanKeyPressed();
  x_.ScanKeyPressed();  // held: only its time is taken again
  std::vector<DWORD> triggers;
  for (const Event& event : EventsOf(Event::kTrigger, TakeBarcodeModelEvents())) triggers.push_back(event.value);
  // A press first lets go and then pulls, which gives 0 and 1. The second press adds no events.
  EXPECT_EQ(triggers, (std::vector<DWORD>{0, 1}));

  // The read in progress times out 1000 ms later: not yet more than 1000.
  ASSERT_TRUE(ThreadBlocked());
  // The held time is checked when a read ends. The first read ends at 1000 ms, which is not more
  // than 1000, so the trigger stays pulled. The next read ends at 2000 ms, and only then does it
  // let go.
  qx::time::AdvanceManualClock(1000);
  ASSERT_TRUE(ThreadBlocked());
  EXPECT_EQ(EventsOf(Event::kRead, TakeBarcodeModelEvents()).size(), 1u);
  EXPECT_EQ(qx::devices::BarcodeModelReadsWaiting(), 1);
  qx::time::AdvanceManualClock(1000);
  std::vector<Event> offs;
  ASSERT_TRUE(PumpUntil([&] {
    offs = EventsOf(Event::kTrigger, TakeBarcodeModelEvents());
    return !offs.empty();
  }));
  // A single event of value 0 is expected, since letting go by itself does not pull the trigger
  // again.
  ASSERT_EQ(offs.size(), 1u);
  EXPECT_EQ(offs[0].value, 0u);
  EXPECT_GT(offs[0].tick - pressed, 1000u);

  // Released in time: off at once, and nothing more later.
  ASSERT_TRUE(ReaderWaits());
  x_.ScanKeyPressed();
  x_.ScanKeyReleased();
  triggers.clear();
  for (const Event& event : EventsOf(Event::kTrigger, TakeBarcodeModelEvents())) triggers.push_back(event.value);
  EXPECT_EQ(triggers, (std::vector<DWORD>{0, 1, 0}));
  // Two more reads time out, which takes the clock past the limit counted from the press. A
  // release that failed to forget the press time would let go a second time here.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(ThreadBlocked());
    qx::time::AdvanceManualClock(1000);
  }
  ASSERT_TRUE(ThreadBlocked());
  EXPECT_TRUE(EventsOf(Event::kTrigger, TakeBarcodeModelEvents()).empty());
}

// ---- Decoder lists ------------------------------------------------------------------

TEST_F(OrmiscanTest, SupportedDecodersFollowTheInterfacesTheReaderHas) {
  // The codes that come from the symbology interface alone, in the order in which the library
  // lists them. The comparison is exact, so the order counts as well.
  const std::vector<int> symbology = {48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 59, 60, 63, 64, 71};
  struct Case {
    bool symbology, extended, raw;
    std::vector<int> codes;
  };
  // The full list is put together from the three interfaces: the symbology codes, then 58 from the
  // extended one, then the four raw ones. A reader with none of them still gets TRUE, with an
  // empty list.
  std::vector<int> all = symbology;
  all.push_back(58);
  for (int code : {69, 73, 101, 99}) all.push_back(code);
  const Case cases[] = {
      {false, false, false, {}},
      {true, false, false, symbology},
      {false, true, false, {58}},
      {false, false, true, {69, 73, 101, 99}},
      {true, true, true, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.symbology << c.extended << c.raw);
    qx::devices::UseBarcodeModel(true);
    qx::devices::SetBarcodeModelInterfaces(c.symbology, c.extended, c.raw);
    // Raw settings the reader answers (the order of the list is the library's).
    qx::devices::SetBarcodeModelRaw(0x3240, 0);  // 99
    qx::devices::SetBarcodeModelRaw(0x5440, 0);  // 73
    qx::devices::SetBarcodeModelRaw(0x3440, 0);  // 101
    qx::devices::SetBarcodeModelRaw(0x4C42, 0);  // 69
    qx::devices::SetBarcodeModelRaw(0x5240, 0, 2);  // 72 answers short: not supported
    ASSERT_TRUE(Initialize());
    DecoderList list{};
    ASSERT_TRUE(x_.GetSupportedDecoders(&list));
    EXPECT_EQ(Codes(list), c.codes);
    // Closes the reader so that the next case opens one with its own set of interfaces.
    x_.Shutdown();
  }
  EXPECT_FALSE(x_.GetSupportedDecoders(nullptr));
}

TEST_F(OrmiscanTest, EnabledDecodersReadEveryInterface) {
  // Entries 2 to 5 are the switches for UPC-A, UPC-E, EAN-8 and EAN-13. The 2 for EAN-13 is there
  // because a non-zero value other than 1 must not count as on.
  qx::devices::SetBarcodeModelValues(42, ModelValues(42, [](DWORD* v) {
    v[2] = 1; v[3] = 1; v[4] = 0; v[5] = 2;  // UPC-A, UPC-E; EAN-8 off; EAN-13 not exactly 1
  }));
  qx::devices::SetBarcodeModelValues(20, ModelValues(20, [](DWORD* v) { v[1] = 0; }));  // Code 39 off
  qx::devices::SetBarcodeModelValues(32, ModelValues(32, [](DWORD* v) { v[1] = 1; }));  // MSI on
  qx::devices::SetBarcodeModelValues(55, ModelValues(55, [](DWORD* v) { v[1] = 1; }));  // Code 11 on
  // A get that fails leaves its code out of the list but does not fail the whole call, which still
  // answers TRUE below.
  qx::devices::FailBarcodeModelGet(24, E_FAIL);                                         // Code 93 fails
  qx::devices::SetBarcodeModelRaw(0x4C42, 1);  // 69: exactly 1
  qx::devices::SetBarcodeModelRaw(0x5240, 2);  // 72: 2 is not on
  qx::devices::SetBarcodeModelRaw(0x3440, 2);  // 101: non-zero is on
  qx::devices::SetBarcodeModelRaw(0x3240, 0);  // 99 off
  ASSERT_TRUE(Initialize());
  // UPC-E is one switch in the reader but two codes in the list, 48 and 49, and both must appear
  // when it is on.
  DecoderList list{};
  ASSERT_TRUE(x_.GetEnabledDecoders(&list));
  // Codabar, Code 128, Interleaved 2 of 5 are on by the reader's defaults.
  EXPECT_EQ(Codes(list), (std::vector<int>{50, 48, 49, 51, 54, 57, 60, 58, 69, 101}));
}

TEST_F(OrmiscanTest, SetEnabledDecodersWritesOnlyWhatDiffersAndNever255) {
  // A setting that reads 255 is one the reader does not support, so it keeps its 255 whatever the
  // list asks for. Here that is EAN-8, which is wanted below and must still read 255 afterwards.
  qx::devices::SetBarcodeModelValues(42, ModelValues(42, [](DWORD* v) { v[2] = 1; v[3] = 1; v[4] = 255; v[5] = 1; }));
  qx::devices::SetBarcodeModelValues(34, ModelValues(34, [](DWORD* v) { v[1] = 0; v[2] = 255; }));
  qx::devices::SetBarcodeModelValues(32, ModelValues(32, [](DWORD* v) { v[1] = 255; }));
  qx::devices::SetBarcodeModelRaw(0x4C42, 2);  // 69: compared as a value
  qx::devices::SetBarcodeModelRaw(0x3440, 2);  // 101: compared as on or off
  qx::devices::SetBarcodeModelRaw(0x5340, 255);  // 116: not supported
  qx::devices::SetBarcodeModelRaw(0x3240, 1);  // 99: to be switched off
  ASSERT_TRUE(Initialize());
  // Wanted: UPC-A, EAN-8, PDF417, MSI, Code 11, 69, 101, 116; everything else off.
  DecoderList list{};
  // The codes are stored as single bytes and the count grows with them, so the eight wanted ones
  // end up in entries 0 to 7.
  for (int code : {50, 52, 64, 51, 58, 69, 101, 116}) list.codes[list.count++] = BYTE(code);
  TakeBarcodeModelEvents();
  ASSERT_TRUE(x_.SetEnabledDecoders(&list));
  std::vector<DWORD> written;
  for (const Event& event : EventsOf(Event::kConfigSet, TakeBarcodeModelEvents())) written.push_back(event.id);
  // UPC/EAN (UPC-E and EAN-13 off), Codabar, Code 39, Code 93, Code 128,
  // Interleaved 2 of 5 off, PDF417 on, Code 11 on; MSI's 255 stays.
  EXPECT_EQ(written, (std::vector<DWORD>{43, 23, 21, 29, 25, 27, 35, 56}));
  const auto upc = qx::devices::BarcodeModelValues(42);
  // UPC-A was on and stays at 1, UPC-E and EAN-13 go from 1 to 0, and EAN-8 keeps 255. All four
  // share one record, so a single write covers them.
  EXPECT_EQ(std::vector<DWORD>(upc.value + 2, upc.value + 6), (std::vector<DWORD>{1, 0, 255, 0}));
  const auto pdf = qx::devices::BarcodeModelValues(34);
  EXPECT_EQ(pdf.value[1], 1u);
  EXPECT_EQ(pdf.value[2], 1u);  // replaced although it read 255
  EXPECT_EQ(qx::devices::BarcodeModelValues(32).value[1], 255u);
  // Both settings read 2 and both are wanted. 69 is compared as a value, 2 differs from 1, so 1 is
  // written; 101 is compared as on or off, 2 is already on, so it stays at 2.
  EXPECT_EQ(qx::devices::BarcodeModelRaw(0x4C42), 1);
  EXPECT_EQ(qx::devices::BarcodeModelRaw(0x3440), 2);
  EXPECT_EQ(qx::devices::BarcodeModelRaw(0x5340), 255);
  EXPECT_EQ(qx::devices::BarcodeModelRaw(0x3240), 0);

  // The same list again changes nothing.
  ASSERT_TRUE(x_.SetEnabledDecoders(&list));
  // Both kinds of write are checked, as the raw settings bypass the configuration records and
  // would not appear among the kConfigSet events.
  const auto again = TakeBarcodeModelEvents();
  EXPECT_TRUE(EventsOf(Event::kConfigSet, again).empty());
  EXPECT_TRUE(EventsOf(Event::kRawWrite, again).empty());

  DecoderList broken{};
  broken.count = 5000;  // a count past the list's room reads 72 codes
  EXPECT_TRUE(x_.SetEnabledDecoders(&broken));
  EXPECT_FALSE(x_.SetEnabledDecoders(nullptr));
}

// ---- Global parameters ---------------------------------------------------------------

TEST_F(OrmiscanTest, GlobalParametersAnswerAtAnyTime) {
  // Getting and setting are answered separately: 41 can be read but not set, while 2 and 20 are
  // refused both ways.
  struct Case {
    int id;
    BOOL get;
    BYTE value;
    BOOL set;
  } const cases[] = {{0, TRUE, 0, TRUE}, {1, TRUE, 0, TRUE},  {39, TRUE, 0, TRUE},
                     {41, TRUE, 1, FALSE}, {2, FALSE, 0, FALSE}, {20, FALSE, 0, FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    BYTE value = 0xEE;
    EXPECT_EQ(x_.GetGlobalParameter(c.id, &value), c.get);
    if (c.get) {
      EXPECT_EQ(value, c.value);
    }
    const BYTE one = 1;
    // Sets a value other than the one just read, so the gets after the loop can tell whether it
    // was kept.
    EXPECT_EQ(x_.SetGlobalParameter(c.id, &one), c.set);
    EXPECT_FALSE(x_.GetGlobalParameter(c.id, nullptr));
    EXPECT_FALSE(x_.SetGlobalParameter(c.id, nullptr));
  }
  BYTE value = 0;
  ASSERT_TRUE(x_.GetGlobalParameter(1, &value));
  EXPECT_EQ(value, 1);
  ASSERT_TRUE(x_.GetGlobalParameter(39, &value));
  EXPECT_EQ(value, 1);
  ASSERT_TRUE(x_.GetGlobalParameter(0, &value));
  EXPECT_EQ(value, 0);  // the reader is not open: parameter 0 reaches nothing
  // No reader was opened in this test, so these calls must be answered from the library's own
  // settings without touching the model.
  EXPECT_TRUE(TakeBarcodeModelEvents().empty());
}

TEST_F(OrmiscanTest, CodeIdentifiersAreWrittenOnlyWhenTheirTruthChanges) {
  ASSERT_TRUE(Initialize());
  TakeBarcodeModelEvents();
  // The steps build on each other. Starting from off, 0 writes nothing, 7 switches to mode 2, 1
  // means the same as 7 and writes nothing, and the last 0 writes mode 0.
  const std::pair<BYTE, std::vector<DWORD>> steps[] = {
      {0, {}}, {7, {2}}, {1, {}}, {0, {0}}};  // the mode written, if any
  for (const auto& [value, modes] : steps) {
    SCOPED_TRACE(int(value));
    ASSERT_TRUE(SetParameter(0, value));
    std::vector<DWORD> written;
    // The event only tells that something was written; the mode itself is read back from the
    // model.
    if (!EventsOf(Event::kConfigSet, TakeBarcodeModelEvents()).empty())
      written.push_back(qx::devices::BarcodeModelValues(44).value[1]);
    EXPECT_EQ(written, modes);
    BYTE now = 0xEE;
    ASSERT_TRUE(x_.GetGlobalParameter(0, &now));
    // The get answers 0 or 1 and not the byte that was set, so it gives 1 after a 7.
    EXPECT_EQ(now, value != 0);
  }
  // Closing writes back the mode the reader had (0): identifiers off.
  x_.Shutdown();
  EXPECT_EQ(qx::devices::BarcodeModelValues(44).value[1], 0u);
}

// A client's settings end with the library: loaded again after its last
// release, it starts as in a new process, also where its image stayed
// mapped (a sanitized build keeps every library so).
TEST_F(OrmiscanTest, ALoadAfterTheLastReleaseStartsWithoutTheLastClientsSettings) {
  ASSERT_TRUE(Initialize());
  ASSERT_TRUE(SetParameter(39, 1));
  // Both parameters are set to 1, the opposite of the value they start with, so any that survived
  // the reload would show.
  ASSERT_TRUE(SetParameter(kScannerParamEnabledAtExit, 1));
  ASSERT_NO_FATAL_FAILURE(LoadAgain());
  for (int id : {39, kScannerParamEnabledAtExit}) {
    BYTE value = 0xEE;
    ASSERT_TRUE(x_.GetGlobalParameter(id, &value));
    EXPECT_EQ(value, 0) << id;
  }
  ASSERT_TRUE(Initialize());
  ASSERT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  ASSERT_TRUE(ReaderWaits());
  TakeBarcodeModelEvents();
  // LoadAgain has put toggles_ back as well, so Scan lets the 200 ms pass for the thread.
  EXPECT_EQ(Scan(6, "012345678905"), (DeliveredScan{50, "012345678905"}));
  // The reader switched off and on after the label: the toggle is on again.
  EXPECT_EQ(EnableSets(TakeBarcodeModelEvents()), (std::vector<std::pair<DWORD, DWORD>>{{0, 4}, {1, 4}}));
}

// ---- Decoder parameters ----------------------------------------------------------------

struct ParameterCase {
  const char* name;
  int code;
  DWORD getMethod;  // 0: a raw setting or none
  // Applied to the model's values for the get method. An empty function leaves them as they are.
  std::function<void(DWORD* v)> reader;
  std::vector<LONG> get;  // W0 ... W9 after a get
};

// Each row changes a few of the reader's values and lists all ten fields of the answer. Many
// fields answer whether a value is exactly 1: for UPC-A, v[13] = 2 gives W3 = 0. W4 of UPC-A is
// the reverse of v[15], so 0 there gives 1, while W4 of UPC-E0 follows v[16] directly.
TEST_F(OrmiscanTest, GetDecoderParametersFillsWhatTheReaderAnswers) {
  // Some fields split one reader value. MSI's v[2] becomes W3 and W5: 0 gives W5 alone, 1 neither,
  // 2 both, 3 W3 alone. For the supplementals, W5 is 0 when v[1] is off; when it is on, v[6] = 1
  // gives 1 and v[6] = 0 gives 2.
  const ParameterCase cases[] = {
      {"UPC-E0", 48, 42, [](DWORD* v) { v[10] = 1; v[14] = 0; v[16] = 1; }, {0, 0, 1, 0, 1, 0, 0, 0, 0, 0}},
      {"UPC-E1 shares them", 49, 42, [](DWORD* v) { v[10] = 1; v[14] = 0; v[16] = 1; }, {0, 0, 1, 0, 1, 0, 0, 0, 0, 0}},
      {"UPC-A", 50, 42, [](DWORD* v) { v[9] = 1; v[13] = 2; v[15] = 0; }, {0, 0, 1, 0, 1, 0, 0, 0, 0, 0}},
      {"EAN-8", 52, 42, [](DWORD* v) { v[17] = 1; v[11] = 1; }, {0, 0, 1, 1, 0, 0, 0, 0, 0, 0}},
      {"EAN-13", 53, 42, [](DWORD* v) { v[12] = 1; }, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"supplementals off", 244, 42, [](DWORD* v) { v[1] = 0; v[6] = 1; v[7] = 1; }, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"supplementals 1", 244, 42, [](DWORD* v) { v[1] = 1; v[6] = 1; v[8] = 1; }, {0, 0, 0, 0, 1, 1, 0, 0, 0, 0}},
      {"supplementals 2", 244, 42, [](DWORD* v) { v[1] = 1; v[6] = 0; }, {0, 0, 0, 0, 0, 2, 0, 0, 0, 0}},
      {"MSI 0", 51, 32, [](DWORD* v) { v[2] = 0; v[3] = 4; }, {4, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"MSI 1", 51, 32, [](DWORD* v) { v[2] = 1; }, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"MSI 2", 51, 32, [](DWORD* v) { v[2] = 2; }, {0, 0, 0, 1, 0, 1, 0, 0, 0, 0}},
      {"MSI 3", 51, 32, [](DWORD* v) { v[2] = 3; }, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"Codabar with lengths", 54, 22,
       [](DWORD* v) { v[2] = 1; v[3] = 1; v[5] = 1; }, {0, 0, 0, 1, 1, 0, 0, 0, 0, 0}},
      {"Code 39", 55, 20, [](DWORD* v) { v[2] = 1; v[5] = 2; v[6] = 3; }, {3, 0, 1, 0, 0, 1, 0, 0, 0, 0}},
      {"Interleaved 2 of 5", 57, 28, [](DWORD* v) { v[2] = 1; }, {0, 0, 0, 1, 1, 0, 0, 0, 0, 0}},
      {"Code 11", 58, 55, [](DWORD* v) { v[2] = 1; v[3] = 2; }, {0, 0, 0, 2, 1, 0, 0, 0, 0, 0}},
      {"Code 11 one check digit", 58, 55, [](DWORD* v) { v[3] = 0; }, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"Code 93", 59, 24, [](DWORD* v) { v[2] = 5; }, {5, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"PDF417", 64, 34, [](DWORD* v) { v[10] = 1; }, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"a code of no operation", 72, 0, nullptr, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  ASSERT_TRUE(Initialize());
  for (const ParameterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A row without a get method still needs a valid one for this call, so 20 is used with its
    // values unchanged.
    qx::devices::SetBarcodeModelValues(c.getMethod ? c.getMethod : 20, ModelValues(c.getMethod ? c.getMethod : 20, c.reader));
    DecoderParameters parameters;
    // The record is filled with 77 so that a field the library forgot to write would show; the
    // zeros in the expected rows have to come from the call.
    std::fill(std::begin(parameters.values), std::end(parameters.values), 77);
    ASSERT_TRUE(x_.GetDecoderParameters(c.code, &parameters));
    EXPECT_EQ(std::vector<LONG>(parameters.values, parameters.values + 10), c.get);
    qx::devices::UseBarcodeModel(true);
    x_.Shutdown();
    ASSERT_TRUE(Initialize());
  }
  EXPECT_FALSE(x_.GetDecoderParameters(55, nullptr));
}

TEST_F(OrmiscanTest, LengthsReadAsTheLargestAndSmallestOfTheThree) {
  // The values are built in a function called on the spot, because the lengths lie outside the
  // array that ModelValues lets a change reach.
  qx::devices::SetBarcodeModelValues(22, [] {
    BarcodeConfigValues values = ModelValues(22, [](DWORD* v) { v[5] = 1; v[7] = 3; });
    // The three lengths are deliberately out of order. Taking the first and last would give 6 and
    // 4, but the largest and smallest are 12 and 4.
    values.lengths[0] = 6;
    values.lengths[1] = 12;
    values.lengths[2] = 4;
    return values;
  }());
  // Here the flag for separate lengths is 0, so the 8 stored in the first length must be ignored
  // and both fields read 0.
  BarcodeConfigValues notDiscrete{};
  notDiscrete.lengths[0] = 8;
  qx::devices::SetBarcodeModelValues(38, notDiscrete);
  ASSERT_TRUE(Initialize());
  DecoderParameters codabar{}, standard{};
  ASSERT_TRUE(x_.GetDecoderParameters(54, &codabar));
  EXPECT_EQ(codabar.values[0], 12);
  EXPECT_EQ(codabar.values[1], 4);
  ASSERT_TRUE(x_.GetDecoderParameters(56, &standard));
  EXPECT_EQ(standard.values[0], 0);
  EXPECT_EQ(standard.values[1], 0);
}

// One set call: the values before it, the record given, and what should differ afterwards. An
// empty `expected` also means that no write may reach the reader at all.
struct SetCase {
  const char* name;
  int code;
  DWORD getMethod;
  std::function<void(DWORD* v)> reader;   // the reader's values before
  std::vector<LONG> w;                    // the record given
  std::function<void(DWORD* v)> expected; // the reader's values after (none: unchanged)
};

TEST_F(OrmiscanTest, SetDecoderParametersWritesChangedValuesAndKeeps255) {
  // Fields count as on when they are non-zero, so W2 = 5 matches a reader value of 1 and nothing
  // is written. MSI's W3 and W5 fold back into one value: both give 2, W3 alone 3, W5 alone 0.
  // Where W0 is a count, as for MSI and Code 93, 0 means that the reader's own count is kept. Most
  // values of 255 stay, but the MSI count replaces one.
  const SetCase cases[] = {
      {"UPC-E0 unchanged", 48, 42, [](DWORD* v) { v[10] = 1; v[14] = 0; v[16] = 0; },
       {0, 0, 5, 0, 0, 0, 0, 0, 0, 0}, nullptr},
      {"UPC-E0 changed, 255 stays", 48, 42, [](DWORD* v) { v[10] = 1; v[14] = 255; v[16] = 0; },
       {0, 0, 1, 1, 1, 0, 0, 0, 0, 0}, [](DWORD* v) { v[16] = 1; }},
      {"UPC-A inverts value 15", 50, 42, [](DWORD* v) { v[9] = 0; v[13] = 0; v[15] = 0; },
       {0, 0, 1, 0, 1, 0, 0, 0, 0, 0}, [](DWORD* v) { v[9] = 1; }},
      {"UPC-A value 15 from W4 0", 50, 42, [](DWORD* v) { v[15] = 0; },
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, [](DWORD* v) { v[15] = 1; }},
      {"EAN-8", 52, 42, nullptr, {0, 0, 1, 1, 0, 0, 0, 0, 0, 0}, [](DWORD* v) { v[17] = 1; v[11] = 1; }},
      {"EAN-13", 53, 42, nullptr, {0, 0, 9, 0, 0, 0, 0, 0, 0, 0}, [](DWORD* v) { v[12] = 1; }},
      {"supplementals 1", 244, 42, nullptr, {0, 0, 0, 1, 0, 1, 0, 0, 0, 0},
       [](DWORD* v) { v[1] = 1; v[6] = 1; v[7] = 1; }},
      {"supplementals 2", 244, 42, nullptr, {0, 0, 0, 0, 1, 2, 0, 0, 0, 0}, [](DWORD* v) { v[1] = 1; v[8] = 1; }},
      {"MSI both", 51, 32, [](DWORD* v) { v[2] = 1; v[3] = 4; }, {6, 0, 0, 1, 0, 1, 0, 0, 0, 0},
       [](DWORD* v) { v[2] = 2; v[3] = 6; }},
      {"MSI W3 only, W0 0 keeps the count", 51, 32, [](DWORD* v) { v[2] = 1; v[3] = 4; },
       {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, [](DWORD* v) { v[2] = 3; }},
      {"MSI W5 only", 51, 32, [](DWORD* v) { v[2] = 1; }, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, [](DWORD* v) { v[2] = 0; }},
      {"MSI count replaces 255", 51, 32, [](DWORD* v) { v[2] = 1; v[3] = 255; },
       {3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, [](DWORD* v) { v[3] = 3; }},
      {"Code 39 W2 and W3", 55, 20, nullptr, {0, 0, 1, 1, 0, 1, 0, 0, 0, 0}, [](DWORD* v) { v[2] = 1; v[5] = 1; }},
      {"Code 39 W2 alone", 55, 20, nullptr, {2, 0, 1, 0, 0, 0, 0, 0, 0, 0}, [](DWORD* v) { v[5] = 2; v[6] = 2; }},
      {"Interleaved 2 of 5 W3 alone, single length", 57, 28, nullptr, {4, 20, 0, 1, 0, 0, 0, 0, 0, 0},
       [](DWORD* v) { v[2] = 2; v[5] = 1; }},
      {"Code 11", 58, 55, [](DWORD* v) { v[3] = 1; }, {0, 0, 0, -1, 1, 0, 0, 0, 0, 0},
       [](DWORD* v) { v[2] = 1; v[3] = 2; }},
      {"Code 11 one", 58, 55, [](DWORD* v) { v[3] = 2; }, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, [](DWORD* v) { v[3] = 1; }},
      {"Code 93", 59, 24, [](DWORD* v) { v[2] = 1; }, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0}, [](DWORD* v) { v[2] = 4; }},
      {"Code 93 W0 0 changes nothing", 59, 24, [](DWORD* v) { v[2] = 1; }, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
      {"PDF417", 64, 34, nullptr, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, [](DWORD* v) { v[10] = 1; }},
      {"a code of no operation", 70, 20, nullptr, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, nullptr},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.name);
    qx::devices::UseBarcodeModel(true);
    // The raw interface is switched off so that the settings can only be changed through the
    // configuration records compared below.
    qx::devices::SetBarcodeModelInterfaces(true, true, false);
    const BarcodeConfigValues before = ModelValues(c.getMethod, c.reader);
    qx::devices::SetBarcodeModelValues(c.getMethod, before);
    ASSERT_TRUE(Initialize());
    TakeBarcodeModelEvents();
    DecoderParameters parameters{};
    std::copy(c.w.begin(), c.w.end(), parameters.values);
    ASSERT_TRUE(x_.SetDecoderParameters(c.code, &parameters));
    const auto sets = EventsOf(Event::kConfigSet, TakeBarcodeModelEvents());
    // The expected record starts as a copy of the values before, so each entry that the row does
    // not mention must come out unchanged.
    BarcodeConfigValues expected = before;
    if (c.expected) c.expected(expected.value);
    const BarcodeConfigValues after = qx::devices::BarcodeModelValues(c.getMethod);
    EXPECT_EQ(std::vector<DWORD>(after.value, after.value + 18), std::vector<DWORD>(expected.value, expected.value + 18));
    // A change must reach the reader as one write, however many entries of the record it touches.
    EXPECT_EQ(sets.size(), c.expected ? 1u : 0u);
    x_.Shutdown();
  }
  EXPECT_FALSE(x_.SetDecoderParameters(55, nullptr));
}

TEST_F(OrmiscanTest, LengthsFoldIntoTheReadersThreeBytes) {
  // Two given lengths become up to three even ones. 7 is rounded down to 6, so 7 and 10 give 6, 8,
  // 10; 4 and 6 leave no room for a third step, and the last is repeated. 4 to 20 is too wide for
  // three lengths, so the single length 4 is set.
  struct Case {
    LONG w0, w1;
    bool discrete;
    // The bytes have limits at both ends: 0 and negative lengths become 2, and 300 and 260 both
    // become 254.
    std::vector<BYTE> bytes;  // the reader's after
    DWORD number;
  } const cases[] = {
      {7, 10, true, {6, 8, 10}, 3},  {4, 20, false, {4, 0, 0}, 1}, {0, 0, false, {2, 0, 0}, 1},
      {4, 8, true, {4, 6, 8}, 3},    {4, 6, true, {4, 6, 6}, 3},   {10, 4, true, {10, 4, 4}, 3},
      {6, 6, true, {6, 6, 6}, 3},    {9, 0, false, {8, 0, 0}, 1},  {-3, 5000, false, {2, 0, 0}, 1},
      {300, 260, true, {254, 254, 254}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w0 << "," << c.w1);
    qx::devices::UseBarcodeModel(true);
    ASSERT_TRUE(Initialize());
    DecoderParameters parameters{};
    parameters.values[0] = c.w0;
    parameters.values[1] = c.w1;
    ASSERT_TRUE(x_.SetDecoderParameters(56, &parameters));  // Standard 2 of 5
    const BarcodeConfigValues after = qx::devices::BarcodeModelValues(38);
    // In this record entry 4 tells whether the lengths are separate ones and entry 6 how many are
    // used, 3 or 1.
    EXPECT_EQ(after.value[4], DWORD(c.discrete));
    EXPECT_EQ(std::vector<BYTE>(after.lengths, after.lengths + 3), c.bytes);
    EXPECT_EQ(after.value[6], c.number);
    TakeBarcodeModelEvents();
    // The same record again writes nothing.
    ASSERT_TRUE(x_.SetDecoderParameters(56, &parameters));
    EXPECT_TRUE(EventsOf(Event::kConfigSet, TakeBarcodeModelEvents()).empty());
    x_.Shutdown();
  }
}

TEST_F(OrmiscanTest, CodabarReadAndWrittenBackChangesNothing) {
  // Both values are tried because the get and the set must read W4 in the same sense. If one of
  // them reversed it, a client that only reads a record and writes it back would flip the setting
  // each time.
  for (DWORD value2 : {0u, 1u}) {
    SCOPED_TRACE(value2);
    qx::devices::UseBarcodeModel(true);
    qx::devices::SetBarcodeModelValues(22, ModelValues(22, [&](DWORD* v) { v[2] = value2; v[3] = 1; }));
    ASSERT_TRUE(Initialize());
    DecoderParameters parameters{};
    ASSERT_TRUE(x_.GetDecoderParameters(54, &parameters));
    // W4 follows value 2 directly, without the reversal that UPC-A's W4 has.
    EXPECT_EQ(parameters.values[4], LONG(value2));
    TakeBarcodeModelEvents();
    ASSERT_TRUE(x_.SetDecoderParameters(54, &parameters));
    EXPECT_EQ(qx::devices::BarcodeModelValues(22).value[2], value2);
    // The lengths fold to a single length 2 from a record without them.
    EXPECT_EQ(qx::devices::BarcodeModelValues(22).lengths[0], 2);
    // W4 given as the get gives it sets value 2 in the same sense.
    parameters.values[4] = LONG(!value2);
    ASSERT_TRUE(x_.SetDecoderParameters(54, &parameters));
    EXPECT_EQ(qx::devices::BarcodeModelValues(22).value[2], DWORD(!value2));
    x_.Shutdown();
  }
}

TEST_F(OrmiscanTest, UpcE1WritesNothingAndSaysWhy) {
  qx::devices::SetBarcodeModelValues(42, ModelValues(42, [](DWORD* v) { v[10] = 0; }));
  ASSERT_TRUE(Initialize());
  // Empties the debug output first, so the comparison below sees the lines of this one call only.
  qx::core::TakeDebugOutput();
  TakeBarcodeModelEvents();
  DecoderParameters parameters{};
  // The reader has 0 in entry 10, so W2 = 1 asks for a real change. A write for UPC_E1 would
  // therefore be seen.
  parameters.values[2] = 1;
  // The call still answers TRUE. The debug line is the only sign that nothing was written.
  EXPECT_TRUE(x_.SetDecoderParameters(49, &parameters));
  EXPECT_TRUE(EventsOf(Event::kConfigSet, TakeBarcodeModelEvents()).empty());
  EXPECT_EQ(qx::core::TakeDebugOutput(),
            (std::vector<std::string>{"Ormiscan: the UPC-E parameters of UPC_E1 (49) are those of UPC_E0 "
                                      "(48) and are written with UPC_E0; nothing was written for UPC_E1."}));
  // The same record under code 48 is written, which shows that the record itself was a valid
  // change.
  EXPECT_TRUE(x_.SetDecoderParameters(48, &parameters));
  EXPECT_EQ(qx::devices::BarcodeModelValues(42).value[10], 1u);
}

TEST_F(OrmiscanTest, Code128AndMicroPdfUseRawSettingsWhereTheReaderHasThem) {
  // The raw setting is 0 while the configuration values for Code 128 are 1, so the answer shows
  // which of the two was read.
  qx::devices::SetBarcodeModelRaw(0x4342, 0);
  qx::devices::SetBarcodeModelRaw(0x4C45, 255);
  qx::devices::SetBarcodeModelValues(26, ModelValues(26, [](DWORD* v) { v[2] = 1; v[3] = 1; }));
  ASSERT_TRUE(Initialize());
  DecoderParameters code128{}, micro{};
  ASSERT_TRUE(x_.GetDecoderParameters(60, &code128));
  EXPECT_EQ(code128.values[3], 0);  // the raw setting, not Code 128's values
  EXPECT_EQ(code128.values[6], 0);
  ASSERT_TRUE(x_.GetDecoderParameters(69, &micro));
  EXPECT_EQ(micro.values[2], 255);
  code128.values[3] = 1;
  micro.values[2] = 0;
  TakeBarcodeModelEvents();
  ASSERT_TRUE(x_.SetDecoderParameters(60, &code128));
  ASSERT_TRUE(x_.SetDecoderParameters(69, &micro));
  EXPECT_EQ(qx::devices::BarcodeModelRaw(0x4342), 1);
  EXPECT_EQ(qx::devices::BarcodeModelRaw(0x4C45), 255);  // not supported: kept
  // Two sets were made but only one raw write is expected, because the setting that reads 255 is
  // left alone.
  EXPECT_EQ(EventsOf(Event::kRawWrite, TakeBarcodeModelEvents()).size(), 1u);
  x_.Shutdown();

  // Without the raw interface the same calls must fall back to the configuration record, so W3 and
  // W6 now read its entries 2 and 3, which are both 1.
  qx::devices::SetBarcodeModelInterfaces(true, true, false);
  ASSERT_TRUE(Initialize());
  ASSERT_TRUE(x_.GetDecoderParameters(60, &code128));
  EXPECT_EQ(code128.values[3], 1);
  EXPECT_EQ(code128.values[6], 1);
  code128.values[6] = 0;
  ASSERT_TRUE(x_.SetDecoderParameters(60, &code128));
  // W6 is written back to entry 3, the same entry it was read from.
  EXPECT_EQ(qx::devices::BarcodeModelValues(26).value[3], 0u);
}

// Unlike the global parameters, which answer at any time, the five decoder calls are refused
// before ScnInitialize.
TEST_F(OrmiscanTest, DecoderCallsNeedAnOpenReader) {
  DecoderList list{};
  DecoderParameters parameters{};
  EXPECT_FALSE(x_.GetSupportedDecoders(&list));
  EXPECT_FALSE(x_.GetEnabledDecoders(&list));
  EXPECT_FALSE(x_.SetEnabledDecoders(&list));
  EXPECT_FALSE(x_.GetDecoderParameters(55, &parameters));
  EXPECT_FALSE(x_.SetDecoderParameters(55, &parameters));
  // The calls are refused before they reach the model, so it has recorded nothing.
  EXPECT_TRUE(TakeBarcodeModelEvents().empty());
}

}  // namespace

// ---- On a serial scanner: a socat pty pair --------------------------------------------

class OrmiscanPtyTest : public OrmiscanTest {
 protected:
  void SetUp() override {
    // The base class comes first because it loads the library and selects the model and the manual
    // clock. Both are then changed before any Initialize, since bytes on a pty arrive in real time
    // and a clock that stands still would hold up the library's waits.
    OrmiscanTest::SetUp();
    qx::devices::UseBarcodeModel(false);
    qx::time::UseRealClock();
    qx::devices::ResetSerialForTest();
    // A failure here leaves SetUp, and GoogleTest then skips the test's body, so no test runs
    // without a device name.
    if (!pty_.Start(qx::test::MakeScratchFolder("ormiscan")))
      GTEST_FAIL() << "socat (Debian package socat) is needed for a pty pair";
    // Names the pty's client end as the scanner's device, which the library picks up at its next
    // open.
    SetDeviceName(qx::WidenUtf8(pty_.ClientEnd()).c_str());
  }
  void TearDown() override {
    // The base class shuts the library down and releases it, which must come before the serial
    // state under it is reset.
    OrmiscanTest::TearDown();
    qx::devices::ResetSerialForTest();
  }
  // Stores raw bytes under a key and type of the caller's choice. The tests call it before
  // Initialize, so that the values are there when the reader opens.
  static void SetScannerValue(const char16_t* key, const char16_t* name, DWORD type, const void* data,
                              DWORD size) {
    HKEY handle;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(handle, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(handle);
  }
  std::vector<DeliveredScan> WaitForScans(size_t count) {
    std::vector<DeliveredScan> scans;
    // Scans may arrive over several rounds, so each round moves what came into one list. The
    // result of the wait is not checked: after a time-out the caller gets the scans there are, and
    // its comparison shows which one is missing.
    PumpUntil([&] {
      for (DeliveredScan& scan : TakeScans()) scans.push_back(std::move(scan));
      return scans.size() >= count;
    });
    return scans;
  }

  qx::test::PtyPair pty_;
};

constexpr char16_t kScannerKeyPath[] = u"SOFTWARE\\Quorvane\\Sablirox\\Scanner";
constexpr char16_t kSettingsKeyPath[] = u"SOFTWARE\\Quorvane\\Sablirox\\Scanner\\Settings";

TEST_F(OrmiscanPtyTest, LabelsTakeTheirCodeFromTheAimPrefixWithCodeIdentifiersOn) {
  ASSERT_TRUE(Initialize());
  ASSERT_TRUE(SetParameter(0, 1));
  SetParameter(39, 1);  // no off time after a label: the next one follows at once
  ASSERT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  // The labels end in CR LF or in LF alone, and neither ending is part of the data. The second has
  // no prefix and so gives 242, while the first and third take 60 and 76 from theirs.
  pty_.Write("]C0ABC123\r\n0123456789\r\n]e0(01)0950\n");
  EXPECT_EQ(WaitForScans(3),
            (std::vector<DeliveredScan>{{60, "]C0ABC123"}, {242, "0123456789"}, {76, "]e0(01)0950"}}));
}

TEST_F(OrmiscanPtyTest, AReaderThatSendsAimIdentifiersIsStrippedAfterAClose) {
  // The mode is stored as four bytes with the lowest first, so these bytes stand for the number 2.
  const BYTE mode[4] = {2, 0, 0, 0};  // the scanner prefixes AIM identifiers
  SetScannerValue(kSettingsKeyPath, u"CodeIdentifierMode", REG_BINARY, mode, sizeof mode);
  ASSERT_TRUE(Initialize());
  BYTE value = 0;
  // Reading parameter 0 makes the library notice the scanner's mode. The close after it writes
  // that mode back and turns stripping on.
  ASSERT_TRUE(x_.GetGlobalParameter(0, &value));
  EXPECT_EQ(value, 1);
  ASSERT_TRUE(x_.SetScannerState(SCNS_PAUSED_RELEASED));
  ASSERT_TRUE(Initialize());
  ASSERT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  // The code 60 still comes from the prefix, although the prefix is no longer part of the data.
  pty_.Write("]C0ABC123\r\n");
  EXPECT_EQ(WaitForScans(1), (std::vector<DeliveredScan>{{60, "ABC123"}}));
}

TEST_F(OrmiscanPtyTest, BytesWrittenWhileTheReaderIsOffAreDropped) {
  ASSERT_TRUE(Initialize());
  const uint64_t before = qx::devices::BarcodeBytesTaken();
  pty_.Write("EARLY\r\n");
  // "EARLY" and its CR LF are 7 bytes. Waiting until they have been taken makes sure they are
  // dropped while the reader is off; otherwise they could still be on the line when it is switched
  // on and arrive as a label.
  ASSERT_TRUE(PumpUntil([&] { return qx::devices::BarcodeBytesTaken() >= before + 7; }));
  ASSERT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  pty_.Write("LATE\r\n");
  EXPECT_EQ(WaitForScans(1), (std::vector<DeliveredScan>{{242, "LATE"}}));
}

TEST_F(OrmiscanPtyTest, TheTriggerStringsArriveAtTheOtherEnd) {
  // The sizes 4 and 5 leave out the terminator, so no zero byte is sent to the scanner after the
  // text.
  SetScannerValue(kScannerKeyPath, u"TriggerOn", REG_BINARY, "<ON>", 4);
  SetScannerValue(kScannerKeyPath, u"TriggerOff", REG_BINARY, "<OFF>", 5);
  ASSERT_TRUE(Initialize());
  ASSERT_TRUE(x_.SetScannerState(SCNS_READY_TO_SCAN));
  EXPECT_EQ(pty_.Read(10), "<OFF><OFF>");  // the stop before a start lets go twice
  x_.ScanKeyPressed();
  // A press lets go before it pulls, so 5 + 4 = 9 bytes are expected.
  EXPECT_EQ(pty_.Read(9), "<OFF><ON>");
  x_.ScanKeyPressed();
  x_.ScanKeyReleased();
  // The second press sent nothing, so the next bytes on the line are those of the release.
  EXPECT_EQ(pty_.Read(5), "<OFF>");
  // Listens a little longer to make sure that the release was sent only once.
  EXPECT_EQ(pty_.ReadFor(50), "");
}

TEST_F(OrmiscanPtyTest, TheLineIsTheScannerKeys) {
  const DWORD baud = 38400;
  // The line's settings are stored before Initialize, and the terminal is asked afterwards for
  // what was applied.
  SetScannerValue(kScannerKeyPath, u"BaudRate", REG_DWORD, &baud, sizeof baud);
  const DWORD stopBits = TWOSTOPBITS;
  SetScannerValue(kScannerKeyPath, u"StopBits", REG_DWORD, &stopBits, sizeof stopBits);
  ASSERT_TRUE(Initialize());
  const std::string stty = pty_.Stty();
  // stty prints cstopb for two stop bits and -cstopb for one. The full output is added to a
  // failure, so the actual settings can be read there.
  EXPECT_TRUE(qx::test::Stty_has(stty, "38400")) << stty;
  EXPECT_TRUE(qx::test::Stty_has(stty, "cstopb")) << stty;
}
