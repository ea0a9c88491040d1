// Answers of the record API, read by the strict record readers after the depth-bounded parser.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "features/category/records.hpp"
#include "features/record/records.hpp"
#include "shared/json/parse.hpp"
#include "shared/json/read.hpp"
#include "shared/json/write.hpp"

// Parses the input once, then tries the same body as four record types in turn, so one input
// reaches each reader; whatever a reader accepts is also written back to JSON text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick;
    using namespace tarnwick::features;
    std::optional<std::string> duplicate;
    auto body = json_parse::parse({reinterpret_cast<const char*>(data), size},
                                  {.max_depth = json_parse::kPeerMaxDepth, .first_duplicate = &duplicate});
    if (!body) return 0;
    // The unnamed json::Of argument only carries the type R for deduction; a body that does not
    // read as R is skipped, and the next type is still tried.
    auto read_and_write = [&]<typename R>(json::Of<R>) {
        if (auto read = json::read<R>(*body)) (void)json::write(*read).dump();
    };
    read_and_write(json::Of<record::HistoryResponse>{});
    read_and_write(json::Of<record::RecordApiResponse>{});
    read_and_write(json::Of<record::WorkStatus>{});
    read_and_write(json::Of<category::CategoryResponse>{});
    return 0;
}
