/*
 * Keeps a list of advised sinks for each outgoing interface of a control and calls them through
 * IDispatch when an event fires. Create builds the whole set of points at once, so the container
 * reads points_ without a lock, while each point guards its own sinks with a mutex. Enumerators
 * and Fire work on copies that hold their own references, so sinks can come and go meanwhile.
 */
#include "platform/com/connection.h"

namespace qx::com {
namespace {

// An enumerator over a snapshot; Copy takes a reference for the caller.
template <class Interface, class Item, void (*Copy)(Item&, const Item&), void (*Drop)(Item&)>
class Enumerator final : public Object<Interface> {
 public:
  explicit Enumerator(std::vector<Item> items, ULONG at = 0) : items_(std::move(items)), at_(at) {
    // The vector brought over bare pointers without references. Copying each item onto itself
    // leaves its value alone and adds the reference that the destructor drops.
    for (auto& item : items_) Copy(item, item);
  }
  HRESULT Next(ULONG count, Item* out, ULONG* fetched) override {
    // A null fetched is accepted for at most one item, where S_OK or S_FALSE already tells whether
    // it came.
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    while (n < count && at_ < items_.size()) {
      Copy(out[n], items_[at_]);
      ++n;
      ++at_;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    ULONG left = static_cast<ULONG>(items_.size()) - at_;
    // Stops at the end instead of running past it: with 5 items and at_ at 3, Skip(4) finds 2
    // left, moves to 5 and answers S_FALSE.
    at_ += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    at_ = 0;
    return S_OK;
  }
  HRESULT Clone(Interface** copy) override {
    if (!copy) return E_POINTER;
    *copy = new (std::nothrow) Enumerator(items_, at_);
    return *copy ? S_OK : E_OUTOFMEMORY;
  }

 private:
  ~Enumerator() override {
    for (auto& item : items_) Drop(item);
  }
  std::vector<Item> items_;
  ULONG at_;
};

void CopyPoint(IConnectionPoint*& to, IConnectionPoint* const& from) {
  to = from;
  to->AddRef();
}
void DropPoint(IConnectionPoint*& point) { point->Release(); }
void CopyConnection(CONNECTDATA& to, const CONNECTDATA& from) {
  to = from;
  to.pUnk->AddRef();
}
void DropConnection(CONNECTDATA& connection) { connection.pUnk->Release(); }

using PointEnumerator = Enumerator<IEnumConnectionPoints, IConnectionPoint*, CopyPoint, DropPoint>;
using ConnectionEnumerator = Enumerator<IEnumConnections, CONNECTDATA, CopyConnection, DropConnection>;

}  // namespace

// One outgoing interface and its sinks. lock_ guards sinks_, lastCookie_ and container_; iid_
// stays as constructed and is read without it.
class ConnectionPoint final : public Object<IConnectionPoint> {
 public:
  // Takes no reference on the container: it already holds its points, and a reference back would
  // keep both alive for ever.
  ConnectionPoint(ConnectionPointContainer* container, const IID& iid) : container_(container), iid_(iid) {}

  HRESULT GetConnectionInterface(IID* iid) override {
    if (!iid) return E_POINTER;
    *iid = iid_;
    return S_OK;
  }
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override {
    if (!container) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    *container = container_;
    if (!container_) return E_UNEXPECTED;
    container_->AddRef();
    return S_OK;
  }
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
    if (!sink || !cookie) return E_POINTER;
    *cookie = 0;
    IUnknown* held = nullptr;
    // Asked before the lock is taken, because the sink's own code runs here and could call back
    // into this point, whose mutex is not recursive. The reference gained moves into sinks_.
    if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(&held)))) return CONNECT_E_CANNOTCONNECT;
    std::lock_guard<std::mutex> hold(lock_);
    *cookie = ++lastCookie_;
    sinks_.push_back({held, *cookie});
    return S_OK;
  }
  HRESULT Unadvise(DWORD cookie) override {
    IUnknown* removed = nullptr;
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (auto it = sinks_.begin(); it != sinks_.end(); ++it)
        if (it->dwCookie == cookie) {
          removed = it->pUnk;
          sinks_.erase(it);
          break;
        }
    }
    if (!removed) return CONNECT_E_NOCONNECTION;
    // Released after the lock is gone, since a last release may run the sink's destructor, which
    // could call this point again.
    removed->Release();
    return S_OK;
  }
  HRESULT EnumConnections(IEnumConnections** connections) override {
    if (!connections) return E_POINTER;
    std::lock_guard<std::mutex> hold(lock_);
    *connections = new (std::nothrow) ConnectionEnumerator(sinks_);
    return *connections ? S_OK : E_OUTOFMEMORY;
  }

  const IID& Iid() const { return iid_; }
  void Forget() {
    std::lock_guard<std::mutex> hold(lock_);
    container_ = nullptr;
  }
  // The sinks advised now, each with a reference for the caller.
  std::vector<IUnknown*> Sinks() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<IUnknown*> sinks;
    for (auto& s : sinks_) {
      s.pUnk->AddRef();
      sinks.push_back(s.pUnk);
    }
    return sinks;
  }

 private:
  ~ConnectionPoint() override {
    for (auto& s : sinks_) s.pUnk->Release();
  }

  std::mutex lock_;
  ConnectionPointContainer* container_;
  IID iid_;
  std::vector<CONNECTDATA> sinks_;
  // Raised before use, so the first cookie is 1 and the 0 that Advise writes first can mark a
  // failure.
  DWORD lastCookie_ = 0;
};

ConnectionPointContainer* ConnectionPointContainer::Create(std::initializer_list<IID> outgoing) {
  auto* container = new (std::nothrow) ConnectionPointContainer();
  if (!container) return nullptr;
  for (const IID& iid : outgoing) {
    auto* point = new (std::nothrow) ConnectionPoint(container, iid);
    if (!point) {
      // The container's destructor releases the points made so far, so a partial set is not left
      // behind.
      container->Release();
      return nullptr;
    }
    container->points_.push_back(point);
  }
  return container;
}

ConnectionPointContainer::~ConnectionPointContainer() {
  for (auto* point : points_) {
    // Others may hold the point beyond this release, so its pointer back to the container has to
    // be cleared first.
    point->Forget();
    point->Release();
  }
}

ConnectionPoint* ConnectionPointContainer::PointOf(REFIID iid) {
  for (auto* point : points_)
    if (point->Iid() == iid) return point;
  return nullptr;
}

HRESULT ConnectionPointContainer::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (!points) return E_POINTER;
  std::vector<IConnectionPoint*> list(points_.begin(), points_.end());
  *points = new (std::nothrow) PointEnumerator(list);
  return *points ? S_OK : E_OUTOFMEMORY;
}

HRESULT ConnectionPointContainer::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = PointOf(iid);
  if (!*point) return CONNECT_E_NOCONNECTION;
  (*point)->AddRef();
  return S_OK;
}

UINT ConnectionPointContainer::Fire(REFIID iid, DISPID id, DispatchArguments& arguments) {
  ConnectionPoint* point = PointOf(iid);
  if (!point) return 0;
  UINT called = 0;
  // No lock is held during the calls. A sink that an earlier one unadvises in this round is still
  // called, and one advised in this round waits for the next event.
  for (IUnknown* sink : point->Sinks()) {
    IDispatch* dispatch = nullptr;
    if (SUCCEEDED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
      // The result is not looked at, so a sink whose Invoke fails still counts as called; one
      // without IDispatch is skipped.
      dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, arguments.Parameters(), nullptr, nullptr, nullptr);
      dispatch->Release();
      ++called;
    }
    sink->Release();
  }
  return called;
}

UINT ConnectionPointContainer::SinkCount(REFIID iid) {
  ConnectionPoint* point = PointOf(iid);
  if (!point) return 0;
  auto sinks = point->Sinks();
  for (auto* sink : sinks) sink->Release();
  return static_cast<UINT>(sinks.size());
}

}  // namespace qx::com
