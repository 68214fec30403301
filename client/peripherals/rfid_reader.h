// The RFID reader through its extension library (kind 6): opening and
// closing the reader, reading with an optional tag mask, the tags the
// library reports (9455) and its status (9456), and their delivery as scan
// data of symbology 246, as fast as the idle passes allow or one tag per
// input field. The host's RFID escape commands are in rfid_commands.h.
#pragma once

#include "client/peripherals/extension_manager.h"

constexpr int kRfidSymbology = 246;
constexpr int kRfidFirstCapacity = 200;

// Status types of message 9456 (0 to 11 show messages 53 to 64, 12 the
// notice 65 with the count of pending tags).
enum RfidStatus : int {
  RFID_STATUS_DEVICE_GONE = 0,
  RFID_STATUS_DEVICE_PRESENT = 1,
  RFID_STATUS_FIRST_POLL = 3,
  RFID_STATUS_OPENING = 4,
  RFID_STATUS_READING = 5,
  RFID_STATUS_OPEN_FAILED = 6,
  RFID_STATUS_STOPPED = 7,
  RFID_STATUS_READ_TIMEOUT = 8,
  RFID_STATUS_CLEARED = 9,
  RFID_STATUS_ALL_DELIVERED = 10,
  RFID_STATUS_LAST_PENDING = 11,
  RFID_STATUS_PENDING = 12,
};

// The RFID settings of the configuration by their meaning.
struct RfidSettings {
  BYTE enabled;
  BYTE triggerMode;
  WORD readTimeoutSeconds;   // 0 none
  BYTE readerMode;           // passed on to the library
  BYTE beepOnTag;
  WORD maximumTags;
  BYTE deliveryMode;         // 1 as fast as possible, 2 one tag per input field
  BYTE hexFormat;            // 0 "0AFF", 1 "0A FF", 2 "0aff", 3 "0a ff"
  BYTE clearTagsMode;        // 1 when opening, 2 when reading starts; nonzero also when closing
  WORD beginDelayMs;
  WORD scannerHoldMs;
  BYTE parameterA;           // of host command A
  BYTE includeSecondField;
  BYTE placement;            // 0 second field, 1 id LF second, 2 id TAB second, 3 second LF id, 4 second TAB id
  BYTE parameterS;           // of host command S
};
// The settings of g_pSettings (all zero without it).
RfidSettings Rfid_settings();

class CRfidExtensionInterface : public CTelnetExtensionInterface {
 public:
  CRfidExtensionInterface();
  ~CRfidExtensionInterface() override;
  using CTelnetExtensionInterface::Initialize;
  // Binds the exports, initialises and configures the library and fetches
  // its trigger keys; any of these failing fails the binding.
  BOOL Initialize(HMODULE module, BOOL ownsModule) override;
  // Hands the library the configuration record (while initialised).
  BOOL Configure();
  void Shutdown();
  BOOL OpenDevice();
  void CloseDevice();
  void BeginScanning();
  void EndScanning();
  // A new 18-byte mask (bit count, start, 16 bytes): reading restarts with
  // it; an unchanged mask changes nothing.
  void SetMask(const BYTE* mask);
  void ClearMask();
  // 1 while the trigger is held or the library says it is pulled; 0 unless
  // the reader is open.
  int IsTriggerActive();
  // Forgets every tag and clears the library's list.
  void ClearTags();
  bool HasTriggerSupport() const;
  bool IsTriggerKey(DWORD key) const;
  // The tag list: pointers to the library's records.
  int PendingTags() const { return m_nTagCount - m_nNextTag; }
  const BYTE* Mask() const { return m_abMask; }

  int m_nInitialised = 0;
  BOOL m_bDeviceOpen = FALSE;
  BOOL m_bReading = FALSE;
  const DWORD* m_pTriggerKeys = nullptr;  // owned by the library
  BOOL m_bTriggerHeld = FALSE;
  BOOL m_bScannerTurnedOff = FALSE;
  // End ticks; each armed flag says whether its tick counts.
  DWORD m_dwReadTimeoutEnd = 0;
  bool m_bReadTimeoutArmed = false;
  DWORD m_dwBeginDelayEnd = 0;
  bool m_bBeginDelayArmed = false;
  DWORD m_dwScannerStateEnd = 0;
  bool m_bScannerStateArmed = false;
  BYTE m_abMask[kRfidMaskSize] = {};
  int m_nTagCapacity = 0;
  int m_nTagCount = 0;
  int m_nNextTag = 0;
  const BYTE** m_ppTags = nullptr;
  BOOL m_bDeliveryInProgress = FALSE;
  HWND m_hReaderWindow = nullptr;  // the library writes its window here

 private:
  friend int Rfid_do_work(int);
  friend void Rfid_tag_received(const BYTE*);

  RfidInitializeFunction m_pfnInitialize = nullptr;
  RfidBoolFunction m_pfnShutdown = nullptr;
  RfidConfigureFunction m_pfnConfigure = nullptr;
  RfidBoolFunction m_pfnIsDeviceAvailable = nullptr;
  RfidBoolFunction m_pfnIsDeviceRemoveable = nullptr;
  RfidBoolFunction m_pfnOpenDevice = nullptr;
  RfidBoolFunction m_pfnCloseDevice = nullptr;
  RfidBoolFunction m_pfnBeginScanning = nullptr;
  RfidMaskFunction m_pfnBeginScanningWithMask = nullptr;
  RfidBoolFunction m_pfnEndScanning = nullptr;
  RfidBoolFunction m_pfnClearAllEntries = nullptr;
  RfidBoolFunction m_pfnIsTriggerActive = nullptr;
  RfidKeyListFunction m_pfnGetTriggerKeyList = nullptr;
  RfidLastErrorFunction m_pfnGetLastError = nullptr;
  RfidErrorMessageFunction m_pfnGetErrorMessage = nullptr;
  RfidDoWorkFunction m_pfnDoWork = nullptr;
};

extern CRfidExtensionInterface* g_pRfidExtension;

// Each of these does nothing and answers 0 without the reader object.
void Rfid_start_reading();
void Rfid_stop_reading();
void Rfid_clear_tags();
// The configured read key (toggles reading) or clear key with their
// modifier; 1 when it took the key.
int Rfid_handle_key(WORD key, BYTE modifier);
int Is_rfid_trigger_key(WORD key);
void Set_rfid_trigger_active(int on);
// Every idle operation (0) and a newly entered input field (its length):
// delivers the next tag, polls the device, follows the trigger and the
// time-outs, and runs the library's own work (its answer).
int Rfid_do_work(int fieldLength);
// The tag message's record (9455).
void Rfid_tag_received(const BYTE* record);
// The status message (9456).
void Rfid_show_status(int type, int count);

// The text form of tags: two lower-case digits a byte; two digits a byte
// of either case, any other character counting as 0 (a last single digit
// stands for its high half). The number of characters or bytes written.
int Bytes_to_hex_text(const BYTE* bytes, int count, char* text, int size);
int Hex_text_to_bytes(const char* text, int length, BYTE* bytes, int size);
// One tag's text by the configured format and placement; its length.
int Format_rfid_tag(const BYTE* record, const RfidSettings& settings, char* text, int size);
// The configured scan handlers, the characters stripped at either end and
// the prefix and suffix applied to one tag's text of *length characters in
// a buffer of `size` bytes; *length is updated and the text stays
// terminated.
void Rfid_post_process_tag(char* text, int* length, int size);
