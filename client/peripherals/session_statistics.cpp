// What the usage statistics keep of a session's connection: its connect
// time, whether it uses SSL and SSH, and its rates, which start again at
// each connection.
#include "client/peripherals/session_statistics.h"

#include "client/peripherals/usage_statistics.h"

namespace {

CTextStatItem* Text_item(int item, const char* name) {
  return static_cast<CTextStatItem*>(g_pUsageStatistics->FindItem(item, name, CStatItem::kText));
}

void Set_text(int item, const char* name, const char* value) {
  if (CTextStatItem* text = Text_item(item, name)) text->m_strValue = value;
}

CElapsedStatItem* Connect_time(int session) {
  return g_pUsageStatistics ? static_cast<CElapsedStatItem*>(g_pUsageStatistics->FindItem(
                                  session + 1, "Connect Time", CStatItem::kElapsed))
                            : nullptr;
}

}  // namespace

void Statistics_session_connected(int session, BYTE sslSupport, BYTE sshEnabled, BYTE sshKeyInUse, BYTE sshTunnel) {
  CElapsedStatItem* time = Connect_time(session);
  if (!time) return;
  // A connection that was never reported closed ends here, and is sent.
  Statistics_session_disconnected(session);
  time->Start();
  const int item = session + 1;
  Set_text(item, "SSL In Use",
           sslSupport == 1 ? "Yes (No Verification)" : sslSupport == 2 ? "Yes (With Verification)" : "No");
  const char* ssh = "No";
  if (sshEnabled && sshTunnel)
    ssh = sshKeyInUse ? "Yes (Tunnel with Private Key)" : "Yes (Tunnel)";
  else if (sshEnabled)
    ssh = sshKeyInUse ? "Yes (Login with Private Key)" : "Yes (Login)";
  Set_text(item, "SSH In Use", ssh);
}

void Statistics_session_disconnected(int session) {
  CElapsedStatItem* time = Connect_time(session);
  if (!time) return;
  if (time->m_bRunning) {
    time->m_strStopped = Statistics_exit_text();
    time->Reset();
  }
  const int item = session + 1;
  Set_text(item, "SSL In Use", "N/A");
  Set_text(item, "SSH In Use", "N/A");
  for (const char* rate : {"Barcode Scans", "MSR Scans", "RFID Scans", "Transactions"}) {
    if (CStatItem* counter = g_pUsageStatistics->FindItem(item, rate, CStatItem::kRate)) counter->Reset();
  }
  g_pUsageStatistics->m_dwLastSend = 0;
  g_pUsageStatistics->Send();
}
