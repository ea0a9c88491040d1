/*
 * Parses and orders semantic versions, fills in the update URL, and reads a release and its signed
 * name out of text and JSON. It does no input or output; failures come back as an empty optional
 * or as error text. Version::parse and the comparison depend on each other: parse lets through
 * only numeric identifiers that fit 64 bits, and the comparison reads them back without checking.
 * package_file_name builds the name that check_signed_name then looks for, so a change of format
 * also changes what releases must be signed as.
 */
#include "services/updater/release.hpp"

#include <cctype>
#include <charconv>
#include <tuple>

#include <fmt/format.h>

namespace tarnwick::services::updater {
namespace {

bool all_digits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

std::optional<std::uint64_t> number(std::string_view s) {
    // No leading zeros in a version number.
    if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars reports overflow through ec, so 18446744073709551616 gives no value instead of a
    // wrapped one.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Empty parts are kept and there is at least one part, even for empty text: "1..2" gives "1", "",
// "2". The callers count on this to refuse doubled or trailing dots.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

bool identifier_ok(std::string_view id) {
    return !id.empty() && id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") ==
                              std::string_view::npos;
}

// Works byte by byte, so a UTF-8 letter of two bytes becomes two escapes, and "1.0.0+a" becomes
// "1.0.0%2Ba". The unsigned char keeps bytes above 127 from reaching isalnum as negative values.
std::string percent_encode(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            out += static_cast<char>(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

// The search goes on after the inserted text, so a replacement that contains what is not replaced
// again. what must not be empty, or the loop would not end.
std::string replace_all(std::string text, std::string_view what, std::string_view with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// where goes into the message as it is and so brings its own trailing space, as in "platform
// linux-x86_64 ".
std::expected<std::string, std::string> text_member(const Json& object, const char* name, std::string_view where) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return std::unexpected(fmt::format("the manifest's {}\"{}\" is missing or not a string", where, name));
    return it->get<std::string>();
}

}  // namespace

std::optional<Version> Version::parse(std::string_view text) {
    if (text.starts_with('v')) text.remove_prefix(1);
    // Build metadata is cut off before the dash is looked for, because it may contain dashes: in
    // "1.0.0+a-b" the "-b" is no pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        for (auto id : split(text.substr(plus + 1), '.'))
            if (!identifier_ok(id)) return std::nullopt;
        text = text.substr(0, plus);
    }
    Version v;
    // Only the first dash separates; later ones belong to identifiers, so "1.0.0-rc-1.2" has the
    // pre-release "rc-1", "2".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto id : split(text.substr(dash + 1), '.')) {
            // An all-digit identifier must also pass number, which refuses "01" and values over 64
            // bits. operator<=> dereferences number() on the strength of this.
            if (!identifier_ok(id) || (all_digits(id) && !number(id))) return std::nullopt;
            v.pre.emplace_back(id);
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

std::strong_ordering Version::operator<=>(const Version& o) const {
    if (auto c = std::tie(major, minor, patch) <=> std::tie(o.major, o.minor, o.patch); c != 0) return c;
    // A release is newer than any of its pre-releases.
    if (pre.empty() || o.pre.empty()) return pre.empty() <=> o.pre.empty();
    // The first differing identifier decides: rc.9 sorts before rc.10, since "rc" is equal and 9
    // is less than 10 as a number.
    for (std::size_t i = 0; i < pre.size() && i < o.pre.size(); ++i) {
        const bool a_num = all_digits(pre[i]), b_num = all_digits(o.pre[i]);
        if (a_num && b_num) {
            if (auto c = *number(pre[i]) <=> *number(o.pre[i]); c != 0) return c;
        } else if (a_num != b_num) {
            return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = pre[i].compare(o.pre[i]); c != 0) {
            // Text compares by byte value, so capitals come first: "RC" sorts before "beta".
            return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
        }
    }
    return pre.size() <=> o.pre.size();
}

// The placeholders are filled one after another. Encoded values hold no braces, so a value cannot
// bring in a placeholder for a later step.
std::string fill_endpoint(std::string_view endpoint, std::string_view target, std::string_view arch,
                          std::string_view current_version) {
    std::string url(endpoint);
    url = replace_all(std::move(url), "{{target}}", percent_encode(target));
    url = replace_all(std::move(url), "{{arch}}", percent_encode(arch));
    return replace_all(std::move(url), "{{current_version}}", percent_encode(current_version));
}

// The version goes in as written, not normalised: "v0.2.0" keeps its "v" and so differs from a
// name signed with "0.2.0".
std::string package_file_name(std::string_view product, std::string_view version, std::string_view target,
                              std::string_view arch) {
    return fmt::format("{}-{}-{}-{}", product, version, target, arch);
}

// Only compares text. The name is proven once verify_prehashed has accepted the global signature
// over the same comment.
std::expected<void, std::string> check_signed_name(std::string_view trusted_comment, std::string_view expected) {
    std::optional<std::string_view> file;
    while (!trusted_comment.empty()) {
        const auto end = trusted_comment.find_first_of("\t ");
        const auto field = trusted_comment.substr(0, end);
        if (field.starts_with("file:")) {
            // A second name is refused even when it equals the first, so there is no question of
            // which one counts.
            if (file) return std::unexpected(std::string("the signature's trusted comment names more than one file"));
            file = field.substr(5);
        }
        // Two separators in a row give an empty field, which is passed over. A space also ends a
        // name: "file:a b" names "a".
        trusted_comment = end == std::string_view::npos ? std::string_view{} : trusted_comment.substr(end + 1);
    }
    if (!file) return std::unexpected(fmt::format("the signature's trusted comment names no file (a release is signed as {})", expected));
    if (*file != expected)
        return std::unexpected(fmt::format("the package was signed as {}, not as {}", *file, expected));
    return {};
}

// Checks shape only: version, url and signature must be strings, and the caller parses what they
// hold.
std::expected<Release, std::string> read_manifest(const Json& manifest, std::string_view platform_key) {
    if (!manifest.is_object()) return std::unexpected(std::string("the manifest is not a JSON object"));
    Release r;
    auto version = text_member(manifest, "version", "");
    if (!version) return std::unexpected(version.error());
    r.version = *version;
    // Notes and date are optional, and one that is not a string is treated as absent instead of
    // failing the manifest.
    if (auto it = manifest.find("notes"); it != manifest.end() && it->is_string()) r.notes = it->get<std::string>();
    if (auto it = manifest.find("pub_date"); it != manifest.end() && it->is_string()) r.pub_date = it->get<std::string>();
    // Points into manifest, at its top level or at the platform's entry, so the reads of url and
    // signature below serve both layouts.
    const Json* package = &manifest;
    std::string where;
    // Once "platforms" is present it alone decides: a url at the top level does not stand in for a
    // missing platform.
    if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
        if (!platforms->is_object()) return std::unexpected(std::string("the manifest's \"platforms\" is not an object"));
        const Json& offered = *platforms;
        const std::string key(platform_key);
        // offered is const, so operator[] cannot add a missing key; contains has to be asked
        // first.
        if (!offered.contains(key) || !offered[key].is_object())
            return std::unexpected(fmt::format("the manifest offers no package for platform {}", platform_key));
        package = &offered[key];
        where = fmt::format("platform {} ", platform_key);
    }
    auto url = text_member(*package, "url", where);
    if (!url) return std::unexpected(url.error());
    auto signature = text_member(*package, "signature", where);
    if (!signature) return std::unexpected(signature.error());
    r.url = *url;
    r.signature = *signature;
    return r;
}

}  // namespace tarnwick::services::updater
