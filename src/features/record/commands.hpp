#pragma once
// Work records: record an action, read the current status, read a month, correct or delete a record.
#include "bridge/registry.hpp"

namespace tarnwick::features::record {

bridge::Result record(const bridge::Args& args, platform::Context& ctx);
bridge::Result get_work_status(const bridge::Args& args, platform::Context& ctx);
bridge::Result get_record_history(const bridge::Args& args, platform::Context& ctx);
bridge::Result update_record(const bridge::Args& args, platform::Context& ctx);
bridge::Result delete_record(const bridge::Args& args, platform::Context& ctx);

// The work actions a record may carry: "in", "break", "back", "out", "log" (exact, case-sensitive).
bool is_work_action(std::string_view action);

}  // namespace tarnwick::features::record
