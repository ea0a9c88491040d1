#include "services/updater/update_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "services/updater/messages.hpp"
#include "services/updater/minisign.hpp"
#include "services/updater/release.hpp"
#include "generated/product.hpp"
#include "generated/updater.hpp"
#include "platform/log.hpp"
#include "platform/owner_files.hpp"
#include "shared/http/https_client.hpp"
#include "shared/json/parse.hpp"

namespace tarnwick::services::updater {

namespace fs = std::filesystem;
namespace msg = messages;

namespace {

constexpr std::string_view T = "quorvel_lib::features::updater";
// A release of the program is a few megabytes; the limit only stops an endless answer.
constexpr std::size_t kMaxPackageBytes = 512u * 1024 * 1024;
constexpr std::chrono::minutes kDownloadTimeout{10};

// The three ways the update fails, each with the text it is reported with.
struct UpdaterError {
    enum class Kind { init, check, install } kind;
    std::string detail;
    std::string display() const {
        switch (kind) {
            case Kind::init: return fmt::format(msg::kInitFailed, detail);
            case Kind::check: return fmt::format(msg::kCheckFailed, detail);
            case Kind::install: return fmt::format(msg::kInstallFailed, detail);
        }
        return detail;
    }
};

std::unexpected<UpdaterError> init_error(std::string d) { return std::unexpected(UpdaterError{UpdaterError::Kind::init, std::move(d)}); }
std::unexpected<UpdaterError> check_error(std::string d) { return std::unexpected(UpdaterError{UpdaterError::Kind::check, std::move(d)}); }
std::unexpected<UpdaterError> install_error(std::string d) { return std::unexpected(UpdaterError{UpdaterError::Kind::install, std::move(d)}); }

// What the check hands on when a newer release exists.
struct Update {
    std::string current_version;
    Release release;
    minisign::PublicKey key;
    platform::HttpSettings http;
};

std::string user_agent(const UpdaterSettings& s) { return fmt::format("tarnwick-desktop/{}", s.current_version); }

std::string failure_text(const http::Failure& f) { return f.message; }

// The request and the manifest; no value when there is no newer release.
std::expected<std::optional<Update>, UpdaterError> check_for_update(platform::Context& ctx,
                                                                   const UpdaterSettings& settings) {
    auto key = minisign::parse_public_key(settings.public_key);
    if (!key) return init_error(fmt::format("the updater's public key is unusable: {}", key.error()));
    auto current = Version::parse(settings.current_version);
    if (!current) return init_error(fmt::format("the program's version {} is not a semantic version", settings.current_version));
    auto client = http::Client::create({user_agent(settings), ctx.http.timeout, ctx.http.extra_ca_file});
    if (!client) return init_error(client.error());

    log::info(T, msg::kExpectedParameters,
              fmt::format("target={}&arch={}&current_version={}", settings.target, settings.arch, settings.current_version));
    log::info(T, msg::kSendingCheck);
    const std::string url = fill_endpoint(settings.endpoint, settings.target, settings.arch, settings.current_version);
    log::debug(T, "update endpoint: {}", url);

    auto fail = [](std::string text) {
        log::warn(T, msg::kCheckRequestFailed, text);
        log::warn(T, msg::kCheckByHand);
        return check_error(std::move(text));
    };
    auto answer = client->send({http::Method::get, url, {{"Accept", "application/json"}}, std::nullopt});
    if (!answer) return fail(failure_text(answer.error()));
    if (answer->status == 204) return std::optional<Update>{};
    if (answer->status != 200) return fail(fmt::format("the update service answered status {}", answer->status));
    auto manifest = json_parse::parse(answer->body);
    if (!manifest) return fail(fmt::format("the manifest is not JSON: {}", manifest.error()));
    auto release = read_manifest(*manifest, settings.target + "-" + settings.arch);
    if (!release) return fail(release.error());
    auto offered = Version::parse(release->version);
    if (!offered) return fail(fmt::format("the manifest's version {} is not a semantic version", release->version));
    // Only a newer release is an update; the same or an older one never replaces the running program.
    if (*offered <= *current) return std::optional<Update>{};
    if (release->notes) log::info(T, msg::kReleaseNotes, *release->notes);
    return std::optional<Update>{Update{settings.current_version, std::move(*release), *key, ctx.http}};
}

std::expected<void, UpdaterError> install_update(const Update& update, const Installation& installation) {
    // Checked before anything is fetched: a signature that cannot be read is refused without a download.
    auto signature = minisign::parse_signature(update.release.signature);
    if (!signature) return install_error(signature.error());
    auto client = http::Client::create(
        {fmt::format("tarnwick-desktop/{}", update.current_version),
         std::max<std::chrono::milliseconds>(update.http.timeout, kDownloadTimeout), update.http.extra_ca_file});
    if (!client) return install_error(client.error());

    std::uint64_t downloaded = 0;
    http::Request request{http::Method::get, update.release.url, {}, std::nullopt};
    request.max_body_bytes = kMaxPackageBytes;
    request.on_chunk = [&](std::size_t chunk, std::optional<std::uint64_t> total) {
        downloaded += chunk;
        if (total && *total > 0) {
            auto percent = static_cast<std::uint64_t>(static_cast<double>(downloaded) / static_cast<double>(*total) * 100.0);
            log::info(T, msg::kDownloadingPercent, percent, downloaded, *total);
        } else {
            log::info(T, msg::kDownloadingBytes, downloaded);
        }
    };
    auto package = client->send(request);
    if (!package) return install_error(fmt::format("download failed: {}", failure_text(package.error())));
    if (package->status != 200)
        return install_error(fmt::format("the download answered status {}", package->status));
    log::info(T, msg::kInstalling);

    if (auto verified = minisign::verify(update.key, *signature, package->body); !verified)
        return install_error(verified.error());
    if (auto installed = install_program(installation.executable, package->body); !installed)
        return install_error(installed.error());
    log::info(T, msg::kInstalled);
    return {};
}

std::string machine_arch() {
    utsname u{};
    if (::uname(&u) == 0) return u.machine;
    return "unknown";
}

}  // namespace

UpdaterSettings UpdaterSettings::from_build(const platform::Env& env) {
    UpdaterSettings s;
    s.endpoint = std::string(build::kUpdaterEndpoint);
    if (auto endpoint = env.get("TARNWICK_UPDATER_ENDPOINT"); endpoint && !endpoint->empty()) s.endpoint = *endpoint;
    s.public_key = std::string(build::kUpdaterPublicKey);
    s.current_version = std::string(product::kVersion);
    s.target = "linux";
    s.arch = machine_arch();
    return s;
}

Installation running_program(int argc, char** argv) {
    Installation in;
    std::error_code ec;
    in.executable = fs::read_symlink("/proc/self/exe", ec);
    std::vector<std::string> args(argv, argv + argc);
    in.restart = [exe = in.executable, args] {
        std::vector<char*> raw;
        for (const auto& a : args) raw.push_back(const_cast<char*>(a.c_str()));
        raw.push_back(nullptr);
        ::execv(exe.c_str(), raw.data());
        log::error(T, msg::kRestartFailed, std::strerror(errno));
    };
    return in;
}

std::expected<void, std::string> install_program(const fs::path& executable, std::string_view bytes) {
    namespace files = platform::owner_files;
    if (executable.empty()) return std::unexpected(std::string("the installed program could not be found"));
    struct stat st {};
    if (::lstat(executable.c_str(), &st) != 0)
        return std::unexpected(fmt::format("{}: {}", executable.string(), std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) return std::unexpected(fmt::format("{} is not a regular file", executable.string()));
    // A program installed for everyone (a system package) is updated by the package manager, not by us.
    if (st.st_uid != ::geteuid())
        return std::unexpected(fmt::format("{} belongs to another user (uid {}); update it with the package manager",
                                           executable.string(), st.st_uid));
    files::Fd dir(::open(files::directory_of(executable).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return std::unexpected(fmt::format("{}: {}", files::directory_of(executable).string(), std::strerror(errno)));
    auto replaced = files::replace_file_at(dir.get(), executable.filename().string(), bytes, st.st_mode & 0755);
    if (!replaced)
        return std::unexpected(fmt::format("{} could not be replaced: {}", executable.string(), replaced.error().text()));
    return {};
}

void run_update_check(platform::Context& ctx, platform::Dialog& dialog, const UpdaterSettings& settings,
                      const Installation& installation) {
    log::info(T, msg::kCheckStart);
    log::info(T, msg::kCurrentVersion, settings.current_version);
    log::info(T, msg::kPlatform, settings.target, settings.arch);
    log::info(T, msg::kEndpointFromSettings);

    auto checked = check_for_update(ctx, settings);
    if (!checked) {
        log::warn(T, msg::kCheckError, checked.error().display());
        return;
    }
    if (!*checked) {
        log::info(T, msg::kUpToDate);
        return;
    }
    const Update& update = **checked;
    log::info(T, msg::kNewVersion, update.current_version, update.release.version);
    bool accepted = dialog.confirm(
        msg::kDialogTitle,
        fmt::format(msg::kDialogText, update.release.version, update.current_version));
    if (!accepted) {
        log::info(T, msg::kCancelled);
        return;
    }
    log::info(T, msg::kAccepted);
    if (auto installed = install_update(update, installation); !installed) {
        log::warn(T, msg::kInstallError, installed.error().display());
        return;
    }
    log::info(T, msg::kRestarting);
    installation.restart();
}

}  // namespace tarnwick::services::updater
