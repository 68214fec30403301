// The usage statistics that the client sends about its sessions.
#pragma once

class CUsageStatistics {
 public:
  explicit CUsageStatistics(int sessionCount) : m_nSessionCount(sessionCount) {}
  virtual ~CUsageStatistics() = default;
  int SessionCount() const { return m_nSessionCount; }

 private:
  int m_nSessionCount;
};

extern CUsageStatistics* g_pUsageStatistics;

// The periodic send, once per idle pass.
void Send_usage_statistics();
