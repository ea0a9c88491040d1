#pragma once
// Work records: record an action, read the current status, read a month, correct or delete a record.
#include "bridge/registry.hpp"

namespace tarnwick::features::record {

// The feature's commands: record, get_work_status, get_record_history, update_record, delete_record.
bridge::CommandList commands();
// The records those commands answer with, for the UI's typed command list.
bridge::ResultTypes result_types();

}  // namespace tarnwick::features::record
