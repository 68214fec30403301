// Our check of HTTPS server certificates over OpenSSL, and the keys a
// person accepted. OpenSSL's calls are bound by name at the first check or
// authority file (libcurl has loaded OpenSSL by a check): a program that
// checks no certificate does not load it.
#include "platform/inet/certs.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/inet/wininet.h"
#include "platform/loader/lazy_library.h"

// Every OpenSSL call of the check (BIO_get_mem_data is written out as the
// call it stands for).
#define QX_CERT_CALLS(X) \
  X(ASN1_TIME_to_tm) \
  X(BIO_ctrl) \
  X(BIO_free) \
  X(BIO_new) \
  X(BIO_s_mem) \
  X(EVP_sha1) \
  X(EVP_sha256) \
  X(PEM_read_X509) \
  X(SSL_CTX_get_cert_store) \
  X(SSL_CTX_set_cert_verify_callback) \
  X(SSL_CTX_set_verify) \
  X(X509_NAME_print_ex) \
  X(X509_STORE_CTX_get0_cert) \
  X(X509_STORE_CTX_get_error) \
  X(X509_STORE_CTX_set_verify_cb) \
  X(X509_STORE_load_file) \
  X(X509_STORE_set_default_paths) \
  X(X509_check_host) \
  X(X509_check_ip_asc) \
  X(X509_digest) \
  X(X509_free) \
  X(X509_get0_notAfter) \
  X(X509_get0_notBefore) \
  X(X509_get_issuer_name) \
  X(X509_get_subject_name) \
  X(X509_pubkey_digest) \
  X(X509_verify_cert)

namespace qx::inet {
namespace {

struct CertCalls {
  QX_CERT_CALLS(QX_LAZY_CALL)
};

CertCalls g_calls{};

// OpenSSL's calls bound, at the first use; false when it cannot be loaded
// (the reason on standard error once, as for libcurl).
bool Calls_bound() {
  static const bool bound = [] {
    std::string reason;
#define QX_CERT_SLOT(name) QX_LAZY_SLOT(g_calls, name)
    const bool ok = Bind_library_calls(kLibssl, {QX_CERT_CALLS(QX_CERT_SLOT)}, reason);
#undef QX_CERT_SLOT
    if (!ok) std::fprintf(stderr, "%s\n", reason.c_str());
    return ok;
  }();
  return bound;
}

struct Trust {
  std::mutex lock;
  std::vector<std::pair<std::string, std::string>> accepted;  // host, key id
  std::vector<std::string> authorities;                       // PEM files
};

Trust& T() {
  static Trust* trust = new Trust;
  return *trust;
}

// Problems met while the chain is verified; the verification runs on the
// engine thread only, one at a time.
thread_local DWORD t_problems = 0;

DWORD Classify(int error) {
  switch (error) {
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return kCertDate;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      return kCertAuthority;
    case X509_V_ERR_CERT_REVOKED:
      return kCertRevoked;
    default:
      return kCertOther;
  }
}

int CollectProblem(int ok, X509_STORE_CTX* context) {
  if (!ok) t_problems |= Classify(g_calls.X509_STORE_CTX_get_error(context));
  return 1;  // go on: every problem is collected, the decision is ours
}

std::string Hex(const unsigned char* bytes, unsigned length, bool colons) {
  std::string text;
  char pair[4];
  for (unsigned i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, colons && i ? ":%02X" : "%02X", bytes[i]);
    text += pair;
  }
  return text;
}

std::string NameText(X509_NAME* name) {
  BIO* bio = g_calls.BIO_new(g_calls.BIO_s_mem());
  g_calls.X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  long length = g_calls.BIO_ctrl(bio, BIO_CTRL_INFO, 0, &data);  // BIO_get_mem_data
  std::string text(data, static_cast<size_t>(length));
  g_calls.BIO_free(bio);
  return text;
}

// "2026-12-12 14:24 GMT": short enough for one line of the dialog.
std::string TimeText(const ASN1_TIME* time) {
  struct tm when {};
  if (!g_calls.ASN1_TIME_to_tm(time, &when)) return "?";
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d GMT", when.tm_year + 1900, when.tm_mon + 1,
                when.tm_mday, when.tm_hour, when.tm_min);
  return text;
}

void Describe(X509* leaf, const std::string& host, CertificateInfo& info) {
  info.present = true;
  info.host = host;
  info.subject = NameText(g_calls.X509_get_subject_name(leaf));
  info.issuer = NameText(g_calls.X509_get_issuer_name(leaf));
  info.validFrom = TimeText(g_calls.X509_get0_notBefore(leaf));
  info.validTo = TimeText(g_calls.X509_get0_notAfter(leaf));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  g_calls.X509_digest(leaf, g_calls.EVP_sha1(), digest, &length);
  info.fingerprint = Hex(digest, length, true);
  g_calls.X509_pubkey_digest(leaf, g_calls.EVP_sha256(), digest, &length);
  info.keyId = Hex(digest, length, false);
}

bool NameMatches(X509* leaf, std::string host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (g_calls.X509_check_ip_asc(leaf, host.c_str(), 0) == 1) return true;
  return g_calls.X509_check_host(leaf, host.c_str(), host.size(), 0, nullptr) == 1;
}

// The whole decision on a new connection's certificate.
int VerifyChain(X509_STORE_CTX* context, void* data) {
  auto* check = static_cast<TlsCheck*>(data);
  t_problems = 0;
  g_calls.X509_STORE_CTX_set_verify_cb(context, CollectProblem);
  g_calls.X509_verify_cert(context);
  X509* leaf = g_calls.X509_STORE_CTX_get0_cert(context);
  if (!leaf) return 0;
  if (!NameMatches(leaf, check->host)) t_problems |= kCertName;
  Describe(leaf, check->host, check->seen);
  check->seen.problems = t_problems;
  if (t_problems == 0) return 1;
  // The ignore flags pass only the key a person accepted for this host.
  return check->ignoreAllowed && CertificateAccepted(check->host, check->seen.keyId) ? 1 : 0;
}

}  // namespace

CURLcode ConfigureTls(CURL*, void* sslContext, void* check) {
  if (!Calls_bound()) return CURLE_SSL_CERTPROBLEM;
  auto* context = static_cast<SSL_CTX*>(sslContext);
  X509_STORE* store = g_calls.SSL_CTX_get_cert_store(context);
  g_calls.X509_STORE_set_default_paths(store);
  {
    Trust& trust = T();
    std::lock_guard<std::mutex> hold(trust.lock);
    for (const std::string& file : trust.authorities) g_calls.X509_STORE_load_file(store, file.c_str());
  }
  // Our callback decides; the peer mode makes a refusal end the handshake.
  g_calls.SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  g_calls.SSL_CTX_set_cert_verify_callback(context, VerifyChain, check);
  return CURLE_OK;
}

DWORD CertificateError(DWORD problems) {
  switch (problems) {
    case kCertDate: return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    case kCertName: return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    case kCertAuthority: return ERROR_INTERNET_INVALID_CA;
    case kCertRevoked: return ERROR_INTERNET_SEC_CERT_REVOKED;
    case kCertOther: return ERROR_INTERNET_SEC_INVALID_CERT;
    case 0: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    default: return ERROR_INTERNET_SEC_CERT_ERRORS;
  }
}

void AcceptCertificate(const std::string& host, const std::string& keyId) {
  Trust& trust = T();
  std::lock_guard<std::mutex> hold(trust.lock);
  if (!std::count(trust.accepted.begin(), trust.accepted.end(), std::make_pair(host, keyId)))
    trust.accepted.emplace_back(host, keyId);
}

bool CertificateAccepted(const std::string& host, const std::string& keyId) {
  Trust& trust = T();
  std::lock_guard<std::mutex> hold(trust.lock);
  return std::count(trust.accepted.begin(), trust.accepted.end(), std::make_pair(host, keyId)) > 0;
}

bool TrustAuthorityFile(const std::string& pemFile) {
  if (!Calls_bound()) return false;
  FILE* file = std::fopen(pemFile.c_str(), "rb");
  if (!file) return false;
  X509* certificate = g_calls.PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  if (!certificate) return false;
  g_calls.X509_free(certificate);
  Trust& trust = T();
  std::lock_guard<std::mutex> hold(trust.lock);
  trust.authorities.push_back(pemFile);
  return true;
}

void ResetCertificatesForTest() {
  Trust& trust = T();
  std::lock_guard<std::mutex> hold(trust.lock);
  trust.accepted.clear();
  trust.authorities.clear();
}

}  // namespace qx::inet
