// Connection points: how a control's event sinks advise and unadvise, and
// how the control fires an event to each of them through
// IDispatch::Invoke.
#pragma once

#include <initializer_list>
#include <mutex>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/variant.h"

namespace qx::com {

class ConnectionPoint;

// The connection points of one control, one per outgoing interface. The
// control answers IConnectionPointContainer with this object (its
// QueryInterface forwards there). Points keep no reference to it: when it
// goes, their GetConnectionPointContainer answers E_UNEXPECTED.
class ConnectionPointContainer final : public Object<IConnectionPointContainer> {
 public:
  // A new container holding one reference for the caller; null without
  // memory.
  static ConnectionPointContainer* Create(std::initializer_list<IID> outgoing);

  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // Calls Invoke(id, DISPATCH_METHOD) on every sink of `iid` advised now;
  // the arguments are given first to last. A sink may unadvise while it
  // is called. Answers the number of sinks called.
  UINT Fire(REFIID iid, DISPID id, DispatchArguments& arguments);
  // The number of sinks advised on `iid`.
  UINT SinkCount(REFIID iid);

 private:
  ConnectionPointContainer() = default;
  ~ConnectionPointContainer() override;
  ConnectionPoint* PointOf(REFIID iid);

  std::vector<ConnectionPoint*> points_;
};

}  // namespace qx::com
