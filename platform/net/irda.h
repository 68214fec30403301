// Infrared sockets (IrDA) as the device's Winsock offers them. Current Linux
// kernels have no IrDA stack, so socket(AF_IRDA, ...) fails with
// WSAEAFNOSUPPORT, as on a device without an infrared port, unless a test
// gives the layer a model: the devices each enumeration finds, the
// information service's answers, and a connection that keeps what is sent.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"
#include "platform/net/winsock.h"

// The device's names, left out (as winsock.h leaves its own) of a file that
// talks to the host's sockets.
#ifdef QX_WINSOCK_DECLARED
#define AF_IRDA 22
#define SOL_IRLMP 0x00FF
#define IRLMP_ENUMDEVICES 0x00000010
#define IRLMP_IAS_SET 0x00000011
#define IRLMP_IAS_QUERY 0x00000012
#define IRLMP_SEND_PDU_LEN 0x00000013
#define IRLMP_EXCLUSIVE_MODE 0x00000014
#define IRLMP_IRLPT_MODE 0x00000015
#define IRLMP_9WIRE_MODE 0x00000016

#define IAS_ATTRIB_NO_CLASS 0x00000010
#define IAS_ATTRIB_NO_ATTRIB 0x00000000
#define IAS_ATTRIB_INT 0x00000001
#define IAS_ATTRIB_OCTETSEQ 0x00000002
#define IAS_ATTRIB_STR 0x00000003

struct SOCKADDR_IRDA {
  USHORT irdaAddressFamily;
  BYTE irdaDeviceID[4];
  char irdaServiceName[25];
};

struct IRDA_DEVICE_INFO {
  BYTE irdaDeviceID[4];
  char irdaDeviceName[22];
  BYTE Reserved[2];
};

// A list of `numDevice` entries; the caller's buffer holds as many as fit.
struct DEVICELIST {
  ULONG numDevice;
  IRDA_DEVICE_INFO Device[1];
};

struct IAS_QUERY {
  BYTE irdaDeviceID[4];
  char irdaClassName[61];
  char irdaAttribName[61];
  ULONG irdaAttribType;
  union {
    LONG irdaAttribInt;
    struct {
      ULONG Len;
      BYTE OctetSeq[1024];
    } irdaAttribOctetSeq;
    struct {
      ULONG Len;
      ULONG CharSet;
      BYTE UsrStr[256];
    } irdaAttribUsrStr;
  } irdaAttribute;
};
#endif  // QX_WINSOCK_DECLARED

namespace qx::net {

struct IrdaDevice {
  std::array<BYTE, 4> id{};
  std::string name;
};

struct IrdaModel {
  // What each enumeration finds, in order; the last answer repeats (none
  // given: no device in range).
  std::vector<std::vector<IrdaDevice>> enumerations;
  // Queries of the information service answered "no such class" first.
  int classMissingAnswers = 0;
  // The answer then: an integer (the LSAP selector) or a text.
  bool answerInteger = true;
  LONG lsapSelector = 3;
  // Connections refused (WSAECONNREFUSED).
  bool refuseConnections = false;
};

// What the infrared sockets did since the model was given or last taken.
struct IrdaRecord {
  int sockets = 0;
  int enumerations = 0;
  int queries = 0;
  std::string queriedClass;
  std::string queriedAttribute;
  bool irlptMode = false;
  int connects = 0;
  std::array<BYTE, 4> connectedId{};
  std::string connectedService;
  std::string sent;
  int shutdowns = 0;
  int closes = 0;
};

// Test control: infrared sockets exist while a model is given.
void SetIrdaModel(const IrdaModel& model);
void RemoveIrdaModel();
IrdaRecord TakeIrdaRecord();

}  // namespace qx::net
