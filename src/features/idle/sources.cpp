/*
 * Builds the options for opening the session's idle and sleep sources and logs which were found;
 * it opens and keeps none itself.
 */
#include "features/idle/sources.hpp"

#include "features/idle/messages.hpp"
#include "platform/log.hpp"

namespace tarnwick::features::idle {

namespace {
constexpr std::string_view kTarget = "quorvel_lib::features::idle::sources";
}

platform::idle::Options source_options(std::chrono::minutes threshold) {
    platform::idle::Options options;
    options.threshold = threshold;
    options.inhibitor_who = messages::kInhibitorWho;
    options.inhibitor_why = messages::kInhibitorWhy;
    return options;
}

void announce(const platform::idle::Sources& sources) {
    // Refused candidates are logged first, even when another one served.
    for (const auto& refused : sources.refused) log::debug(kTarget, messages::kSourceRefusedLog, refused.source, refused.reason);
    // One source is enough for the ordinary line, where the absent one appears as kNoSource.
    if (!sources.idle && !sources.sleep) {
        log::info(kTarget, messages::kNoSourcesLog);
        return;
    }
    log::info(kTarget, messages::kSourcesLog, sources.idle ? sources.idle->name() : messages::kNoSource,
              sources.sleep ? sources.sleep->name() : messages::kNoSource);
}

}  // namespace tarnwick::features::idle
