#pragma once
// Work records: record an action, read the current status, read a month, correct or delete a record.
#include "bridge/registry.hpp"

namespace tarnwick::features::record {

// The feature's commands: record, get_work_status, get_record_history, update_record, delete_record.
bridge::CommandList commands();

}  // namespace tarnwick::features::record
