// The usage statistics the client reports to the device-management agent:
// a list of items (texts, elapsed times, rates) sent, one 512-byte UDP
// datagram each, to port 1777 of the agent's address, at the interval the
// configuration or the agent's property file gives. Without the property
// file the statistics are off. Everything runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/windows.h"

constexpr int kStatisticsDatagramSize = 512;
constexpr USHORT kStatisticsPort = 1777;

// 1 plus the sum of the bytes, kept to 16 bits.
WORD Statistics_checksum(const BYTE* bytes, int length);

// What a round reads and writes of the agent's property file.
class CStatisticsProperties {
 public:
  virtual ~CStatisticsProperties() = default;
  // False when there is no property file to load.
  virtual bool Load() = 0;
  virtual std::optional<std::u16string> GetValue(const char16_t* name) = 0;
  virtual bool SetValue(const char16_t* name, const std::u16string& value) = 0;
  virtual bool Save() = 0;
};
using StatisticsPropertiesFactory = std::unique_ptr<CStatisticsProperties> (*)();
// Test control: where the rounds find the property file (null: the
// device's).
void Set_statistics_properties_factory(StatisticsPropertiesFactory factory);

class CStatItem {
 public:
  enum Kind { kText = 0, kElapsed = 2, kRate = 3 };
  CStatItem(int session, const char* name) : m_nSession(session), m_strName(name) {}
  virtual ~CStatItem() = default;
  virtual Kind GetKind() const { return kText; }
  virtual void Reset() {}
  // Called on every item before its value is formatted; changes nothing.
  virtual void Prepare() {}
  // The value as narrow text into the buffer; its length.
  virtual int FormatValue(char* buffer, int size) = 0;

  int m_nSession;  // 0 the device, 1 to N a session
  std::string m_strName;
  CStatItem* m_pNext = nullptr;
};

class CTextStatItem : public CStatItem {
 public:
  CTextStatItem(int session, const char* name, const char* value) : CStatItem(session, name), m_strValue(value) {}
  int FormatValue(char* buffer, int size) override;
  std::string m_strValue;
};

class CElapsedStatItem : public CStatItem {
 public:
  CElapsedStatItem(int session, const char* name, const char* stoppedText, bool running);
  Kind GetKind() const override { return kElapsed; }
  // Stops the clock and sets the start to now.
  void Reset() override;
  void Start();
  int FormatValue(char* buffer, int size) override;
  bool m_bRunning;
  uint64_t m_startMs;  // system time, milliseconds
  std::string m_strStopped;
};

class CRateStatItem : public CStatItem {
 public:
  CRateStatItem(int session, const char* name, const char* unit, DWORD windowMs, DWORD displayMs, int slots);
  Kind GetKind() const override { return kRate; }
  void Reset() override;
  void Count();
  DWORD Sum();
  float Rate();
  int FormatValue(char* buffer, int size) override;
  // A 0 keeps the old value.
  void Reconfigure(DWORD windowMs, DWORD displayMs, int slots);

  DWORD m_dwWindow;
  DWORD m_dwDisplay;
  int m_nSlots;
  bool m_bExtrapolate = true;
  std::unique_ptr<DWORD[]> m_counters;  // slot 0 is the current one; null after a failed growth
  DWORD m_dwSlotLength;
  DWORD m_dwWindowStart;
  DWORD m_dwSlotStart;
  std::string m_strUnit;  // empty: none
  std::string m_strPeriod;

 private:
  void Advance();
  DWORD SlotOf(DWORD tick) const { return tick - tick % m_dwSlotLength; }
};

class CUsageStatistics {
 public:
  explicit CUsageStatistics(int sessionCount);
  virtual ~CUsageStatistics();
  CUsageStatistics(const CUsageStatistics&) = delete;
  CUsageStatistics& operator=(const CUsageStatistics&) = delete;

  // One round when it is due: 1 when it ran or was not due, 0 when the
  // statistics are off or a step failed.
  int Send();
  CStatItem* FindItem(int session, const char* name, CStatItem::Kind kind);
  void AddItem(CStatItem* item);
  int SessionCount() const { return m_nSessionCount; }

  int m_nSessionCount;
  CStatItem* m_pItems = nullptr;
  DWORD m_dwLastSend = 0;
  DWORD m_dwSendInterval = 300000;
  DWORD m_dwAverageWindow = 600000;
  DWORD m_dwAverageDisplay = 60000;
  BOOL m_bBusy = FALSE;
  char m_szAgent[200] = {};
  char m_szDeviceId[33] = {};
  BYTE m_abMac[6] = {};
  bool m_bRoundRan = false;
  bool m_bFirstRoundDone = false;

 private:
  bool PrepareRound(CStatisticsProperties& properties);
  bool SendItems(SOCKET socket, BYTE* buffer);
  void FirstRound(SOCKET socket, BYTE* buffer, CStatisticsProperties& properties);
};

extern CUsageStatistics* g_pUsageStatistics;

// The periodic send, once per idle pass (not while the client shuts down).
void Send_usage_statistics();
// Fills the payload of a datagram whose header is filled, with both
// checksums, and sends it to the agent of `statistics`; 1 when sent.
int Send_statistic_datagram(CUsageStatistics* statistics, SOCKET socket, BYTE* buffer, const char* name,
                            const char* value);
// One more in the session's (0-based) rate item of that name, if any.
void Count_rate(int session, const char* name);
// The 16-bit round sequence number (test control: setting it).
WORD Statistics_sequence();
void Set_statistics_sequence(WORD sequence);
// "Exited <date> at <time>" of now.
std::string Statistics_exit_text();
// "%d Seconds", "%d.%d Minutes", "%d.%d Hours" or "%d.%d Days".
std::string Elapsed_time_text(DWORD seconds);
