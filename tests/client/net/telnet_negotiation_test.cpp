// The negotiation as byte tables: what a host sends, what the client
// answers, over a real loopback connection.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/emulation/codepage.h"
#include "client/net/telnet_layer.h"
#include "client/net/telnet_negotiation.h"
#include "client/runtime/session.h"
#include "tests/client/net/telnet_test_support.h"

namespace {

using qx::test::Bytes;
using qx::test::Sb;

constexpr int IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254;
constexpr int BINARY = 0, ECHO = 1, SGA = 3, TM = 6, TT = 24, EOR = 25, NAWS = 31, ENVIRON = 39, TN3270E = 40;

// A verb with its option is three bytes long, hence the lengths 3 and 6 passed to Exchange below.
std::string Verb(int verb, int option) { return Bytes({IAC, verb, option}); }
// The leading 0 marks the name as the answer (IS); the 1 in the two constants below is the host's
// request (SEND).
std::string Terminal_type_is(const std::string& name) { return Sb(TT, Bytes({0}) + name); }
const std::string kTerminalTypeSend = Sb(TT, Bytes({1}));
const std::string kEnvironSend = Sb(ENVIRON, Bytes({1}));

// One exchange: the bytes the host sends and the exact bytes the client must answer.
struct Step {
  std::string host;
  std::string client;  // empty: no answer
};

struct Case {
  const char* name;
  const char* terminalType;
  const char* luName;
  std::vector<Step> steps;
  std::string greeting = {};  // what the client sends on its own once connected
};

class NegotiationTest : public qx::test::PeerSessionTest {
 protected:
  // Runs the steps in order over one connection, so a step sees the option states and the terminal
  // type left by those before it.
  void Run(const Case& c) {
    SCOPED_TRACE(c.name);
    Connect(c.terminalType, c.luName);
    // The greeting is taken and checked first, so that it isn't mistaken for part of the first
    // answer.
    if (!c.greeting.empty()) {
      ASSERT_TRUE(peer_.WaitReceived(c.greeting.size()));
      EXPECT_EQ(peer_.Received(), c.greeting);
    }
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      // The expected length goes along with the request, 0 where no answer is due; the whole
      // answer is then compared, so order counts too.
      EXPECT_EQ(Exchange(c.steps[i].host, c.steps[i].client.size()), c.steps[i].client);
    }
  }
};

TEST_F(NegotiationTest, A5250SessionAgreesToTerminalTypeEndOfRecordAndBinary) {
  // Only a change of state is answered: the first DONT BINARY gets WONT, the second nothing.
  // Answering requests for what is already in force could keep two ends acknowledging each other
  // for ever.
  Run({"5250",
       "IBM-3179-2",
       "",
       {{Verb(DO, TT), Verb(WILL, TT)},
        {Verb(DO, EOR) + Verb(WILL, EOR), Verb(WILL, EOR) + Verb(DO, EOR)},
        {Verb(DO, BINARY) + Verb(WILL, BINARY), Verb(WILL, BINARY) + Verb(DO, BINARY)},
        {kTerminalTypeSend, Terminal_type_is("IBM-3179-2")},
        // A request for what is already in force is not answered again.
        {Verb(DO, BINARY) + Verb(WILL, EOR) + Verb(DO, TT), ""},
        {Verb(DONT, BINARY), Verb(WONT, BINARY)},
        {Verb(DONT, BINARY), ""}}});
}

TEST_F(NegotiationTest, VtOptionsFollowTheRfcs) {
  // Each option has two independent sides, the host's and the client's, which is why WILL ECHO is
  // accepted and DO ECHO refused. A refused request is refused again when repeated, as with NAWS,
  // but DONT and WONT for an option that is already off get no answer. The timing mark is a
  // special case: WILL for it stays unanswered, while WILL for the unsupported 37 or 60 gets DONT.
  Run({"VT",
       "VT220",
       "",
       {{Verb(DO, TT), Verb(WILL, TT)},
        {kTerminalTypeSend, Terminal_type_is("VT220")},
        // RFC 857: the host may echo, the client does not.
        {Verb(WILL, ECHO), Verb(DO, ECHO)},
        {Verb(DO, ECHO), Verb(WONT, ECHO)},
        {Verb(WONT, ECHO), Verb(DONT, ECHO)},
        {Verb(WILL, SGA) + Verb(DO, SGA), Verb(DO, SGA) + Verb(WILL, SGA)},
        {Verb(DO, EOR), Verb(WONT, EOR)},
        {Verb(DO, NAWS), Verb(WONT, NAWS)},
        {Verb(DO, NAWS), Verb(WONT, NAWS)},
        {Verb(DONT, NAWS) + Verb(WONT, NAWS), ""},
        {Verb(DO, TM), Verb(WONT, TM)},
        {Verb(WILL, TM) + Verb(WONT, TM), ""},
        {Verb(WILL, 37) + Verb(DO, 38) + Verb(DO, 35) + Verb(WILL, 60),
         Verb(DONT, 37) + Verb(WONT, 38) + Verb(WONT, 35) + Verb(DONT, 60)},
        {Verb(DO, ENVIRON), Verb(WONT, ENVIRON)}}});
}

TEST_F(NegotiationTest, HpOffersItsNameWithoutEndOfRecord) {
  // Two requests sent together get their two answers in the same order.
  Run({"HP",
       "HP",
       "",
       {{Verb(DO, TT) + Verb(DO, EOR), Verb(WILL, TT) + Verb(WONT, EOR)},
        {kTerminalTypeSend, Terminal_type_is("HP")}},
       // The HP terminal's reset on connecting announces it with DC1.
       Bytes({0x11})});
}

TEST_F(NegotiationTest, ThreeTerminalTypeSendsDropTheLuNameThenFallBack) {
  // The LU name is given up before the type: name@LU first, then the name alone, and only the
  // third request moves on to another type.
  Run({"3270 with LU",
       "IBM-3279-2-E",
       "LU1",
       {{kTerminalTypeSend, Terminal_type_is("IBM-3279-2-E@LU1")},
        {kTerminalTypeSend, Terminal_type_is("IBM-3279-2-E")},
        {kTerminalTypeSend, Terminal_type_is("IBM-3278-2-E")}}});
  EXPECT_EQ(Get_telnet_session(0)->terminal_type_index, 13) << "event 10 follows the fall-back";
}

TEST_F(NegotiationTest, FallBackCrossesFromThe5250ToThe3270Rows) {
  // With no LU name to drop, the second request already moves on to another type.
  Run({"5555", "IBM-5555-B01", "",
       {{kTerminalTypeSend, Terminal_type_is("IBM-5555-B01")},
        {kTerminalTypeSend, Terminal_type_is("IBM-3279-5-E")}}});
  EXPECT_EQ(Get_telnet_session(0)->terminal_type_index, 10);
  EXPECT_EQ(Get_session_record(0)->type, EMULATION_3270) << "the emulation follows the terminal type";
}

// Past the table's last type the list ends: that type once more tells the
// host so; a host that asks again has refused them all, and the session
// closes saying so (rather than offering the same type for ever).
TEST_F(NegotiationTest, AHostThatRefusesEveryTerminalTypeClosesTheSession) {
  // VT220 is followed by VT100, where the list ends, so VT100 is offered a second time.
  Run({"VT220 to the end", "VT220", "",
       {{kTerminalTypeSend, Terminal_type_is("VT220")},
        {kTerminalTypeSend, Terminal_type_is("VT100")},
        {kTerminalTypeSend, Terminal_type_is("VT100")}}});
  // The fourth request is sent outside Run because its result is a closed connection and not an
  // answer to compare.
  peer_.Send(kTerminalTypeSend);
  ASSERT_TRUE(Poll_until([] { return Get_telnet_session(0)->connect_state == kTelnetNotConnected; }));
  // The status text is still readable after the close, and names the type offered last.
  EXPECT_EQ(std::string(Get_telnet_session(0)->status_text), "loop refused every terminal type\n(the last offered: VT100)");
  EXPECT_TRUE(peer_.WaitClientClosed());
}

TEST_F(NegotiationTest, ASessionWithoutAProfileRefusesTheTerminalType) {
  HostProfile profile = qx::test::Loopback_profile(peer_.Port(), "VT220");
  Connect(profile);
  // Set after connecting, so that it replaces the type the connection was started with; DO TT is
  // then refused where a VT220 session would agree.
  Get_socket_record(0)->offered_terminal_type = kNoTerminalType;
  EXPECT_EQ(Exchange(Verb(DO, TT), 3), Verb(WONT, TT));
}

TEST_F(NegotiationTest, ACustomVtTypeReplacesTheNameAboveHp) {
  Connect("XTERM");
  // Set once the session is connected: the name is looked up when the host asks for it, not fixed
  // when the connection starts.
  strcpy(g_szCustomVtTerminalType, "xterm-256color");
  EXPECT_EQ(Exchange(kTerminalTypeSend, Terminal_type_is("xterm-256color").size()),
            Terminal_type_is("xterm-256color"));
}

TEST_F(NegotiationTest, Tn3270eOnlyForTheTn3270eTypes) {
  // The same request is agreed to below for IBM-3278-5-E.
  Run({"IBM-3279-5", "IBM-3279-5", "", {{Verb(DO, TN3270E), Verb(WONT, TN3270E)}}});
}

std::string Tn3270e(std::initializer_list<int> parameters, const std::string& text = "",
                    std::initializer_list<int> tail = {}) {
  // The tail holds bytes that follow the name, such as the 1 and the LU name in a device type
  // request.
  return Sb(TN3270E, Bytes(parameters) + text + Bytes(tail));
}

TEST_F(NegotiationTest, Tn3270eDeviceTypeAndFunctions) {
  // The steps build on each other: the LU name goes out once, is dropped after the refusal, and
  // the functions are discussed only after the device type is agreed. An empty functions request
  // from the host is accepted with {3, 4}, while one that lists functions is met with an empty
  // counter-proposal.
  Run({"IBM-3278-5-E with LU",
       "IBM-3278-5-E",
       "LU1",
       {{Verb(DO, TN3270E), Verb(WILL, TN3270E)},
        {Tn3270e({8, 2}), Tn3270e({2, 7}, "IBM-3278-5-E", {1, 'L', 'U', '1'})},
        // The host refuses the LU name: asked again without it.
        {Tn3270e({2, 6, 0}), Tn3270e({2, 7}, "IBM-3278-5-E")},
        // Device type agreed: the client asks for no functions.
        {Tn3270e({2, 4}, "IBM-3278-5-E"), Tn3270e({3, 7})},
        // Asked for functions it does not support, it proposes none.
        {Tn3270e({3, 7, 0, 2}), Tn3270e({3, 7})},
        {Tn3270e({3, 7}), Tn3270e({3, 4})},
        // FUNCTIONS IS ends the negotiation, whatever it lists.
        {Tn3270e({3, 4, 0, 2, 4, 5}), ""}}});
  // The mode is recorded in both the socket record and the telnet session. The host's later DONT
  // is confirmed with WONT and switches the session's mode off again.
  EXPECT_EQ(Get_socket_record(0)->tn3270e_on, 1);
  EXPECT_EQ(Get_telnet_session(0)->tn3270e_mode, 1);
  EXPECT_EQ(Exchange(Verb(DONT, TN3270E), 3), Verb(WONT, TN3270E));
  EXPECT_EQ(Get_telnet_session(0)->tn3270e_mode, 0);
}

TEST_F(NegotiationTest, ARejectedDeviceTypeWithoutAnLuNameEndsTheAttempt) {
  Connect("IBM-3278-2-E");
  // The same refusal as in the test above, but with no LU name there is nothing left to retry
  // without: no answer is expected, and the connection is lost.
  Exchange(Tn3270e({2, 6, 0}), 0);
  EXPECT_TRUE(Saw(0, TCP_EVENT_LOST));
  EXPECT_EQ(Get_socket_record(0)->state, SOCKET_CLOSED);
}

// NEW-ENVIRON IS as RFC 1572 and RFC 4777 lay it out.
std::string Var(int kind, const char* name, const std::string& value) {
  // The kind byte is 0 for a well-known variable and 3 for a user variable; the 1 introduces the
  // value. It is written for an empty value as well, so IBMRSEED is sent as present but empty.
  return Bytes({kind}) + name + Bytes({1}) + value;
}

std::string Code_page_variables(int session) {
  DWORD charset = Get_host_character_set_id(session);
  // Without a character set id, all three variables are left out, not sent with a zero.
  if (!charset) return "";
  return Var(3, "KBDTYPE", "USB") + Var(3, "CODEPAGE", std::to_string(Get_host_code_page_id(session))) +
         Var(3, "CHARSET", std::to_string(charset));
}

TEST_F(NegotiationTest, NewEnvironCarriesTheSignOnValues) {
  HostProfile profile = qx::test::Loopback_profile(peer_.Port(), "IBM-3179-2");
  strcpy(profile.LU_ID, "DEV1");
  strcpy(profile.name_to_use, "QUSER");
  strcpy(profile.password_to_use, "SECRET");
  strcpy(profile.szAutologinProgram, "PGM");
  strcpy(profile.szAutologinMenu, "MAIN");
  strcpy(profile.szAutologinCurrentLibrary, "QGPL");
  // The profile is filled in before connecting. The answer is compared as a whole, so the order of
  // the variables is checked too: seed, device name, code page values, then the sign-on values.
  Connect(profile);
  EXPECT_EQ(Exchange(Verb(DO, ENVIRON), 3), Verb(WILL, ENVIRON));
  const std::string expected =
      Sb(ENVIRON, Bytes({0}) + Var(3, "IBMRSEED", "") + Var(3, "DEVNAME", "DEV1") + Code_page_variables(0) +
                      Var(0, "USER", "QUSER") + Var(3, "IBMSUBSPW", "SECRET") + Var(3, "IBMCURLIB", "QGPL") +
                      Var(3, "IBMIMENU", "MAIN") + Var(3, "IBMPROGRAM", "PGM"));
  EXPECT_EQ(Exchange(kEnvironSend, expected.size()), expected);
}

TEST_F(NegotiationTest, EachNewEnvironRequestGetsTheNextDeviceLetter) {
  g_pSettings->DeviceNameSequence = 1;
  Connect("IBM-3179-2", "DEV");
  // All three requests come over one connection: the first gets the plain name, the following ones
  // the letters A and B. The profile has no sign-on values, so the answer ends after the code page
  // variables.
  for (const char* name : {"DEV", "DEVA", "DEVB"}) {
    const std::string expected =
        Sb(ENVIRON, Bytes({0}) + Var(3, "IBMRSEED", "") + Var(3, "DEVNAME", name) + Code_page_variables(0));
    EXPECT_EQ(Exchange(kEnvironSend, expected.size()), expected) << name;
  }
}

TEST_F(NegotiationTest, TypeBytesInsideAValueAreEscaped) {
  HostProfile profile = qx::test::Loopback_profile(peer_.Port(), "IBM-3179-2");
  // The literal is split because a hex escape takes in every hex digit that follows, and B is one:
  // unsplit, it would read as \x01B.
  strcpy(profile.name_to_use, "A\x01" "B\xFF");
  Connect(profile);
  // A 1 inside the value would read as the start of another value, so a 2 is put before it. The
  // 255 is doubled, as telnet requires of data. There is no DEVNAME because the profile has no LU
  // name.
  const std::string expected = Sb(ENVIRON, Bytes({0}) + Var(3, "IBMRSEED", "") + Code_page_variables(0) +
                                               Var(0, "USER", Bytes({'A', 2, 1, 'B', 255, 255})));
  EXPECT_EQ(Exchange(kEnvironSend, expected.size()), expected);
}

TEST_F(NegotiationTest, OptionStatesAreKeptPerConnection) {
  Connect("VT220");
  Exchange(Verb(DO, BINARY) + Verb(WILL, ECHO), 6);
  EXPECT_EQ(Telnet_option_is_ours(0, BINARY), 1);
  EXPECT_EQ(Telnet_option_is_hosts(0, ECHO), 1);
  // The host only asked the client to send binary, so the host's own side of the option stays off.
  EXPECT_EQ(Telnet_option_is_hosts(0, BINARY), 0);
  Telnet_close_session(0, 0, 0);
  EXPECT_EQ(Telnet_option_is_ours(0, BINARY), 1) << "until the next connection";
  qx::test::LoopbackPeer second;
  Use_host(0, qx::test::Loopback_profile(second.Port(), "VT220"));
  Telnet_connect(0);
  // Checked right after the start, without waiting for the connection: starting it is what clears
  // the states, before the new host can ask for anything.
  EXPECT_EQ(Telnet_option_is_ours(0, BINARY), 0);
  EXPECT_EQ(Telnet_option_is_hosts(0, ECHO), 0);
}

}  // namespace
