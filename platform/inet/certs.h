// Server certificates of HTTPS requests: our own check of each new
// connection's chain and name (so that each problem has its error number),
// what the error dialog shows of the certificate, and the public keys a
// person accepted for a host.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

#include "platform/core/wintypes.h"

namespace qx::inet {

// Problems of a certificate, as bits.
constexpr DWORD kCertDate = 1;       // expired or not yet valid
constexpr DWORD kCertName = 2;       // not issued for the host
constexpr DWORD kCertAuthority = 4;  // no trusted issuer
constexpr DWORD kCertRevoked = 8;
constexpr DWORD kCertOther = 16;

struct CertificateInfo {
  bool present = false;
  std::string host;
  std::string subject, issuer, validFrom, validTo;
  std::string fingerprint;  // SHA-1 of the certificate, "AB:CD:..."
  std::string keyId;        // SHA-256 of its public key
  DWORD problems = 0;
};

// One transfer's check, filled on the engine thread during the handshake.
struct TlsCheck {
  std::string host;
  bool ignoreAllowed = false;  // the request carries ignore flags
  CertificateInfo seen;
};

// CURLOPT_SSL_CTX_FUNCTION with a TlsCheck as its data.
CURLcode ConfigureTls(CURL* easy, void* sslContext, void* check);

// The error number of a certificate's problems (12037, 12038, 12045,
// 12169, 12170 for one, 12055 for several).
DWORD CertificateError(DWORD problems);

void AcceptCertificate(const std::string& host, const std::string& keyId);
bool CertificateAccepted(const std::string& host, const std::string& keyId);
bool TrustAuthorityFile(const std::string& pemFile);
void ResetCertificatesForTest();

}  // namespace qx::inet
