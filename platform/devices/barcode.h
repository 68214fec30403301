// The device's bar-code reader. On the device it is the maker's reader
// object, created from its programmatic identifier "Corvala.BarCodeReader"
// and called through its interfaces by method position (the three IUnknown
// methods counted as 0 to 2). Here each method is a call of its own on a
// handle; the comment of each call names the method it stands for. The
// reader handle and the configuration handles are released with
// CloseHandle (method 2 of every interface).
//
// Underneath is either a serial scanner on a tty or, for tests, a model
// reader (qx::devices::UseBarcodeModel).
//
// The serial scanner: the device name given to BarcodeReaderOpen is "COMn:"
// (serial.h's port n), a host tty path, or "default": the port the platform
// configures for the scanner (QX_SCANNER_PORT, or SetScannerPort; none:
// the open fails). Reader objects that open one port share it. A label is
// what the framer of barcode_framing.h makes of the bytes; a serial scanner
// sends no symbology, so the read-information record says 0. Bytes that
// arrive while the enable attribute (129) is 0 are dropped. The line, the
// trigger's byte strings and the configuration values are registry values
// under HKEY_LOCAL_MACHINE "SOFTWARE\Quorvane\Sablirox\Scanner" (see
// README.md); no maker's command is sent to the scanner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"

// Result codes of the reader (HRESULTs).
#define BARCODE_E_TIMEOUT ((HRESULT)0xC1600004)  // a read with a time-out saw no label
#ifndef E_NOINTERFACE
#define E_NOINTERFACE ((HRESULT)0x80004002)
#endif
#ifndef E_POINTER
#define E_POINTER ((HRESULT)0x80004003)
#endif
#ifndef REGDB_E_CLASSNOTREG
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#endif

// The read-information record: a 16-bit size that the caller sets to 30,
// then at byte offset 2 the reader's symbology id.
#pragma pack(push, 2)
struct BarcodeReadInfo {
  WORD size;
  DWORD symbologyId;
  BYTE reserved[24];
};
#pragma pack(pop)
static_assert(sizeof(BarcodeReadInfo) == 30 && offsetof(BarcodeReadInfo, symbologyId) == 2);

// Reader attribute 129: 1 while the reader passes labels on, 0 otherwise.
constexpr DWORD kBarcodeEnableAttribute = 129;

// The configuration interfaces (method 0 of the reader asks for them).
enum BarcodeInterface : DWORD {
  BARCODE_SYMBOLOGY_CONFIG = 1,  // methods 20/21 ... 42/43
  BARCODE_EXTENDED_CONFIG = 2,   // methods 44/45 and 55/56
  BARCODE_RAW_CONFIG = 3,        // methods 59 and 60
};

// The values of one get/set pair of the symbology or extended
// configuration, by their position in the method (1 to the pair's count;
// `value[0]` is not used). The position that carries the three length
// bytes uses `lengths` instead of `value`. Pairs (get method, values,
// position of the length bytes):
//   20 Code 39 (6), 22 Codabar (7, lengths at 6), 24 Code 93 (2),
//   26 Code 128 (5; value 4 is one byte), 28 Interleaved 2 of 5 (5,
//   lengths at 4), 32 MSI (3), 34 PDF417 (10), 38 Standard 2 of 5 (6,
//   lengths at 5), 42 UPC/EAN (17), and on the extended interface
//   44 code-identifier mode (1), 55 Code 11 (3).
struct BarcodeConfigValues {
  DWORD value[18];
  BYTE lengths[3];
};
// The number of values of a get method; 0 for a number that is none.
int Barcode_config_value_count(DWORD getMethod);

// CLSIDFromProgID and CoCreateInstance (in process, reader interface): a
// new reader object. REGDB_E_CLASSNOTREG for any identifier but
// "Corvala.BarCodeReader".
HRESULT BarcodeReaderCreate(LPCWSTR progId, HANDLE* reader);
// Method 0: one of the configuration interfaces; E_NOINTERFACE when the
// reader has none of that kind.
HRESULT BarcodeReaderQueryInterface(HANDLE reader, DWORD which, HANDLE* config);
// Method 3 (device name, 1): opens the reader on a device.
HRESULT BarcodeReaderOpen(HANDLE reader, LPCWSTR device, DWORD flag);
// Method 4: waits for a label and copies it into `buffer` (a longer label
// is cut to `size`), with its symbology id in `info` (whose size says 30).
// `timeoutMs` 0 waits until a label comes or the read is cancelled;
// otherwise BARCODE_E_TIMEOUT after that long. A cancelled read answers
// HRESULT_FROM_WIN32(ERROR_OPERATION_ABORTED).
HRESULT BarcodeReaderRead(HANDLE reader, BYTE* buffer, DWORD size, DWORD* read,
                          BarcodeReadInfo* info, DWORD timeoutMs);
// Method 5 (1, pointer to a 16-bit 0, pointer to a 32-bit 0): ends the
// reads waiting on the reader's device, of any reader object that opened
// it. With none waiting, the next read on the device ends at once as
// cancelled, unless a reader object opens the device first.
HRESULT BarcodeReaderCancelRead(HANDLE reader, DWORD flag, const WORD* reserved16,
                                const DWORD* reserved32);
// Method 6 (id, value out, 4) and method 7 (id, value, size in bytes 1 to
// 4, little-endian): the reader's attributes; 129 is the only one.
HRESULT BarcodeReaderGetAttribute(HANDLE reader, DWORD id, DWORD* value, DWORD size);
HRESULT BarcodeReaderSetAttribute(HANDLE reader, DWORD id, const void* value, DWORD size);
// Method 8 (1 on, 0 off): the software trigger.
HRESULT BarcodeReaderSoftwareTrigger(HANDLE reader, DWORD on);

// The get method (20, 22, ... 42 of the symbology interface, 44 and 55 of
// the extended one) and its set method (the next number). A reader value of
// 255 means the setting is not supported.
HRESULT BarcodeConfigGet(HANDLE config, DWORD getMethod, BarcodeConfigValues* values);
HRESULT BarcodeConfigSet(HANDLE config, DWORD setMethod, const BarcodeConfigValues* values);
// Method 59: a 2-byte command; the reply is the two command bytes and the
// setting's value (3 bytes). Method 60: a 3-byte command, the two command
// bytes and the new value.
HRESULT BarcodeRawRead(HANDLE config, const BYTE* command, DWORD commandSize, BYTE* reply,
                       DWORD replySize, DWORD* replyLength);
HRESULT BarcodeRawWrite(HANDLE config, const BYTE* command, DWORD commandSize);

namespace qx::devices {

// Test control: the port "default" names ("COMn:" or a host tty path);
// empty goes back to the environment's QX_SCANNER_PORT.
void SetScannerPort(const std::string& device);
std::string ScannerPort();

// Test control: the model reader. While it is in use every reader object
// created is the model's: one reader device, whatever name it is opened
// with, and its configuration in memory. UseBarcodeModel(true) starts a
// fresh model (every interface, the configuration at its defaults, no raw
// settings, attribute 129 at 0); false goes back to the serial scanner.
void UseBarcodeModel(bool use);
// The interfaces the model offers besides the reader's own.
void SetBarcodeModelInterfaces(bool symbology, bool extended, bool raw);
// BarcodeReaderCreate answers `result` (a failure creates nothing).
void SetBarcodeModelCreateResult(HRESULT result);
// Opening with `device` answers `result` (S_OK until set).
void SetBarcodeModelOpenResult(const std::u16string& device, HRESULT result);
// Attribute 129 as the reader has it now, and what a get of it answers.
void SetBarcodeModelEnable(DWORD value, HRESULT getResult = 0);
// The set of attribute 129 to `value` that comes after `skip` more such
// sets answers `result` (and changes nothing).
void FailBarcodeModelEnableSet(DWORD value, int skip, HRESULT result);
// While held, a reader object's close is noted and then waits for the
// release: a thread caught between closing its reader and ending.
// UseBarcodeModel releases it too.
void HoldBarcodeModelClose(bool hold);
// The configuration: values of a get method, and whether a get answers.
void SetBarcodeModelValues(DWORD getMethod, const BarcodeConfigValues& values);
BarcodeConfigValues BarcodeModelValues(DWORD getMethod);
void FailBarcodeModelGet(DWORD getMethod, HRESULT result);
// A raw setting (command bytes as 0xC1C2): its value and the length of the
// reply a read gives (3 as the reader does). Unset settings fail to read.
void SetBarcodeModelRaw(WORD command, BYTE value, DWORD replyLength = 3);
int BarcodeModelRaw(WORD command);  // -1 when unset
// A label the reader decodes: it waits for a read while the reader is
// enabled (attribute 129 non-zero); false when dropped (disabled, or no
// reader object has the model open). Empty data makes a read that succeeds
// with no bytes.
bool BarcodeModelScan(DWORD symbologyId, const std::string& data);
// The next read answers `result`.
void BarcodeModelReadError(HRESULT result);
// Reads waiting now.
int BarcodeModelReadsWaiting();
// What the reader objects did, in order.
struct BarcodeModelEvent {
  enum Kind { kCreate, kOpen, kClose, kGetAttribute, kSetAttribute, kTrigger, kCancel, kRead,
              kConfigSet, kRawWrite } kind;
  DWORD tick;
  HRESULT result;
  std::u16string device = {};  // kOpen
  DWORD id = 0;           // attribute id, set method, raw command
  DWORD value = 0;        // attribute value, trigger on, raw value, bytes read
  DWORD size = 0;         // attribute size
};
std::vector<BarcodeModelEvent> TakeBarcodeModelEvents();

// Test control: the bytes the serial scanners took from their ports so
// far, kept or dropped.
uint64_t BarcodeBytesTaken();

// Test control: the model and the scanner port forgotten.
void ResetBarcodeForTest();

}  // namespace qx::devices
