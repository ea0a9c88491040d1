#pragma once
// The program's one instance on the session bus, and the command line's way into it.
//
// The instance owns the bus name of the program's identifier (as a GtkApplication does) and serves one
// method of its own beside GApplication's interfaces, at the application's object path:
//
//     <id>.CommandLine.Run(s request) -> (i status, s output)
//
// `tarnwick --record …` and `tarnwick --status` send what they were asked (one JSON text) and print the output
// with the status as their own. Rather than GApplication's CommandLine method, whose handler is not told who
// called, Run learns the caller's user from the bus and answers anyone but the instance's own user with
// org.freedesktop.DBus.Error.AccessDenied before the request is looked at: a session bus admits only its
// user, but one configured to admit others (a TCP bus, an <allow user="*"/>) must not let them record for
// this user. GApplication's own methods stay as they are: Activate only brings the window forward, and the
// program handles no Open, no CommandLine and exports no actions.
//
// Main thread only, under the default main context; the server's handler is called from the main loop.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/session_bus.hpp"

namespace tarnwick::platform::desktop {

// GApplication's object path for an identifier: "/" and the id with "." as "/" and "-" as "_".
std::string application_path(std::string_view id);

enum class Claim {
    ours,   // this process owns the name now
    taken,  // another connection owns it
};

// Asks the bus for the name without queueing for it.
std::expected<Claim, std::string> claim_name(const SessionBus& bus, std::string_view name);

// Whether a connection owns the name.
std::expected<bool, std::string> name_has_owner(const SessionBus& bus, std::string_view name);

// Asks the owner of the name to bring its window forward (org.freedesktop.Application.Activate).
std::expected<void, std::string> activate_instance(const SessionBus& bus, std::string_view id);

struct InstanceReply {
    int status = 0;
    std::string output;
};

class InstanceServer {
public:
    using Reply = std::function<void(InstanceReply)>;
    // Called on the main loop with the request's text; `reply` may be called later, once, from the main loop.
    using Handler = std::function<void(std::string request, Reply reply)>;

    // Exports Run on this connection at the application's path; before the name is claimed, so that a caller
    // who sees the name also finds the method.
    static std::expected<std::unique_ptr<InstanceServer>, std::string> start(const SessionBus& bus, std::string_view id,
                                                                             Handler handler);
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

private:
    InstanceServer() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The client: sends the request to the instance that owns the name and waits, at most `limit`, for its reply.
std::expected<InstanceReply, std::string> call_instance(const SessionBus& bus, std::string_view id,
                                                        std::string_view request, std::chrono::milliseconds limit);

// Starts `program` with `args` apart from this process (a session of its own, its output dropped: it outlives
// the command that started it) and waits, at most `limit`, until it owns the name. The reason when it ended
// first or did not come in time.
std::expected<void, std::string> start_instance(const SessionBus& bus, std::string_view id,
                                                const std::filesystem::path& program,
                                                const std::vector<std::string>& args, std::chrono::milliseconds limit);

}  // namespace tarnwick::platform::desktop
