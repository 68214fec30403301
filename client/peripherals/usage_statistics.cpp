// The usage statistics: the items, the rounds that send them, and the
// statistics datagram.
#include "client/peripherals/usage_statistics.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/display/screen_view.h"
#include "client/net/network_status.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/link_extension_calls.h"
#include "client/peripherals/scanner_interface.h"
#include "client/peripherals/session_statistics.h"
#include "client/runtime/active_state.h"
#include "client/runtime/device_property_file.h"
#include "client/runtime/global_folders.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"
#include "shared/text/text.h"

// Null until a statistics object is installed; Rate_item and Send_usage_statistics both test it,
// so counting and idle passes work without one.
CUsageStatistics* g_pUsageStatistics = nullptr;

namespace {

constexpr DWORD kStatsMask = 0x100020;
// The wait before the next try when the property file cannot be loaded or gives an interval of 0.
constexpr DWORD kRetryMs = 60000;
// With the default window of 600000 ms each slot covers 600000 / 200 = 3000 ms.
constexpr int kRateSlots = 200;
// The field sizes follow from the datagram offsets: the name at 19 to 82, the value at 83 to 466,
// the identifier at 468 to 500. Each includes a terminating zero, so a name holds at most 63
// bytes.
constexpr int kNameField = 64;
constexpr int kValueField = 384;
constexpr int kIdField = 33;
// Counted from offset 18, this reaches offset 499. The last identifier byte, at 500, can hold
// nothing but the terminating zero, so leaving it out does not change the checksum.
constexpr WORD kPayloadLength = 482;

// Counts rounds, not datagrams: the datagrams of one round carry the same number. It wraps from
// 65535 to 0.
WORD g_wSequence = 0;

// The agent's own property file at its place on the device; a device
// without the agent has none, and the statistics stay off.
class AgentPropertyFile final : public CStatisticsProperties {
 public:
  bool Load() override { return m_file.Load(nullptr, FALSE) == S_OK; }
  std::optional<std::u16string> GetValue(const char16_t* name) override {
    const WCHAR* value = m_file.GetValue(name);
    // A missing property stays distinct from an empty one; FirstRound writes defaults and
    // PrepareRound tries a second name on that basis.
    if (!value) return std::nullopt;
    return std::u16string(value);
  }
  bool SetValue(const char16_t* name, const std::u16string& value) override {
    return m_file.SetValue(name, value.c_str()) == S_OK;
  }
  bool Save() override { return m_file.Save(nullptr) == S_OK; }

 private:
  DevicePropertyFile m_file;
};

// Gives null when memory runs out, which Send treats like a missing property file.
std::unique_ptr<CStatisticsProperties> Agent_property_file() {
  return std::unique_ptr<CStatisticsProperties>(new (std::nothrow) AgentPropertyFile);
}

StatisticsPropertiesFactory g_propertiesFactory = Agent_property_file;

template <class... Arguments>
void Stats_log(DWORD level, const char* format, Arguments... arguments) {
  if (Log_enabled(level)) Log_line(level, kStatsMask, format, arguments...);
}

uint64_t System_ms() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // FILETIME counts units of 100 ns, so 10000 of them make a millisecond. Unlike GetTickCount this
  // does not wrap after 49 days, but it can jump when the clock is set.
  return ((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) / 10000;
}

// Cuts the text to size - 1 bytes and terminates it: "hello" into 4 bytes becomes "hel" and
// returns 3. A size of 0 or less writes nothing.
int Put_text(char* buffer, int size, const std::string& text) {
  if (size <= 0) return 0;
  const int n = static_cast<int>(std::min(text.size(), static_cast<size_t>(size - 1)));
  std::memcpy(buffer, text.data(), static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

std::string Narrow(const std::u16string& wide) {
  // One UTF-16 unit needs at most 3 bytes in UTF-8; a surrogate pair takes 4 bytes for its 2
  // units, so this room is enough.
  std::string text(wide.size() * 3 + 1, '\0');
  text.resize(static_cast<size_t>(Utf16_to_utf8(text.data(), static_cast<int>(text.size()), wide.c_str(),
                                                static_cast<int>(wide.size()))));
  return text;
}

std::u16string Wide(const std::string& text) {
  // UTF-8 text never has more UTF-16 units than bytes, so the byte count is room enough.
  std::u16string wide(text.size() + 1, u'\0');
  wide.resize(static_cast<size_t>(Utf8_to_utf16(wide.data(), static_cast<int>(wide.size()), text.c_str(),
                                                static_cast<int>(text.size()))));
  return wide;
}

// A decimal number of a property, or nothing.
std::optional<DWORD> Number(const std::optional<std::u16string>& value) {
  if (!value || value->empty()) return std::nullopt;
  uint64_t n = 0;
  for (char16_t c : *value) {
    // One character that is no digit rejects the whole text, so "-5", "10 " and "1.5" give nothing
    // and are not read in part.
    if (c < u'0' || c > u'9') return std::nullopt;
    n = n * 10 + (c - u'0');
    // Callers multiply the seconds by 1000, so the limit is 4294967: that gives 4294967000, which
    // still fits in 32 bits, while 4294968 would not. Testing after each digit also keeps n from
    // overflowing on long input.
    if (n > 0xFFFFFFFFu / 1000) return std::nullopt;
  }
  return static_cast<DWORD>(n);
}

// The text of a period in seconds: "Second", "Minute", "Hour", "Day" for
// exactly one, else as an elapsed time.
std::string Period_name(DWORD seconds) {
  // 60 gives "Minute", so a rate reads "per Minute"; 90 has no name of its own and gives "1.5
  // Minutes".
  switch (seconds) {
    case 1: return "Second";
    case 60: return "Minute";
    case 3600: return "Hour";
    case 86400: return "Day";
    default: return Elapsed_time_text(seconds);
  }
}

}  // namespace

// "Exited 5/7/2024 at 3:04 PM": the date's short form and the time
// without seconds, as the device's default (US English) locale writes
// them.
std::string Statistics_exit_text() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Hours 0 and 12 both show as 12, and 15 shows as 3.
  const int hour = now.wHour % 12 ? now.wHour % 12 : 12;
  char text[100];
  std::snprintf(text, sizeof text, "Exited %d/%d/%d at %d:%02d %s", now.wMonth, now.wDay, now.wYear, hour,
                now.wMinute, now.wHour < 12 ? "AM" : "PM");
  return text;
}

namespace {

// Reports the size of a view as rows and columns. Only the active session has a view to ask, so
// the item keeps the last size it saw and goes on reporting it while another session is active.
class ScreenSizeStatItem final : public CStatItem {
 public:
  ScreenSizeStatItem(int session, const char* name, bool visible)
      : CStatItem(session, name), visible_(visible) {}
  int FormatValue(char* buffer, int size) override {
    // Items number sessions from 1, g_nActiveSession from 0.
    if (m_nSession - 1 == g_nActiveSession && g_pActiveView) {
      rows_ = visible_ ? g_pActiveView->GetVisibleRows() : g_pActiveView->GetRows();
      columns_ = visible_ ? g_pActiveView->GetVisibleColumns() : g_pActiveView->GetColumns();
    }
    // No rows means that the session has not yet been active when its value was formatted.
    if (!rows_) return Put_text(buffer, size, "N/A");
    return Put_text(buffer, size, "Rows " + std::to_string(rows_) + ", Columns " + std::to_string(columns_));
  }

 private:
  bool visible_;
  WORD rows_ = 0;
  WORD columns_ = 0;
};

class BatteryStatItem final : public CStatItem {
 public:
  BatteryStatItem() : CStatItem(0, "Battery Power") {}
  int FormatValue(char* buffer, int size) override {
    const int state = g_pDeviceExtension ? g_pDeviceExtension->GetPowerState() : 0;
    const char* texts[] = {"Unknown", "External Power", "Good", "Low", "Very Low"};
    // A state outside 1 to 4, or no device extension, falls back to "Unknown", which also keeps
    // the index inside the array.
    return Put_text(buffer, size, texts[state >= 1 && state <= 4 ? state : 0]);
  }
};

// Creates an item and hands it to the statistics, which delete it later. Without memory the item
// is left out, and a later FindItem for it returns null.
template <class Item, class... Arguments>
void Add(CUsageStatistics* statistics, Arguments&&... arguments) {
  if (Item* item = new (std::nothrow) Item(std::forward<Arguments>(arguments)...)) statistics->AddItem(item);
}

// Turns the 0-based session into the items' 1-based number. The cast is valid because FindItem
// matches the kind as well as the name.
CRateStatItem* Rate_item(int session, const char* name) {
  return g_pUsageStatistics
             ? static_cast<CRateStatItem*>(g_pUsageStatistics->FindItem(session + 1, name, CStatItem::kRate))
             : nullptr;
}

}  // namespace

WORD Statistics_checksum(const BYTE* bytes, int length) {
  WORD sum = 1;
  // The sum starts at 1 and drops carries above 16 bits, so a run of zero bytes gives 1 and the
  // bytes 255 and 2 give 258.
  for (int i = 0; i < length; ++i) sum = static_cast<WORD>(sum + bytes[i]);
  return sum;
}

void Set_statistics_properties_factory(StatisticsPropertiesFactory factory) {
  g_propertiesFactory = factory ? factory : Agent_property_file;
}

WORD Statistics_sequence() { return g_wSequence; }
void Set_statistics_sequence(WORD sequence) { g_wSequence = sequence; }

// The tenth is cut off, not rounded: 90 seconds give 90 / 60 = 1 and 30 / 6 = 5, so "1.5 Minutes",
// and 86399 seconds give "23.9 Hours". The digit therefore never reaches 10.
std::string Elapsed_time_text(DWORD s) {
  char text[40];
  if (s < 60)
    std::snprintf(text, sizeof text, "%u Seconds", s);
  else if (s < 3600)
    std::snprintf(text, sizeof text, "%u.%u Minutes", s / 60, s % 60 / 6);
  else if (s < 86400)
    std::snprintf(text, sizeof text, "%u.%u Hours", s / 3600, s % 3600 / 360);
  else
    std::snprintf(text, sizeof text, "%u.%u Days", s / 86400, s % 86400 / 8640);
  return text;
}

// ---- Items ----

int CTextStatItem::FormatValue(char* buffer, int size) { return Put_text(buffer, size, m_strValue); }

CElapsedStatItem::CElapsedStatItem(int session, const char* name, const char* stoppedText, bool running)
    : CStatItem(session, name), m_bRunning(running), m_startMs(System_ms()), m_strStopped(stoppedText) {}

void CElapsedStatItem::Reset() {
  m_bRunning = false;
  m_startMs = System_ms();
}

// Starting a running clock again begins its count anew from now.
void CElapsedStatItem::Start() {
  m_bRunning = true;
  m_startMs = System_ms();
}

int CElapsedStatItem::FormatValue(char* buffer, int size) {
  if (!m_bRunning) return Put_text(buffer, size, m_strStopped);
  const uint64_t now = System_ms();
  // When the system clock was set back behind the start, the elapsed time is 0 and not a huge
  // unsigned number.
  const uint64_t seconds = now > m_startMs ? (now - m_startMs) / 1000 : 0;
  return Put_text(buffer, size, Elapsed_time_text(static_cast<DWORD>(std::min<uint64_t>(seconds, 0xFFFFFFFFu))));
}

// Zero or negative arguments become 1, so that no later division meets a 0. The slot length uses
// the window and slot count, which are declared before it in the class and so are initialized
// first; Reset in the body then needs the slot length.
CRateStatItem::CRateStatItem(int session, const char* name, const char* unit, DWORD windowMs, DWORD displayMs,
                             int slots)
    : CStatItem(session, name),
      m_dwWindow(windowMs ? windowMs : 1),
      m_dwDisplay(displayMs ? displayMs : 1),
      m_nSlots(slots > 0 ? slots : 1),
      m_counters(new (std::nothrow) DWORD[m_nSlots]()),
      m_dwSlotLength(std::max<DWORD>(m_dwWindow / m_nSlots, 1)),
      m_strUnit(unit ? unit : ""),
      m_strPeriod(Period_name(m_dwDisplay / 1000)) {
  Reset();
}

void CRateStatItem::Reset() {
  if (m_counters) std::fill(m_counters.get(), m_counters.get() + m_nSlots, 0u);
  // Both starts sit on a slot boundary, so Advance can count passed slots by plain division.
  m_dwWindowStart = m_dwSlotStart = SlotOf(GetTickCount());
}

// Moves the ring of slots on to the present. With slots of 3000 ms, a slot start of 9000 and a
// tick of 16000, the current slot starts at 15000 and k is 2: the counts move back two places and
// slots 0 and 1 become empty. Counts pushed past the last slot have left the window.
void CRateStatItem::Advance() {
  const DWORD current = SlotOf(GetTickCount());
  const DWORD k = (current - m_dwSlotStart) / m_dwSlotLength;
  m_dwSlotStart = current;
  if (k == 0 || !m_counters) return;
  DWORD* counters = m_counters.get();
  if (k < static_cast<DWORD>(m_nSlots)) {
    // Goes from the last slot down, so each count is read before it is overwritten.
    for (int i = m_nSlots - 1; i >= static_cast<int>(k); --i) counters[i] = counters[i - k];
    std::fill(counters, counters + k, 0u);
  } else {
    // The whole window has passed since the last call, so no old count remains in it.
    std::fill(counters, counters + m_nSlots, 0u);
  }
}

void CRateStatItem::Count() {
  // Must come first; otherwise the event would be added to the slot of the last call, which may be
  // long past.
  Advance();
  if (m_counters) ++m_counters[0];
}

DWORD CRateStatItem::Sum() {
  Advance();
  DWORD sum = 0;
  // Without an array the sum stays 0.
  for (int i = 0; m_counters && i < m_nSlots; ++i) sum += m_counters[i];
  return sum;
}

float CRateStatItem::Rate() {
  // Sum also advances m_dwSlotStart, so it has to run before the covered time is taken from that
  // field.
  float rate = static_cast<float>(Sum());
  // Time from the window's start to the start of the current slot. With a window of 600000 ms, 5
  // events and 60000 ms covered, the rate becomes 5 * 600000 / 60000 = 50. During the first slot
  // this is 0 and the plain count is returned, which avoids a division by zero.
  const DWORD covered = m_dwSlotStart - m_dwWindowStart;
  // A counter younger than its window is extrapolated to the whole window.
  if (m_bExtrapolate && rate > 0.001f && covered < m_dwWindow && covered != 0)
    rate = rate * static_cast<float>(m_dwWindow) / static_cast<float>(covered);
  return rate;
}

int CRateStatItem::FormatValue(char* buffer, int size) {
  // Scales the count per window to the display period: 50 in 600000 ms shown per 60000 ms gives
  // 5.0, as in "5.0 Scans per Minute".
  const float value = Rate() * static_cast<float>(m_dwDisplay) / static_cast<float>(m_dwWindow);
  char text[160];
  if (m_strUnit.empty())
    std::snprintf(text, sizeof text, "%.1f per %s", value, m_strPeriod.c_str());
  else
    std::snprintf(text, sizeof text, "%.1f %s per %s", value, m_strUnit.c_str(), m_strPeriod.c_str());
  return Put_text(buffer, size, text);
}

// Changes window, display period or slot count, and keeps the counts as long as the slot length
// stays the same. The old values are saved first because the later steps compare against them.
void CRateStatItem::Reconfigure(DWORD windowMs, DWORD displayMs, int slots) {
  const DWORD oldWindow = m_dwWindow, oldDisplay = m_dwDisplay, oldLength = m_dwSlotLength;
  const int oldSlots = m_nSlots;
  if (windowMs) m_dwWindow = windowMs;
  if (displayMs) m_dwDisplay = displayMs;
  if (slots > 0) m_nSlots = slots;
  m_dwSlotLength = std::max<DWORD>(m_dwWindow / m_nSlots, 1);
  if (m_nSlots > oldSlots) {
    std::unique_ptr<DWORD[]> grown(new (std::nothrow) DWORD[m_nSlots]());
    // Copying to the front keeps slot 0 as the current one; the added slots at the end start at 0.
    if (grown && m_counters) std::copy(m_counters.get(), m_counters.get() + oldSlots, grown.get());
    m_counters = std::move(grown);  // without memory the item counts nothing more
  } else if (m_nSlots < oldSlots) {
    m_nSlots = oldSlots;  // the array keeps its size; only its first slots are used then
  }
  if (m_dwDisplay != oldDisplay) m_strPeriod = Period_name(m_dwDisplay / 1000);
  // Counts gathered in slots of another length cannot be placed in the new ones, so they are
  // dropped. Going from 600000 to 1200000 ms with 200 slots changes the length from 3000 to 6000
  // ms and resets.
  if (m_dwSlotLength != oldLength) {
    Reset();
  } else if (m_dwWindow > oldWindow && m_dwSlotStart - m_dwWindowStart > oldWindow) {
    // The old array held no more than the old window, so the counter must not claim to cover more.
    // Growing from 600000 ms in 200 slots to 1200000 ms in 400 after 900000 ms of counting leaves
    // 600000 ms covered, and Rate doubles the sum.
    m_dwWindowStart = m_dwSlotStart - oldWindow;
  }
}

// ---- The statistics ----

CUsageStatistics::CUsageStatistics(int sessionCount) : m_nSessionCount(sessionCount) {
  // Items are appended, so this order is also the order of sending. Session 0 stands for the
  // device, and its clock runs from the start.
  Add<CElapsedStatItem>(this, 0, "Time Running", "Not Running", true);
  Add<CTextStatItem>(this, 0, "Version", g_pszVersion ? Narrow(g_pszVersion).c_str() : "");
  Add<CTextStatItem>(this, 0, "SSL Supported", Is_ssl_extension_loaded() ? "Yes" : "No");
  Add<CTextStatItem>(this, 0, "SSH Supported", Is_ssh_extension_loaded() ? "Yes" : "No");
  Add<BatteryStatItem>(this);
  for (int session = 1; session <= sessionCount; ++session) {
    Add<CElapsedStatItem>(this, session, "Connect Time", "Not Connected", false);
    Add<CTextStatItem>(this, session, "SSL In Use", "N/A");
    Add<CTextStatItem>(this, session, "SSH In Use", "N/A");
    Add<ScreenSizeStatItem>(this, session, "Emulation Screen Size", false);
    Add<ScreenSizeStatItem>(this, session, "Device Visible Area", true);
    const DWORD window = m_dwAverageWindow, display = m_dwAverageDisplay;
    // A rate item exists only for an extension that is present at this moment, so the extension
    // pointers have to be set before this object is built. Scans counted without an item do not
    // reach the statistics.
    if (g_pScannerExtension) Add<CRateStatItem>(this, session, "Barcode Scans", "Scans", window, display, kRateSlots);
    if (g_pMsrExtension) Add<CRateStatItem>(this, session, "MSR Scans", "Scans", window, display, kRateSlots);
    if (g_pRfidExtension) Add<CRateStatItem>(this, session, "RFID Scans", "Scans", window, display, kRateSlots);
    Add<CRateStatItem>(this, session, "Transactions", "", window, display, kRateSlots);
  }
}

// Sends a last round before the items are deleted, but only if an earlier round got as far as
// sending; with the statistics off nothing goes out.
CUsageStatistics::~CUsageStatistics() {
  if (m_bRoundRan) {
    if (auto* running = static_cast<CElapsedStatItem*>(FindItem(0, "Time Running", CStatItem::kElapsed))) {
      running->m_strStopped = Statistics_exit_text();
      // Stops the clock, so that FormatValue returns the exit text just stored instead of a
      // running time.
      running->Reset();
    }
    for (int session = 0; session < m_nSessionCount; ++session) Statistics_session_disconnected(session);
    // A last send of 0 stands for none yet, so the interval does not hold back this final round.
    m_dwLastSend = 0;
    Send();
  }
  while (m_pItems) {
    // The next pointer must be read before the item that holds it is deleted.
    CStatItem* next = m_pItems->m_pNext;
    delete m_pItems;
    m_pItems = next;
  }
}

// Returns the first item with this session, kind and name, ignoring case, or null. Callers cast
// the result to the class of the kind they asked for.
CStatItem* CUsageStatistics::FindItem(int session, const char* name, CStatItem::Kind kind) {
  for (CStatItem* item = m_pItems; item; item = item->m_pNext)
    if (item->m_nSession == session && item->GetKind() == kind && Compare_no_case(item->m_strName.c_str(), name) == 0)
      return item;
  return nullptr;
}

// Takes ownership and appends at the end. The item's own next pointer must be null, or what hangs
// on it would join the list.
void CUsageStatistics::AddItem(CStatItem* item) {
  CStatItem** link = &m_pItems;
  while (*link) link = &(*link)->m_pNext;
  *link = item;
}

// Steps 4 and 5 of a round: the interval of the property file, the agent,
// the device's identifier and MAC address.
bool CUsageStatistics::PrepareRound(CStatisticsProperties& properties) {
  // A configured interval takes precedence: the property file is then not asked for one, and Send
  // has already set it.
  const WORD configured = g_pSettings ? g_pSettings->StatisticsSetting : 0;
  if (!configured) {
    // A missing or unreadable number leaves the present interval, at first 300000 ms. "120" gives
    // 120000, and "0" turns the statistics off.
    if (auto seconds = Number(properties.GetValue(u"RealTimeStatsInterval"))) m_dwSendInterval = *seconds * 1000;
    if (!m_dwSendInterval) {
      Stats_log(LOG_VERBOSE, "Real-time statistics are disabled");
      // Replaces the 0, so that the file is read again after a minute and a changed value can turn
      // the statistics on without a restart.
      m_dwSendInterval = kRetryMs;
      return false;
    }
  }
  const auto agent = properties.GetValue(u"AgentAddress");
  // Cleared first, so an agent removed from the file leaves no old address behind.
  m_szAgent[0] = 0;
  if (agent) Put_text(m_szAgent, sizeof m_szAgent, Narrow(*agent));
  // An address that is no unicast address is no agent: it would go to
  // every machine of the network.
  const ULONG address = inet_addr(m_szAgent);
  if (!agent || !m_szAgent[0] || address == INADDR_NONE || address == 0) {
    Stats_log(LOG_WARNING, "cannot get Agent for Stats");
    return false;
  }
  auto id = properties.GetValue(u"e.guid");
  // The second name is tried only when the first is missing altogether, not when it is empty.
  if (!id) id = properties.GetValue(u"DeviceID");
  if (!id) {
    Stats_log(LOG_WARNING, "cannot get GUID for Stats");
    return false;
  }
  Put_text(m_szDeviceId, sizeof m_szDeviceId, Narrow(*id));
  BYTE mac[20] = {};
  if (Read_mac_address(mac, 20) != 0) {
    Stats_log(LOG_WARNING, "cannot get MAC for Stats");
    return false;
  }
  // Of the 20 bytes read, the first 6 are the address the datagram has room for.
  std::memcpy(m_abMac, mac, sizeof m_abMac);
  return true;
}

// Step 9: every item of the device and of the connected sessions; false
// when a datagram could not be sent (the rest waits for the next round).
bool CUsageStatistics::SendItems(SOCKET socket, BYTE* buffer) {
  // Indexed by the items' session number, with 0 for the device, hence one more entry than there
  // are sessions.
  std::vector<bool> connected(static_cast<size_t>(m_nSessionCount) + 1, false);
  connected[0] = true;
  for (int session = 1; session <= m_nSessionCount; ++session) {
    auto* time = static_cast<CElapsedStatItem*>(FindItem(session, "Connect Time", CStatItem::kElapsed));
    // A session counts as connected while its "Connect Time" clock runs; without that item it
    // counts as not connected.
    connected[session] = time && time->m_bRunning;
  }
  for (CStatItem* item = m_pItems; item; item = item->m_pNext) {
    const bool connectTime = item->m_strName == "Connect Time";
    // Keeps the session number inside the vector before it is used as an index.
    if (item->m_nSession < 0 || item->m_nSession > m_nSessionCount) continue;
    // The connect time goes through even for a stopped session, since its stopped text can differ
    // from the initial "Not Connected". That initial text is held back further down.
    if (!connected[item->m_nSession] && !connectTime) continue;
    char name[kNameField + 64];
    if (item->m_nSession)
      std::snprintf(name, sizeof name, "Telnet.Session %d.%s", item->m_nSession, item->m_strName.c_str());
    else
      std::snprintf(name, sizeof name, "Telnet.%s", item->m_strName.c_str());
    item->Prepare();
    char value[kValueField + 64];
    item->FormatValue(value, sizeof value);
    if (connectTime && std::strcmp(value, "Not Connected") == 0) continue;
    // The first failure ends the loop, and Send then returns 0. The next due round starts again at
    // the first item.
    if (!Send_statistic_datagram(this, socket, buffer, name, value)) return false;
  }
  return true;
}

// Step 10: what the first round of a run also does.
void CUsageStatistics::FirstRound(SOCKET socket, BYTE* buffer, CStatisticsProperties& properties) {
  WCHAR program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::u16string folder(program);
  // Cuts the program name off: "\Apps\Telnet\client.exe" gives the folder "\Apps\Telnet" and the
  // folder name "Telnet". A path without a backslash gives an empty folder, and the monitor check
  // is skipped.
  folder = folder.substr(0, folder.rfind(u'\\') == std::u16string::npos ? 0 : folder.rfind(u'\\'));
  const std::u16string folderName = folder.substr(folder.rfind(u'\\') == std::u16string::npos ? 0 : folder.rfind(u'\\') + 1);
  bool save = false;
  // The two files are looked for beside the folder under its name, such as "\Apps\Telnet.PMF", not
  // inside it.
  if (!folder.empty() &&
      (GetFileAttributesW((folder + u".PMF").c_str()) != INVALID_FILE_ATTRIBUTES ||
       GetFileAttributesW((folder + u".ctl").c_str()) != INVALID_FILE_ATTRIBUTES)) {
    const auto monitor = properties.GetValue(u"e.SessionMonitor");
    // Reported and stored only when it differs, so later runs from the same folder send nothing
    // for it.
    if (!monitor || _wcsicmp(monitor->c_str(), folderName.c_str()) != 0) {
      Send_statistic_datagram(this, socket, buffer, "e.SessionMonitor", Narrow(folderName).c_str());
      properties.SetValue(u"e.SessionMonitor", folderName);
      save = true;
    }
  }
  const WORD configured = g_pSettings ? g_pSettings->StatisticsSetting : 0;
  // Writes down the interval in use, so the file shows a value that can be edited.
  if (!configured && !properties.GetValue(u"RealTimeStatsInterval")) {
    properties.SetValue(u"RealTimeStatsInterval", Wide(std::to_string(m_dwSendInterval / 1000)));
    save = true;
  }
  // The old values are kept to see below whether the rate items need a change at all.
  const DWORD window = m_dwAverageWindow, display = m_dwAverageDisplay;
  if (auto seconds = Number(properties.GetValue(u"Telnet.Average Time Total"))) {
    // A 0 in the file keeps the present window and is left as it stands; a missing or unreadable
    // value is replaced by the default.
    if (*seconds) m_dwAverageWindow = *seconds * 1000;
  } else {
    properties.SetValue(u"Telnet.Average Time Total", Wide(std::to_string(m_dwAverageWindow / 1000)));
    save = true;
  }
  if (auto seconds = Number(properties.GetValue(u"Telnet.Average Time Display"))) {
    if (*seconds) m_dwAverageDisplay = *seconds * 1000;
  } else {
    properties.SetValue(u"Telnet.Average Time Display", Wide(std::to_string(m_dwAverageDisplay / 1000)));
    save = true;
  }
  // One save covers all the values set above, and an unchanged file is not written.
  if (save) properties.Save();
  // Rate items were built with the default periods, so they are changed over only if the file gave
  // others; a new slot length costs them their counts. The slot count of 0 keeps the present one.
  if (window != m_dwAverageWindow || display != m_dwAverageDisplay) {
    for (CStatItem* item = m_pItems; item; item = item->m_pNext)
      if (item->GetKind() == CStatItem::kRate)
        static_cast<CRateStatItem*>(item)->Reconfigure(m_dwAverageWindow, m_dwAverageDisplay, 0);
  }
}

int CUsageStatistics::Send() {
  // Without items there is nothing to report.
  if (!m_pItems) return 0;
  const WORD configured = g_pSettings ? g_pSettings->StatisticsSetting : 0;
  if (configured) m_dwSendInterval = configured * 1000u;
  const DWORD now = GetTickCount();
  // The unsigned difference stays right when the tick count wraps. The busy flag keeps a nested
  // call from starting a second round on the same fields.
  if (m_bBusy || (m_dwLastSend && now - m_dwLastSend < m_dwSendInterval)) return 1;
  m_bBusy = TRUE;
  // Set before the steps that can fail, so a failed round also waits out the interval. A tick of
  // exactly 0 is stored as 1, because 0 means nothing was sent yet.
  m_dwLastSend = now ? now : 1;
  // Clears the busy flag on each way out of Send, the early returns included; a flag left set
  // would stop the statistics for good.
  struct Busy {
    BOOL& flag;
    ~Busy() { flag = FALSE; }
  } busy{m_bBusy};

  std::unique_ptr<CStatisticsProperties> properties = g_propertiesFactory();
  if (!properties || !properties->Load()) {
    Stats_log(LOG_VERBOSE, "Stats disabled - Oskerwind not in use");
    m_dwSendInterval = kRetryMs;
    return 0;
  }
  if (!PrepareRound(*properties)) return 0;
  const SOCKET socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (socket == INVALID_SOCKET) {
    Stats_log(LOG_WARNING, "cannot open Stats sock");
    return 0;
  }
  // Sending happens on the main thread, which a full send buffer must not block.
  u_long nonBlocking = 1;
  if (ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) {
    Stats_log(LOG_WARNING, "cannot set non-block on Stats sock");
    closesocket(socket);
    return 0;
  }
  Stats_log(LOG_VERBOSE, "Sending Stats to %s, guid=%s", m_szAgent, m_szDeviceId);
  // Bytes 2 to 15 are filled once and shared by all datagrams of the round.
  // Send_statistic_datagram fills the rest anew each time, with the checksums at 0 and 16.
  BYTE buffer[kStatisticsDatagramSize] = {};
  buffer[2] = 13;
  buffer[3] = 1;
  buffer[4] = 0;
  std::memcpy(buffer + 5, m_abMac, 6);
  buffer[11] = static_cast<BYTE>(g_wSequence);
  buffer[12] = static_cast<BYTE>(g_wSequence >> 8);
  buffer[13] = 0;
  // The low byte comes first: 482 is stored as 226 and 1, and 1 * 256 + 226 gives 482 again.
  buffer[14] = static_cast<BYTE>(kPayloadLength);
  buffer[15] = static_cast<BYTE>(kPayloadLength >> 8);
  ++g_wSequence;
  // Set before sending, so the destructor reports the exit even if this round fails partway.
  m_bRoundRan = true;
  // After a failed send the socket carries nothing more and is closed
  // once; what the first round adds waits for a round that got through.
  const bool sent = SendItems(socket, buffer);
  if (sent && !m_bFirstRoundDone) {
    m_bFirstRoundDone = true;
    FirstRound(socket, buffer, *properties);
  }
  closesocket(socket);
  return sent ? 1 : 0;
}

// Builds the variable part of one datagram in the caller's buffer and sends it to the agent's
// address. The header bytes 2 to 15 must be filled already, since the payload length is read back
// from them.
int Send_statistic_datagram(CUsageStatistics* statistics, SOCKET socket, BYTE* buffer, const char* name,
                            const char* value) {
  Stats_log(LOG_VERBOSE, "Stat: '%s' Value: '%s'", name, value);
  const ULONG address = inet_addr(statistics->m_szAgent);
  if (address == 0 || address == INADDR_NONE) return 0;
  // The buffer is reused, so without this the tail of a longer earlier value would stay in the
  // datagram.
  std::memset(buffer + 16, 0, kStatisticsDatagramSize - 16);
  buffer[18] = 4;
  Put_text(reinterpret_cast<char*>(buffer + 19), kNameField, name);
  Put_text(reinterpret_cast<char*>(buffer + 83), kValueField, value);
  const bool hasId = statistics->m_szDeviceId[0] != 0;
  buffer[467] = hasId ? 1 : 0;
  Put_text(reinterpret_cast<char*>(buffer + 468), kIdField, statistics->m_szDeviceId);
  const int payload = buffer[14] | buffer[15] << 8;
  // Covers the payload from offset 18, with the length limited to the 494 bytes left in the
  // buffer.
  const WORD payloadSum = Statistics_checksum(buffer + 18, std::min(payload, kStatisticsDatagramSize - 18));
  buffer[16] = static_cast<BYTE>(payloadSum);
  buffer[17] = static_cast<BYTE>(payloadSum >> 8);
  // Covers bytes 2 to 17, which include the payload checksum; that one must therefore be stored
  // first.
  const WORD headerSum = Statistics_checksum(buffer + 2, 16);
  buffer[0] = static_cast<BYTE>(headerSum);
  buffer[1] = static_cast<BYTE>(headerSum >> 8);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(kStatisticsPort);
  to.sin_addr.s_addr = address;
  return sendto(socket, reinterpret_cast<const char*>(buffer), kStatisticsDatagramSize, 0,
                reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0
             ? 0
             : 1;
}

void Send_usage_statistics() {
  if (g_pUsageStatistics && !Is_shutting_down()) g_pUsageStatistics->Send();
}

// ---- Counting and connections ----

void Count_rate(int session, const char* name) {
  if (CRateStatItem* item = Rate_item(session, name)) item->Count();
}
