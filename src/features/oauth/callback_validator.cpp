/*
 * Judges a redirect in a fixed order: an error answer first, then a missing code, then the state.
 * register_state() puts each value into states_, from which validate() removes it on use, and into
 * issued_, which keeps it so that issued() still knows it afterwards. One mutex guards both, since
 * registering and validating may happen on different threads.
 */
#include "features/oauth/callback_validator.hpp"

#include <fmt/format.h>

#include "features/oauth/messages.hpp"
#include "platform/json.hpp"
#include "platform/log.hpp"

namespace tarnwick::features::oauth {
namespace {

namespace msg = messages;
constexpr std::string_view T = "quorvel_lib::features::oauth::callback_validator";

CallbackValidationResult refused(CallbackErrorKind kind, std::string message, std::optional<std::string> code,
                                 std::optional<std::string> state) {
    return {std::move(message), std::move(code), std::move(state), false, kind};
}

// An empty parameter counts as missing.
bool usable(const std::optional<std::string>& v) { return v && !v->empty(); }

}  // namespace

std::string_view kind_name(CallbackErrorKind kind) {
    switch (kind) {
        case CallbackErrorKind::AccessDenied: return "AccessDenied";
        case CallbackErrorKind::InvalidRequest: return "InvalidRequest";
        case CallbackErrorKind::InvalidState: return "InvalidState";
        case CallbackErrorKind::ExpiredState: return "ExpiredState";
        case CallbackErrorKind::MissingCode: return "MissingCode";
        case CallbackErrorKind::Unknown: return "Unknown";
    }
    return "Unknown";
}

// Both containers change under one lock, so no other call sees a state in one but not the other.
// Registering a used state again makes it acceptable once more.
void CallbackValidator::register_state(const std::string& state) {
    {
        std::lock_guard lock(mutex_);
        states_[state] = clock_.now();
        issued_.insert(state);
    }
    log::info(T, msg::kStateRegisteredLog, state);
}

bool CallbackValidator::issued(const std::optional<std::string>& state) const {
    if (!state) return false;
    std::lock_guard lock(mutex_);
    return issued_.contains(*state);
}

// Returns before the state lookup for an error answer or a missing code, so such a redirect does
// not use up the state it carries.
CallbackValidationResult CallbackValidator::validate(const CallbackParams& p) {
    if (p.error) {
        const auto& error = *p.error;
        // The description comes from outside: dumping it as JSON escapes quotes and control
        // characters, and the replace handler keeps invalid UTF-8 from throwing.
        log::error(T, msg::kOAuthError, error,
                   p.error_description ? fmt::format("Some({})", Json(*p.error_description).dump(-1, ' ', false, Json::error_handler_t::replace))
                                       : std::string("None"));
        if (error == "access_denied")
            return refused(CallbackErrorKind::AccessDenied, std::string(msg::kAccessDenied), std::nullopt, std::nullopt);
        if (error == "invalid_request")
            return refused(CallbackErrorKind::InvalidRequest, std::string(msg::kInvalidRequest), std::nullopt,
                           std::nullopt);
        return refused(CallbackErrorKind::Unknown,
                       fmt::format(msg::kOAuthError, error, p.error_description.value_or(std::string(msg::kNoDescription))),
                       std::nullopt, std::nullopt);
    }
    if (!usable(p.code)) {
        log::warn(T, "{}", msg::kMissingCodeLog);
        return refused(CallbackErrorKind::MissingCode, std::string(msg::kMissingCode), std::nullopt, p.state);
    }
    if (!usable(p.state)) {
        log::warn(T, "{}", msg::kMissingStateLog);
        return refused(CallbackErrorKind::InvalidState, std::string(msg::kMissingState), p.code, std::nullopt);
    }

    const std::string& state = *p.state;
    std::optional<std::chrono::system_clock::time_point> issued;
    {
        // Removing under the lock makes a state single-use even for two redirects arriving at once.
        std::lock_guard lock(mutex_);
        if (auto it = states_.find(state); it != states_.end()) {
            // The time is copied out before the erase, which invalidates the iterator. An expired
            // state is removed as well, so sending it again gives InvalidState instead of
            // ExpiredState.
            issued = it->second;
            states_.erase(it);
        }
    }
    std::optional<CallbackErrorKind> failure;
    if (!issued) {
        log::warn(T, msg::kUnknownStateLog, state);
        failure = CallbackErrorKind::InvalidState;
    } else {
        // Whole seconds, truncated; a clock that went backwards makes the state look fresh.
        auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock_.now() - *issued).count();
        // 659.9 seconds truncate to 659 and pass; 660 is refused and logged as 11 minutes.
        if (elapsed >= kStateLifetime.count()) {
            log::warn(T, msg::kExpiredStateLog, state, elapsed / 60);
            failure = CallbackErrorKind::ExpiredState;
        } else {
            log::info(T, msg::kStateAcceptedLog, state);
        }
    }
    if (failure) {
        log::warn(T, msg::kStateRefusedLog, kind_name(*failure));
        // Only InvalidState and ExpiredState can arrive here, so two messages are enough.
        auto message = *failure == CallbackErrorKind::InvalidState ? msg::kInvalidState : msg::kExpiredState;
        return refused(*failure, std::string(message), p.code, p.state);
    }
    log::info(T, "{}", msg::kCallbackAcceptedLog);
    return {std::nullopt, p.code, p.state, true, std::nullopt};
}

}  // namespace tarnwick::features::oauth
