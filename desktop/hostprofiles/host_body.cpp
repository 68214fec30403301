/*
 * Converts hosts between the wide body that is edited and the narrow HostProfile that is stored,
 * and keeps them in a linked list. A node holds its host either packed or as a body:
 * Read_host_list packs where nothing is lost, Host_body unpacks a node when it is first asked for,
 * and Write_host_list turns the nodes back into profiles. Both conversions and the comparison run
 * over the same field macros, so a field added there reaches all three. Hosts are looked up by the
 * address of their body, so a node still packed cannot be found that way.
 */
#include "desktop/hostprofiles/host_body.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "platform/fs/fs.h"
#include "shared/blocklist/block_list.h"
#include "shared/hostprofile/host_profile_files.h"
#include "shared/text/text.h"

namespace yarrowby {

namespace {

// 1252 to UTF-16, terminated inside the field.
template <size_t N, size_t M>
void Widen_field(const char (&from)[N], WCHAR (&to)[M]) {
  size_t k = 0;
  // k + 1 < M keeps the last place for the terminator: a field of 21 takes at most 20 characters.
  // k < N stops at the end of a source that has no terminator.
  for (; k + 1 < M && k < N && from[k]; ++k) to[k] = qx::Cp1252ToWide(static_cast<unsigned char>(from[k]));
  // The rest is zeroed to the end because fields and profiles are later compared byte for byte.
  for (; k < M; ++k) to[k] = 0;
}

// A character that 1252 lacks becomes a question mark. New_host_node notices the difference on the
// way back and keeps the body instead.
template <size_t N, size_t M>
void Narrow_field(const WCHAR (&from)[N], char (&to)[M]) {
  size_t k = 0;
  for (; k + 1 < M && k < N && from[k]; ++k)
    if (!qx::WideToCp1252(from[k], &to[k])) to[k] = '?';
  for (; k < M; ++k) to[k] = 0;
}

// Narrow texts of the same width, kept terminated.
template <size_t N>
void Copy_field(const char (&from)[N], char (&to)[N]) {
  // The whole width is copied, including what follows the terminator.
  std::memcpy(to, from, N);
  to[N - 1] = 0;
}

bool Is_web_type(const char* type) { return Terminal_type_is_web(type); }

}  // namespace

bool Is_web_host(const HostBody& body) {
  // The web test works on 1252 text, so the wide type is narrowed first.
  char type[21];
  Narrow_field(body.telnet_terminal_type, type);
  return Is_web_type(type);
}

// A web host does not count as SSH, even while its flag is still set.
bool Ssh_on(const HostBody& body) { return body.bSshEnable && !Is_web_host(body); }

// The two directions share one list of fields; `Out` is the record written.
#define YB_FIELDS(WIDE, SAME, TEXT)                                                              \
  WIDE(server_ip_address) WIDE(server_alias_name) SAME(port_number) WIDE(telnet_terminal_type) \
  WIDE(LU_ID) SAME(nSslSupport) SAME(nCodePage) SAME(nConversionType) SAME(bUseFerrogateOnly)  \
  SAME(nAutoLaunchSession) TEXT(szKeyboardType) WIDE(login_name_prompt) WIDE(name_to_use)      \
  WIDE(password_prompt) WIDE(password_to_use) WIDE(telnet_negotiation_string)                  \
  WIDE(command_prompt) WIDE(command_to_use) SAME(bSshEnable) TEXT(szAutologinProgram)          \
  TEXT(szAutologinMenu) TEXT(szAutologinCurrentLibrary) TEXT(szWanConnectionName)              \
  SAME(nWanConnectionType) TEXT(szWanConnectionDetails) TEXT(szWanUserName)                    \
  TEXT(szWanPassword) TEXT(szWanDomain) SAME(bWanAutoDisconnect) SAME(bWanOverwriteConnection) \
  SAME(bWanUseWlanIfAvailable) SAME(bWanSpecificIpAddr) SAME(bWanSwCompression)                \
  SAME(bWanIpHeaderCompression) SAME(bWanSpecificNameServers) TEXT(szWanIpAddr)                \
  TEXT(szWanDnsAddr) TEXT(szWanAltDnsAddr) TEXT(szWanWinsAddr) TEXT(szWanAltWinsAddr)          \
  SAME(bUseLoadBalancing) SAME(serverCount)

// The settings of a terminal host. A profile gets either these or the web fields below, depending
// on its terminal type, while a body has room for both.
#define YB_TERMINAL_FIELDS(WIDE, SAME, TEXT)                                                     \
  SAME(bSshHostListOnly) SAME(bSshNoSavePasswords) SAME(nSshPrivateKeyID) SAME(bSsh2PrivateKey) \
  SAME(nSshTunnelPort) TEXT(szSshLoginName) TEXT(szSshPassword) SAME(nProxyType)                \
  TEXT(szProxyHost) SAME(nProxyPort) TEXT(szProxyUsername) TEXT(szProxyPassword)                \
  SAME(nProxyDNS) TEXT(szProxyTelnetCommand) SAME(bSshTunnel) WIDE(szSshTunnelAddress)

#define YB_WEB_FIELDS(WIDE, SAME, TEXT)                                                              \
  TEXT(szWebAddress) SAME(nHttpAccessType) TEXT(szHttpProxyServer) SAME(nHttpProxyPort)             \
  SAME(bHttpProxyLocalBypass) SAME(nHttpsAccessType) TEXT(szHttpsProxyServer)                       \
  SAME(nHttpsProxyPort) SAME(bHttpsProxyLocalBypass) SAME(bWebAllowLocal) TEXT(szWebFilters)        \
  TEXT(szHttpProxyUsername) TEXT(szHttpProxyPassword) TEXT(szHttpsProxyUsername)                    \
  TEXT(szHttpsProxyPassword)

// The reconnect bytes and the key are missing here because SAME assigns and arrays cannot be
// assigned. Both conversions copy them by hand and limit the reconnect length.
#define YB_SERVER_FIELDS(WIDE, SAME, TEXT)                                                         \
  SAME(Ferrogate_nType) SAME(Ferrogate_nDisconnect) SAME(Ferrogate_nSslSupport)                   \
  WIDE(Ferrogate_szAddr) SAME(Ferrogate_nPort) SAME(Ferrogate_nEncryptionType)                    \
  SAME(Ferrogate_nEncryptionKeyLength) SAME(Ferrogate_nNoClientAutoReconnect)

// One macro serves all three kinds of field, since memset over sizeof clears numbers and arrays
// alike.
#define YB_CLEAR(f) std::memset(&connection.f, 0, sizeof connection.f);
void HostBody::ClearTerminalConnection() { YB_TERMINAL_FIELDS(YB_CLEAR, YB_CLEAR, YB_CLEAR) }
void HostBody::ClearWebConnection() { YB_WEB_FIELDS(YB_CLEAR, YB_CLEAR, YB_CLEAR) }
#undef YB_CLEAR

// Writes the body into a freshly initialised profile. Connection settings go in only for the
// host's own kind; those of the other kind are dropped, which New_host_node relies on to see what
// a profile cannot hold.
void Host_body_to_profile(const HostBody& body, HostProfile* profile) {
  Init_host_profile(profile);
  HostProfile& out = *profile;
#define TO_WIDE(f) Narrow_field(from.f, out_.f);
#define TO_SAME(f) out_.f = decltype(out_.f)(from.f);
#define TO_TEXT(f) Copy_field(from.f, out_.f);
  {
    const HostBody& from = body;
    HostProfile& out_ = out;
    YB_FIELDS(TO_WIDE, TO_SAME, TO_TEXT)
  }
  {
    const HostConnection& from = body.connection;
    HostProfile& out_ = out;
    if (Is_web_host(body)) {
      YB_WEB_FIELDS(TO_WIDE, TO_SAME, TO_TEXT)
      // What the host kept of a terminal type it had is not a web host's.
      std::memset(out.server_ip_address, 0, sizeof out.server_ip_address);
      // YB_FIELDS has already copied these from the body, so they have to be cleared after that
      // block, not before it.
      out.port_number = 0;
      out.bUseFerrogateOnly = 0;
      out.nSslSupport = 0;
      out.bSshEnable = 0;
      out.serverCount = 0;
    } else {
      YB_TERMINAL_FIELDS(TO_WIDE, TO_SAME, TO_TEXT)
    }
  }
  for (int n = 0; n < kFerrogateServerCount; ++n) {
    const ServerEntry& from = body.servers[n];
    FerrogateServerEntry& out_ = out.servers[n];
    YB_SERVER_FIELDS(TO_WIDE, TO_SAME, TO_TEXT)
    if (Is_web_host(body)) out_.Ferrogate_nType = 0;
    // The length never leaves here larger than the array, so a reader that trusts it stays inside
    // the bytes.
    out_.reconnectLength = from.reconnectLength > kReconnectStringSize ? WORD(kReconnectStringSize)
                                                                       : from.reconnectLength;
    std::memcpy(out_.Ferrogate_nReconnectString, from.Ferrogate_nReconnectString, kReconnectStringSize);
    std::memcpy(out_.Ferrogate_nEncryptionKey, from.Ferrogate_nEncryptionKey, kFerrogateKeySize);
  }
#undef TO_WIDE
#undef TO_SAME
#undef TO_TEXT
}

// Starts from an empty body, so the settings of the kind the profile does not have keep their
// initial values.
void Host_body_from_profile(const HostProfile& profile, HostBody* body) {
  *body = HostBody{};
#define FROM_WIDE(f) Widen_field(from.f, out_.f);
#define FROM_SAME(f) out_.f = decltype(out_.f)(from.f);
#define FROM_TEXT(f) Copy_field(from.f, out_.f);
  {
    const HostProfile& from = profile;
    HostBody& out_ = *body;
    YB_FIELDS(FROM_WIDE, FROM_SAME, FROM_TEXT)
  }
  {
    const HostProfile& from = profile;
    HostConnection& out_ = body->connection;
    // Decides by the same test that Is_web_host makes on a body, so both directions choose the
    // same set of fields.
    if (Is_web_type(profile.telnet_terminal_type)) {
      YB_WEB_FIELDS(FROM_WIDE, FROM_SAME, FROM_TEXT)
      body->bSshEnable = 0;
    } else {
      YB_TERMINAL_FIELDS(FROM_WIDE, FROM_SAME, FROM_TEXT)
    }
  }
  for (int n = 0; n < kFerrogateServerCount; ++n) {
    const FerrogateServerEntry& from = profile.servers[n];
    ServerEntry& out_ = body->servers[n];
    YB_SERVER_FIELDS(FROM_WIDE, FROM_SAME, FROM_TEXT)
    out_.reconnectLength = from.reconnectLength > kReconnectStringSize ? WORD(kReconnectStringSize)
                                                                       : from.reconnectLength;
    std::memcpy(out_.Ferrogate_nReconnectString, from.Ferrogate_nReconnectString, kReconnectStringSize);
    std::memcpy(out_.Ferrogate_nEncryptionKey, from.Ferrogate_nEncryptionKey, kFerrogateKeySize);
  }
  // A count above the number of entries would lead a loop past the end of servers.
  if (body->serverCount > kFerrogateServerCount) body->serverCount = kFerrogateServerCount;
#undef FROM_WIDE
#undef FROM_SAME
#undef FROM_TEXT
}

// Compares the bytes of the listed fields, with the settings of both kinds whatever the terminal
// type. Bytes after a text's terminator count too, so bodies that read alike may differ here; in
// New_host_node that only means the body is kept unpacked.
bool Same_host_body(const HostBody& a, const HostBody& b) {
#define SAME_FIELD(f) \
  if (std::memcmp(&x.f, &y.f, sizeof x.f) != 0) return false;
  {
    const HostBody& x = a;
    const HostBody& y = b;
    YB_FIELDS(SAME_FIELD, SAME_FIELD, SAME_FIELD)
  }
  {
    const HostConnection& x = a.connection;
    const HostConnection& y = b.connection;
    YB_TERMINAL_FIELDS(SAME_FIELD, SAME_FIELD, SAME_FIELD)
    YB_WEB_FIELDS(SAME_FIELD, SAME_FIELD, SAME_FIELD)
  }
  for (int n = 0; n < kFerrogateServerCount; ++n) {
    const ServerEntry& x = a.servers[n];
    const ServerEntry& y = b.servers[n];
    YB_SERVER_FIELDS(SAME_FIELD, SAME_FIELD, SAME_FIELD)
    SAME_FIELD(reconnectLength)
    SAME_FIELD(Ferrogate_nReconnectString)
    SAME_FIELD(Ferrogate_nEncryptionKey)
  }
#undef SAME_FIELD
  return true;
}

HostNode* New_host_node(const HostBody& body) {
  auto* node = new (std::nothrow) HostNode;
  if (!node) return nullptr;
  // Packed only when nothing of the body is lost on the way: a text 1252
  // cannot hold, or the other kind's connection settings, keep the body.
  HostProfile profile;
  // The test is a round trip. A name with a Greek alpha comes back with a question mark, and a web
  // host that still has an SSH login name comes back without it; in both cases the node keeps the
  // body. When packing itself gives null, the body is kept too.
  Host_body_to_profile(body, &profile);
  HostBody back;
  Host_body_from_profile(profile, &back);
  if (Same_host_body(back, body)) node->packed = New_packed_host_profile_node(profile);
  if (!node->packed) node->body = new (std::nothrow) HostBody(body);
  if (!node->packed && !node->body) {
    delete node;
    return nullptr;
  }
  return node;
}

// Unpacks the node on the first call and returns the same body afterwards. The packed form is
// freed only once the body is in place, so a failed allocation leaves the node as it was. The
// pointer holds until the host is removed or the list freed; Move_host does not disturb it.
HostBody* Host_body(HostNode* node) {
  if (!node) return nullptr;
  if (!node->body) {
    auto* body = new (std::nothrow) HostBody;
    if (!body) return nullptr;
    Copy_host_body(node, body);
    node->body = body;
    Free_profile_list(&node->packed);
  }
  return node->body;
}

// Const for the caller only: the node is still unpacked by this call. Copy_host_body reads a host
// and leaves it packed.
const HostBody* Host_body(const HostNode* node) { return Host_body(const_cast<HostNode*>(node)); }

void Copy_host_body(const HostNode* node, HostBody* out) {
  if (node->body) {
    *out = *node->body;
    return;
  }
  HostProfile profile;
  Copy_host_profile(node->packed, &profile);
  Host_body_from_profile(profile, out);
}

// A packed node is copied out directly, without a detour through a body.
void Copy_host_profile_of(const HostNode* node, HostProfile* out) {
  if (node->body)
    Host_body_to_profile(*node->body, out);
  else
    Copy_host_profile(node->packed, out);
}

// Fetches just the alias out of a packed profile, so hosts can be listed by name without being
// unpacked.
void Copy_host_alias(const HostNode* node, WCHAR (&alias)[51]) {
  if (node->body) {
    std::memcpy(alias, node->body->server_alias_name, sizeof alias);
    alias[50] = 0;
    return;
  }
  char narrow[sizeof HostProfile::server_alias_name];
  Copy_host_profile_part(node->packed, offsetof(HostProfile, server_alias_name), sizeof narrow, narrow);
  Widen_field(narrow, alias);
}

int Host_count(const HostNode* head) {
  int count = 0;
  for (; head; head = head->next) ++count;
  return count;
}

HostNode* Host_at(HostNode* head, int index) {
  if (index < 0) return nullptr;
  // Past the end this gives null: with three hosts, index 3 walks off the list.
  for (; head && index > 0; --index) head = head->next;
  return head;
}

int Host_index_of(const HostNode* head, const HostBody* body) {
  // A packed node has a null body, so without this test a null argument would match the first
  // packed host.
  if (!body) return -1;
  for (int index = 0; head; head = head->next, ++index)
    if (head->body == body) return index;
  return -1;
}

// Appends a host with the shared defaults for the type and returns its body for editing. The node
// is linked in last, so when memory runs short the result is null and the list is unchanged.
HostBody* Append_host(HostNode** head, const WCHAR* terminalType) {
  // The new host's defaults are the shared store's.
  HostProfileNode* defaults = nullptr;
  // The narrowed type serves to pick the defaults; a null type asks for them with an empty one.
  const std::string type = terminalType ? qx::Narrow(terminalType, 1252) : std::string();
  HostProfile* profile = Append_host_profile(&defaults, type.c_str());
  if (!profile) return nullptr;
  // A new host is shown and edited at once: it is kept as its body.
  auto* node = new (std::nothrow) HostNode;
  if (node) node->body = new (std::nothrow) HostBody;
  if (node && node->body) Host_body_from_profile(*profile, node->body);
  // Freed only after the body has been filled from the profile made in this list.
  Free_profile_list(&defaults);
  if (node && !node->body) {
    delete node;
    node = nullptr;
  }
  if (!node) return nullptr;
  // The terminal type as given, not as 1252 could hold it.
  if (terminalType) {
    size_t k = 0;
    for (; k + 1 < 21 && terminalType[k]; ++k) node->body->telnet_terminal_type[k] = terminalType[k];
    node->body->telnet_terminal_type[k] = 0;
  }
  HostNode** tail = head;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
  return node->body;
}

namespace {

void Free_host_node(HostNode* node) {
  delete node->body;
  Free_profile_list(&node->packed);
  delete node;
}

}  // namespace

bool Remove_host(HostNode** head, const HostBody* body) {
  // Without this test a null argument would remove the first host that is still packed.
  if (!body) return false;
  // Walks the links instead of the nodes, so the first host is unlinked in the same way as a later
  // one.
  for (HostNode** link = head; *link; link = &(*link)->next) {
    if ((*link)->body == body) {
      HostNode* node = *link;
      *link = node->next;
      Free_host_node(node);
      return true;
    }
  }
  return false;
}

// The index to is where the host stands after the move. In A B C D, moving 0 to 2 takes out A,
// leaves B C D, passes two links and puts A before D: B C A D.
bool Move_host(HostNode** head, int from, int to) {
  const int count = Host_count(*head);
  if (from < 0 || to < 0 || from >= count || to >= count) return false;
  if (from == to) return true;
  HostNode** link = head;
  for (int k = 0; k < from; ++k) link = &(*link)->next;
  HostNode* node = *link;
  *link = node->next;
  link = head;
  for (int k = 0; k < to; ++k) link = &(*link)->next;
  node->next = *link;
  *link = node;
  return true;
}

void Free_host_list(HostNode** head) {
  while (*head) {
    // Read before the node is freed. The list head is null when the loop ends.
    HostNode* next = (*head)->next;
    Free_host_node(*head);
    *head = next;
  }
}

namespace {

// What the profile reader passes over without a word: a line before the
// first "[profile]", a line in a section that is neither a section nor
// key=value, and any line holding a zero byte (no text file has one).
// Blank lines are nothing; lines too long are the reader's to count.
struct ProfileFileShape {
  int sections = 0;  // "[profile]" lines
  int stray = 0;
  bool text = false;  // a line that is not blank
};

// Goes through the file once on its own, just to count what the reader would skip in silence. A
// file that cannot be opened gives an empty shape, and so no complaint about its contents.
ProfileFileShape Shape_of_profile_file(const char* path) {
  ProfileFileShape shape;
  FILE* file = qx::fs::OpenFile(path, "rb");
  if (!file) return shape;
  std::string line;
  bool tooLong = false;
  const auto take = [&]() {
    const size_t from = line.find_first_not_of(" \t\v\f");
    // The carriage return is trimmed only at the end. A line holding nothing else has a start but
    // no end, and so counts as blank.
    const size_t to = line.find_last_not_of(" \t\v\f\r");
    if (tooLong || from == std::string::npos || to == std::string::npos || to < from) return;
    const std::string text = line.substr(from, to + 1 - from);
    shape.text = true;
    // Tested first, so a [profile] line with a zero byte in it counts as stray and not as a
    // section.
    if (text.find('\0') != std::string::npos) {
      ++shape.stray;
    } else if (text.compare(0, 9, "[profile]") == 0) {
      ++shape.sections;
    } else if (shape.sections == 0 || (text.compare(0, 11, "[Ferrogate]") != 0 && text.find('=') == std::string::npos)) {
      ++shape.stray;
    }
  };
  for (int c; (c = std::getc(file)) != EOF;) {
    if (c == '\n') {
      take();
      line.clear();
      tooLong = false;
    } else if (line.size() < size_t(kProfileLineMax)) {
      line += char(c);
    } else {
      // A line of exactly kProfileLineMax characters is still judged; one more and it is passed
      // over here.
      tooLong = true;
    }
  }
  // Takes a last line without a newline. After a final newline the line is empty, and the call
  // does nothing.
  take();
  std::fclose(file);
  return shape;
}

}  // namespace

// Replaces the list with the hosts of the file and returns their number. The old list is freed
// before anything is read, so a failed read does not bring it back. An empty problem means nothing
// was left out; foreign is set for a file that has text but no [profile] section.
int Read_host_list(const char* path, HostNode** head, std::string* problem, bool* foreign) {
  Free_host_list(head);
  const ProfileFileShape shape = Shape_of_profile_file(path);
  if (foreign) *foreign = shape.text && shape.sections == 0;
  HostProfileNode* profiles = nullptr;
  HostProfileNode* dropped = nullptr;
  int longLines = 0;
  Read_host_profiles(path, &profiles, &dropped, &longLines);
  int droppedCount = 0;
  for (const HostProfileNode* node = dropped; node; node = node->next) ++droppedCount;
  Free_profile_list(&dropped);
  if (problem) {
    problem->clear();
    if (shape.text && shape.sections == 0) {
      *problem = "it holds no [profile] section.";
    } else if (shape.stray) {
      *problem = std::to_string(shape.stray) + (shape.stray == 1 ? " line is" : " lines are") +
                 " neither a [profile] or [Ferrogate] section nor a key=value line and " +
                 (shape.stray == 1 ? "was" : "were") + " left out.";
    }
    if (droppedCount)
      *problem += std::string(problem->empty() ? "" : " ") + std::to_string(droppedCount) + (droppedCount == 1 ? " profile section has" : " profile sections have") +
                  " no alias or no terminal type and " + (droppedCount == 1 ? "was" : "were") + " left out.";
    if (longLines)
      *problem += std::string(problem->empty() ? "" : " ") + std::to_string(longLines) +
                  (longLines == 1 ? " line is" : " lines are") + " longer than 1998 characters and " +
                  (longLines == 1 ? "was" : "were") + " skipped.";
  }
  int count = 0;
  HostNode** tail = head;
  HostProfile copy, written;
  HostBody body;
  while (profiles) {
    HostProfileNode* profile = profiles;
    profiles = profile->next;
    // Cut off from the rest, so that keeping or freeing this profile does not take the following
    // ones along.
    profile->next = nullptr;
    Copy_host_profile(profile, &copy);
    Host_body_from_profile(copy, &body);
    // A profile that its body writes back as it is holds that body: the
    // node read is kept as it is, packed.
    Host_body_to_profile(body, &written);
    HostNode* node = nullptr;
    // A profile the body changed, for example by lowering a server count that was too large,
    // differs here and is built anew from the body by New_host_node.
    if (std::memcmp(&written, &copy, sizeof copy) == 0) {
      node = new (std::nothrow) HostNode;
      if (node) {
        node->packed = profile;
        // The node owns the profile now; with the pointer cleared, the call to Free_profile_list
        // below has nothing to free.
        profile = nullptr;
      }
    }
    Free_profile_list(&profile);
    if (!node) node = New_host_node(body);
    // Out of memory: the hosts taken so far stay in the list, and the profiles not yet reached are
    // freed after the loop.
    if (!node) break;
    *tail = node;
    tail = &node->next;
    ++count;
  }
  Free_profile_list(&profiles);
  return count;
}

// Writes a file beside the path and then puts it in the old one's place, so a write that fails
// leaves the old file as it was. Returns 0 on success, -1 when a node cannot be made or the
// replacing fails, and otherwise the result of Write_host_profiles.
int Write_host_list(const char* path, const HostNode* head) {
  // Packed, so the list written takes what its profiles hold.
  HostProfileNode* profiles = nullptr;
  HostProfileNode** tail = &profiles;
  HostProfile profile;
  for (; head; head = head->next) {
    Copy_host_profile_of(head, &profile);
    HostProfileNode* node = New_packed_host_profile_node(profile);
    if (!node) {
      // Nothing has been written to disk at this point, so freeing the list is all there is to
      // undo.
      Free_profile_list(&profiles);
      return -1;
    }
    *tail = node;
    tail = &node->next;
  }
  const std::string temporary = std::string(path) + ".new";
  int result = Write_host_profiles(temporary.c_str(), profiles);
  Free_profile_list(&profiles);
  if (result == 0) result = Replace_with_temporary(path, temporary.c_str()) == 0 ? 0 : -1;
  else DeleteFileW(qx::Widen(temporary.c_str()).c_str());
  return result;
}

}  // namespace yarrowby
