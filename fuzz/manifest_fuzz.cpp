// The update service's answer: the release manifest.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/updater/release.hpp"
#include "shared/json/parse.hpp"

// Parses the input as JSON under the peer depth limit and, only when that succeeds, hands the
// result to the manifest reader with one fixed platform key.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick;
    auto manifest = json_parse::parse({reinterpret_cast<const char*>(data), size}, {.max_depth = json_parse::kPeerMaxDepth});
    if (!manifest) return 0;
    (void)services::updater::read_manifest(*manifest, "linux-x86_64");
    return 0;
}
