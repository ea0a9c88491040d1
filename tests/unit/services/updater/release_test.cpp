// The updater's pure decisions: version order, the request URL, the manifest, and the signature check
// with every single byte of a signed package and its signature flipped.
#include <gtest/gtest.h>

#include <sstream>

#include "services/updater/minisign.hpp"
#include "services/updater/release.hpp"
#include "support/signing.hpp"

namespace tarnwick::services::updater {
namespace {

// Numeric parts compare as numbers, so 0.1.9 comes before 0.1.18 and beta.2 before beta.11, where
// comparing text would turn both around. A pre-release comes before its release, and a numeric
// identifier before an alphabetic one (alpha.1 before alpha.beta).
TEST(Version, OrdersAsSemanticVersions) {
    // Each is lower than the next.
    const std::vector<std::string> ascending = {"0.1.9",       "0.1.18",     "0.1.19-alpha", "0.1.19-alpha.1",
                                                "0.1.19-alpha.beta", "0.1.19-beta.2", "0.1.19-beta.11", "0.1.19-rc.1",
                                                "0.1.19",      "0.1.20",     "0.2.0",        "1.0.0",
                                                "10.0.0"};
    // Checks neighbours only: 13 versions give 12 pairs, and the `i + 1` bound keeps the second
    // index inside the vector.
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        auto a = Version::parse(ascending[i]), b = Version::parse(ascending[i + 1]);
        // ASSERT, because the comparisons below dereference both optionals.
        ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
        EXPECT_LT(*a, *b) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(*b, *a);
    }
    // A leading "v" and the build metadata after "+" do not take part in the comparison.
    EXPECT_EQ(*Version::parse("v0.1.19+build.5"), *Version::parse("0.1.19"));
    // Refused are too few or too many parts, leading zeros (also in a numeric pre-release
    // identifier, as in 1.2.3-01), letters in the core numbers, and empty identifiers.
    for (const char* bad : {"", "0.1", "0.1.19.1", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3+", "-1.2.3", "1.2.3-a..b"})
        EXPECT_FALSE(Version::parse(bad)) << bad;
}

TEST(Endpoint, FillsEveryPlaceholderEncoded) {
    EXPECT_EQ(fill_endpoint("https://u.example/update/check?target={{target}}&arch={{arch}}&current_version={{current_version}}",
                            "linux", "x86_64", "0.1.19"),
              "https://u.example/update/check?target=linux&arch=x86_64&current_version=0.1.19");
    // A placeholder may appear more than once, and each value is percent-encoded as it goes in:
    // "a&b" becomes a%26b and "1.0.0+b/1" becomes 1.0.0%2Bb%2F1. Left raw, "&" or "/" in a value
    // could change the structure of the URL.
    EXPECT_EQ(fill_endpoint("https://u.example/{{target}}/{{target}}?v={{current_version}}", "a&b", "x", "1.0.0+b/1"),
              "https://u.example/a%26b/a%26b?v=1.0.0%2Bb%2F1");
}

// The trusted comment names the file a release was signed as, which carries its version and platform.
TEST(SignedName, IsTheFileFieldOfTheTrustedComment) {
    const std::string expected = package_file_name("tarnwick", "0.2.0", "linux", "x86_64");
    EXPECT_EQ(expected, "tarnwick-0.2.0-linux-x86_64");
    struct Case {
        const char* comment;
        std::optional<std::string> error;
    };
    // The file field may be separated by a tab or a space and has to match the expected name as a
    // whole, so an added ".tar.gz" is refused. "xfile:" is not a file field. Two file fields are
    // refused even though the first one is right, so a comment cannot name two releases at once.
    const std::vector<Case> cases = {
        {"timestamp:1700000000\tfile:tarnwick-0.2.0-linux-x86_64\thashed", std::nullopt},
        {"file:tarnwick-0.2.0-linux-x86_64", std::nullopt},
        {"timestamp:1700000000 file:tarnwick-0.2.0-linux-x86_64", std::nullopt},
        {"timestamp:1700000000\tfile:tarnwick-0.1.5-linux-x86_64\thashed",
         "the package was signed as tarnwick-0.1.5-linux-x86_64, not as tarnwick-0.2.0-linux-x86_64"},
        {"file:tarnwick-0.2.0-linux-x86_64.tar.gz",
         "the package was signed as tarnwick-0.2.0-linux-x86_64.tar.gz, not as tarnwick-0.2.0-linux-x86_64"},
        {"file:tarnwick-0.2.0-linux-x86_64\tfile:tarnwick-0.1.5-linux-x86_64",
         "the signature's trusted comment names more than one file"},
        {"timestamp:1700000000\thashed",
         "the signature's trusted comment names no file (a release is signed as tarnwick-0.2.0-linux-x86_64)"},
        {"xfile:tarnwick-0.2.0-linux-x86_64",
         "the signature's trusted comment names no file (a release is signed as tarnwick-0.2.0-linux-x86_64)"},
        {"", "the signature's trusted comment names no file (a release is signed as tarnwick-0.2.0-linux-x86_64)"},
    };
    for (const auto& c : cases) {
        auto checked = check_signed_name(c.comment, expected);
        // No error text means the name has to be accepted. The message after EXPECT_TRUE is
        // evaluated only on failure, so checked.error() is not called on a success.
        if (!c.error) {
            EXPECT_TRUE(checked) << c.comment << ": " << checked.error();
        } else {
            ASSERT_FALSE(checked) << c.comment;
            EXPECT_EQ(checked.error(), *c.error) << c.comment;
        }
    }
}

// When "platforms" is present, the entry under the given key supplies url and signature, while
// version and notes come from the top level. The darwin entry is there to show that the key
// decides and not the order.
TEST(Manifest, ReadsThePlatformsEntryOrTheFlatForm) {
    auto r = read_manifest(Json::parse(R"({"version":"0.2.0","notes":"n","pub_date":"2025-01-01T00:00:00Z",
        "platforms":{"darwin-aarch64":{"url":"https://x/mac","signature":"m"},"linux-x86_64":{"url":"https://x/l","signature":"s"}}})"),
                           "linux-x86_64");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->version, "0.2.0");
    EXPECT_EQ(r->notes, "n");
    EXPECT_EQ(r->url, "https://x/l");
    EXPECT_EQ(r->signature, "s");
    // The flat form has url and signature beside the version and no platform map. Absent notes
    // stay absent and do not turn into an empty string.
    auto flat = read_manifest(Json::parse(R"({"version":"0.2.0","url":"https://x/f","signature":"f"})"), "linux-x86_64");
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->url, "https://x/f");
    EXPECT_FALSE(flat->notes);

    // In turn: not an object, no version, no entry for this platform, an entry without a
    // signature, and a version that is a number. Each has to give an error and not a half-filled
    // result.
    for (const char* bad : {R"([])", R"({"platforms":{}})", R"({"version":"1.0.0","platforms":{"darwin-aarch64":{}}})",
                            R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"u"}}})", R"({"version":2,"url":"u","signature":"s"})"})
        EXPECT_FALSE(read_manifest(Json::parse(bad), "linux-x86_64")) << bad;
}

// getline drops the newlines; Signatures::join puts one back after each line, so a signature file
// can be split, changed in one line and rebuilt.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Decoded data is shorter than its base64 text, so a buffer of the text's size is large enough.
// The result is cut to the length libsodium reports.
std::string bytes_of(const std::string& b64) {
    std::vector<unsigned char> raw(b64.size());
    size_t len = 0;
    sodium_base642bin(raw.data(), raw.size(), b64.data(), b64.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL);
    return std::string(raw.begin(), raw.begin() + static_cast<long>(len));
}

// Shares one key and one signature file among all tests of the suite, which only read them.
// check() takes the whole path: parse the key, parse the signature, verify the package, and return
// the first error met.
class Signatures : public testing::Test {
protected:
    // Runs once before the suite's first test, so the many cases below do not sign again.
    // TearDownTestSuite frees both objects after the last test.
    static void SetUpTestSuite() {
        key_ = new test::SigningKey;
        sig_file_ = new std::string(key_->signature_file(kPackage));
    }
    static void TearDownTestSuite() {
        delete key_;
        delete sig_file_;
    }
    static std::expected<void, std::string> check(const std::string& package, const std::string& sig_text) {
        auto key = minisign::parse_public_key(key_->public_key());
        if (!key) return std::unexpected(key.error());
        auto sig = minisign::parse_signature(sig_text);
        if (!sig) return std::unexpected(sig.error());
        return minisign::verify(*key, *sig, package);
    }
    static std::string join(const std::vector<std::string>& ls) {
        std::string out;
        for (const auto& l : ls) out += l + "\n";
        return out;
    }

    static constexpr const char* kPackage = "a small package of exactly this text, signed once for all cases";
    static test::SigningKey* key_;
    static std::string* sig_file_;
};
// Static members that are not inline need a definition outside the class. They stay null until
// SetUpTestSuite fills them.
test::SigningKey* Signatures::key_ = nullptr;
std::string* Signatures::sig_file_ = nullptr;

TEST_F(Signatures, TheSignedPackageVerifiesInEveryAcceptedForm) {
    EXPECT_TRUE(check(kPackage, *sig_file_));
    // The signature file is also accepted with its whole text wrapped in base64 once more.
    EXPECT_TRUE(check(kPackage, test::to_base64(*sig_file_)));
    // The key as the bare key line and as the key file's text.
    auto file = bytes_of(key_->public_key());
    auto sig = minisign::parse_signature(*sig_file_);
    // public_key() gives the key file's text in base64. Decoded, its second line, index 1, is the
    // bare key without the comment line.
    for (const auto& form : {file, lines_of(file)[1]}) {
        auto key = minisign::parse_public_key(form);
        ASSERT_TRUE(key) << key.error();
        EXPECT_TRUE(minisign::verify(*key, *sig, kPackage));
    }
}

// Flips the lowest bit of one byte at a time in each signed part, and every such change has to
// make check() fail.
TEST_F(Signatures, AnyFlippedByteIsRefused) {
    const std::string package = kPackage;
    for (std::size_t i = 0; i < package.size(); ++i) {
        std::string p = package;
        p[i] ^= 0x01;
        EXPECT_FALSE(check(p, *sig_file_)) << "package byte " << i;
    }
    const auto ls = lines_of(*sig_file_);
    for (std::size_t line : {1u, 3u}) {
        const std::string raw = bytes_of(ls[line]);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            std::string r = raw;
            r[i] ^= 0x01;
            auto spoiled = ls;
            spoiled[line] = test::to_base64(r);
            EXPECT_FALSE(check(package, join(spoiled))) << "line " << line << " byte " << i;
        }
    }
    const std::string prefix = "trusted comment: ";
    // Starts after the prefix, since the signature covers the comment's text and not the label in
    // front of it.
    for (std::size_t i = prefix.size(); i < ls[2].size(); ++i) {
        auto spoiled = ls;
        spoiled[2][i] ^= 0x01;
        EXPECT_FALSE(check(package, join(spoiled))) << "trusted comment byte " << i;
    }
}

// The error texts are checked as well, so that a legacy signature and one from another key are
// each refused for their own reason and not because of some unrelated parse error.
TEST_F(Signatures, LegacyAndForeignSignaturesAndMalformedInputAreRefused) {
    auto legacy = check(kPackage, key_->signature_file(kPackage, test::SigningKey::kReleaseName, true));
    ASSERT_FALSE(legacy);
    EXPECT_NE(legacy.error().find("legacy"), std::string::npos);
    test::SigningKey other;
    auto foreign = check(kPackage, other.signature_file(kPackage));
    ASSERT_FALSE(foreign);
    EXPECT_NE(foreign.error().find("signed by key"), std::string::npos);
    for (const char* bad : {"", "not base64 !", "dW50cnVzdGVkIGNvbW1lbnQ6IHg=", "untrusted comment: x\nAAAA\n"})
        EXPECT_FALSE(minisign::parse_signature(bad)) << bad;
    for (const char* bad : {"", "RWQ=", "dW50cnVzdGVkIGNvbW1lbnQ6IHg="}) EXPECT_FALSE(minisign::parse_public_key(bad)) << bad;
}

}  // namespace
}  // namespace tarnwick::services::updater
