// The host side of a serial port: termios2 for the line (any rate), ioctls
// for the modem lines and queue counts.
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "platform/devices/serial_internal.h"  // after the termios2 names: it names no termios

namespace qx::devices::detail {
namespace {

// Carries out the port's requests on a tty descriptor by ioctl, keeping no state of its own
// between calls. Setting a line is a read, change and write of the tty's termios2, and
// ReadHostLine decodes the same bits back into a HostLine. Failures come back as the errno value
// itself, as -1 from the two queue counts, and not at all from the discard.
int Ioctl(int fd, unsigned long request, void* argument) {
  return ioctl(fd, request, argument) == 0 ? 0 : errno;
}

// 8 bits serves for every value outside 5 to 7; SetCommState admits 5 to 8.
tcflag_t SizeFlag(uint8_t dataBits) {
  switch (dataBits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

// The rates with a Bxxx constant go as that constant, so that every reader
// of the tty (stty too) sees them; others as BOTHER with the rate itself.
tcflag_t SpeedFlag(uint32_t baud) {
  static const struct {
    uint32_t rate;
    tcflag_t flag;
  } kRates[] = {{50, B50},           {75, B75},           {110, B110},         {134, B134},
                {150, B150},         {200, B200},         {300, B300},         {600, B600},
                {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
                {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
                {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
                {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
                {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
                {3500000, B3500000}, {4000000, B4000000}};
  // 9600 is found and goes as B9600; 250000 is not in the table and falls through to BOTHER.
  for (const auto& entry : kRates)
    if (entry.rate == baud) return entry.flag;
  return BOTHER;
}

}  // namespace

int ApplyHostLine(int fd, const HostLine& line) {
  termios2 t{};
  // Starts from the tty's present settings, so flags not named below survive the change.
  if (int error = Ioctl(fd, TCGETS2, &t)) return error;
  // Raw: no line editing, echo, signals or translation of any byte.
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY |
                 INPCK | IGNPAR);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // The rate, size and parity fields are cleared before new values are or-ed in; bits left from
  // the old line would mix into a different setting. The shifted CBAUD is the separate input rate.
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
  const tcflag_t speed = SpeedFlag(line.baud);
  // CREAD turns the receiver on, and CLOCAL makes the tty ignore carrier detect, so a device that
  // does not raise it causes no hang-up. The shifted speed gives input the same rate as output.
  t.c_cflag |= CREAD | CLOCAL | SizeFlag(line.dataBits) | speed | (speed << IBSHIFT);
  switch (line.parity) {
    case 1:  // odd
      t.c_cflag |= PARENB | PARODD;
      break;
    case 2:  // even
      t.c_cflag |= PARENB;
      break;
    case 3:  // mark
      // With CMSPAR the parity bit is constant and PARODD picks its value: set for mark (1), clear
      // for space (0).
      t.c_cflag |= PARENB | PARODD | CMSPAR;
      break;
    case 4:  // space
      t.c_cflag |= PARENB | CMSPAR;
      break;
    default:
      break;
  }
  // termios knows one or two stop bits, so the code for one and a half also becomes two, and
  // ReadHostLine reports it as 2.
  if (line.stopBits != 0) t.c_cflag |= CSTOPB;
  if (line.crtscts) t.c_cflag |= CRTSCTS;
  if (line.parityCheck && line.parity != 0) t.c_iflag |= INPCK;
  if (line.ixon) t.c_iflag |= IXON;
  if (line.ixoff) t.c_iflag |= IXOFF;
  t.c_cc[VSTART] = static_cast<cc_t>(line.xonChar);
  t.c_cc[VSTOP] = static_cast<cc_t>(line.xoffChar);
  // With VMIN and VTIME both 0 a read returns at once with what is there, possibly nothing;
  // waiting is left to the caller.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  // The kernel takes the rate from these fields when the flag is BOTHER.
  t.c_ispeed = line.baud;
  t.c_ospeed = line.baud;
  return Ioctl(fd, TCSETS2, &t);
}

int ReadHostLine(int fd, HostLine* line) {
  termios2 t{};
  if (int error = Ioctl(fd, TCGETS2, &t)) return error;
  // The output rate stands for both directions, as ApplyHostLine sets them equal.
  line->baud = t.c_ospeed;
  switch (t.c_cflag & CSIZE) {
    case CS5:
      line->dataBits = 5;
      break;
    case CS6:
      line->dataBits = 6;
      break;
    case CS7:
      line->dataBits = 7;
      break;
    default:
      line->dataBits = 8;
      break;
  }
  const bool odd = (t.c_cflag & PARODD) != 0;
  // PARODD means nothing without PARENB, so that is tested first. PARENB with CMSPAR and no PARODD
  // gives 4, space.
  if (!(t.c_cflag & PARENB)) line->parity = 0;
  else if (t.c_cflag & CMSPAR) line->parity = odd ? 3 : 4;
  else line->parity = odd ? 1 : 2;
  line->stopBits = (t.c_cflag & CSTOPB) ? 2 : 0;
  line->parityCheck = (t.c_iflag & INPCK) != 0;
  line->crtscts = (t.c_cflag & CRTSCTS) != 0;
  line->ixon = (t.c_iflag & IXON) != 0;
  line->ixoff = (t.c_iflag & IXOFF) != 0;
  line->xonChar = static_cast<char>(t.c_cc[VSTART]);
  line->xoffChar = static_cast<char>(t.c_cc[VSTOP]);
  return 0;
}

int ReadModemLines(int fd, bool* cts, bool* dsr, bool* ring, bool* rlsd) {
  int bits = 0;
  // On an error the four results are left untouched, so the caller must check the return value
  // before using them.
  if (int error = Ioctl(fd, TIOCMGET, &bits)) return error;
  *cts = (bits & TIOCM_CTS) != 0;
  *dsr = (bits & TIOCM_DSR) != 0;
  *ring = (bits & TIOCM_RNG) != 0;
  *rlsd = (bits & TIOCM_CAR) != 0;
  return 0;
}

int SetModemLine(int fd, bool dtr, bool on) {
  int bit = dtr ? TIOCM_DTR : TIOCM_RTS;
  // TIOCMBIS and TIOCMBIC change just the bit given, so switching DTR leaves RTS as it was, and
  // the reverse.
  return Ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bit);
}

int SetBreak(int fd, bool on) { return ioctl(fd, on ? TIOCSBRK : TIOCCBRK) == 0 ? 0 : errno; }

int SuspendOutput(int fd, bool suspended) {
  // This holds back the host's transmission; bytes already queued stay there until output is
  // resumed.
  return ioctl(fd, TCXONC, suspended ? TCOOFF : TCOON) == 0 ? 0 : errno;
}

int BytesWaiting(int fd) {
  int count = 0;
  // 0 means an empty queue, so an error needs a value of its own.
  return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

int BytesUnsent(int fd) {
  int count = 0;
  return ioctl(fd, TIOCOUTQ, &count) == 0 ? count : -1;
}

void DiscardHostQueues(int fd, bool input, bool output) {
  // Both directions go in a single request; with neither asked for, nothing is done.
  if (input && output) ioctl(fd, TCFLSH, TCIOFLUSH);
  else if (input) ioctl(fd, TCFLSH, TCIFLUSH);
  else if (output) ioctl(fd, TCFLSH, TCOFLUSH);
}

}  // namespace qx::devices::detail
