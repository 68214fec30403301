/*
 * Fills the place of an emulation that cannot be run: Start refuses and gives the name in its
 * reason, while Feed and Stop do nothing and the dump is empty.
 */
#include "tests/tools/qxreplay/replay_adapter.h"

namespace qx::replay {
namespace {

class UnavailableAdapter : public EmulationAdapter {
 public:
  explicit UnavailableAdapter(const char* name) : name_(name) {}
  const char* Name() const override { return name_; }
  bool Start(int, const ReplayOptions&, std::string* reason) override {
    if (reason) *reason = std::string(name_) + " emulation not available yet";
    return false;
  }
  void Feed(int, const BYTE*, int, bool) override {}
  std::string DumpScreen(int) override { return {}; }
  void Stop(int) override {}

 private:
  // Held as a pointer, not a copy, so the caller's string must outlive the adapter.
  const char* name_;
};

}  // namespace

std::unique_ptr<EmulationAdapter> Make_unavailable_adapter(const char* name) {
  return std::make_unique<UnavailableAdapter>(name);
}

}  // namespace qx::replay
