#include "shared/http/trust_store.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "platform/owner_files.hpp"

extern const char tarnwick_builtin_roots_pem[];
extern const unsigned long tarnwick_builtin_roots_pem_size;

namespace tarnwick::http {
namespace {

// A PEM file of extra roots holds a few certificates (the whole Mozilla list is about 200 KB); the bound only
// stops a file that is not one.
constexpr off_t kMaxExtraFileBytes = 1024 * 1024;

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
    // Keyed by path, file, size and modification time, so that a file replaced during the run is read again.
    static std::map<std::tuple<std::string, long long, long long, long long, long long, long long>,
                    std::shared_ptr<const TrustAnchors>>
        extras;

    std::lock_guard lock(mutex);
    if (!builtin) builtin = std::make_shared<TrustAnchors>(with_references(builtin_roots()));
    if (!extra_ca_file) return builtin;

    const std::string path = extra_ca_file->string();
    const auto refused = [&](const std::string& why) {
        return std::unexpected(fmt::format("TARNWICK_EXTRA_CA_CERTS {}: {}", path, why));
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return refused(std::strerror(errno));
    auto key = std::make_tuple(path, static_cast<long long>(st.st_dev), static_cast<long long>(st.st_ino),
                               static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                               static_cast<long long>(st.st_mtim.tv_nsec));
    if (auto it = extras.find(key); it != extras.end()) return it->second;

    // Read under the store's rules: a FIFO would block this (and, through the lock above, every other
    // caller) until someone writes to it, a device such as /dev/zero never ends, and a read error half-way
    // must not leave the certificates before it trusted as if they were the whole list.
    auto read = platform::owner_files::read_regular_file(*extra_ca_file, kMaxExtraFileBytes, "file");
    if (!read) return refused(read.error().text());
    if (!*read) return refused(std::strerror(ENOENT));  // removed since the stat above
    const std::string& text = **read;
    auto extra = parse_pem(text.data(), text.size());
    if (extra.empty()) return refused("no PEM certificate found");
    auto all = with_references(builtin_roots());
    all.insert(all.end(), extra.begin(), extra.end());
    auto anchors = std::make_shared<const TrustAnchors>(std::move(all));
    extras[key] = anchors;
    return anchors;
}

}  // namespace tarnwick::http
