// The bar-code reader: how a serial scanner's bytes become labels, the
// serial scanner on a socat pty pair (names, line, trigger strings,
// disabled reads, cancels, long labels, the registry's configuration
// values) and the model's reads and cancels on the manual clock.
#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/devices/barcode_framing.h"
#include "tests/platform/kernel/waiter.h"
#include "tests/support/device_test.h"
#include "tests/support/pty_pair.h"

namespace {

using qx::devices::BarcodeLabel;
using qx::devices::BarcodeLabelFramer;
using qx::test::Eventually;
using qx::test::PtyPair;
using qx::test::Stty_has;
using qx::test::Waiter;

// Both the serial tests and the model tests expect this result from a read that a cancel ended.
const HRESULT kCancelled = Hresult_from_win32(ERROR_OPERATION_ABORTED);

// ---- Framing -------------------------------------------------------------------

struct Chunk {
  // What one read of the port brought; a label may be spread over several chunks, and a chunk may
  // hold several labels.
  std::string bytes;
  // When the bytes came, in milliseconds on a 32-bit count that may wrap.
  DWORD tick;
};

struct FramingCase {
  const char* name;
  std::vector<Chunk> chunks;
  DWORD idleTick;  // a last look without bytes
  std::vector<std::string> labels;
};

// Feeds the chunks to a new framer in order and then lets it look at the clock once. Labels with a
// line end come out of Feed; a label without one comes out of a later Feed after a pause, or out
// of the final Idle, so an idleTick that is too early leaves it out.
std::vector<BarcodeLabel> Frame(const std::vector<Chunk>& chunks, DWORD idleTick) {
  BarcodeLabelFramer framer;
  std::vector<BarcodeLabel> labels;
  for (const Chunk& chunk : chunks) {
    framer.Feed(reinterpret_cast<const uint8_t*>(chunk.bytes.data()), chunk.bytes.size(), chunk.tick,
                &labels);
  }
  framer.Idle(idleTick, &labels);
  return labels;
}

TEST(BarcodeFraming, LabelsEndAtCrLfCrLfOrFiftyMillisecondsOfSilence) {
  // The limit of 50 ms is inclusive and starts again with each chunk: AB at 0 and CD at 49 are one
  // label that ends at 99 and not yet at 98. In the wrapping case the step from 0xFFFFFFF0 to 0x10
  // is 32 ms, so CD still joins AB, and from 0x10 to 0x42 is exactly 50 ms, which ends the label.
  // This holds only while differences are taken in unsigned 32-bit arithmetic.
  const FramingCase cases[] = {
      {"CR", {{"ABC\r", 0}}, 1000, {"ABC"}},
      {"LF", {{"ABC\n", 0}}, 1000, {"ABC"}},
      {"CR LF is one end", {{"ABC\r\nDEF\r\n", 0}}, 1000, {"ABC", "DEF"}},
      {"CR LF split between reads", {{"ABC\r", 0}, {"\nDEF\n", 5}}, 1000, {"ABC", "DEF"}},
      {"LF CR ends twice but makes no empty label", {{"A\n\rB\n", 0}}, 1000, {"A", "B"}},
      {"ends alone make nothing", {{"\r\n\r\r\n\n", 0}}, 1000, {}},
      {"silence of 50 ms", {{"XYZ", 0}}, 50, {"XYZ"}},
      {"49 ms is not yet silence", {{"XYZ", 0}}, 49, {}},
      {"a pause parts a label", {{"AB", 0}, {"CD\r", 60}}, 1000, {"AB", "CD"}},
      {"bytes within 50 ms belong together", {{"AB", 0}, {"CD", 49}}, 99, {"ABCD"}},
      {"the silence counts from the last byte", {{"AB", 0}, {"CD", 49}}, 98, {}},
      {"a late LF after CR ends nothing", {{"A\r", 0}, {"\nB\r", 100}}, 1000, {"A", "B"}},
      {"the tick count wraps", {{"AB", 0xFFFFFFF0u}, {"CD", 0x10}}, 0x42, {"ABCD"}},
  };
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> labels;
    for (const BarcodeLabel& label : Frame(c.chunks, c.idleTick)) {
      EXPECT_FALSE(label.cut);
      labels.push_back(label.data);
    }
    // Comparing whole lists also catches an extra label, such as an empty one made between CR and
    // LF.
    EXPECT_EQ(labels, c.labels);
  }
}

TEST(BarcodeFraming, ALabelOverFortyThousandBytesIsCutAndItsRestDropped) {
  // Five bytes over the limit. They must vanish up to the CR; if they were kept they would come
  // out as a label of their own or in front of Y.
  const std::string longLabel(40005, 'x');
  const auto labels = Frame({{longLabel + "\rY\n", 0}}, 1000);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].data, std::string(40000, 'x'));
  EXPECT_TRUE(labels[0].cut);
  EXPECT_EQ(labels[1].data, "Y");
  EXPECT_FALSE(labels[1].cut);

  // Exactly at the limit nothing is lost, so the label is not marked as cut.
  const auto exact = Frame({{std::string(40000, 'z') + "\n", 0}}, 1000);
  ASSERT_EQ(exact.size(), 1u);
  EXPECT_FALSE(exact[0].cut);
}

TEST(BarcodeFraming, SilenceLeftCountsDownFromTheLastByte) {
  BarcodeLabelFramer framer;
  std::vector<BarcodeLabel> labels;
  // With no bytes held there is no moment to wake up for, and INFINITE can be handed to a wait as
  // it stands.
  EXPECT_EQ(framer.SilenceLeft(0), INFINITE);
  framer.Feed(reinterpret_cast<const uint8_t*>("A"), 1, 100, &labels);
  // The byte came at 100, so its silence is over at 150: 50 ms are left at 100 and 20 at 130. At
  // 200 the answer stays at 0, where a plain unsigned subtraction would wrap to a huge wait.
  EXPECT_EQ(framer.SilenceLeft(100), 50u);
  EXPECT_EQ(framer.SilenceLeft(130), 20u);
  EXPECT_EQ(framer.SilenceLeft(200), 0u);
  // Reset forgets the held A as well as its deadline, so the Idle long after finds nothing to end.
  framer.Reset();
  EXPECT_EQ(framer.SilenceLeft(200), INFINITE);
  framer.Idle(1000, &labels);
  EXPECT_TRUE(labels.empty());
}

// ---- Reader objects ------------------------------------------------------------

class Reader {
 public:
  // Owns the reader handle for the length of a test. The fatal ASSERT macros of gtest cannot be
  // used in a constructor, so a failed create is only recorded and handle_ may stay null.
  Reader() { EXPECT_EQ(BarcodeReaderCreate(u"Corvala.BarCodeReader", &handle_), S_OK); }
  ~Reader() {
    if (handle_) CloseHandle(handle_);
  }
  HANDLE handle() const { return handle_; }
  // Hands back the raw result, so that a test can expect a failure and then open the same object
  // again under another name.
  HRESULT Open(const char16_t* device) { return BarcodeReaderOpen(handle_, device, 1); }
  HRESULT Enable(DWORD value) {
    return BarcodeReaderSetAttribute(handle_, kBarcodeEnableAttribute, &value, sizeof value);
  }
  // A read: its result, the data and the reader's symbology id.
  struct Result {
    HRESULT result;
    std::string data;
    DWORD id;
  };
  // A timeoutMs of 0 waits without end, so a test that expects no label has to pass a small number
  // instead. The size is that of the caller's buffer and may be smaller than the label.
  Result Read(DWORD timeoutMs, DWORD size = 40000) {
    std::string buffer(size, '\0');
    BarcodeReadInfo info{};
    info.size = sizeof info;
    // Filled with a number the tests don't expect, so an id of 0 in the result shows that the call
    // wrote it.
    info.symbologyId = 0xFFFF;
    DWORD read = 0;
    const HRESULT result =
        BarcodeReaderRead(handle_, reinterpret_cast<BYTE*>(buffer.data()), size, &read, &info, timeoutMs);
    // Cuts the buffer down to the bytes reported; since read starts at 0, a call that fails
    // without setting it gives empty data.
    buffer.resize(read);
    return {result, buffer, info.symbologyId};
  }
  // The cancel isn't tied to reads made through this object: the tests call it on one reader to
  // end a read on another.
  HRESULT Cancel() {
    const WORD zero16 = 0;
    const DWORD zero32 = 0;
    return BarcodeReaderCancelRead(handle_, 1, &zero16, &zero32);
  }

 private:
  HANDLE handle_ = nullptr;
};

TEST(BarcodeReader, OnlyTheReaderClassIsKnownAndCallsNeedAnOpenReader) {
  HANDLE handle = nullptr;
  EXPECT_EQ(BarcodeReaderCreate(u"Other.Reader", &handle), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(handle, nullptr);
  // Created but not opened. Attribute, read and trigger calls must all say so, and the read must
  // do it with this error instead of running into its time-out.
  Reader reader;
  DWORD value = 7;
  EXPECT_EQ(BarcodeReaderGetAttribute(reader.handle(), kBarcodeEnableAttribute, &value, 4),
            Hresult_from_win32(ERROR_NOT_READY));
  EXPECT_EQ(reader.Read(10).result, Hresult_from_win32(ERROR_NOT_READY));
  EXPECT_EQ(BarcodeReaderSoftwareTrigger(reader.handle(), 1), Hresult_from_win32(ERROR_NOT_READY));
  // The handle is judged before the other arguments, which are null here too.
  EXPECT_EQ(BarcodeReaderRead(nullptr, nullptr, 0, nullptr, nullptr, 0), Hresult_from_win32(ERROR_INVALID_HANDLE));
}

// ---- The serial scanner on a pty -------------------------------------------------

constexpr WCHAR kScannerKey[] = u"SOFTWARE\\Quorvane\\Sablirox\\Scanner";

// The test plays the scanner: it writes at its own end of a pty pair, while the reader opens the
// client end as its serial port. Readers opened as "default" get that port because SetUp names it
// as the scanner's.
class BarcodeSerialTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // Serial and reader state live outside the fixture, so both are cleared before the new port is
    // named.
    qx::devices::ResetSerialForTest();
    qx::devices::ResetBarcodeForTest();
    // A missing socat fails the test instead of skipping it; the fatal failure also keeps gtest
    // from running the test's body.
    if (!pty_.Start(qx::test::MakeScratchFolder("barcode")))
      GTEST_FAIL() << "socat (Debian package socat) is needed for a pty pair";
    qx::devices::SetScannerPort(pty_.ClientEnd());
  }
  void TearDown() override {
    // The reader works on top of the serial port, so it is let go first and the port after it.
    qx::devices::ResetBarcodeForTest();
    qx::devices::ResetSerialForTest();
    DeviceTest::TearDown();
  }
  // Size counts bytes, and for a REG_SZ value it includes the closing null. An ASSERT in here ends
  // only this helper, not the test that called it. Tests write these values before they open the
  // reader that is to use them.
  static void SetScannerValue(const char16_t* name, DWORD type, const void* data, DWORD size) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kScannerKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static void SetScannerDword(const char16_t* name, DWORD value) {
    SetScannerValue(name, REG_DWORD, &value, sizeof value);
  }
  // Writes at the test's end and waits until the reader's pump took it all.
  void WriteAndWaitTaken(const std::string& bytes) {
    // The count is taken before the write. Taken afterwards it could already hold some of the new
    // bytes, and the wait would then ask for more than will ever come.
    const uint64_t before = qx::devices::BarcodeBytesTaken();
    pty_.Write(bytes);
    // Bytes count as taken even while the reader is disabled and drops them, so the helper works
    // in either state.
    ASSERT_TRUE(Eventually([&] { return qx::devices::BarcodeBytesTaken() >= before + bytes.size(); }));
  }

  PtyPair pty_;
};

TEST_F(BarcodeSerialTest, LabelsWrittenAtThePtyAreReadUnderEveryName) {
  // Gives COM7: the same pty as the scanner port, so all four names lead to one device; the pairs
  // also show that case doesn't matter.
  qx::devices::SetComPortPath(7, pty_.ClientEnd());
  const char16_t* names[] = {u"default", u"DEFAULT", u"COM7:", u"com7:"};
  for (const char16_t* name : names) {
    SCOPED_TRACE(qx::NarrowUtf8(name));
    Reader reader;
    ASSERT_EQ(reader.Open(name), S_OK);
    ASSERT_EQ(reader.Enable(1), S_OK);
    // Two labels in one write: the second has to be kept for the next read, and the characters in
    // front of ABC123 stay part of the data.
    pty_.Write("]C0ABC123\r\n0123456789\n");
    auto first = reader.Read(0);
    EXPECT_EQ(first.result, S_OK);
    EXPECT_EQ(first.data, "]C0ABC123");
    EXPECT_EQ(first.id, 0u);  // a serial scanner names no symbology
    EXPECT_EQ(reader.Read(0).data, "0123456789");
  }
  // The path of a host terminal is taken as a device name too, without a COM number set for it.
  Reader byPath;
  const std::u16string path = qx::WidenUtf8(pty_.ClientEnd());
  ASSERT_EQ(byPath.Open(path.c_str()), S_OK);
  ASSERT_EQ(byPath.Enable(1), S_OK);
  pty_.Write("PATH\r");
  EXPECT_EQ(byPath.Read(0).data, "PATH");
}

TEST_F(BarcodeSerialTest, ALabelWithoutAnEndEndsAfterSilence) {
  Reader reader;
  ASSERT_EQ(reader.Open(u"default"), S_OK);
  ASSERT_EQ(reader.Enable(1), S_OK);
  pty_.Write("NOEND");
  // Neither CR nor LF was sent, so this endless read returns only because 50 ms of silence close
  // the label.
  EXPECT_EQ(reader.Read(0).data, "NOEND");
}

TEST_F(BarcodeSerialTest, NamesThatAreNoPortFailToOpen) {
  qx::devices::SetScannerPort("");
  // The environment variable can name the scanner port as well, so it has to go before "default"
  // can fail.
  unsetenv("QX_SCANNER_PORT");
  const HRESULT notFound = Hresult_from_win32(ERROR_FILE_NOT_FOUND);
  const char16_t* names[] = {u"default", u"scanner", u"COM9:", u"/no/such/tty", u""};
  for (const char16_t* name : names) {
    SCOPED_TRACE(qx::NarrowUtf8(name));
    Reader reader;
    EXPECT_EQ(reader.Open(name), notFound);
    // A failed open leaves the reader as it was when created: the read reports that it is not
    // ready, not a time-out.
    EXPECT_EQ(reader.Read(1).result, Hresult_from_win32(ERROR_NOT_READY));
  }
  // Set after the failures above and still found, so the variable is looked up when a reader
  // opens.
  setenv("QX_SCANNER_PORT", pty_.ClientEnd().c_str(), 1);
  Reader fromEnvironment;
  EXPECT_EQ(fromEnvironment.Open(u"default"), S_OK);
  // The environment belongs to the whole process, so the variable must not stay for later tests.
  unsetenv("QX_SCANNER_PORT");
}

TEST_F(BarcodeSerialTest, BytesThatComeWhileDisabledAreDropped) {
  Reader reader;
  ASSERT_EQ(reader.Open(u"default"), S_OK);
  // Without the wait these bytes could still be in the pty when the reader is enabled below, and
  // would then count as a label.
  WriteAndWaitTaken("NEVER\r\n");  // enable is 0 after opening
  ASSERT_EQ(reader.Enable(1), S_OK);
  // Leaves one finished label that nobody has read and the start of another, so that disabling has
  // both kinds to drop.
  WriteAndWaitTaken("KEPT\r\nHALF");
  ASSERT_EQ(reader.Enable(0), S_OK);  // drops the label not read and the half one
  WriteAndWaitTaken("GONE\r\n");
  ASSERT_EQ(reader.Enable(1), S_OK);
  pty_.Write("LAST\r\n");
  // No other label may come first: NEVER, KEPT or GONE would show a missed drop, and HALFLAST a
  // half label that survived.
  EXPECT_EQ(reader.Read(0).data, "LAST");
}

TEST_F(BarcodeSerialTest, TheTriggerSendsTheConfiguredStrings) {
  // The hex escape stops at T, which is no hex digit, so these are three bytes. The size is given
  // because a binary value has no closing null to count.
  SetScannerValue(u"TriggerOn", REG_BINARY, "\x16T\r", 3);
  const std::u16string off = u"\x16U\r";
  // Three characters and the closing null at two bytes each make 8 bytes. Only three bytes arrive
  // at the pty below, so the text is narrowed and its null is not sent.
  SetScannerValue(u"TriggerOff", REG_SZ, off.c_str(), DWORD((off.size() + 1) * sizeof(WCHAR)));
  Reader reader;
  ASSERT_EQ(reader.Open(u"default"), S_OK);
  EXPECT_EQ(BarcodeReaderSoftwareTrigger(reader.handle(), 1), S_OK);
  EXPECT_EQ(pty_.Read(3), "\x16T\r");
  EXPECT_EQ(BarcodeReaderSoftwareTrigger(reader.handle(), 0), S_OK);
  EXPECT_EQ(pty_.Read(3), "\x16U\r");
}

TEST_F(BarcodeSerialTest, WithoutTriggerStringsTheTriggerSendsNothing) {
  Reader reader;
  ASSERT_EQ(reader.Open(u"default"), S_OK);
  EXPECT_EQ(BarcodeReaderSoftwareTrigger(reader.handle(), 1), S_OK);
  EXPECT_EQ(BarcodeReaderSoftwareTrigger(reader.handle(), 0), S_OK);
  // Both trigger calls succeed with no strings set; the 100 ms give bytes that were sent all the
  // same time to arrive.
  EXPECT_EQ(pty_.ReadFor(100), "");
}

TEST_F(BarcodeSerialTest, TheLineComesFromTheScannerKey) {
  {
    // The block closes this reader before the values change, so that the next open sets up the
    // line anew. With no values in the key the line is 9600 baud with one stop bit and no RTS/CTS
    // flow control.
    Reader reader;
    ASSERT_EQ(reader.Open(u"default"), S_OK);
    const std::string stty = pty_.Stty();
    EXPECT_TRUE(Stty_has(stty, "9600")) << stty;
    EXPECT_TRUE(Stty_has(stty, "-cstopb")) << stty;
    EXPECT_TRUE(Stty_has(stty, "-crtscts")) << stty;
  }
  // Each value differs from what the first open used, so a setting that is not read from the key
  // shows up below.
  SetScannerDword(u"BaudRate", 19200);
  SetScannerDword(u"ByteSize", 7);
  SetScannerDword(u"Parity", EVENPARITY);
  SetScannerDword(u"StopBits", TWOSTOPBITS);
  Reader reader;
  ASSERT_EQ(reader.Open(u"default"), S_OK);
  const std::string stty = pty_.Stty();
  EXPECT_TRUE(Stty_has(stty, "19200")) << stty;
  EXPECT_TRUE(Stty_has(stty, "cstopb")) << stty;
  // A pty keeps 8 bits without parity; the line asked for is recorded.
  const auto line = qx::devices::LastLineSettings(qx::devices::HostTtyPortNumber(pty_.ClientEnd()));
  EXPECT_EQ(line.baud, 19200u);
  EXPECT_EQ(line.dataBits, 7);
  EXPECT_EQ(line.parity, EVENPARITY);
  EXPECT_EQ(line.stopBits, TWOSTOPBITS);
  // The test writes no value for parity checking, so it has to come from the way the reader sets
  // up the port.
  EXPECT_TRUE(line.parityCheck);
}

TEST_F(BarcodeSerialTest, ReaderObjectsShareThePortAndACancelReachesEveryRead) {
  Reader client, thread;
  ASSERT_EQ(client.Open(u"default"), S_OK);
  ASSERT_EQ(thread.Open(u"default"), S_OK);
  ASSERT_EQ(thread.Enable(1), S_OK);
  DWORD enable = 0;
  // Enabled through one object and asked through the other: the attribute belongs to the device,
  // not to the handle.
  ASSERT_EQ(BarcodeReaderGetAttribute(client.handle(), kBarcodeEnableAttribute, &enable, 4), S_OK);
  EXPECT_EQ(enable, 1u);  // one device under both
  pty_.Write("SHARED\r");
  EXPECT_EQ(thread.Read(0).data, "SHARED");

  // Whether the read waits already or is about to: the cancel ends it.
  Waiter blocked([&] { return DWORD(thread.Read(0).result); });
  EXPECT_EQ(client.Cancel(), S_OK);
  EXPECT_EQ(HRESULT(blocked.Join()), kCancelled);
}

TEST_F(BarcodeSerialTest, ACancelWithNoReadWaitingEndsTheNextReadUntilAReaderOpens) {
  Reader client, thread;
  ASSERT_EQ(client.Open(u"default"), S_OK);
  ASSERT_EQ(thread.Open(u"default"), S_OK);
  ASSERT_EQ(client.Cancel(), S_OK);
  EXPECT_EQ(thread.Read(0).result, kCancelled);
  // The first read used the cancel up. A time-out of 1 ms makes this one end by itself, where 0
  // would wait for ever.
  EXPECT_EQ(thread.Read(1).result, BARCODE_E_TIMEOUT);  // taken once

  ASSERT_EQ(client.Cancel(), S_OK);
  Reader next;
  ASSERT_EQ(next.Open(u"default"), S_OK);  // a new reader starts clean
  // This object was open before the new one and still no longer sees the cancel, so a pending
  // cancel is kept for the device and cleared by any open.
  EXPECT_EQ(thread.Read(1).result, BARCODE_E_TIMEOUT);
}

TEST_F(BarcodeSerialTest, ALongLabelIsCutAtFortyThousandBytesAndSaidSo) {
  // The label crosses the pty in many pieces; a busy machine may pause
  // between them for longer than the silence that ends a label, so the
  // clock stands still and only the line ends end the labels.
  qx::time::UseManualClock(0, 5000);
  Reader reader;
  ASSERT_EQ(reader.Open(u"default"), S_OK);
  ASSERT_EQ(reader.Enable(1), S_OK);
  // Throws away what opening and enabling may have logged, so that the count below covers the long
  // label alone.
  qx::core::TakeDebugOutput();
  pty_.Write(std::string(40010, 'L') + "\r\nNEXT\r\n");
  // The buffer has room for more than the 40010 bytes sent, so the loss of the last ten comes from
  // the label limit and not from the caller's size.
  const auto read = reader.Read(0, 50000);
  EXPECT_EQ(read.data, std::string(40000, 'L'));
  EXPECT_EQ(reader.Read(0).data, "NEXT");
  const auto lines = qx::core::TakeDebugOutput();
  // One line for one cut label: neither the dropped bytes nor NEXT may add another.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Bar-code reader: a label longer than 40000 bytes was cut to 40000 bytes.");
}

TEST_F(BarcodeSerialTest, AShortBufferTakesThePartThatFits) {
  Reader reader;
  ASSERT_EQ(reader.Open(u"default"), S_OK);
  ASSERT_EQ(reader.Enable(1), S_OK);
  pty_.Write("ABCDEFGH\r");
  // The buffer holds four of the eight letters, and the label's beginning is what is kept.
  EXPECT_EQ(reader.Read(0, 4).data, "ABCD");
}

TEST_F(BarcodeSerialTest, TheConfigurationLivesInTheRegistry) {
  Reader reader;
  ASSERT_EQ(reader.Open(u"default"), S_OK);
  HANDLE symbology = nullptr, raw = nullptr, extended = nullptr;
  ASSERT_EQ(BarcodeReaderQueryInterface(reader.handle(), BARCODE_SYMBOLOGY_CONFIG, &symbology), S_OK);
  ASSERT_EQ(BarcodeReaderQueryInterface(reader.handle(), BARCODE_EXTENDED_CONFIG, &extended), S_OK);
  ASSERT_EQ(BarcodeReaderQueryInterface(reader.handle(), BARCODE_RAW_CONFIG, &raw), S_OK);

  BarcodeConfigValues values{};
  // In these calls the number for setting is the one for getting plus one: 22 and 23 for Codabar,
  // 26 and 27 for Code 128.
  ASSERT_EQ(BarcodeConfigGet(symbology, 22, &values), S_OK);  // Codabar's defaults
  EXPECT_EQ(values.value[1], 1u);
  // The fields get values that differ from each other where it matters, so that a swapped field or
  // a wrong byte order can't pass the comparison below.
  values.value[1] = 0;
  values.value[2] = 0x01020304;
  values.value[5] = 1;
  values.lengths[0] = 4;
  values.lengths[1] = 6;
  values.lengths[2] = 8;
  values.value[7] = 3;
  ASSERT_EQ(BarcodeConfigSet(symbology, 23, &values), S_OK);
  EXPECT_EQ(BarcodeConfigSet(symbology, 22, &values), E_INVALIDARG);  // a get is no set
  EXPECT_EQ(BarcodeConfigGet(symbology, 44, &values), E_INVALIDARG);  // another interface's

  // The value as a person finds it: seven fields of 4 bytes, little-endian.
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorvane\\Sablirox\\Scanner\\Settings", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  // Larger than the 28 bytes expected, so a value that is too long is caught by its size instead
  // of by a failed query.
  BYTE stored[64] = {};
  DWORD type = 0, size = sizeof stored;
  ASSERT_EQ(RegQueryValueExW(key, u"Codabar", nullptr, &type, stored, &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, DWORD(REG_BINARY));
  // value[1] to value[5] fill the first five fields, so 0x01020304 lies in the second as 4, 3, 2,
  // 1. The sixth field holds the three lengths and a zero byte, and value[7] comes last.
  const BYTE expected[28] = {0, 0, 0, 0, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                             1, 0, 0, 0, 4, 6, 8, 0, 3, 0, 0, 0};
  ASSERT_EQ(size, sizeof expected);
  EXPECT_EQ(std::memcmp(stored, expected, size), 0);

  // A fresh, zeroed record, so what is checked next can only have come from the registry value.
  BarcodeConfigValues back{};
  ASSERT_EQ(BarcodeConfigGet(symbology, 22, &back), S_OK);
  EXPECT_EQ(back.value[2], 0x01020304u);
  EXPECT_EQ(back.lengths[2], 8);
  EXPECT_EQ(back.value[7], 3u);

  // Code 128's fourth value is one byte wide.
  BarcodeConfigValues code128{};
  // One bit too wide on purpose: of 0x1FF only the low byte is stored, and 0xFF comes back.
  code128.value[4] = 0x1FF;
  ASSERT_EQ(BarcodeConfigSet(symbology, 27, &code128), S_OK);
  ASSERT_EQ(BarcodeConfigGet(symbology, 26, &code128), S_OK);
  EXPECT_EQ(code128.value[4], 0xFFu);

  // Raw settings: a 3-byte reply, 0 until written.
  const BYTE command[2] = {0x4C, 0x42};
  BYTE reply[4] = {};
  DWORD length = 0;
  // The reply repeats the two command bytes and adds the setting as its third.
  ASSERT_EQ(BarcodeRawRead(raw, command, 2, reply, 4, &length), S_OK);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(reply[2], 0);
  const BYTE write[3] = {0x4C, 0x42, 1};
  ASSERT_EQ(BarcodeRawWrite(raw, write, 3), S_OK);
  ASSERT_EQ(BarcodeRawRead(raw, command, 2, reply, 4, &length), S_OK);
  EXPECT_EQ(reply[0], 0x4C);
  EXPECT_EQ(reply[1], 0x42);
  EXPECT_EQ(reply[2], 1);
  // A reply of three bytes doesn't fit into two, and a write below that lacks its third byte has
  // no setting to store; both are refused.
  EXPECT_EQ(BarcodeRawRead(raw, command, 2, reply, 2, &length), Hresult_from_win32(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(BarcodeRawWrite(raw, write, 2), E_INVALIDARG);
  CloseHandle(symbology);
  CloseHandle(extended);
  CloseHandle(raw);
}

TEST_F(BarcodeSerialTest, AValueOfAnotherSizeReadsAsTheDefaults) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorvane\\Sablirox\\Scanner\\Settings", 0,
                            nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The bytes are 9 so that a partial read would show: the first field would become 0x09090909
  // instead of its default of 1.
  const BYTE shortValue[5] = {9, 9, 9, 9, 9};
  ASSERT_EQ(RegSetValueExW(key, u"Code39", 0, REG_BINARY, shortValue, sizeof shortValue), ERROR_SUCCESS);
  RegCloseKey(key);
  Reader reader;
  ASSERT_EQ(reader.Open(u"default"), S_OK);
  HANDLE symbology = nullptr;
  ASSERT_EQ(BarcodeReaderQueryInterface(reader.handle(), BARCODE_SYMBOLOGY_CONFIG, &symbology), S_OK);
  BarcodeConfigValues values{};
  ASSERT_EQ(BarcodeConfigGet(symbology, 20, &values), S_OK);
  // The record was zeroed before the call, so the 1 shows that the defaults were really filled in.
  EXPECT_EQ(values.value[1], 1u);
  EXPECT_EQ(values.value[2], 0u);
  CloseHandle(symbology);
}

// ---- The model -------------------------------------------------------------------

class BarcodeModelTest : public qx::test::DeviceTest {
 protected:
  // The model stands in for the serial port, and the clock stands still at tick 5000 until a test
  // moves it, so time-outs can be checked to the millisecond.
  void SetUp() override {
    DeviceTest::SetUp();
    qx::devices::UseBarcodeModel(true);
    qx::time::UseManualClock(0, 5000);
  }
  void TearDown() override {
    qx::devices::ResetBarcodeForTest();
    DeviceTest::TearDown();
  }
};

TEST_F(BarcodeModelTest, ATimedReadEndsWithTheReadersTimeOutCode) {
  Reader reader;
  ASSERT_EQ(reader.Open(u"default"), S_OK);
  ASSERT_EQ(reader.Enable(1), S_OK);
  // The read blocks, so it runs on a thread of its own while this one moves the clock.
  Waiter timed([&] { return DWORD(reader.Read(1000).result); });
  // The clock may only move once the read is waiting. Moved earlier, the 999 ms could pass before
  // the read has set its deadline, and it would then end too late.
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
  qx::time::AdvanceManualClock(999);
  // Moving the clock may wake the read for a look at the time; waiting until it blocks again makes
  // the check for Done meaningful.
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
  EXPECT_FALSE(timed.Done());
  qx::time::AdvanceManualClock(1);
  EXPECT_EQ(HRESULT(timed.Join()), BARCODE_E_TIMEOUT);
}

TEST_F(BarcodeModelTest, ACancelWakesAReadThatWaitsWithoutEnd) {
  Reader client, thread;
  ASSERT_EQ(client.Open(u"default"), S_OK);
  ASSERT_EQ(thread.Open(u"default"), S_OK);
  Waiter blocked([&] { return DWORD(thread.Read(0).result); });
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
  EXPECT_EQ(qx::devices::BarcodeModelReadsWaiting(), 1);
  // A hundred seconds pass without an end, so a time-out of 0 sets no deadline at all.
  qx::time::AdvanceManualClock(100000);
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
  EXPECT_FALSE(blocked.Done());
  EXPECT_EQ(client.Cancel(), S_OK);
  EXPECT_EQ(HRESULT(blocked.Join()), kCancelled);
  // The model's count must drop again once the read is cancelled, or later checks would see a
  // reader that is gone.
  EXPECT_EQ(qx::devices::BarcodeModelReadsWaiting(), 0);
}

TEST_F(BarcodeModelTest, LabelsKeepTheirIdsAndAreDroppedWhileDisabled) {
  // The result says whether the label was taken: not without an open reader, and not while the
  // open one is disabled.
  EXPECT_FALSE(qx::devices::BarcodeModelScan(1, "no reader open"));
  Reader reader;
  ASSERT_EQ(reader.Open(u"default"), S_OK);
  EXPECT_FALSE(qx::devices::BarcodeModelScan(1, "disabled"));
  ASSERT_EQ(reader.Enable(1), S_OK);
  EXPECT_TRUE(qx::devices::BarcodeModelScan(7, "CODE128"));
  // Queued behind the label, so the reads give the label first and the error second.
  qx::devices::BarcodeModelReadError(E_FAIL);
  const auto read = reader.Read(0);
  EXPECT_EQ(read.data, "CODE128");
  EXPECT_EQ(read.id, 7u);
  EXPECT_EQ(reader.Read(0).result, E_FAIL);
}

TEST_F(BarcodeModelTest, OpensCreatesAndInterfacesAnswerAsTold) {
  // The result is tied to one device name, which is why "default" still opens on the same object.
  qx::devices::SetBarcodeModelOpenResult(u"COM4:", E_FAIL);
  // The second of the three interfaces is switched off, and it is the extended one that is refused
  // below.
  qx::devices::SetBarcodeModelInterfaces(true, false, true);
  Reader reader;
  EXPECT_EQ(reader.Open(u"COM4:"), E_FAIL);
  EXPECT_EQ(reader.Open(u"default"), S_OK);
  HANDLE config = nullptr;
  EXPECT_EQ(BarcodeReaderQueryInterface(reader.handle(), BARCODE_EXTENDED_CONFIG, &config), E_NOINTERFACE);
  EXPECT_EQ(config, nullptr);
  qx::devices::SetBarcodeModelCreateResult(REGDB_E_CLASSNOTREG);
  HANDLE none = nullptr;
  EXPECT_EQ(BarcodeReaderCreate(u"Corvala.BarCodeReader", &none), REGDB_E_CLASSNOTREG);
  const auto events = qx::devices::TakeBarcodeModelEvents();
  // Guards the indexing. Events are kept in the order of the calls, so the failed open comes right
  // after the reader's own creation.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[1].kind, qx::devices::BarcodeModelEvent::kOpen);
  EXPECT_EQ(events[1].device, u"COM4:");
  EXPECT_EQ(events[1].result, E_FAIL);
}

}  // namespace
