// An HTTPS server on 127.0.0.1 for the network tests, with a self-signed certificate made
// for it at test time (never a key from elsewhere). A client that trusts the certificate's
// file talks to it; any other client fails to verify it, which is what the certificate tests
// need.
#pragma once

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "test_support.h"

namespace mofa::test {

// Writes a fresh EC key and a self-signed certificate as PEM, by default for 127.0.0.1 and
// localhost; commonName and altNames ("IP:...,DNS:...") name other hosts.
inline bool writeSelfSignedCertificate(const std::string& certPath, const std::string& keyPath,
                                       const std::string& commonName = "127.0.0.1",
                                       const std::string& altNames = "IP:127.0.0.1,DNS:localhost") {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  if (!key) return false;
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::random_device()() & 0x7FFFFFFF));
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                             -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  for (auto [nid, value] :
       {std::pair{NID_subject_alt_name, altNames.c_str()}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext) {
      X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    }
  }
  bool ok = X509_sign(cert, key, EVP_sha256()) > 0;
  FILE* c = std::fopen(certPath.c_str(), "wb");
  FILE* k = std::fopen(keyPath.c_str(), "wb");
  ok = ok && c && k && PEM_write_X509(c, cert) && PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
  if (c) std::fclose(c);
  if (k) std::fclose(k);
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

class LocalHttpsServer {
 public:
  // Serves GET and POST of every path with handler. The certificate names 127.0.0.1 unless
  // hostName names another host (which the server's own address then does not match).
  explicit LocalHttpsServer(httplib::Server::Handler handler, const std::string& hostName = {})
      : certPath_(dir_.file("cert.pem")), keyPath_(dir_.file("key.pem")) {
    if (hostName.empty())
      writeSelfSignedCertificate(certPath_, keyPath_);
    else
      writeSelfSignedCertificate(certPath_, keyPath_, hostName, "DNS:" + hostName);
    server_ = std::make_unique<httplib::SSLServer>(certPath_.c_str(), keyPath_.c_str());
    // One response per connection: a client that keeps its connection open must not make
    // stop() wait out the keep-alive time.
    server_->set_keep_alive_max_count(1);
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() is lost when it comes before the listen loop runs.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~LocalHttpsServer() {
    server_->stop();
    thread_.join();
  }
  bool valid() const { return server_->is_valid(); }
  int port() const { return port_; }
  std::string url(const std::string& path = "/") const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  // The certificate file a client must trust to talk to this server.
  const std::string& certificateFile() const { return certPath_; }

 private:
  TempDir dir_;
  std::string certPath_, keyPath_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace mofa::test
