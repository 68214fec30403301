// Infrared sockets: refused without a model (no IrDA in the kernel), and
// with one the enumeration, the information service, IrLPT mode, the
// connection and what it was sent.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/windows.h"
#include "tests/support/device_test.h"

namespace {

// Each test starts the Winsock layer itself and never calls WSACleanup, so the reset in TearDown
// is what ends that start.
class IrdaTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  }
  void TearDown() override {
    qx::net::ResetForTest();
    DeviceTest::TearDown();
  }
  // The size is taken by value, so a length written back by getsockopt doesn't reach the caller.
  // The count is read only after success; -1 stands for a refused call, whose reason is in
  // WSAGetLastError.
  int Enumerate(SOCKET s, DEVICELIST* list, int size) {
    return getsockopt(s, SOL_IRLMP, IRLMP_ENUMDEVICES, reinterpret_cast<char*>(list), &size) == 0
               ? int(list->numDevice)
               : -1;
  }
};

TEST_F(IrdaTest, WithoutAModelThereIsNoInfraredFamily) {
  EXPECT_EQ(socket(AF_IRDA, SOCK_STREAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
}

TEST_F(IrdaTest, TheModelAnswersEnumerationQueryAndConnection) {
  qx::net::IrdaModel model;
  // One entry answers each enumeration in turn: the first finds no device, the second finds one,
  // and later calls get that last entry again.
  model.enumerations = {{}, {{{1, 2, 3, 4}, "Printer"}}};
  model.classMissingAnswers = 1;
  model.lsapSelector = 7;
  qx::net::SetIrdaModel(model);
  SOCKET s = socket(AF_IRDA, SOCK_STREAM, 0);
  ASSERT_NE(s, INVALID_SOCKET);

  BYTE buffer[256];
  auto* list = reinterpret_cast<DEVICELIST*>(buffer);
  EXPECT_EQ(Enumerate(s, list, sizeof buffer), 0) << "none in range at first";
  ASSERT_EQ(Enumerate(s, list, sizeof buffer), 1);
  EXPECT_STREQ(list->Device[0].irdaDeviceName, "Printer");
  EXPECT_EQ(Enumerate(s, list, sizeof buffer), 1) << "the last answer repeats";
  // Two bytes can't hold the device count. This call is refused and must leave the list alone,
  // because the device id is read from it again below.
  EXPECT_EQ(Enumerate(s, list, 2), -1);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);

  IAS_QUERY query{};
  memcpy(query.irdaDeviceID, list->Device[0].irdaDeviceID, 4);
  strcpy(query.irdaClassName, "IrLPT");
  strcpy(query.irdaAttribName, "IrDA:IrLMP:LsapSel");
  int length = sizeof query;
  ASSERT_EQ(getsockopt(s, SOL_IRLMP, IRLMP_IAS_QUERY, reinterpret_cast<char*>(&query), &length), 0);
  // The one class-missing answer is used up here, so the same query repeated next gets the integer
  // selector 7.
  EXPECT_EQ(query.irdaAttribType, ULONG(IAS_ATTRIB_NO_CLASS));
  ASSERT_EQ(getsockopt(s, SOL_IRLMP, IRLMP_IAS_QUERY, reinterpret_cast<char*>(&query), &length), 0);
  EXPECT_EQ(query.irdaAttribType, ULONG(IAS_ATTRIB_INT));
  EXPECT_EQ(query.irdaAttribute.irdaAttribInt, 7);

  int on = 1;
  ASSERT_EQ(setsockopt(s, SOL_IRLMP, IRLMP_IRLPT_MODE, reinterpret_cast<char*>(&on), sizeof on), 0);
  SOCKADDR_IRDA address{};
  address.irdaAddressFamily = AF_IRDA;
  memcpy(address.irdaDeviceID, list->Device[0].irdaDeviceID, 4);
  strcpy(address.irdaServiceName, "LSAP-SEL7");
  // Sending before connecting must fail and leave no trace: the record below holds only the seven
  // bytes sent later.
  EXPECT_EQ(send(s, "x", 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
  ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The literal is split because E is a hex digit and would otherwise join the \x1B escape. One
  // escape byte and six letters make 7.
  EXPECT_EQ(send(s, "\x1B" "Eprint", 7, 0), 7);
  EXPECT_EQ(shutdown(s, SD_BOTH), 0);
  EXPECT_EQ(closesocket(s), 0);

  const qx::net::IrdaRecord record = qx::net::TakeIrdaRecord();
  EXPECT_EQ(record.enumerations, 3) << "a list too small for the header is refused before it counts";
  EXPECT_EQ(record.queries, 2);
  EXPECT_EQ(record.queriedClass, "IrLPT");
  EXPECT_EQ(record.queriedAttribute, "IrDA:IrLMP:LsapSel");
  EXPECT_TRUE(record.irlptMode);
  EXPECT_EQ(record.connectedService, "LSAP-SEL7");
  EXPECT_EQ(record.sent, "\x1B" "Eprint");
  EXPECT_EQ(record.shutdowns, 1);
  EXPECT_EQ(record.closes, 1);
}

TEST_F(IrdaTest, AnUnknownDeviceOrARefusingModelRefusesTheConnection) {
  qx::net::IrdaModel model;
  model.enumerations = {{{{9, 9, 9, 9}, "P"}}};
  qx::net::SetIrdaModel(model);
  SOCKET s = socket(AF_IRDA, SOCK_STREAM, 0);
  ASSERT_NE(s, INVALID_SOCKET);
  SOCKADDR_IRDA address{};
  address.irdaAddressFamily = AF_IRDA;
  // The address keeps the all-zero id from its initialiser, which doesn't match the model's only
  // device, 9.9.9.9.
  EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
  EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEOPNOTSUPP);
  // With a model set, the family exists but datagram sockets don't, hence a different error than
  // without a model.
  EXPECT_EQ(socket(AF_IRDA, SOCK_DGRAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAESOCKTNOSUPPORT);
  closesocket(s);
}

}  // namespace
