#pragma once
// Sign-in through the authentication backend, which owns the Google client: the start asks the backend for
// an authorisation URL, opens the loopback callback server and the browser, and leaves a background task
// waiting for the redirect, which exchanges the code, stores the tokens and the profile and tells the UI
// ("auth-success", "auth-error"); the callback command exchanges a code it is handed instead.
#include <chrono>

#include "bridge/registry.hpp"
#include "features/oauth/records.hpp"
#include "features/oauth/server.hpp"
#include "services/tokens/records.hpp"

namespace tarnwick::features::oauth {

struct SignInSettings {
    CallbackServerSettings server;
    // How long the completion task waits for the browser's redirect.
    std::chrono::milliseconds wait{std::chrono::seconds(300)};
};

bridge::Answer<LoginResponse> start_google_login_via_api(const SignInSettings& settings, platform::Context& ctx);
bridge::Answer<services::tokens::TokenResponse> handle_google_callback_via_api(const CallbackArgs& args,
                                                                                platform::Context& ctx);

}  // namespace tarnwick::features::oauth
