#pragma once
// The offline queue: keep an action pressed while the record API cannot be reached, list and send what is
// kept, discard or send again one entry, and read the last month and category list read online.
#include "bridge/registry.hpp"

namespace tarnwick::features::offline {

// The feature's commands: queue_offline_record, get_offline_queue, send_offline_queue, discard_offline_record,
// resend_offline_record, get_cached_record_history, get_cached_categories.
bridge::CommandList commands();

}  // namespace tarnwick::features::offline
