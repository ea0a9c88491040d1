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
#include <utility>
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

namespace {

namespace msg = messages;
constexpr std::string_view T = msg::kLogTarget;
// A release of the program (stripped, the UI inside) is under 2 MB; the limit leaves room to grow and stops
// an answer that is not a release long before it fills the disk.
constexpr std::uint64_t kMaxPackageBytes = 32u * 1024 * 1024;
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
    std::string file_name;  // what the release must have been signed as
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
              fmt::format(msg::kExpectedParametersValue, settings.target, settings.arch, settings.current_version));
    log::info(T, msg::kSendingCheck);
    const std::string url = fill_endpoint(settings.endpoint, settings.target, settings.arch, settings.current_version);
    log::debug(T, "update endpoint: {}", url);

    auto fail = [](std::string text) {
        log::warn(T, msg::kCheckRequestFailed, text);
        log::warn(T, msg::kCheckManually);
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
    std::string file_name = package_file_name(product::kName, release->version, settings.target, settings.arch);
    return std::optional<Update>{Update{settings.current_version, std::move(*release), *key, ctx.http, std::move(file_name)}};
}

// The new program as it arrives, in a temporary file beside the one it replaces (so that the rename is on one
// file system), hashed on the way for the signature check. Removed again unless it was installed.
class PackageFile {
public:
    static std::expected<PackageFile, std::string> create(const fs::path& executable) {
        namespace files = platform::owner_files;
        PackageFile p;
        p.dir_path_ = files::directory_of(executable);
        p.dir_ = files::Fd(::open(p.dir_path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!p.dir_) return std::unexpected(fmt::format("{}: {}", p.dir_path_.string(), std::strerror(errno)));
        std::string name = (p.dir_path_ / ("." + executable.filename().string() + ".update-XXXXXX")).string();
        p.fd_ = files::Fd(::mkostemp(name.data(), O_CLOEXEC));
        if (!p.fd_)
            return std::unexpected(fmt::format("no temporary file beside {}: {}", executable.string(), std::strerror(errno)));
        p.name_ = fs::path(name).filename().string();
        return p;
    }

    PackageFile(PackageFile&& other) noexcept
        : dir_path_(std::move(other.dir_path_)),
          dir_(std::move(other.dir_)),
          fd_(std::move(other.fd_)),
          name_(std::exchange(other.name_, {})),
          hash_(other.hash_),
          error_(other.error_) {}
    PackageFile& operator=(PackageFile&&) = delete;
    ~PackageFile() {
        if (!name_.empty()) ::unlinkat(dir_.get(), name_.c_str(), 0);
    }

    bool write(std::string_view piece) {
        hash_.update(piece);
        while (!piece.empty()) {
            ssize_t n = ::write(fd_.get(), piece.data(), piece.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                return false;
            }
            piece.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // Why write() failed.
    std::string write_error() const { return std::strerror(error_); }

    std::array<std::uint8_t, 64> digest() { return hash_.digest(); }

    // Gives the file `mode`, flushes it and renames it over `executable`, so that the program is always
    // either the old or the whole new one.
    std::expected<void, std::string> install_as(const fs::path& executable, mode_t mode) {
        if (::fchmod(fd_.get(), mode) != 0 || ::fsync(fd_.get()) != 0 || ::close(fd_.release()) != 0 ||
            ::renameat(dir_.get(), name_.c_str(), dir_.get(), executable.filename().c_str()) != 0)
            return std::unexpected(fmt::format("{} could not be replaced: {}", executable.string(), std::strerror(errno)));
        name_.clear();
        ::fsync(dir_.get());  // the rename made durable where the file system allows it
        return {};
    }

private:
    PackageFile() = default;
    fs::path dir_path_;
    platform::owner_files::Fd dir_;
    platform::owner_files::Fd fd_;
    std::string name_;
    minisign::Prehash hash_;
    int error_ = 0;
};

// The program that an update replaces, and the permissions the new one takes over.
struct Replaceable {
    mode_t mode = 0755;
};

// Whether this process can put a new program in place of `executable`: a regular file of its own user in a
// directory it may write (the new file is made beside it and renamed over it). A program installed for
// everyone (the .deb in /usr/bin) is not, and is updated by the package manager.
std::expected<Replaceable, std::string> replaceable(const fs::path& executable) {
    if (executable.empty()) return std::unexpected(std::string("the installed program could not be found"));
    struct stat st {};
    if (::lstat(executable.c_str(), &st) != 0)
        return std::unexpected(fmt::format("{}: {}", executable.string(), std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) return std::unexpected(fmt::format("{} is not a regular file", executable.string()));
    if (st.st_uid != ::geteuid())
        return std::unexpected(fmt::format("{} belongs to another user (uid {})", executable.string(), st.st_uid));
    const fs::path dir = platform::owner_files::directory_of(executable);
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return std::unexpected(fmt::format("{} cannot be written to: {}", dir.string(), std::strerror(errno)));
    return Replaceable{static_cast<mode_t>(st.st_mode & 0755)};
}

std::expected<void, UpdaterError> install_update(const Update& update, const Installation& installation) {
    // Checked before anything is fetched: a signature that cannot be read is refused without a download.
    auto signature = minisign::parse_signature(update.release.signature);
    if (!signature) return install_error(signature.error());
    // The manifest's version is nobody's signature: an old release, correctly signed, could be offered under
    // any number. The name it was signed as carries the version (newer than this one, or it would not be
    // offered) and the platform; the global signature checked after the download proves that name.
    if (auto named = check_signed_name(signature->trusted_comment, update.file_name); !named)
        return install_error(named.error());
    auto target = replaceable(installation.executable);
    if (!target) return install_error(target.error());
    auto client = http::Client::create(
        {fmt::format("tarnwick-desktop/{}", update.current_version),
         std::max<std::chrono::milliseconds>(update.http.timeout, kDownloadTimeout), update.http.extra_ca_file});
    if (!client) return install_error(client.error());
    auto file = PackageFile::create(installation.executable);
    if (!file) return install_error(file.error());

    std::uint64_t downloaded = 0;
    bool write_failed = false;
    http::Request request{http::Method::get, update.release.url, {}, std::nullopt};
    request.max_body_bytes = kMaxPackageBytes;
    // Where the package lies (a release host, its CDN) is the manifest's business: the signature is what counts.
    request.redirects = http::Redirects::any_https;
    request.receive = [&](std::string_view piece, std::optional<std::uint64_t> total) {
        if (!file->write(piece)) {
            write_failed = true;
            return false;
        }
        downloaded += piece.size();
        if (total && *total > 0) {
            auto percent = static_cast<std::uint64_t>(static_cast<double>(downloaded) / static_cast<double>(*total) * 100.0);
            log::info(T, msg::kProgressPercent, percent, downloaded, *total);
        } else {
            log::info(T, msg::kProgressBytes, downloaded);
        }
        return true;
    };
    auto package = client->send(request);
    if (write_failed) return install_error(fmt::format("the package could not be written: {}", file->write_error()));
    if (!package) return install_error(fmt::format("download failed: {}", failure_text(package.error())));
    if (package->status != 200)
        return install_error(fmt::format("the download answered status {}", package->status));
    log::info(T, msg::kDownloaded);

    if (auto verified = minisign::verify_prehashed(update.key, *signature, file->digest()); !verified)
        return install_error(verified.error());
    if (auto installed = file->install_as(installation.executable, target->mode); !installed)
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

void run_update_check(platform::Context& ctx, platform::Dialog& dialog, const UpdaterSettings& settings,
                      const Installation& installation) {
    log::info(T, msg::kStarting);
    log::info(T, msg::kCurrentVersion, settings.current_version);
    log::info(T, msg::kPlatform, settings.target, settings.arch);
    log::info(T, msg::kEndpointFromSettings);

    auto checked = check_for_update(ctx, settings);
    if (!checked) {
        log::warn(T, msg::kCheckError, checked.error().display());
        return;
    }
    if (!*checked) {
        log::info(T, msg::kNoUpdate);
        return;
    }
    const Update& update = **checked;
    log::info(T, msg::kUpdateAvailable, update.current_version, update.release.version);
    // Asked only when the answer can be acted on: a copy this user cannot replace neither asks nor downloads.
    if (auto target = replaceable(installation.executable); !target) {
        log::info(T, msg::kLeftToPackageManager, target.error());
        return;
    }
    bool accepted = dialog.confirm(
        msg::kDialogTitle, fmt::format(msg::kDialogText, update.release.version, update.current_version));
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
