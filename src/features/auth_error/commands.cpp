#include "features/auth_error/commands.hpp"

#include "features/auth_error/classify.hpp"
#include "features/auth_error/messages.hpp"
#include "features/auth_error/records.hpp"
#include "platform/console.hpp"

namespace tarnwick::features::auth_error {
namespace {

namespace msg = messages;
using bridge::Answer;

Answer<AuthError> handle_auth_error(const AuthErrorArgs& a, platform::Context&) {
    auto e = classify_auth_error(a.error_type, a.error_details, a.status_code);
    const auto type = debug_form(e.error_type);
    switch (e.error_type.kind) {
        case AuthErrorKind::ApiError: console::eprint(msg::kConsoleLine, "WARN", type, e.user_message, e.technical_message); break;
        case AuthErrorKind::NetworkError: console::print(msg::kConsoleLine, "INFO", type, e.user_message, e.technical_message); break;
        case AuthErrorKind::SecurityViolation:
            console::eprint(msg::kConsoleLine, "ERROR", type, e.user_message, e.technical_message);
            break;
        default: console::print(msg::kConsoleLine, "DEBUG", type, e.user_message, e.technical_message); break;
    }
    return e;
}

Answer<NetworkErrorResponse> handle_network_error(const NetworkErrorArgs& a, platform::Context& ctx) {
    return classify_network_error(a.error_details, a.operation, ctx.clock.now());
}

}  // namespace

bridge::CommandList commands() {
    return {
        bridge::command("handle_auth_error", handle_auth_error),
        bridge::command("handle_network_error", handle_network_error),
    };
}

}  // namespace tarnwick::features::auth_error
