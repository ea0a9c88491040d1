/*
 * Checks how a request path is matched to an embedded asset, how the asset is unpacked and which
 * MIME type it gets. A fixture compresses a few small texts with zlib into a table, resolve_asset
 * picks an entry from it, and asset_bytes restores the text. Paths without a match fall back to
 * /index.html, so the UI can handle its own routes. The last test does the same with the table
 * built into the program.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <vector>

#include "platform/assets.hpp"

namespace tarnwick::platform {
namespace {

// A small table in the shape the build generates.
struct Fixture {
    // Owns the compressed bytes that the table entries point to, so it must live as long as the
    // table is used. Copying a Fixture would leave the copy's table pointing into the original.
    std::vector<std::vector<unsigned char>> blobs;
    std::vector<Asset> table;

    // The paths are kept as views, so the caller must pass text that outlives the fixture, such as
    // string literals.
    explicit Fixture(std::vector<std::pair<std::string_view, std::string>> files) {
        blobs.reserve(files.size());
        for (const auto& [path, text] : files) {
            // compressBound gives the largest size the output can need. compress then writes the
            // real size back, and the blob is cut to it before its address and size are recorded.
            uLongf size = compressBound(static_cast<uLong>(text.size()));
            auto& blob = blobs.emplace_back(size);
            compress(blob.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()));
            blob.resize(size);
            // The last value is the length before compression, kept beside the compressed length.
            table.push_back({path, blob.data(), blob.size(), text.size()});
        }
    }
};

const Fixture& fixture() {
    // Built on first use and shared by the tests, which only read it.
    static const Fixture f({{"/index.html", "<!doctype html>entry"},
                            {"/assets/index-1a2b.js", "console.log(1)"},
                            {"/about.html", "about"},
                            {"/docs/index.html", "docs"},
                            {"/favicon.svg", "<svg/>"}});
    return f;
}

// fallback tells a real match on /index.html from the entry document served in place of something
// else: the path served is the same in both.
struct ResolveCase {
    std::string name;
    std::string request;
    std::string served;
    bool fallback;
    friend void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }
};

class Resolve : public testing::TestWithParam<ResolveCase> {};

TEST_P(Resolve, ServesFromTheTableOnly) {
    const auto& c = GetParam();
    auto got = resolve_asset(fixture().table, c.request);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->asset->path, c.served);
    EXPECT_EQ(got->fallback, c.fallback);
}

// Besides the exact path, the match may add .html or /index.html, and a missing leading slash is
// supplied. Paths with dot-dot are not normalised: /assets/../index.html gets the entry document
// as a fallback, not as a match.
INSTANTIATE_TEST_SUITE_P(
    Table, Resolve,
    testing::Values(ResolveCase{"root", "/", "/index.html", false},
                    ResolveCase{"route_login", "/login", "/index.html", true},
                    ResolveCase{"route_history", "/history", "/index.html", true},
                    ResolveCase{"route_category", "/category", "/index.html", true},
                    ResolveCase{"existing_asset", "/assets/index-1a2b.js", "/assets/index-1a2b.js", false},
                    ResolveCase{"html_appended", "/about", "/about.html", false},
                    ResolveCase{"index_appended", "/docs", "/docs/index.html", false},
                    ResolveCase{"trailing_slash", "/docs/", "/docs/index.html", false},
                    ResolveCase{"missing", "/nope.js", "/index.html", true},
                    ResolveCase{"dot_dot", "/../x", "/index.html", true},
                    ResolveCase{"encoded_dot_dot", "/%2e%2e/x", "/index.html", true},
                    ResolveCase{"dot_dot_to_asset", "/assets/../index.html", "/index.html", true},
                    ResolveCase{"absolute_file", "/etc/passwd", "/index.html", true},
                    ResolveCase{"no_leading_slash", "favicon.svg", "/favicon.svg", false}),
    [](const auto& p) { return p.param.name; });

TEST(Assets, DecompressesToTheOriginalBytes) {
    auto got = resolve_asset(fixture().table, "/assets/index-1a2b.js");
    ASSERT_TRUE(got);
    EXPECT_EQ(asset_bytes(*got->asset), "console.log(1)");
}

TEST(Assets, DamagedDataIsNotServed) {
    // These bytes are not a zlib stream, so unpacking fails and no bytes are returned, whatever
    // length the entry claims.
    const unsigned char junk[] = {1, 2, 3, 4};
    Asset broken{"/x", junk, sizeof junk, 10};
    EXPECT_FALSE(asset_bytes(broken));
}

TEST(Assets, NoEntryDocumentMeansNothingToServe) {
    // The fallback itself needs /index.html in the table, so an empty table yields no result even
    // for the root.
    EXPECT_FALSE(resolve_asset({}, "/"));
}

TEST(Assets, MimeTypes) {
    EXPECT_EQ(mime_type("/index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(mime_type("/assets/a.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(mime_type("/assets/a.css"), "text/css; charset=utf-8");
    EXPECT_EQ(mime_type("/assets/avatar.svg"), "image/svg+xml");
    EXPECT_EQ(mime_type("/favicon.png"), "image/png");
    // The dot belongs to a directory name, so the file has no extension and gets the generic type.
    EXPECT_EQ(mime_type("/v1.2/README"), "application/octet-stream");
}

// The table this build embeds holds the UI's entry document and serves its client-side routes.
TEST(Assets, BuiltUiHasItsEntryDocument) {
    auto got = resolve_asset(ui_assets(), "/history");
    ASSERT_TRUE(got);
    auto html = asset_bytes(*got->asset);
    ASSERT_TRUE(html);
    EXPECT_NE(html->find("<title>tarnwick デスクトップアプリ</title>"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick::platform
