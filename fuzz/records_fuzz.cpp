// Answers of the record API, read by the strict record readers after the depth-bounded parser.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/backend/call.hpp"
#include "features/category/records.hpp"
#include "features/record/records.hpp"
#include "shared/json/parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick;
    using namespace tarnwick::features;
    std::optional<std::string> duplicate;
    auto body = json_parse::parse({reinterpret_cast<const char*>(data), size},
                                  {.max_depth = json_parse::kPeerMaxDepth, .first_duplicate = &duplicate});
    if (!body) return 0;
    for (const auto& reader : {services::backend::reads("HistoryResponse", record::read_history_response),
                               services::backend::reads("RecordApiResponse", record::read_record_api_response),
                               services::backend::reads("WorkStatus", record::read_work_status),
                               services::backend::reads("CategoryResponse", category::read_category_response)}) {
        if (auto read = reader.read(*body)) (void)read->dump();
    }
    return 0;
}
