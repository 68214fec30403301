/*
 * Runs an RFID reader through its extension library and delivers the tags it reads as scan data.
 * Rfid_tag_received queues pointers to tag records; Rfid_do_work takes them from the head, formats
 * and post-processes them and passes them to Handle_scan_data. The same function polls for the
 * device, follows the trigger and checks the timers, so it must be called regularly. The library
 * is initialised first, then the device is opened, then scanning begins; closing goes the other
 * way. The queue and timers belong to the reader object, the device poll and last field to g_poll.
 */
#include <cstdlib>
#include <cstring>
#include <new>

#include "client/config/terminal_config.h"
#include "client/display/scan_data_entry.h"
#include "client/display/status_messages.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/peripherals_services.h"
#include "client/peripherals/scanner_control.h"
#include "client/runtime/dialogs.h"
#include "client/runtime/helpers.h"
#include "client/runtime/scanner_beep.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"

namespace {

// Applies only while the library calls the device removable; otherwise one poll is enough.
constexpr DWORD kDevicePollMs = 2000;
// A trigger key list that does not end within this many keys is cut here.
constexpr int kTriggerKeyLimit = 64;
// The longest tag text: 17 identifier and 255 second-field bytes as three
// characters each, a separator, and the prefix and suffix.
constexpr int kTagTextSize = 17 * 3 + 255 * 3 + 1 + 2 * kScanTextSize + 1;

// The device poll and the last field of the one-tag-per-field mode,
// process-wide.
struct RfidPoll {
  // kNever means not polled yet, kAt means poll again once `next` has passed, and kDone means the
  // device is not removable and its first answer stands.
  enum { kNever, kAt, kDone } state = kNever;
  DWORD next = 0;
  BOOL lastAvailable = FALSE;
  int fieldLength = 0, fieldPosition = 0, fieldThird = 0;
} g_poll;

// The message is posted, not sent: nothing shows until messages are processed, which is why some
// callers run Process_pending_messages right afterwards.
void Post_status(int type, int count = 0) {
  PostMessageW(Get_terminal_window(), kRfidStatusMessage, static_cast<WPARAM>(type), static_cast<LPARAM>(count));
}

// The signed difference keeps working when the tick count wraps: with an end of 0xFFFFFFF0 and a
// current tick of 0x10 it is 32, so the time has passed. It holds for spans below 2^31 ms.
bool Passed(DWORD end) { return static_cast<LONG>(GetTickCount() - end) >= 0; }

void Post_pending(int pending) {
  if (pending == 0) Post_status(RFID_STATUS_ALL_DELIVERED);
  else if (pending == 1) Post_status(RFID_STATUS_LAST_PENDING);
  else Post_status(RFID_STATUS_PENDING, pending);
}

// Appends `count` bytes as hexadecimal digits in the format's case, blank
// separated when it asks for it.
int Append_hex(const BYTE* bytes, int count, int format, char* text, int at, int size) {
  // For the bytes 0A FF, format 0 gives "0AFF", 1 gives "0A FF", 2 gives "0aff" and 3 gives "0a
  // ff".
  const char* digits = format >= 2 ? "0123456789abcdef" : "0123456789ABCDEF";
  const bool blank = format == 1 || format == 3;
  for (int i = 0; i < count; ++i) {
    if (blank && i > 0 && at + 1 < size) text[at++] = ' ';
    // A byte is written only when both digits and the terminator fit, so a full buffer never ends
    // in half a byte. Callers must pass `at` below `size`.
    if (at + 2 >= size) break;
    text[at++] = digits[bytes[i] >> 4];
    text[at++] = digits[bytes[i] & 15];
  }
  text[at] = '\0';
  return at;
}

}  // namespace

CRfidExtensionInterface* g_pRfidExtension = nullptr;

RfidSettings Rfid_settings() {
  RfidSettings settings{};
  const TerminalConfig* config = g_pSettings;
  // Without a configuration all fields are 0, so the reader counts as disabled. Callers take a
  // fresh copy for each operation and so see changed settings.
  if (!config) return settings;
  settings.enabled = config->RfidEnabled;
  settings.triggerMode = config->RfidSetting4;
  settings.readTimeoutSeconds = config->RfidSetting5;
  settings.readerMode = config->RfidConfigSetting6;
  settings.beepOnTag = config->RfidTagSetting7;
  settings.maximumTags = config->RfidTagSetting8;
  settings.deliveryMode = config->RfidFieldSetting;
  settings.hexFormat = config->RfidWorkSetting10;
  settings.clearTagsMode = config->RfidDeviceSetting;
  settings.beginDelayMs = config->RfidWorkSetting17;
  settings.scannerHoldMs = config->RfidScanSetting18;
  settings.parameterA = config->RfidConfigSetting19;
  settings.includeSecondField = config->RfidConfigSetting20;
  settings.placement = config->RfidWorkSetting21;
  settings.parameterS = config->RfidConfigSetting22;
  return settings;
}

// A new reader object starts the device poll and the field memory afresh.
CRfidExtensionInterface::CRfidExtensionInterface() {
  g_poll = RfidPoll{};
  m_ppTags = static_cast<const BYTE**>(calloc(kRfidFirstCapacity, sizeof(const BYTE*)));
  // If the allocation failed the capacity is 0; Rfid_tag_received can still grow the array from
  // there, since realloc accepts a null pointer.
  m_nTagCapacity = m_ppTags ? kRfidFirstCapacity : 0;
}

CRfidExtensionInterface::~CRfidExtensionInterface() {
  // Frees only the array of pointers, not the tag records they point to.
  free(m_ppTags);
  m_ppTags = nullptr;
  m_nTagCapacity = m_nTagCount = m_nNextTag = 0;
}

BOOL CRfidExtensionInterface::Initialize(HMODULE module, BOOL ownsModule) {
  m_nInitialised = 0;
  if (!CTelnetExtensionInterface::Initialize(module, ownsModule)) return FALSE;
  // All eleven must be found. Methods below call most of them after testing only m_nInitialised,
  // which can become nonzero only once this check has passed.
  const bool required =
      BindExport("RFID_Initialize", m_pfnInitialize) & BindExport("RFID_Shutdown", m_pfnShutdown) &
      BindExport("RFID_Configure", m_pfnConfigure) & BindExport("RFID_IsDeviceAvailable", m_pfnIsDeviceAvailable) &
      BindExport("RFID_IsDeviceRemoveable", m_pfnIsDeviceRemoveable) &
      BindExport("RFID_OpenDevice", m_pfnOpenDevice) & BindExport("RFID_CloseDevice", m_pfnCloseDevice) &
      BindExport("RFID_BeginScanning", m_pfnBeginScanning) &
      BindExport("RFID_BeginScanningWithMask", m_pfnBeginScanningWithMask) &
      BindExport("RFID_EndScanning", m_pfnEndScanning) & BindExport("RFID_ClearAllEntries", m_pfnClearAllEntries);
  BindExport("RFID_IsTriggerActive", m_pfnIsTriggerActive);
  BindExport("RFID_GetTriggerKeyList", m_pfnGetTriggerKeyList);
  BindExport("RFID_GetLastError", m_pfnGetLastError);
  BindExport("RFID_GetErrorMessage", m_pfnGetErrorMessage);
  BindExport("RFID_DoWork", m_pfnDoWork);
  if (!required) return FALSE;
  m_nInitialised = m_pfnInitialize(Get_terminal_window(), kRfidTagMessage, kRfidStatusMessage, &m_hReaderWindow);
  // Configure refuses to work while m_nInitialised is 0, so the flag is set before it is called.
  // If either step fails, the library is shut down again and the binding fails.
  if (!m_nInitialised || !Configure()) {
    m_pfnShutdown();
    m_nInitialised = 0;
    return FALSE;
  }
  // The zero-terminated list is not copied, so IsTriggerKey reads the library's own memory later.
  m_pTriggerKeys = m_pfnGetTriggerKeyList ? m_pfnGetTriggerKeyList() : nullptr;
  return TRUE;
}

BOOL CRfidExtensionInterface::Configure() {
  if (!m_nInitialised || !m_pfnConfigure) return FALSE;
  const RfidSettings settings = Rfid_settings();
  BYTE record[kRfidConfigurationSize] = {};
  auto put16 = [&](int at, DWORD value) {
    // Values are stored low byte first: 300 becomes 2C 01.
    record[at] = static_cast<BYTE>(value);
    record[at + 1] = static_cast<BYTE>(value >> 8);
  };
  put16(0, kRfidConfigurationSize);
  put16(4, settings.readerMode);  // a 32-bit field whose upper half stays 0
  put16(8, settings.maximumTags);
  put16(10, settings.parameterA);
  put16(12, settings.includeSecondField);
  put16(14, settings.parameterS);
  return m_pfnConfigure(record) ? TRUE : FALSE;
}

void CRfidExtensionInterface::Shutdown() {
  if (!m_nInitialised) return;
  if (m_pfnShutdown) m_pfnShutdown();
  m_nInitialised = 0;
}

BOOL CRfidExtensionInterface::OpenDevice() {
  if (!m_nInitialised) return FALSE;
  // Mode 1 clears the tags when the device opens, mode 2 when scanning begins, and any nonzero
  // mode when the device closes. Mode 0 keeps them.
  if (Rfid_settings().clearTagsMode == 1) ClearTags();
  m_bDeviceOpen = m_pfnOpenDevice() ? TRUE : FALSE;
  return m_bDeviceOpen;
}

void CRfidExtensionInterface::CloseDevice() {
  // Scanning ends before the device is closed. EndScanning does nothing to the library when no
  // read is under way, so callers may have ended it already.
  EndScanning();
  if (m_nInitialised) m_pfnCloseDevice();
  m_bDeviceOpen = FALSE;
  m_bTriggerHeld = FALSE;
  // No timer may outlive the open device, or Rfid_do_work would act on a read that is over.
  m_bReadTimeoutArmed = m_bBeginDelayArmed = m_bScannerStateArmed = false;
  if (Rfid_settings().clearTagsMode) ClearTags();
  // Undoes the switch-off made by Rfid_start_reading in trigger mode. The flag is cleared so that
  // it happens once.
  if (m_bScannerTurnedOff) {
    m_bScannerTurnedOff = FALSE;
    Turn_scanner_on(0);
  }
}

void CRfidExtensionInterface::BeginScanning() {
  // Rfid_do_work calls this on each pass while the trigger is held, so a running read must be left
  // alone.
  if (m_bReading || !m_nInitialised) return;
  const RfidSettings settings = Rfid_settings();
  if (settings.clearTagsMode == 2) ClearTags();
  // A fresh start lets the next waiting tag through. After a begin delay the flag was already
  // cleared when the delay was armed, and a delivery made since then keeps its mark.
  if (!m_bBeginDelayArmed) m_bDeliveryInProgress = FALSE;
  // The first mask byte is the bit count; 0 means that no mask is set.
  const BOOL begun = m_abMask[0] ? m_pfnBeginScanningWithMask(m_abMask) : m_pfnBeginScanning();
  if (!begun) return;
  m_bReading = TRUE;
  // Once this hold time has passed, Rfid_do_work puts the barcode scanner into SCNS_READING;
  // EndScanning cancels the timer and returns it to SCNS_READY_TO_SCAN.
  if (g_pScannerExtension && settings.scannerHoldMs) {
    m_dwScannerStateEnd = GetTickCount() + settings.scannerHoldMs;
    m_bScannerStateArmed = true;
  }
}

void CRfidExtensionInterface::EndScanning() {
  // Cancelled even when no read is under way, so releasing the trigger during the delay makes the
  // next pull start a full delay.
  m_bBeginDelayArmed = false;
  if (!m_bReading) return;
  if (g_pScannerExtension && Rfid_settings().scannerHoldMs) {
    m_bScannerStateArmed = false;
    g_pScannerExtension->SetScannerState(SCNS_READY_TO_SCAN, FALSE);
  }
  if (m_nInitialised) m_pfnEndScanning();
  m_bReading = FALSE;
}

void CRfidExtensionInterface::SetMask(const BYTE* mask) {
  // An unchanged mask must not interrupt a running read.
  if (!mask || memcmp(mask, m_abMask, kRfidMaskSize) == 0) return;
  memcpy(m_abMask, mask, kRfidMaskSize);
  if (!m_bReading) return;
  // The library gets the mask only when scanning begins, so a running read has to be restarted.
  // With clearTagsMode 2 the restart also drops the waiting tags.
  EndScanning();
  BeginScanning();
}

void CRfidExtensionInterface::ClearMask() {
  const BYTE none[kRfidMaskSize] = {};
  SetMask(none);
}

int CRfidExtensionInterface::IsTriggerActive() {
  if (!m_nInitialised || !m_bDeviceOpen) return 0;
  // A trigger key reported through Set_rfid_trigger_active counts as held without asking the
  // library.
  if (m_bTriggerHeld) return 1;
  return m_pfnIsTriggerActive && m_pfnIsTriggerActive() ? 1 : 0;
}

void CRfidExtensionInterface::ClearTags() {
  // The queue forgets its record pointers before the library is told to clear its entries.
  m_nTagCount = m_nNextTag = 0;
  m_bDeliveryInProgress = FALSE;
  if (m_nInitialised) m_pfnClearAllEntries();
}

bool CRfidExtensionInterface::HasTriggerSupport() const {
  return m_pfnIsTriggerActive || (m_pTriggerKeys && m_pTriggerKeys[0]);
}

bool CRfidExtensionInterface::IsTriggerKey(DWORD key) const {
  // The list ends at its first 0 key or at the limit, whichever comes first.
  for (int i = 0; m_pTriggerKeys && i < kTriggerKeyLimit && m_pTriggerKeys[i]; ++i) {
    if (m_pTriggerKeys[i] == key) return true;
  }
  return false;
}

CTelnetExtensionInterface* Create_rfid_interface() { return new (std::nothrow) CRfidExtensionInterface; }

void Rfid_start_reading() {
  CRfidExtensionInterface* reader = g_pRfidExtension;
  if (!reader || !g_pSettings) return;
  RfidSettings settings = Rfid_settings();
  if (!settings.enabled || reader->m_bDeviceOpen) return;
  reader->m_bReadTimeoutArmed = false;
  reader->m_bBeginDelayArmed = false;
  // Trigger mode on a reader without a trigger would never begin scanning. The setting itself is
  // switched off, so later reads start at once too.
  if (settings.triggerMode && !reader->HasTriggerSupport()) {
    g_pSettings->RfidSetting4 = 0;
    settings.triggerMode = 0;
  }
  Post_status(RFID_STATUS_OPENING);
  // Lets the "opening" status appear before the call to open the device.
  Process_pending_messages();
  if (!reader->OpenDevice()) {
    Post_status(RFID_STATUS_OPEN_FAILED);
    return;
  }
  // In trigger mode scanning is left to Rfid_do_work, which begins it when the trigger is active;
  // the barcode scanner is off until CloseDevice turns it on again.
  if (settings.triggerMode) {
    reader->m_bScannerTurnedOff = TRUE;
    Turn_scanner_off(0);
  } else {
    reader->BeginScanning();
  }
  // A setting of 0 means the read has no time limit; 30 ends it after 30000 ms.
  if (settings.readTimeoutSeconds) {
    reader->m_dwReadTimeoutEnd = GetTickCount() + settings.readTimeoutSeconds * 1000u;
    reader->m_bReadTimeoutArmed = true;
  }
  Post_status(RFID_STATUS_READING);
}

void Rfid_stop_reading() {
  CRfidExtensionInterface* reader = g_pRfidExtension;
  if (!reader || !reader->m_bDeviceOpen) return;
  reader->m_bReadTimeoutArmed = false;
  reader->m_bBeginDelayArmed = false;
  Post_status(RFID_STATUS_STOPPED);
  reader->EndScanning();
  reader->CloseDevice();
}

void Rfid_clear_tags() {
  if (!g_pRfidExtension) return;
  Post_status(RFID_STATUS_CLEARED);
  g_pRfidExtension->ClearTags();
}

int Rfid_handle_key(WORD key, BYTE modifier) {
  // Key 0 is refused, since it would match a configured key that is left at 0.
  if (!g_pRfidExtension || !g_pSettings || key == 0) return 0;
  const TerminalConfig& config = *g_pSettings;
  if (key == config.RfidReadKey && modifier == config.RfidReadKeyModifier) {
    // The same key starts and stops reading, depending on whether the device is open.
    if (g_pRfidExtension->m_bDeviceOpen) Rfid_stop_reading();
    else Rfid_start_reading();
    return 1;
  }
  if (key == config.RfidClearKey && modifier == config.RfidClearKeyModifier) {
    Rfid_clear_tags();
    return 1;
  }
  return 0;
}

int Is_rfid_trigger_key(WORD key) {
  CRfidExtensionInterface* reader = g_pRfidExtension;
  return reader && reader->m_bDeviceOpen && reader->IsTriggerKey(key) ? 1 : 0;
}

void Set_rfid_trigger_active(int on) {
  CRfidExtensionInterface* reader = g_pRfidExtension;
  // The trigger can be marked as held only while the device is open; otherwise the mark is
  // cleared.
  if (reader) reader->m_bTriggerHeld = on && reader->m_bDeviceOpen ? TRUE : FALSE;
}

void Rfid_tag_received(const BYTE* record) {
  CRfidExtensionInterface* reader = g_pRfidExtension;
  if (!reader || !record) return;
  const BYTE idLength = record[kRfidTagIdLength];
  // Format_rfid_tag applies the same length limits, so a queued record has an identifier it
  // accepts.
  if (idLength == 0 || idLength > kRfidTagIdMax) return;
  const RfidSettings settings = Rfid_settings();
  if (settings.beepOnTag) Play_scanner_beep(0);
  // The array only grows. When realloc fails the old array stays valid and keeps its capacity.
  if (settings.maximumTags > reader->m_nTagCapacity) {
    auto* grown = static_cast<const BYTE**>(realloc(reader->m_ppTags, settings.maximumTags * sizeof(const BYTE*)));
    if (grown) {
      reader->m_ppTags = grown;
      reader->m_nTagCapacity = settings.maximumTags;
    }
  }
  // When the queue is full the new tag is dropped.
  if (reader->m_nTagCount >= reader->m_nTagCapacity) return;
  // Only the pointer is kept: the record must stay valid until its tag is delivered or cleared.
  reader->m_ppTags[reader->m_nTagCount++] = record;
  if (reader->m_bDeliveryInProgress) {
    const int pending = reader->PendingTags();
    if (pending == 1) Post_status(RFID_STATUS_LAST_PENDING);
    else Post_status(RFID_STATUS_PENDING, pending);
  }
}

int Rfid_do_work(int fieldLength) {
  CRfidExtensionInterface* reader = g_pRfidExtension;
  if (!reader) return 0;
  const RfidSettings settings = Rfid_settings();
  if (!settings.enabled) {
    // Switching the reader off in the settings ends a running read and resets the poll, so
    // enabling it again reports the device anew.
    if (g_poll.lastAvailable) {
      g_poll.state = RfidPoll::kNever;
      g_poll.lastAvailable = FALSE;
      Rfid_stop_reading();
    }
    return 0;
  }

  // In delivery mode 1 each call delivers the next tag. In the other modes the first tag sets
  // m_bDeliveryInProgress, and the rest wait until a field length is passed in or the flag is
  // cleared by ClearTags or a new read.
  if (reader->PendingTags() > 0 && (!reader->m_bDeliveryInProgress || fieldLength)) {
    if (settings.deliveryMode != 1) reader->m_bDeliveryInProgress = TRUE;
    char text[kTagTextSize];
    int length = Format_rfid_tag(reader->m_ppTags[reader->m_nNextTag], settings, text, sizeof text);
    if (g_bDisplayOn) Rfid_post_process_tag(text, &length, sizeof text);
    // A tag longer than the field stays at the head of the queue: a text of 24 characters waits
    // when the field takes 10. A length of 0 means no limit.
    if (!fieldLength || length <= fieldLength) {
      // The head moves on before the text is handed over, so a nested call cannot deliver the same
      // tag again. Taking the last tag resets both counters, which frees the slots for new tags.
      if (++reader->m_nNextTag >= reader->m_nTagCount) reader->m_nNextTag = reader->m_nTagCount = 0;
      Handle_scan_data(text, length, kRfidSymbology);
      if (reader->m_bDeliveryInProgress) {
        // Messages run before the count is taken, so tags that arrive meanwhile are included in
        // the status.
        Process_pending_messages();
        Post_pending(reader->PendingTags());
      }
    }
  }

  if (g_poll.state == RfidPoll::kNever || (g_poll.state == RfidPoll::kAt && Passed(g_poll.next))) {
    if (g_poll.state == RfidPoll::kNever) {
      Post_status(RFID_STATUS_FIRST_POLL);
      Process_pending_messages();
    }
    const BOOL available = reader->m_nInitialised && reader->m_pfnIsDeviceAvailable() ? TRUE : FALSE;
    // Only a change is reported; lastAvailable starts as FALSE, so a device missing from the start
    // posts nothing here.
    if (available != g_poll.lastAvailable) {
      g_poll.lastAvailable = available;
      Post_status(available ? RFID_STATUS_DEVICE_PRESENT : RFID_STATUS_DEVICE_GONE);
    }
    if (reader->m_nInitialised && reader->m_pfnIsDeviceRemoveable()) {
      g_poll.state = RfidPoll::kAt;
      g_poll.next = GetTickCount() + kDevicePollMs;
    } else {
      g_poll.state = RfidPoll::kDone;
    }
  }

  if (reader->m_bDeviceOpen) {
    const bool triggered = settings.triggerMode && reader->IsTriggerActive();
    if (settings.triggerMode) {
      if (!triggered) {
        reader->EndScanning();
      } else if (!reader->m_bReading && reader->PendingTags() > 0 && settings.beginDelayMs) {
        // With tags still waiting, a trigger pull does not start reading at once: the first pass
        // arms the delay, and a later pass begins scanning once it has run out.
        if (!reader->m_bBeginDelayArmed) {
          reader->m_dwBeginDelayEnd = GetTickCount() + settings.beginDelayMs;
          reader->m_bBeginDelayArmed = true;
          // Lets the next waiting tag be delivered during the delay.
          reader->m_bDeliveryInProgress = FALSE;
        } else if (Passed(reader->m_dwBeginDelayEnd)) {
          reader->BeginScanning();
        }
      } else {
        reader->BeginScanning();
      }
    }
    // An active trigger holds the time-out back; if it has already passed, it takes effect on the
    // first pass after the release. Outside trigger mode `triggered` is false, so the time-out
    // applies directly.
    if (!triggered && reader->m_bReadTimeoutArmed && Passed(reader->m_dwReadTimeoutEnd)) {
      Post_status(RFID_STATUS_READ_TIMEOUT);
      reader->CloseDevice();
    }
  }

  if (reader->m_bScannerStateArmed && Passed(reader->m_dwScannerStateEnd)) {
    reader->m_bScannerStateArmed = false;
    if (g_pScannerExtension) g_pScannerExtension->SetScannerState(SCNS_READING, FALSE);
  }
  return reader->m_pfnDoWork ? reader->m_pfnDoWork() : 0;
}

void Rfid_field_entered(int length, int position, int third) {
  if (!g_pRfidExtension) return;
  const RfidSettings settings = Rfid_settings();
  // Only mode 2 delivers per field, and only when the length, position or third value differs from
  // the last call, so entering the same field again brings no second tag.
  if (settings.enabled && settings.deliveryMode == 2 && length &&
      (length != g_poll.fieldLength || position != g_poll.fieldPosition || third != g_poll.fieldThird)) {
    Rfid_do_work(length);
  }
  g_poll.fieldLength = length;
  g_poll.fieldPosition = position;
  g_poll.fieldThird = third;
}

void Rfid_show_status(int type, int count) {
  // The status values in this range must stay consecutive and in the order of the messages,
  // because the number is computed as 53 + type. The pending status is separate, since it carries
  // a count.
  if (type >= RFID_STATUS_DEVICE_GONE && type <= RFID_STATUS_LAST_PENDING) Display_status_message(53 + type);
  else if (type == RFID_STATUS_PENDING) Display_numbered_notice(65, count);
}

int Bytes_to_hex_text(const BYTE* bytes, int count, char* text, int size) {
  if (!text || size <= 0) return 0;
  text[0] = '\0';
  // Format 2 gives lower-case digits without blanks, so the bytes 1A 0F become "1a0f".
  return bytes && count > 0 ? Append_hex(bytes, count, 2, text, 0, size) : 0;
}

int Hex_text_to_bytes(const char* text, int length, BYTE* bytes, int size) {
  int written = 0;
  for (int i = 0; text && bytes && i < length && written < size; i += 2) {
    const int high = Hex_digit_value(text[i]);
    // An odd last digit becomes the high half of its byte: "abc" gives AB C0.
    const int low = i + 1 < length ? Hex_digit_value(text[i + 1]) : 0;
    bytes[written++] = static_cast<BYTE>(high << 4 | low);
  }
  return written;
}

int Format_rfid_tag(const BYTE* record, const RfidSettings& settings, char* text, int size) {
  if (!text || size <= 0) return 0;
  text[0] = '\0';
  if (!record || record[kRfidTagIdLength] == 0 || record[kRfidTagIdLength] > kRfidTagIdMax) return 0;
  const BYTE* id = record + kRfidTagId;
  const int idLength = record[kRfidTagIdLength];
  const BYTE* second = record + kRfidTagData;
  const int secondLength = record[kRfidTagDataLength];
  const int format = settings.hexFormat;
  if (!secondLength || !settings.includeSecondField || settings.placement > 4)
    return Append_hex(id, idLength, format, text, 0, size);
  // Placement 0 sends the second field alone. When that field is empty or switched off, or the
  // placement is above 4, the identifier alone was already returned above.
  if (settings.placement == 0) return Append_hex(second, secondLength, format, text, 0, size);
  // Placements 1 and 2 put the identifier first, 3 and 4 the second field; odd ones separate with
  // a line feed, even ones with a tab. For identifier 0102 and second field AB, 1 gives "0102\nAB"
  // and 4 gives "AB\t0102".
  const bool idFirst = settings.placement <= 2;
  const char separator = settings.placement % 2 ? '\n' : '\t';
  int at = idFirst ? Append_hex(id, idLength, format, text, 0, size)
                   : Append_hex(second, secondLength, format, text, 0, size);
  if (at + 1 < size) text[at++] = separator;
  text[at] = '\0';
  return idFirst ? Append_hex(second, secondLength, format, text, at, size)
                 : Append_hex(id, idLength, format, text, at, size);
}

void Rfid_post_process_tag(char* text, int* length, int size) {
  if (!text || !length || size <= 0 || !g_pSettings) return;
  const TerminalConfig& config = *g_pSettings;
  // Brings the length into 0 to size - 1, which leaves room for the terminator.
  int count = *length < 0 ? 0 : (*length >= size ? size - 1 : *length);
  const int original = count;
  // The handlers run in list order on the same buffer, each seeing the text and count the one
  // before left, while `original` keeps the length from before the first.
  for (const ScanItem* item = config.RfidItemList; item; item = item->next)
    Peripherals_services().run_scan_handler(kRfidType, *item, reinterpret_cast<BYTE*>(text), &count, original, size);
  // The handlers write the count, so it is brought back into range before it is used as an index.
  if (count < 0) count = 0;
  if (count >= size) count = size - 1;
  count = Strip_scan_ends(reinterpret_cast<BYTE*>(text), count, config.RfidStripStart, config.RfidStripEnd);
  // A prefix or suffix length that is not below kScanTextSize is treated as no text at all.
  const int prefix = config.RfidPrefixTextLength < kScanTextSize ? config.RfidPrefixTextLength : 0;
  const int suffix = config.RfidSuffixTextLength < kScanTextSize ? config.RfidSuffixTextLength : 0;
  // The tag text is cut to make room for the prefix: with size 10, prefix 3 and 8 characters, 6
  // are kept. The result is negative only when the prefix alone does not fit.
  const int keep = count + prefix < size ? count : size - 1 - prefix;
  if (keep < 0) {
    text[0] = '\0';
    *length = 0;
    return;
  }
  // The text moves up before the prefix overwrites its start; the two ranges overlap, which
  // memmove allows.
  memmove(text + prefix, text, static_cast<size_t>(keep));
  memcpy(text, config.RfidPrefixText, static_cast<size_t>(prefix));
  count = prefix + keep;
  // The suffix gets only the space left: with size 10 and 9 characters in place, none of it is
  // added.
  const int tail = count + suffix < size ? suffix : size - 1 - count;
  memcpy(text + count, config.RfidSuffixText, static_cast<size_t>(tail));
  count += tail;
  text[count] = '\0';
  *length = count;
}
