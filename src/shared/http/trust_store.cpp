/*
 * Parses PEM text into reference-counted X509 certificates and hands them out as shared, immutable
 * sets. trust_anchors picks or builds a set under one mutex and keeps it in function statics;
 * new_store later loads it into an X509_STORE. A vector given to TrustAnchors must own one
 * reference per entry, because the destructor releases them.
 */
#include "shared/http/trust_store.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

extern const char tarnwick_builtin_roots_pem[];
extern const unsigned long tarnwick_builtin_roots_pem_size;

namespace tarnwick::http {
namespace {

// Every certificate in a PEM text (other PEM blocks are skipped).
std::vector<X509*> parse_pem(const char* data, size_t size) {
    std::vector<X509*> certs;
    BIO* bio = BIO_new_mem_buf(data, static_cast<int>(size));
    if (!bio) return certs;
    STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // Reading to the end of PEM text leaves a no-start-line error in OpenSSL's per-thread queue,
    // where a later TLS call could take it for its own.
    ERR_clear_error();
    if (!infos) return certs;
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
        X509_INFO* info = sk_X509_INFO_value(infos, i);
        // Freeing the list below drops its own reference, so each certificate kept needs one more,
        // which the caller then owns.
        if (info->x509 && X509_up_ref(info->x509) == 1) certs.push_back(info->x509);
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    return certs;
}

const std::vector<X509*>& builtin_roots() {
    // Parsed on first use and kept for the life of the process.
    static const std::vector<X509*>* roots =
        new std::vector<X509*>(parse_pem(tarnwick_builtin_roots_pem, tarnwick_builtin_roots_pem_size));
    return *roots;
}

// Adds one reference per copied pointer, so a set can release its copies while the list in
// builtin_roots stays valid.
std::vector<X509*> with_references(const std::vector<X509*>& certs) {
    for (X509* c : certs) X509_up_ref(c);
    return certs;
}

}  // namespace

TrustAnchors::~TrustAnchors() {
    for (X509* c : certs_) X509_free(c);
}

X509_STORE* TrustAnchors::new_store() const {
    X509_STORE* store = X509_STORE_new();
    if (!store) return nullptr;
    // The store takes its own reference to each certificate, so it may outlive this set.
    for (X509* c : certs_) X509_STORE_add_cert(store, c);  // a duplicate is refused harmlessly
    ERR_clear_error();
    return store;
}

std::expected<std::shared_ptr<const TrustAnchors>, std::string> trust_anchors(
    const std::optional<std::filesystem::path>& extra_ca_file) {
    static std::mutex mutex;
    static std::shared_ptr<const TrustAnchors> builtin;
    // Keyed by path, size and modification time, so that a file replaced during the run is read again.
    static std::map<std::tuple<std::string, long long, long long, long long>, std::shared_ptr<const TrustAnchors>>
        extras;

    std::lock_guard lock(mutex);
    if (!builtin) builtin = std::make_shared<TrustAnchors>(with_references(builtin_roots()));
    if (!extra_ca_file) return builtin;

    const std::string path = extra_ca_file->string();
    // Taken before the file is read: if the file is replaced in between, the next call sees
    // another size or time and reads again.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::unexpected(fmt::format("TARNWICK_EXTRA_CA_CERTS {}: {}", path, std::strerror(errno)));
    auto key = std::make_tuple(path, static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                               static_cast<long long>(st.st_mtim.tv_nsec));
    if (auto it = extras.find(key); it != extras.end()) return it->second;

    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::unexpected(fmt::format("TARNWICK_EXTRA_CA_CERTS {}: {}", path, std::strerror(errno)));
    std::string text;
    char buf[16384];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    auto extra = parse_pem(text.data(), text.size());
    if (extra.empty())
        return std::unexpected(fmt::format("TARNWICK_EXTRA_CA_CERTS {}: no PEM certificate found", path));
    auto all = with_references(builtin_roots());
    // parse_pem already gave each extra certificate a reference, so these pointers move over
    // without another.
    all.insert(all.end(), extra.begin(), extra.end());
    auto anchors = std::make_shared<const TrustAnchors>(std::move(all));
    // Reached only after a successful parse, so a file that failed is tried again on the next
    // call.
    extras[key] = anchors;
    return anchors;
}

}  // namespace tarnwick::http
