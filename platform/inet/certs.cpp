// Our check of HTTPS server certificates over OpenSSL, and the keys a
// person accepted.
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

namespace qx::inet {
namespace {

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
  if (!ok) t_problems |= Classify(X509_STORE_CTX_get_error(context));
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
  BIO* bio = BIO_new(BIO_s_mem());
  X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  long length = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<size_t>(length));
  BIO_free(bio);
  return text;
}

// "2026-12-12 14:24 GMT": short enough for one line of the dialog.
std::string TimeText(const ASN1_TIME* time) {
  struct tm when {};
  if (!ASN1_TIME_to_tm(time, &when)) return "?";
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d GMT", when.tm_year + 1900, when.tm_mon + 1,
                when.tm_mday, when.tm_hour, when.tm_min);
  return text;
}

void Describe(X509* leaf, const std::string& host, CertificateInfo& info) {
  info.present = true;
  info.host = host;
  info.subject = NameText(X509_get_subject_name(leaf));
  info.issuer = NameText(X509_get_issuer_name(leaf));
  info.validFrom = TimeText(X509_get0_notBefore(leaf));
  info.validTo = TimeText(X509_get0_notAfter(leaf));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  X509_digest(leaf, EVP_sha1(), digest, &length);
  info.fingerprint = Hex(digest, length, true);
  X509_pubkey_digest(leaf, EVP_sha256(), digest, &length);
  info.keyId = Hex(digest, length, false);
}

bool NameMatches(X509* leaf, std::string host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (X509_check_ip_asc(leaf, host.c_str(), 0) == 1) return true;
  return X509_check_host(leaf, host.c_str(), host.size(), 0, nullptr) == 1;
}

// The whole decision on a new connection's certificate.
int VerifyChain(X509_STORE_CTX* context, void* data) {
  auto* check = static_cast<TlsCheck*>(data);
  t_problems = 0;
  X509_STORE_CTX_set_verify_cb(context, CollectProblem);
  X509_verify_cert(context);
  X509* leaf = X509_STORE_CTX_get0_cert(context);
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
  auto* context = static_cast<SSL_CTX*>(sslContext);
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  X509_STORE_set_default_paths(store);
  {
    Trust& trust = T();
    std::lock_guard<std::mutex> hold(trust.lock);
    for (const std::string& file : trust.authorities) X509_STORE_load_file(store, file.c_str());
  }
  // Our callback decides; the peer mode makes a refusal end the handshake.
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(context, VerifyChain, check);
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
  FILE* file = std::fopen(pemFile.c_str(), "rb");
  if (!file) return false;
  X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  if (!certificate) return false;
  X509_free(certificate);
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
