// A release's signature file (and, with the same reader family, a public key), and the file name its trusted
// comment claims.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/updater/minisign.hpp"
#include "services/updater/release.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick::services::updater;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto signature = minisign::parse_signature(text);
    auto key = minisign::parse_public_key(text);
    if (signature) (void)check_signed_name(signature->trusted_comment, "tarnwick-0.2.0-linux-x86_64");
    (void)check_signed_name(text, "tarnwick-0.2.0-linux-x86_64");
    if (signature && key) (void)minisign::verify(*key, *signature, text);
    return 0;
}
