#pragma once
// The certificates a connection trusts: the Mozilla root list compiled into the program, plus the PEM file
// named by TARNWICK_EXTRA_CA_CERTS. The operating system's trust store is never consulted.
//
// Parsing ~150 roots costs milliseconds, so it happens once per process (and once per extra file); each
// connection then gets a fresh X509_STORE holding references to the parsed certificates, which is cheap and
// keeps connections from sharing mutable OpenSSL state.
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct x509_st X509;
typedef struct x509_store_st X509_STORE;

namespace tarnwick::http {

class TrustAnchors {
public:
    explicit TrustAnchors(std::vector<X509*> certs) : certs_(std::move(certs)) {}
    ~TrustAnchors();
    TrustAnchors(const TrustAnchors&) = delete;
    TrustAnchors& operator=(const TrustAnchors&) = delete;

    size_t size() const { return certs_.size(); }
    // A new store holding all anchors; the caller owns it. Null when OpenSSL runs out of memory.
    X509_STORE* new_store() const;

private:
    std::vector<X509*> certs_;  // each holds one reference
};

// The built-in roots, plus the extra file's certificates when one is named. Fails, with a text naming the
// file, when it is missing, is not a regular file (a FIFO, a device, a directory), is larger than 1 MiB, or
// holds no certificate, and when any read of it fails: then none of its certificates count.
std::expected<std::shared_ptr<const TrustAnchors>, std::string> trust_anchors(
    const std::optional<std::filesystem::path>& extra_ca_file);

}  // namespace tarnwick::http
