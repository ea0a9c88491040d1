#pragma once
// The decisions of the update check, apart from the network, the dialog and the files: which URL to ask,
// whether a version is newer, what a release manifest offers for this platform.
#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.hpp"

namespace tarnwick::services::updater {

// A semantic version: MAJOR.MINOR.PATCH, an optional pre-release after "-" and build metadata after "+"
// (ignored when comparing). A leading "v" is accepted.
struct Version {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;  // dot-separated identifiers; empty for a release

    static std::optional<Version> parse(std::string_view text);
    // Semantic-version precedence: a pre-release sorts before its release; numeric identifiers compare as
    // numbers and before alphanumeric ones; a longer list of equal prefix sorts later.
    std::strong_ordering operator<=>(const Version& other) const;
    bool operator==(const Version& other) const { return (*this <=> other) == 0; }
};

// The endpoint template with {{target}}, {{arch}} and {{current_version}} filled in (values percent-encoded).
std::string fill_endpoint(std::string_view endpoint, std::string_view target, std::string_view arch,
                          std::string_view current_version);

// What a manifest offers to one platform ("<target>-<arch>").
struct Release {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string url;
    std::string signature;  // as the manifest carries it (see minisign.hpp)
};

// The name a release's file is signed under: "<product>-<version>-<target>-<arch>" (tarnwick-0.2.0-linux-x86_64).
// minisign writes the signed file's name into the trusted comment ("file:<name>"), which the signature's
// global signature covers: the signature itself then says which version, for which platform, it was made for.
std::string package_file_name(std::string_view product, std::string_view version, std::string_view target,
                              std::string_view arch);

// Whether a trusted comment ("timestamp:...<TAB>file:<name><TAB>...", fields apart by tabs or spaces) names
// `expected` as its file. A release signed for another version (an older one offered as new) or another
// platform is refused with the name it was signed as.
std::expected<void, std::string> check_signed_name(std::string_view trusted_comment, std::string_view expected);

// The usual manifest: {"version", "notes"?, "pub_date"?, "platforms": {"linux-x86_64": {"url", "signature"}}},
// or the same with "url" and "signature" at the top for a single platform.
std::expected<Release, std::string> read_manifest(const Json& manifest, std::string_view platform_key);

}  // namespace tarnwick::services::updater
