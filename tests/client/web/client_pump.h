// The client's nested pump in a test: every message waiting is dispatched
// where the browser lets the main thread's messages run.
#pragma once

#include "client/runtime/runtime_services.h"
#include "platform/windows.h"

namespace qx::test {

// In place for the scope.
class ClientPump {
 public:
  ClientPump() : saved_(Runtime_services()) {
    RuntimeServices pumping = saved_;
    pumping.pump_messages = [](int) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      return 0;
    };
    Set_runtime_services(pumping);
  }
  ~ClientPump() { Set_runtime_services(saved_); }
  ClientPump(const ClientPump&) = delete;
  ClientPump& operator=(const ClientPump&) = delete;

 private:
  RuntimeServices saved_;
};

}  // namespace qx::test
