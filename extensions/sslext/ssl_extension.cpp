// SslExt: TLS connections for the client over OpenSSL, run on the host
// descriptor behind the platform's socket. Everything is called on the
// client's main thread and nothing here blocks: the handshake advances at
// each test of the connection, writes that the socket cannot take wait in
// the connection until it can.
//
// Connecting side: the peer's certificate is checked against the
// certificate list the client names (CertList.pem) and against the host
// name of the identity text "%d;%X:%s" when the client asks for the check.
// Accepting side (the session monitor): a certificate made when the first
// connection is accepted, self-signed for "Sablirox session monitor", with
// a P-256 key that lives as long as the library.
//
// OpenSSL is loaded by name when the library first needs it (a connection,
// a certificate list to check, its version asked), not with the library:
// loading it is half the symbol lookups of a client's start.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "shared/extension/extension_contract.h"
#include "extensions/include/extension_support.h"
#include "extensions/include/extension_logger.h"
#include "platform/windows.h"

// Every OpenSSL call the library makes (the header macros it uses are
// written out as the calls they stand for).
#define QX_SSL_CALLS(X) \
  X(ASN1_INTEGER_set) \
  X(ASN1_OCTET_STRING_free) \
  X(BIO_free) \
  X(BIO_new_mem_buf) \
  X(ERR_clear_error) \
  X(ERR_error_string_n) \
  X(ERR_get_error) \
  X(ERR_peek_error) \
  X(ERR_peek_last_error) \
  X(EVP_PKEY_Q_keygen) \
  X(EVP_PKEY_free) \
  X(EVP_sha256) \
  X(OpenSSL_version) \
  X(PEM_read_bio_X509) \
  X(SSL_CIPHER_get_name) \
  X(SSL_CTX_ctrl) \
  X(SSL_CTX_free) \
  X(SSL_CTX_new) \
  X(SSL_CTX_set_cert_store) \
  X(SSL_CTX_use_PrivateKey) \
  X(SSL_CTX_use_certificate) \
  X(SSL_ctrl) \
  X(SSL_do_handshake) \
  X(SSL_free) \
  X(SSL_get0_param) \
  X(SSL_get_current_cipher) \
  X(SSL_get_error) \
  X(SSL_get_verify_result) \
  X(SSL_new) \
  X(SSL_read) \
  X(SSL_set_accept_state) \
  X(SSL_set_connect_state) \
  X(SSL_set_fd) \
  X(SSL_set_verify) \
  X(SSL_shutdown) \
  X(SSL_write) \
  X(TLS_client_method) \
  X(TLS_server_method) \
  X(X509_NAME_add_entry_by_txt) \
  X(X509_STORE_add_cert) \
  X(X509_STORE_new) \
  X(X509_VERIFY_PARAM_set1_host) \
  X(X509_VERIFY_PARAM_set1_ip_asc) \
  X(X509_free) \
  X(X509_get_serialNumber) \
  X(X509_get_subject_name) \
  X(X509_getm_notAfter) \
  X(X509_getm_notBefore) \
  X(X509_gmtime_adj) \
  X(X509_new) \
  X(X509_set_issuer_name) \
  X(X509_set_pubkey) \
  X(X509_sign) \
  X(X509_verify_cert_error_string) \
  X(a2i_IPADDRESS)

namespace {

struct SslCalls {
  QX_SSL_CALLS(QX_LAZY_CALL)
};

constexpr DWORD kSslLog = 0x400000;
constexpr int kSslFailedCode = 3;
constexpr int kWsaConnectionReset = 10054;
constexpr int kWsaNoBuffers = 10055;
// Bytes the peer has not taken yet are held up to this much.
constexpr size_t kPendingLimit = 1 << 20;
// A certificate list larger than this is not read.
constexpr DWORD kCertListLimit = 4u << 20;
constexpr long kServerCertificateDays = 3650;

ExtensionLogger g_log;
SslCalls g_ssl{};
constexpr long kWriteModes = SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER;
SSL_CTX* g_client = nullptr;
SSL_CTX* g_server = nullptr;
std::string g_certListPath;
// Initialised and not shut down; the client context waits for its first use
// with the list named at initialisation, as making it sets OpenSSL up (its
// configuration and every cipher), a tenth of the client's start.
bool g_initialized = false;
std::string g_pendingCertList;

struct Connection {
  SSL* ssl = nullptr;
  bool accepting = false;
  bool verify = false;
  bool established = false;
  int failure = 0;           // the test result once the handshake failed
  bool peerClosed = false;
  std::vector<BYTE> pending;  // written by the client, not yet taken by TLS
};

void Log_errors(const char* what) {
  unsigned long error;
  while ((error = g_ssl.ERR_get_error()) != 0) {
    char text[256];
    g_ssl.ERR_error_string_n(error, text, sizeof text);
    g_log.Line(3, kSslLog, "SslExt: %s: %s", what, text);
  }
}

// OpenSSL's calls bound, at the first call; false (the loader's reason
// logged once) when it cannot be loaded.
bool Ssl_loaded() {
  static std::once_flag once;
  static bool bound = false;
  std::call_once(once, [] {
    std::string reason;
#define QX_SSL_SLOT(name) QX_LAZY_SLOT(g_ssl, name)
    bound = Bind_library_calls(kLibssl, {QX_SSL_CALLS(QX_SSL_SLOT)}, reason);
#undef QX_SSL_SLOT
    if (!bound) g_log.Line(3, kSslLog, "SslExt: %s", reason.c_str());
  });
  return bound;
}

// The file's bytes through the device's file system; empty when it cannot
// be read or is too large.
std::string Read_device_file(const char* path) {
  std::string bytes;
  if (!path || !*path) return bytes;
  HANDLE file = CreateFileW(qx::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  const DWORD size = GetFileSize(file, nullptr);
  if (size != INVALID_FILE_SIZE && size <= kCertListLimit) {
    bytes.resize(size);
    DWORD read = 0;
    if (!ReadFile(file, bytes.data(), size, &read, nullptr) || read != size) bytes.clear();
  }
  CloseHandle(file);
  return bytes;
}

// The certificates of a PEM list; none when any block is damaged.
std::vector<X509*> Read_certificates(const std::string& pem) {
  std::vector<X509*> certificates;
  if (!Ssl_loaded()) return certificates;
  BIO* input = g_ssl.BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!input) return certificates;
  for (;;) {
    X509* certificate = g_ssl.PEM_read_bio_X509(input, nullptr, nullptr, nullptr);
    if (!certificate) break;
    certificates.push_back(certificate);
  }
  const unsigned long error = g_ssl.ERR_peek_last_error();
  if (ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE) {
    g_ssl.ERR_clear_error();
  } else if (error) {
    Log_errors("certificate list");
    for (X509* certificate : certificates) g_ssl.X509_free(certificate);
    certificates.clear();
  }
  g_ssl.BIO_free(input);
  return certificates;
}

// The client context's trust store from the list; false when the list has
// no certificate.
bool Load_cert_list(const char* path) {
  if (!g_client) return false;
  X509_STORE* store = g_ssl.X509_STORE_new();
  if (!store) return false;
  const std::vector<X509*> certificates = Read_certificates(Read_device_file(path));
  for (X509* certificate : certificates) {
    g_ssl.X509_STORE_add_cert(store, certificate);
    g_ssl.X509_free(certificate);
  }
  g_ssl.SSL_CTX_set_cert_store(g_client, store);
  g_certListPath = path ? path : "";
  g_log.Line(1, kSslLog, "SslExt: %u certificates from %s", static_cast<unsigned>(certificates.size()),
             g_certListPath.c_str());
  return !certificates.empty();
}

// The client context, made at its first use after initialisation.
bool Client_context() {
  if (g_client) return true;
  if (!g_initialized || !Ssl_loaded()) return false;
  g_client = g_ssl.SSL_CTX_new(g_ssl.TLS_client_method());
  if (!g_client) {
    Log_errors("initialize");
    return false;
  }
  g_ssl.SSL_CTX_ctrl(g_client, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);  // SSL_CTX_set_min_proto_version
  g_ssl.SSL_CTX_ctrl(g_client, SSL_CTRL_MODE, kWriteModes, nullptr);  // SSL_CTX_set_mode
  if (!g_pendingCertList.empty()) Load_cert_list(g_pendingCertList.c_str());
  g_pendingCertList.clear();
  return true;
}

// The accepting side's certificate and key, made once.
bool Prepare_server() {
  if (g_server) return true;
  if (!Ssl_loaded()) return false;
  SSL_CTX* context = g_ssl.SSL_CTX_new(g_ssl.TLS_server_method());
  EVP_PKEY* key = g_ssl.EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")  /* EVP_EC_gen */;
  X509* certificate = g_ssl.X509_new();
  bool ok = context && key && certificate;
  if (ok) {
    g_ssl.ASN1_INTEGER_set(g_ssl.X509_get_serialNumber(certificate), 1);
    g_ssl.X509_gmtime_adj(g_ssl.X509_getm_notBefore(certificate), 0);
    g_ssl.X509_gmtime_adj(g_ssl.X509_getm_notAfter(certificate), kServerCertificateDays * 24 * 3600);
    g_ssl.X509_set_pubkey(certificate, key);
    X509_NAME* name = g_ssl.X509_get_subject_name(certificate);
    g_ssl.X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Sablirox session monitor"), -1, -1, 0);
    g_ssl.X509_set_issuer_name(certificate, name);
    ok = g_ssl.X509_sign(certificate, key, g_ssl.EVP_sha256()) > 0 && g_ssl.SSL_CTX_use_certificate(context, certificate) == 1 &&
         g_ssl.SSL_CTX_use_PrivateKey(context, key) == 1;
  }
  g_ssl.X509_free(certificate);
  g_ssl.EVP_PKEY_free(key);
  if (!ok) {
    Log_errors("server certificate");
    g_ssl.SSL_CTX_free(context);
    return false;
  }
  g_ssl.SSL_CTX_ctrl(context, SSL_CTRL_MODE, kWriteModes, nullptr);  // SSL_CTX_set_mode
  g_server = context;
  return true;
}

// The host name of the identity text "%d;%X:%s": what follows the first
// ':' after the ';'.
std::string Identity_host(const char* identity) {
  if (!identity) return {};
  const char* semicolon = strchr(identity, ';');
  const char* colon = semicolon ? strchr(semicolon, ':') : nullptr;
  return colon ? std::string(colon + 1) : std::string();
}

bool Is_address(const std::string& host) {
  ASN1_OCTET_STRING* address = host.empty() ? nullptr : g_ssl.a2i_IPADDRESS(host.c_str());
  if (!address) return false;
  g_ssl.ASN1_OCTET_STRING_free(address);
  return true;
}

// Writes what is pending as far as TLS takes it now: 0, or the socket
// error that ended the connection.
int Flush(Connection* connection) {
  while (!connection->pending.empty()) {
    const int written = g_ssl.SSL_write(connection->ssl, connection->pending.data(),
                                  static_cast<int>(connection->pending.size()));
    if (written > 0) {
      connection->pending.erase(connection->pending.begin(), connection->pending.begin() + written);
      continue;
    }
    const int error = g_ssl.SSL_get_error(connection->ssl, written);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return 0;
    Log_errors("write");
    return kWsaConnectionReset;
  }
  return 0;
}

// One step of the handshake: 0 done, 4 in progress, 5 the peer's
// certificate or name did not pass, 3 failed.
int Handshake(Connection* connection) {
  if (connection->established) return kSslEstablished;
  if (connection->failure) return connection->failure;
  const int result = g_ssl.SSL_do_handshake(connection->ssl);
  if (result == 1) {
    connection->established = true;
    g_log.Line(1, kSslLog, "SslExt: %s with %s", connection->accepting ? "accepted" : "connected",
               g_ssl.SSL_CIPHER_get_name(g_ssl.SSL_get_current_cipher(connection->ssl)));
    return kSslEstablished;
  }
  const int error = g_ssl.SSL_get_error(connection->ssl, result);
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return kSslHandshaking;
  const long verified = g_ssl.SSL_get_verify_result(connection->ssl);
  if (connection->verify && verified != X509_V_OK) {
    g_log.Line(3, kSslLog, "SslExt: the peer did not pass the check: %s", g_ssl.X509_verify_cert_error_string(verified));
    connection->failure = kSslNotVerified;
  } else {
    Log_errors("handshake");
    connection->failure = kSslFailedCode;
  }
  g_ssl.ERR_clear_error();
  return connection->failure;
}

}  // namespace

QX_EXTENSION_EXPORT DWORD GetTelnetExtensionType() { return EXTENSION_SSL; }

QX_EXTENSION_EXPORT BOOL GetExtensionInfo(ExtensionInfo* info) {
  const char* version = Ssl_loaded() ? g_ssl.OpenSSL_version(OPENSSL_VERSION) : "OpenSSL could not be loaded";
  return Fill_extension_info(info, 1, 0, u"SSL/TLS connections (" + qx::Widen(version) + u")");
}

QX_EXTENSION_EXPORT void QXLoggerDLLInit(const DWORD* level, LogTextFunction, LogTextFunction logLine,
                                         LogCallTraceFunction, LogHexDumpFunction) {
  g_log.Take(level, logLine);
}

QX_EXTENSION_EXPORT BOOL SSL_Initialize(const char* certificateListPath) {
  g_initialized = true;
  if (!g_client) g_pendingCertList = certificateListPath ? certificateListPath : "";
  else if (certificateListPath && *certificateListPath) Load_cert_list(certificateListPath);
  return TRUE;
}

QX_EXTENSION_EXPORT BOOL SSL_UpdateCertList(const char* certificateListPath) {
  g_pendingCertList.clear();
  return Client_context() && Load_cert_list(certificateListPath) ? TRUE : FALSE;
}

QX_EXTENSION_EXPORT void SSL_Shutdown() {
  if (g_client) g_ssl.SSL_CTX_free(g_client);
  if (g_server) g_ssl.SSL_CTX_free(g_server);
  g_client = g_server = nullptr;
  g_initialized = false;
  g_pendingCertList.clear();
}

// A list is valid when every block in it is a certificate and there is at
// least one.
QX_EXTENSION_EXPORT BOOL SSL_IsValidCertList(const char* path, int) {
  const std::vector<X509*> certificates = Read_certificates(Read_device_file(path));
  for (X509* certificate : certificates) g_ssl.X509_free(certificate);
  return certificates.empty() ? FALSE : TRUE;
}

QX_EXTENSION_EXPORT void* SSL_OpenConnection(UINT_PTR s, int verify, int accept, const char* identity) {
  const int descriptor = qx::net::HostDescriptor(s);
  if (descriptor < 0) return nullptr;
  if (accept ? !Prepare_server() : !Client_context()) return nullptr;
  auto* connection = new (std::nothrow) Connection;
  if (!connection) return nullptr;
  connection->accepting = accept != 0;
  connection->verify = verify && !accept;
  connection->ssl = g_ssl.SSL_new(accept ? g_server : g_client);
  if (!connection->ssl || g_ssl.SSL_set_fd(connection->ssl, descriptor) != 1) {
    Log_errors("open");
    g_ssl.SSL_free(connection->ssl);
    delete connection;
    return nullptr;
  }
  if (accept) {
    g_ssl.SSL_set_accept_state(connection->ssl);
  } else {
    const std::string host = Identity_host(identity);
    const bool address = Is_address(host);
    if (!host.empty() && !address)  // SSL_set_tlsext_host_name
      g_ssl.SSL_ctrl(connection->ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
               const_cast<char*>(host.c_str()));
    if (connection->verify) {
      g_ssl.SSL_set_verify(connection->ssl, SSL_VERIFY_PEER, nullptr);
      X509_VERIFY_PARAM* parameters = g_ssl.SSL_get0_param(connection->ssl);
      if (address) g_ssl.X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str());
      else g_ssl.X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), 0);
    } else {
      g_ssl.SSL_set_verify(connection->ssl, SSL_VERIFY_NONE, nullptr);
    }
    g_ssl.SSL_set_connect_state(connection->ssl);
  }
  Handshake(connection);
  return connection;
}

QX_EXTENSION_EXPORT void* SSL_AcceptConnection(UINT_PTR s) { return SSL_OpenConnection(s, 0, 1, nullptr); }

QX_EXTENSION_EXPORT int SSL_TestConnection(void* handle) {
  auto* connection = static_cast<Connection*>(handle);
  if (!connection) return kSslFailedCode;
  const int result = Handshake(connection);
  if (result == kSslEstablished && Flush(connection)) return kSslFailedCode;
  return result;
}

QX_EXTENSION_EXPORT int SSL_SendData(void* handle, const BYTE* data, DWORD length) {
  auto* connection = static_cast<Connection*>(handle);
  if (!connection || connection->failure) return kWsaConnectionReset;
  if (!data && length) return kWsaConnectionReset;
  if (connection->pending.size() + length > kPendingLimit) return kWsaNoBuffers;
  connection->pending.insert(connection->pending.end(), data, data + length);
  return Flush(connection);
}

QX_EXTENSION_EXPORT int SSL_ReceiveData(void* handle, BYTE* buffer, DWORD length, DWORD* received) {
  auto* connection = static_cast<Connection*>(handle);
  if (received) *received = 0;
  if (!connection || !buffer || !received || connection->failure) return kWsaConnectionReset;
  if (connection->peerClosed) return kSslClosed;
  if (const int error = Flush(connection)) return error;
  if (length == 0) return 0;
  const int count = g_ssl.SSL_read(connection->ssl, buffer, static_cast<int>(length > 0x7FFFFFFF ? 0x7FFFFFFF : length));
  if (count > 0) {
    *received = static_cast<DWORD>(count);
    return 0;
  }
  const int error = g_ssl.SSL_get_error(connection->ssl, count);
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return 0;
  if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && g_ssl.ERR_peek_error() == 0) ||
      (error == SSL_ERROR_SSL && ERR_GET_REASON(g_ssl.ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING)) {
    g_ssl.ERR_clear_error();
    connection->peerClosed = true;
    return kSslClosed;
  }
  Log_errors("read");
  return kWsaConnectionReset;
}

QX_EXTENSION_EXPORT void SSL_CloseConnection(void* handle, UINT_PTR) {
  auto* connection = static_cast<Connection*>(handle);
  if (!connection) return;
  if (connection->established && !connection->failure && !connection->peerClosed) {
    Flush(connection);
    g_ssl.SSL_shutdown(connection->ssl);
  }
  g_ssl.ERR_clear_error();
  g_ssl.SSL_free(connection->ssl);
  delete connection;
}

QX_EXTENSION_EXPORT void SSL_AddRandomData(const void* data, DWORD length) { Add_random_data(data, length); }

QX_EXTENSION_EXPORT void SSL_AddRandomEvent(UINT message, WPARAM wParam, LPARAM lParam) {
  Add_random_event(message, wParam, lParam, g_client || g_server);
}

// Every export the client calls has the type it binds it by.
QX_EXPORT_TYPE(GetTelnetExtensionType, GetTelnetExtensionTypeFunction);
QX_EXPORT_TYPE(GetExtensionInfo, GetExtensionInfoFunction);
QX_EXPORT_TYPE(QXLoggerDLLInit, QXLoggerDLLInitFunction);
QX_EXPORT_TYPE(SSL_Initialize, SslInitializeFunction);
QX_EXPORT_TYPE(SSL_UpdateCertList, SslUpdateCertListFunction);
QX_EXPORT_TYPE(SSL_Shutdown, SslShutdownFunction);
QX_EXPORT_TYPE(SSL_IsValidCertList, SslIsValidCertListFunction);
QX_EXPORT_TYPE(SSL_OpenConnection, SslOpenConnectionFunction);
QX_EXPORT_TYPE(SSL_AcceptConnection, SslAcceptConnectionFunction);
QX_EXPORT_TYPE(SSL_TestConnection, SslTestConnectionFunction);
QX_EXPORT_TYPE(SSL_SendData, SslSendDataFunction);
QX_EXPORT_TYPE(SSL_ReceiveData, SslReceiveDataFunction);
QX_EXPORT_TYPE(SSL_CloseConnection, SslCloseConnectionFunction);
QX_EXPORT_TYPE(SSL_AddRandomData, SslAddRandomDataFunction);
QX_EXPORT_TYPE(SSL_AddRandomEvent, SslAddRandomEventFunction);
