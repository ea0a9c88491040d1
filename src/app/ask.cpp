#include "app/ask.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "app/messages.hpp"
#include "features/desktop/records.hpp"
#include "generated/product.hpp"
#include "platform/desktop/autostart.hpp"
#include "platform/desktop/instance.hpp"
#include "platform/desktop/session_bus.hpp"
#include "platform/env.hpp"
#include "shared/json/write.hpp"

namespace tarnwick::app {

namespace {

using namespace std::chrono_literals;
namespace desktop = platform::desktop;

// A start signs in and reads the month before it answers; a record waits for the backend (30 s at most) and
// then for the page's new state.
constexpr auto kStartLimit = 30s;
constexpr auto kAnswerLimit = 150s;

int fail(std::string_view text) {
    std::fputs(fmt::format("{}\n", text).c_str(), stderr);
    return 1;
}

std::string request_text(const Request& r) {
    features::desktop::InstanceRequest request;
    request.kind = r.kind == Request::Kind::record ? "record" : "status";
    request.action = r.action;
    request.category = r.category;
    request.memo = r.memo;
    request.value = r.value;
    request.json = r.json;
    return json::write(request).dump();
}

}  // namespace

int ask_running_program(const Request& request) {
    const platform::ProcessEnv env;
    auto bus = desktop::SessionBus::connect(env);
    if (!bus) return fail(messages::kNoBus);
    const auto owned = desktop::name_has_owner(*bus, product::kIdentifier);
    if (!owned) return fail(fmt::format(fmt::runtime(messages::kNoAnswer), owned.error()));
    if (!*owned) {
        std::error_code error;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) return fail(fmt::format(fmt::runtime(messages::kCannotStart), error.message()));
        auto started = desktop::start_instance(*bus, product::kIdentifier, self, {std::string(desktop::kHiddenOption)},
                                               kStartLimit);
        // One started at the same moment by another command may have won the name: the one started here then
        // ended, and the other answers.
        if (!started && !desktop::name_has_owner(*bus, product::kIdentifier).value_or(false))
            return fail(fmt::format(fmt::runtime(messages::kCannotStart), started.error()));
    }
    auto reply = desktop::call_instance(*bus, product::kIdentifier, request_text(request), kAnswerLimit);
    if (!reply) return fail(fmt::format(fmt::runtime(messages::kNoAnswer), reply.error()));
    std::FILE* out = reply->status == 0 ? stdout : stderr;
    if (std::fputs(reply->output.c_str(), out) < 0 || std::fflush(out) != 0) return 1;
    return reply->status;
}

}  // namespace tarnwick::app
