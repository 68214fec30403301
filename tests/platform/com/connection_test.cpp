/*
 * Connects recording sinks to connection points and fires events at them through the container. An
 * event travels from Fire to the Invoke of each sink connected for that interface, which stores
 * the id and arguments for the test to compare. Advise returns a cookie, and Unadvise needs that
 * cookie to end the connection. Pointers handed out by Find, Enum and Next calls carry references
 * that the test gives back, since the fixture counts live objects at the end.
 */
#include <vector>

#include "platform/com/connection.h"
#include "tests/platform/com/com_test.h"

namespace qx::test {
namespace {

constexpr IID kEvents = {0x34A715A0, 0x6587, 0x11D0, {0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC, 0x4D}};
constexpr IID kOtherEvents = {0x698E3FBE, 0x70C3, 0x11D0, {0x81, 0xE8, 0x00, 0xA0, 0xC9, 0x0A, 0xD2, 0x0B}};

// A sink of the event interface that records each Invoke.
class Sink final : public qx::com::Object<IDispatch> {
 public:
  struct Call {
    DISPID id;
    std::vector<LONG> arguments;  // as DISPPARAMS holds them
  };
  std::vector<Call> calls;
  // When set, Invoke disconnects the sink through this pointer. It holds no reference, so the test
  // must keep the point alive while it fires.
  IConnectionPoint* unadviseFrom = nullptr;
  DWORD cookie = 0;

  HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*, UINT*) override {
    Call call{id, {}};
    // Reads each argument as a 32-bit integer, so events sent to this sink must carry only I4
    // values.
    for (UINT i = 0; i < parameters->cArgs; ++i) call.arguments.push_back(parameters->rgvarg[i].lVal);
    calls.push_back(call);
    if (unadviseFrom) unadviseFrom->Unadvise(cookie);
    return S_OK;
  }

 protected:
  // Answering kEvents with the IDispatch pointer is what lets Advise accept this sink. Any other
  // id goes to the base class, so kOtherEvents is refused.
  void* Find(REFIID iid) override { return iid == kEvents ? static_cast<IDispatch*>(this) : Object::Find(iid); }
};

using ConnectionPointTest = ComTest;

TEST_F(ConnectionPointTest, SinksAdviseReceiveEventsInReverseArgumentOrderAndUnadvise) {
  auto* container = qx::com::ConnectionPointContainer::Create({kEvents, kOtherEvents});
  ASSERT_NE(container, nullptr);
  IConnectionPoint* point = nullptr;
  ASSERT_EQ(container->FindConnectionPoint(kEvents, &point), S_OK);
  auto* first = new Sink;
  auto* second = new Sink;
  DWORD cookies[2] = {};
  ASSERT_EQ(point->Advise(first, &cookies[0]), S_OK);
  ASSERT_EQ(point->Advise(second, &cookies[1]), S_OK);
  EXPECT_NE(cookies[0], cookies[1]);

  qx::com::DispatchArguments arguments;
  arguments.AddI4(10);
  arguments.AddI4(20);
  // Fire returns how many sinks it called. The arguments were added as 10, 20, and DISPPARAMS
  // holds the last one first, so the sinks record 20, 10.
  EXPECT_EQ(container->Fire(kEvents, 259, arguments), 2u);
  ASSERT_EQ(first->calls.size(), 1u);
  EXPECT_EQ(first->calls[0].id, 259);
  EXPECT_EQ(first->calls[0].arguments, (std::vector<LONG>{20, 10}));

  EXPECT_EQ(point->Unadvise(cookies[0]), S_OK);
  // A cookie ends one connection; using it again finds none.
  EXPECT_EQ(point->Unadvise(cookies[0]), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(container->Fire(kEvents, 102, arguments), 1u);
  // The first sink stays at one call after leaving, while the second has received both events.
  EXPECT_EQ(first->calls.size(), 1u);
  EXPECT_EQ(second->calls.size(), 2u);
  EXPECT_EQ(container->Fire(kOtherEvents, 102, arguments), 0u);

  // A sink that does not speak the interface cannot connect.
  IConnectionPoint* other = nullptr;
  ASSERT_EQ(container->FindConnectionPoint(kOtherEvents, &other), S_OK);
  // Starts as a non-zero value so that the check below proves a failed Advise sets the cookie to
  // 0.
  DWORD cookie = 123;
  EXPECT_EQ(other->Advise(first, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  other->Release();
  EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &other), CONNECT_E_NOCONNECTION);

  // A connection holds a reference to its sink, so it is ended before the test gives up its own.
  point->Unadvise(cookies[1]);
  point->Release();
  first->Release();
  second->Release();
  container->Release();
}

TEST_F(ConnectionPointTest, EnumerationsListPointsAndConnectionsWithReferences) {
  auto* container = qx::com::ConnectionPointContainer::Create({kEvents, kOtherEvents});
  IEnumConnectionPoints* points = nullptr;
  ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
  IConnectionPoint* found[3] = {};
  ULONG fetched = 0;
  // Three are asked for and two exist, so Next hands over both and reports S_FALSE. Each pointer
  // in found carries a reference.
  EXPECT_EQ(points->Next(3, found, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  IID iid;
  found[1]->GetConnectionInterface(&iid);
  EXPECT_EQ(iid, kOtherEvents);
  IConnectionPointContainer* back = nullptr;
  ASSERT_EQ(found[0]->GetConnectionPointContainer(&back), S_OK);
  EXPECT_EQ(back, container);
  back->Release();

  auto* sink = new Sink;
  DWORD cookie = 0;
  found[0]->Advise(sink, &cookie);
  IEnumConnections* connections = nullptr;
  ASSERT_EQ(found[0]->EnumConnections(&connections), S_OK);
  CONNECTDATA data{};
  // The fetched count may be null because one element is asked for.
  ASSERT_EQ(connections->Next(1, &data, nullptr), S_OK);
  EXPECT_EQ(data.dwCookie, cookie);
  // The connection data carries a reference to the sink, which the caller has to release.
  data.pUnk->Release();
  EXPECT_EQ(connections->Next(1, &data, nullptr), S_FALSE);
  EXPECT_EQ(connections->Reset(), S_OK);
  IEnumConnections* copy = nullptr;
  ASSERT_EQ(connections->Clone(&copy), S_OK);
  // The copy starts where the original stands, which is the beginning after Reset. One connection
  // is left, so skipping two falls short and gives S_FALSE.
  EXPECT_EQ(copy->Skip(2), S_FALSE);
  copy->Release();
  connections->Release();
  points->Release();

  // The point outlives its container and then says so.
  found[1]->AddRef();
  // The extra reference taken above keeps this point alive through the loop and past the
  // container's release.
  IConnectionPoint* survivor = found[1];
  for (auto* p : {found[0], found[1]}) p->Release();
  // The test's own reference to found[0] is gone by now, and the container keeps the point alive,
  // so this has to come before the container is released.
  found[0]->Unadvise(cookie);
  container->Release();
  EXPECT_EQ(survivor->GetConnectionPointContainer(&back), E_UNEXPECTED);
  survivor->Release();
  sink->Release();
}

TEST_F(ConnectionPointTest, SinkMayUnadviseWhileItIsCalled) {
  auto* container = qx::com::ConnectionPointContainer::Create({kEvents});
  IConnectionPoint* point = nullptr;
  container->FindConnectionPoint(kEvents, &point);
  auto* sink = new Sink;
  // Advise writes the cookie straight into the sink, where Invoke picks it up, so this must
  // precede Fire.
  point->Advise(sink, &sink->cookie);
  sink->unadviseFrom = point;
  qx::com::DispatchArguments none;
  // The sink removes itself in the middle of the call. Fire still counts it as called, and the
  // point has no sinks left afterwards.
  EXPECT_EQ(container->Fire(kEvents, 1, none), 1u);
  EXPECT_EQ(container->SinkCount(kEvents), 0u);
  point->Release();
  sink->Release();
  container->Release();
}

}  // namespace
}  // namespace qx::test
