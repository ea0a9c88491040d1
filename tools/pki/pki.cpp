/*
 * Creates a local certificate authority and a localhost server certificate signed by it, and keeps
 * them as PEM files in one directory. ensure_server_identity returns the paths when the files are
 * all present and otherwise hands over to create_server_identity, which generates the keys,
 * self-signs the CA, signs the server certificate with it and writes the results. Helpers report
 * failure as null or false, and the caller turns OpenSSL's error queue into text. The CA's private
 * key is never written, so it is gone once creation returns.
 */
#include "pki.hpp"

#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace tarnwick::pki {
namespace {

// Turns a C free function into a stateless deleter type. unique_ptr skips the deleter for null, so
// a failed fopen never reaches fclose.
template <auto Fn>
struct Deleter {
    template <typename T>
    void operator()(T* p) const { Fn(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using FilePtr = std::unique_ptr<FILE, Deleter<std::fclose>>;

// Takes the oldest entry off this thread's OpenSSL error queue, so it should be called right after
// the failure it describes.
std::string ssl_error(const std::string& what) {
    char buf[256] = {};
    ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
    return what + ": " + buf;
}

KeyPtr new_key() { return KeyPtr(EVP_EC_gen("P-256")); }

bool add_ext(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Extensions such as key identifiers are computed from these two certificates, so their public
    // keys and names must be set before this call.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores a copy, so this one is freed whether or not adding succeeded.
    X509_EXTENSION_free(ext);
    return ok;
}

// With a null issuer and issuer_key the certificate is signed by its own key, which is how the CA
// is made.
CertPtr new_cert(EVP_PKEY* key, const char* cn, long serial, X509* issuer, EVP_PKEY* issuer_key, bool is_ca) {
    CertPtr cert(X509_new());
    if (!cert) return nullptr;
    // The field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Starting an hour in the past tolerates a client whose clock runs slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 825);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("tarnwick local"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    // The subject must be complete by now, because a self-signed certificate copies it as its
    // issuer.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    // The leaf's keyid:always takes the identifier from the issuer, so it depends on the CA branch
    // having added its subject key identifier.
    bool ok = is_ca ? add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
                          add_ext(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
                          add_ext(cert.get(), signer, NID_subject_key_identifier, "hash")
                    : add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
                          add_ext(cert.get(), signer, NID_key_usage, "critical,digitalSignature") &&
                          add_ext(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
                          add_ext(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1") &&
                          add_ext(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    // Signing comes last because the signature covers all the fields set above.
    if (!ok || X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) == 0) return nullptr;
    return cert;
}

// Writes the certificate if one is given, otherwise the private key, unencrypted and readable by
// the owner only.
std::expected<void, std::string> write_pem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
    // Mode "wx" refuses an existing file, so an old one has to go first.
    std::filesystem::remove(path);
    FilePtr f(std::fopen(path.c_str(), "wx"));
    if (!f) return std::unexpected("cannot create " + path.string());
    ::chmod(path.c_str(), key ? 0600 : 0644);
    bool ok = cert ? PEM_write_X509(f.get(), cert) == 1
                   : PEM_write_PrivateKey(f.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (!ok) return std::unexpected(ssl_error("cannot write " + path.string()));
    return {};
}

}  // namespace

std::expected<ServerIdentity, std::string> create_server_identity(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return std::unexpected("cannot create " + dir.string() + ": " + ec.message());
    ServerIdentity id{dir / "ca.pem", dir / "server.pem", dir / "server-key.pem"};

    auto ca_key = new_key();
    auto server_key = new_key();
    if (!ca_key || !server_key) return std::unexpected(ssl_error("key generation failed"));
    // Random serials keep two CAs made in one run from looking alike to a TLS client.
    unsigned char rnd[4];
    std::FILE* ur = std::fopen("/dev/urandom", "rb");
    long serial = 1;
    // Three bytes give a serial from 1 to 16777216; the added 1 rules out zero. If the read fails,
    // it stays 1.
    if (ur && std::fread(rnd, 1, sizeof rnd, ur) == sizeof rnd) serial = (rnd[0] << 16 | rnd[1] << 8 | rnd[2]) + 1;
    if (ur) std::fclose(ur);
    auto ca = new_cert(ca_key.get(), "tarnwick local CA", serial, nullptr, nullptr, true);
    if (!ca) return std::unexpected(ssl_error("CA certificate failed"));
    // Both certificates carry the same issuer name, so the leaf needs a serial different from the
    // CA's.
    auto leaf = new_cert(server_key.get(), "localhost", serial + 1, ca.get(), ca_key.get(), false);
    if (!leaf) return std::unexpected(ssl_error("server certificate failed"));

    if (auto r = write_pem(id.ca_cert, ca.get(), nullptr); !r) return std::unexpected(r.error());
    if (auto r = write_pem(id.server_cert, leaf.get(), nullptr); !r) return std::unexpected(r.error());
    if (auto r = write_pem(id.server_key, nullptr, server_key.get()); !r) return std::unexpected(r.error());
    return id;
}

// One missing file replaces the whole set, new CA included, since the old CA key no longer exists
// to sign another leaf. Clients must then trust the new ca.pem.
std::expected<ServerIdentity, std::string> ensure_server_identity(const std::filesystem::path& dir) {
    ServerIdentity id{dir / "ca.pem", dir / "server.pem", dir / "server-key.pem"};
    if (std::filesystem::exists(id.ca_cert) && std::filesystem::exists(id.server_cert) &&
        std::filesystem::exists(id.server_key))
        return id;
    return create_server_identity(dir);
}

}  // namespace tarnwick::pki
