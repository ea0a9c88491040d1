#pragma once
// minisign signatures (Ed25519 over the BLAKE2b-512 hash of the file, with a key id and a signed trusted
// comment), checked with libsodium. Only the prehashed form ("ED") is accepted: the legacy form signs the
// whole file directly and is refused.
#include <sodium.h>

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tarnwick::services::updater::minisign {

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    std::array<std::uint8_t, 2> algorithm{};
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // without "trusted comment: "
    std::array<std::uint8_t, 64> global_signature{};
};

// A public key as the program stores it: the base64 text of the two-line key file (comment, key); the bare
// key line and the file's text are accepted too.
std::expected<PublicKey, std::string> parse_public_key(std::string_view text);

// A signature as a manifest carries it: the base64 text of the four-line ".minisig" file, or the file's text.
std::expected<Signature, std::string> parse_signature(std::string_view text);

// The BLAKE2b-512 hash a prehashed signature covers, taken piece by piece (a package streamed to a file).
class Prehash {
public:
    Prehash();
    void update(std::string_view piece);
    std::array<std::uint8_t, 64> digest();

private:
    crypto_generichash_state state_;
};

// Checks the algorithm, the key id, the signature over the data's hash and the global signature over the
// signature and the trusted comment.
std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature, std::string_view data);
// The same for data whose hash was taken as it arrived.
std::expected<void, std::string> verify_prehashed(const PublicKey& key, const Signature& signature,
                                                  const std::array<std::uint8_t, 64>& hash);

}  // namespace tarnwick::services::updater::minisign
