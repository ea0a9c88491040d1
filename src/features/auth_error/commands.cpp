/*
 * Exposes the two classifiers as bridge commands and describes their records to the UI. Each
 * handler reads its arguments by name, classifies, and answers with the record as a successful
 * result, since a recognised failure is the command's normal output. The sign-in handler also
 * prints a console line.
 */
#include "features/auth_error/commands.hpp"

#include "features/auth_error/classify.hpp"
#include "platform/console.hpp"

namespace tarnwick::features::auth_error {
namespace {

using bridge::arg;
using bridge::ArgType;
using bridge::opt_arg;

bridge::Result handle_auth_error(const bridge::Args& args, platform::Context&) {
    auto e = classify_auth_error(args.str("errorType"), args.str("errorDetails"), args.opt_u16("statusCode"));
    const auto line = fmt::format("認証エラー - タイプ: {}, メッセージ: {}, 技術詳細: {}\n", debug_form(e),
                                  e.user_message, e.technical_message);
    // The kind sets the label and the stream: API errors and security violations go to the error
    // stream, the rest to standard output. The line is passed as an argument, not as the format,
    // so braces in the details are printed as they are.
    switch (e.kind) {
        case AuthErrorKind::ApiError: console::eprint("WARN: {}", line); break;
        case AuthErrorKind::NetworkError: console::print("INFO: {}", line); break;
        case AuthErrorKind::SecurityViolation: console::eprint("ERROR: {}", line); break;
        default: console::print("DEBUG: {}", line); break;
    }
    return to_json(e);
}

bridge::Result handle_network_error(const bridge::Args& args, platform::Context& ctx) {
    return to_json(classify_network_error(args.str("errorDetails"), args.str("operation"), ctx.clock.now()));
}

}  // namespace

// Argument names and types here have to match what the handlers read from Args, and the last entry
// names a type declared in result_types.
bridge::CommandList commands() {
    using A = ArgType;
    return {
        {"handle_auth_error",
         {arg("errorType", A::string), arg("errorDetails", A::string), opt_arg("statusCode", A::u16)},
         handle_auth_error,
         "AuthError"},
        {"handle_network_error", {arg("errorDetails", A::string), arg("operation", A::string)}, handle_network_error,
         "NetworkErrorResponse"},
    };
}

// This text is written by hand and is not derived from the C++ records, so a change to either
// to_json or to a kind's name needs the same change here. Note that retry_after_seconds may be
// null in AuthError but not in NetworkErrorResponse.
bridge::ResultTypes result_types() {
    return {
        {"AuthErrorType", R"(type AuthErrorType =
  | 'UserCancelled'
  | 'InvalidAuthCode'
  | 'TokenExchangeFailed'
  | { ApiError: string }
  | { NetworkError: string }
  | 'SecurityViolation'
  | 'RateLimit'
  | 'ServerError'
  | 'ConfigurationError'
  | { UnknownError: string };)"},
        {"AuthError", R"(interface AuthError {
  error_type: AuthErrorType;
  user_message: string;
  technical_message: string;
  error_code: string;
  retry_possible: boolean;
  retry_after_seconds: number | null;
  suggested_actions: string[];
})"},
        {"NetworkErrorResponse", R"(interface NetworkErrorResponse {
  error_type: 'Timeout' | 'DnsResolutionFailed' | 'ConnectionFailed' | 'RequestFailed' | 'Unknown';
  user_message: string;
  technical_message: string;
  suggested_actions: string[];
  is_retryable: boolean;
  retry_after_seconds: number;
  operation: string;
  timestamp: string;
})"},
    };
}

}  // namespace tarnwick::features::auth_error
