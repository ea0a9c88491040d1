/*
 * Decodes minisign public keys and signatures into fixed-size arrays and checks them with
 * libsodium. Both parsers unwrap the text with file_text, cut it with lines and decode single
 * lines with base64, and they test the decoded size before copy slices it. To check data, a caller
 * feeds it to a Prehash in order, takes the digest once and passes that to verify_prehashed with
 * the parsed key and signature. Failures come back as text in std::expected.
 */
#include "services/updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

namespace tarnwick::services::updater::minisign {
namespace {

// The static runs sodium_init once, even with several threads calling. A result of 1 means the
// library was already initialised, so only negative values count as failure.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::vector<std::uint8_t>> base64(std::string_view text) {
    // Three bytes for every four characters, plus three for a rounded-down remainder: 56
    // characters reserve 45 bytes, of which a 42-byte key line uses 42.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    size_t len = 0;
    // No characters are ignored and no end pointer is passed, so a stray character or line break
    // anywhere in the text makes the decoding fail instead of ending it early.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(len);
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\n')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\n')) s.remove_prefix(1);
    return s;
}

// The results are views into s, so its storage must outlive them. Blank lines in the middle are
// kept, so that positions still mean something, and those at the end are dropped: "a\n\nb\n" gives
// "a", "", "b".
std::vector<std::string_view> lines(std::string_view s) {
    std::vector<std::string_view> out;
    while (!s.empty()) {
        auto at = s.find('\n');
        out.push_back(trim(s.substr(0, at)));
        if (at == std::string_view::npos) break;
        s.remove_prefix(at + 1);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// The file's text: as given when it already reads as one, else the base64 it is wrapped in.
std::optional<std::string> file_text(std::string_view text) {
    text = trim(text);
    if (text.starts_with("untrusted comment:")) return std::string(text);
    auto decoded = base64(text);
    if (!decoded) return std::nullopt;
    std::string out(decoded->begin(), decoded->end());
    if (!out.starts_with("untrusted comment:")) return std::nullopt;
    return out;
}

template <std::size_t N>
void copy(std::array<std::uint8_t, N>& to, const std::vector<std::uint8_t>& from, std::size_t at) {
    // Nothing is checked here: the caller must already know that from holds at least at + N bytes.
    std::copy(from.begin() + static_cast<long>(at), from.begin() + static_cast<long>(at + N), to.begin());
}

// The id is printed from its last byte to its first, as a little-endian number: bytes 01 02 up to
// 08 read 0807060504030201.
std::string key_id_text(const std::array<std::uint8_t, 8>& id) {
    std::string out;
    for (auto it = id.rbegin(); it != id.rend(); ++it) out += fmt::format("{:02X}", *it);
    return out;
}

}  // namespace

std::expected<PublicKey, std::string> parse_public_key(std::string_view text) {
    std::string_view key_line = trim(text);
    std::optional<std::string> file;
    if (!key_line.starts_with("RW")) {
        // Kept in a variable outside this block because key_line ends up as a view into it.
        file = file_text(text);
        if (!file) return std::unexpected(std::string("the public key is neither a minisign key file nor its base64"));
        auto ls = lines(*file);
        if (ls.size() < 2) return std::unexpected(std::string("the public key file has no key line"));
        key_line = ls[1];
    }
    auto raw = base64(key_line);
    // 2 bytes of algorithm, 8 of key id and 32 of key make 42; the copies below rely on this size.
    if (!raw || raw->size() != 42) return std::unexpected(std::string("the public key line is not a minisign key"));
    if ((*raw)[0] != 'E' || (*raw)[1] != 'd')
        return std::unexpected(std::string("the public key is not an Ed25519 minisign key"));
    PublicKey k;
    copy(k.key_id, *raw, 2);
    copy(k.key, *raw, 10);
    return k;
}

std::expected<Signature, std::string> parse_signature(std::string_view text) {
    auto file = file_text(text);
    if (!file) return std::unexpected(std::string("the signature is neither a minisign signature file nor its base64"));
    auto ls = lines(*file);
    // Untrusted comment, signature, trusted comment, global signature. Blank lines at the end do
    // not count, as lines has dropped them.
    if (ls.size() != 4) return std::unexpected(std::string("the signature file does not have four lines"));
    auto sig = base64(ls[1]);
    // 2 bytes of algorithm, 8 of key id and 64 of signature. Which algorithm it is gets judged
    // later, in verify_prehashed.
    if (!sig || sig->size() != 74) return std::unexpected(std::string("the signature line is malformed"));
    // The prefix ends in a space, which trim removes from a line with nothing after it, so an
    // empty trusted comment is refused.
    constexpr std::string_view prefix = "trusted comment: ";
    if (!ls[2].starts_with(prefix)) return std::unexpected(std::string("the signature has no trusted comment"));
    auto global = base64(ls[3]);
    if (!global || global->size() != 64) return std::unexpected(std::string("the global signature is malformed"));
    Signature s;
    copy(s.algorithm, *sig, 0);
    copy(s.key_id, *sig, 2);
    copy(s.signature, *sig, 10);
    s.trusted_comment = std::string(ls[2].substr(prefix.size()));
    copy(s.global_signature, *global, 0);
    return s;
}

Prehash::Prehash() {
    (void)sodium_ready();
    // No key, and the full 64-byte output. The length enters into BLAKE2b's result, so it has to
    // equal the size that digest() asks for.
    crypto_generichash_init(&state_, nullptr, 0,
                            crypto_generichash_BYTES_MAX);
}

void Prehash::update(std::string_view piece) {
    crypto_generichash_update(&state_,
                              reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
}

// Finalises the state, so it is called once, after the last update.
std::array<std::uint8_t, 64> Prehash::digest() {
    std::array<std::uint8_t, 64> hash{};
    crypto_generichash_final(&state_, hash.data(), hash.size());
    return hash;
}

std::expected<void, std::string> verify_prehashed(const PublicKey& key, const Signature& sig,
                                                  const std::array<std::uint8_t, 64>& hash) {
    if (!sodium_ready()) return std::unexpected(std::string("libsodium could not be initialised"));
    if (sig.algorithm[0] == 'E' && sig.algorithm[1] == 'd')
        return std::unexpected(std::string("legacy (not prehashed) signatures are not accepted"));
    if (sig.algorithm[0] != 'E' || sig.algorithm[1] != 'D')
        return std::unexpected(std::string("unknown signature algorithm"));
    // The key id is only a label and proves nothing; comparing it first gives a clearer message
    // than a failed signature would.
    if (sig.key_id != key.key_id)
        return std::unexpected(fmt::format("the package was signed by key {}, not by the trusted key {}",
                                           key_id_text(sig.key_id), key_id_text(key.key_id)));
    // The signed message is the 64 raw bytes of the hash, not the data itself.
    if (crypto_sign_verify_detached(sig.signature.data(), hash.data(), hash.size(), key.key.data()) != 0)
        return std::unexpected(std::string("the package's signature does not match its content"));
    // The global signature covers the 64 signature bytes followed by the comment without its
    // prefix. This ties the comment to this one signature, so a comment taken from another release
    // does not pass.
    std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
    global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(), key.key.data()) != 0)
        return std::unexpected(std::string("the trusted comment's signature does not match"));
    return {};
}

std::expected<void, std::string> verify(const PublicKey& key, const Signature& sig, std::string_view data) {
    Prehash hash;
    hash.update(data);
    return verify_prehashed(key, sig, hash.digest());
}

}  // namespace tarnwick::services::updater::minisign
