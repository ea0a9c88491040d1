// The update check against a real HTTPS update service (the test peer), with a key made for the run, a fake
// dialog, a temporary copy standing for the installed program and a restart that is only counted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "services/updater/update_check.hpp"
#include "support/log_capture.hpp"
#include "support/signing.hpp"
#include "support/tls_peer.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using services::updater::Installation;
using services::updater::UpdaterSettings;

// Runs update checks against an HTTPS test peer and judges them by their log lines, dialog
// questions, requests, program file and restart count. The UpdateCheck fixture puts an old program
// in a temporary directory; a test registers the peer's answers, usually with serve(), then calls
// run(), which returns the updater's log lines. Whatever a test changes in the fixture must be set
// before run(), which builds the context and the installation from the members at that moment.
// Fixtures derived from it go through tables of versions, spoiled signatures, copies that cannot
// be replaced and peer faults.
struct NoEvents final : platform::EventSink {
    void emit(std::string_view, const Json&) override {}
};

// Agrees unless a test sets `answer` to false, so a test that does not mention the dialog goes on
// to the install. The questions are kept in `asked`, where an empty list proves that nobody was
// asked.
struct FakeDialog final : platform::Dialog {
    bool answer = true;
    std::vector<std::pair<std::string, std::string>> asked;
    bool confirm(std::string_view title, std::string_view message) override {
        asked.emplace_back(title, message);
        return answer;
    }
};

const std::string kOldProgram = "#!/bin/sh\necho old\n";

// Gives the same 200,017 bytes at each call, so a second call matches a signature made over the
// first. The literal is split after \x7f because the E that follows is a hex digit and would be
// read as part of the escape.
std::string package_bytes() {
    std::string bytes = "\x7f" "ELF new program ";
    for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 31 % 251);
    return bytes;
}

class UpdateCheck : public testing::Test {
protected:
    UpdateCheck() {
        // The temporary stream closes at the end of this statement, so the program is completely
        // written before its mode is set.
        std::ofstream(exe_, std::ios::binary) << kOldProgram;
        fs::permissions(exe_, fs::perms(0755));
    }

    // The doubled braces are placeholders that the updater fills in from target, arch and
    // current_version; Status204IsNoUpdate checks the resulting request.
    UpdaterSettings settings() const {
        return {.endpoint = peer_.url("/update/check?target={{target}}&arch={{arch}}&current_version={{current_version}}"),
                .public_key = key_.public_key(),
                .current_version = "0.1.19",
                .target = "linux",
                .arch = "x86_64"};
    }

    // The darwin entry is a decoy: its signature is not a real one and serve() registers nothing
    // under /wrong, so an updater that took the wrong platform could not complete an install.
    Json manifest(const std::string& version, const std::string& signature) const {
        return Json{{"version", version},
                    {"notes", "不具合を修正しました"},
                    {"pub_date", "2025-01-01T00:00:00Z"},
                    {"platforms",
                     {{"darwin-aarch64", {{"signature", "x"}, {"url", peer_.url("/wrong")}}},
                      {"linux-x86_64", {{"signature", signature}, {"url", peer_.url("/pkg/tarnwick")}}}}}};
    }

    // `signature` goes into the manifest as it is and need not fit `package`, which is how the
    // refusal tests offer a bad pair. Tests may register another answer for the same path
    // afterwards to replace one of these.
    void serve(const std::string& version, const std::string& package, const std::string& signature) {
        peer_.reply("GET", "/update/check", 200, manifest(version, signature).dump());
        peer_.reply("GET", "/pkg/tarnwick", 200, package, "application/octet-stream");
    }

    // The updater's log lines ("LEVEL message") of one pass.
    std::vector<std::string> run(const UpdaterSettings& s) {
        // The capture is made anew for each pass, so a test that runs several checks in a loop
        // sees the lines of the latest one alone.
        test::LogCapture log;
        platform::Context ctx{env_, clock_, events_, platform::HttpSettings{peer_.ca_file(), limit_}};
        // The restart callback only counts and then returns, so the test process goes on and can
        // look at the file that was installed.
        services::updater::run_update_check(ctx, dialog_, s, Installation{installed_, [this] { ++restarts_; }});
        std::vector<std::string> out;
        for (const auto& l : log.lines())
            if (l.target == "quorvel_lib::features::updater" && l.level != "DEBUG") out.push_back(l.text());
        return out;
    }
    std::vector<std::string> run() { return run(settings()); }

    // Besides the program's bytes and the restart count, this lists the directory: a partly
    // written download left beside the program would show up as a second name.
    void expect_not_installed() {
        EXPECT_EQ(test::slurp(exe_), kOldProgram);
        EXPECT_EQ(restarts_, 0);
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.path())) names.insert(e.path().filename().string());
        EXPECT_EQ(names, std::set<std::string>{"tarnwick"});
    }

    // The six lines logged before the request's result is known. They hold the values from
    // settings(), and tests that index into the log count on there being six: the first line after
    // them is lines[6].
    static std::vector<std::string> opening() {
        return {"INFO アップデートチェックを開始...", "INFO 現在のバージョン: 0.1.19",
                "INFO プラットフォーム: target=linux, arch=x86_64",
                "INFO アップデートエンドポイントはアプリケーション設定から読み込まれます",
                "INFO 期待されるリクエストパラーメーター: target=linux&arch=x86_64&current_version=0.1.19",
                "INFO アップデートチェックリクエストを送信中..."};
    }
    // Takes `a` by value, so the caller's list stays unchanged and opening() can be passed
    // directly.
    static std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    test::TlsPeer peer_;
    // Must stay above exe_, whose initialiser asks it for the path; members are initialised in the
    // order they are declared.
    test::TempDir dir_;
    fs::path exe_ = dir_.path() / "tarnwick";
    // Separate from exe_ so that a test can have the installation name a path that is empty, while
    // the checks still look at the real file.
    fs::path installed_ = exe_;  // what the installation names as the running program
    test::SigningKey key_;
    platform::MapEnv env_;
    platform::ManualClock clock_;
    NoEvents events_;
    FakeDialog dialog_;
    int restarts_ = 0;
    // Handed to the HTTP settings by run(). Tests of a stalled peer lower it so that they end
    // quickly.
    std::chrono::milliseconds limit_{10000};  // the request limit
};

TEST_F(UpdateCheck, Status204IsNoUpdate) {
    peer_.reply("GET", "/update/check", 204, "");
    EXPECT_EQ(run(), with(opening(), {"INFO アップデートはありません。最新バージョンを使用中です。"}));
    auto requests = peer_.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Shows the three placeholders replaced in the URL that was really sent.
    EXPECT_EQ(requests[0].target, "/update/check?target=linux&arch=x86_64&current_version=0.1.19");
    EXPECT_TRUE(dialog_.asked.empty());
    expect_not_installed();
}

TEST_F(UpdateCheck, ANewerSignedPackageIsAskedForDownloadedVerifiedInstalledAndRestartedInto) {
    const std::string package = package_bytes();
    serve("0.2.0", package, key_.signature(package));
    auto lines = run();

    ASSERT_EQ(dialog_.asked.size(), 1u);
    EXPECT_EQ(dialog_.asked[0].first, "アップデート確認");
    EXPECT_EQ(dialog_.asked[0].second,
              "新しいバージョン 0.2.0 が利用可能です。\n\n現在のバージョン: 0.1.19\n\n今すぐアップデートをインストールしますか？");
    EXPECT_EQ(test::slurp(exe_), package);
    // The mode must survive the replacement: a new file without the execute bits could not be
    // started again.
    EXPECT_EQ(fs::status(exe_).permissions(), fs::perms(0755));
    EXPECT_EQ(restarts_, 1);

    // Progress lines between the download's start and its end, rising to the whole size.
    std::vector<std::string> progress;
    std::vector<std::string> rest;
    // Splits the log in two, because the number of progress lines depends on how the body arrives.
    // The other lines are fixed and can be compared as a whole, in order.
    for (const auto& l : lines) (l.starts_with("INFO ダウンロード中... ") ? progress : rest).push_back(l);
    EXPECT_EQ(rest, with(opening(), {"INFO リリースノート: 不具合を修正しました",
                                     "INFO 新しいバージョンが利用可能です: 0.1.19 -> 0.2.0",
                                     "INFO ユーザーがアップデートを承認しました", "INFO ダウンロード完了。インストール中...",
                                     "INFO アップデートのインストールが完了しました",
                                     "INFO アップデートがインストールされました。アプリを再起動します..."}));
    ASSERT_FALSE(progress.empty());
    const auto total = std::to_string(package.size());
    EXPECT_EQ(progress.back(), "INFO ダウンロード中... 100% (" + total + "/" + total + ")");
    // With a Content-Length the total is known from the start, so it must stand in each progress
    // line and not just in the last.
    for (const auto& p : progress) EXPECT_NE(p.find("/" + total + ")"), std::string::npos) << p;
    // No temporary file is left beside the program.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(UpdateCheck, ADownloadOfUnknownLengthShowsBytesOnly) {
    // The peer's chunked body is a JSON text of this size: '"' + 'a' * (size - 2) + '"'.
    constexpr std::uint64_t size = 100000;
    // Has to equal the peer's body byte for byte, since the signature is made over this copy:
    // 99,998 letters and two quotes make 100,000 bytes.
    const std::string package = "\"" + std::string(size - 2, 'a') + "\"";
    peer_.reply("GET", "/update/check", 200, manifest("0.2.0", key_.signature(package)).dump());
    peer_.large_body("GET", "/pkg/tarnwick", size, test::Framing::chunked);
    auto lines = run();
    std::vector<std::string> progress;
    for (const auto& l : lines)
        if (l.starts_with("INFO ダウンロード中... ")) progress.push_back(l);
    ASSERT_FALSE(progress.empty());
    // A chunked response announces no length, so there is no total from which to work out a
    // percentage.
    for (const auto& p : progress) EXPECT_TRUE(p.ends_with(" bytes")) << p;
    EXPECT_EQ(progress.back(), "INFO ダウンロード中... 100000 bytes");
    EXPECT_EQ(test::slurp(exe_), package);
    EXPECT_EQ(restarts_, 1);
}

// The process's peak resident memory since reset_peak(), in bytes.
std::uint64_t peak_bytes() {
    // VmHWM is the kernel's high-water mark for resident memory, given in kB. substr(6) drops the
    // label, stoull skips the blanks and stops at the unit, and the factor 1024 turns the figure
    // into bytes. Without such a line the result is 0.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
    return 0;
}
// The same reading as in peak_bytes(), but of VmRSS, the memory resident at this moment; its label
// is six characters long too.
std::uint64_t resident_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
    return 0;
}
// Writing 5 to clear_refs makes Linux set the peak back to the present resident size. The
// temporary stream is flushed and closed within the statement, so the reset has been requested by
// the time this returns.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A package goes to a file beside the program as it arrives: the process never holds it.
TEST_F(UpdateCheck, APackageIsWrittenToDiskAsItArrivesNotHeldInMemory) {
    constexpr std::uint64_t size = 24u << 20;
    std::string signature;
    {
        // The block ends this string's life before the baseline is taken. The 24 MiB copy is
        // needed just for signing, and if it were still held it would hide the growth being
        // measured.
        const std::string package = "\"" + std::string(size - 2, 'a') + "\"";  // what the peer's body is
        signature = key_.signature(package);
    }
    peer_.reply("GET", "/update/check", 200, manifest("0.2.0", signature).dump());
    peer_.large_body("GET", "/pkg/tarnwick", size, test::Framing::chunked);
    // The order matters: reset the peak, read the baseline, then run. Without the reset the peak
    // would still include the copy that was signed above.
    reset_peak();
    const std::uint64_t before = resident_bytes();
    auto lines = run();
    const std::uint64_t grew = peak_bytes() - before;
    // The allowance of 8 MiB is a third of the 24 MiB package, so buffers and TLS fit in it but a
    // package held whole does not.
    EXPECT_LT(grew, 8u << 20) << "the peak rose by " << grew << " bytes while " << size << " were downloaded";
    EXPECT_EQ(restarts_, 1) << lines.back();
    EXPECT_EQ(fs::file_size(exe_), size);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

// Much larger than a release could be: refused at the limit, whether announced or not, and nothing is left.
TEST_F(UpdateCheck, APackageLargerThanAReleaseIsRefused) {
    // 32 << 20 is 33,554,432, the number in the expected message. The peer sends one byte more,
    // the smallest body that must be refused.
    constexpr std::uint64_t limit = 32u << 20;
    // With Content-Length the size can be refused from the header; a chunked body has to be
    // counted as it comes in. Both must end in the same message.
    for (auto framing : {test::Framing::content_length, test::Framing::chunked}) {
        // The signature is for other content, but the size must be what stops the download, before
        // the content is compared.
        peer_.reply("GET", "/update/check", 200, manifest("0.2.0", key_.signature("x")).dump());
        peer_.large_body("GET", "/pkg/tarnwick", limit + 1, framing);
        auto lines = run();
        EXPECT_EQ(lines.back(), "WARN アップデートのインストール中にエラーが発生しました: アップデートのインストールに失敗: "
                                "download failed: response body larger than 33554432 bytes");
        expect_not_installed();
    }
}

TEST_F(UpdateCheck, ACancelledDialogDownloadsNothing) {
    const std::string package = package_bytes();
    serve("0.2.0", package, key_.signature(package));
    dialog_.answer = false;
    auto lines = run();
    EXPECT_EQ(lines, with(opening(), {"INFO リリースノート: 不具合を修正しました",
                                      "INFO 新しいバージョンが利用可能です: 0.1.19 -> 0.2.0",
                                      "INFO ユーザーがアップデートをキャンセルしました"}));
    // The dialog comes before the download, so a refusal must cost no request for the package.
    EXPECT_EQ(peer_.count("GET", "/pkg/tarnwick"), 0u);
    expect_not_installed();
}

class OlderOrEqual : public UpdateCheck, public testing::WithParamInterface<std::string> {};

TEST_P(OlderOrEqual, IsNeverOffered) {
    const std::string package = package_bytes();
    // The package is correctly signed, so the version is the one reason left for not offering it.
    serve(GetParam(), package, key_.signature(package));
    EXPECT_EQ(run(), with(opening(), {"INFO アップデートはありません。最新バージョンを使用中です。"}));
    EXPECT_TRUE(dialog_.asked.empty());
    EXPECT_EQ(peer_.count("GET", "/pkg/tarnwick"), 0u);
    expect_not_installed();
}

// A leading v and build metadata make no difference, so "v0.1.19" and "0.1.19+build.7" are equal
// to the current version, while "0.1.19-rc.1" comes before its release. "0.1.9" is older because 9
// < 19, although a comparison as text would put it after "0.1.19".
INSTANTIATE_TEST_SUITE_P(Versions, OlderOrEqual,
                         testing::Values("0.1.19", "v0.1.19", "0.1.19+build.7", "0.1.18", "0.1.19-rc.1", "0.0.99",
                                         "0.1.9"));

// What is wrong with the package or its signature, and a word the failure must name.
struct Tampered {
    std::string name;
    // Changes the package, the signature file or both in place. `own` is the key whose public half
    // the updater is given, `other` one it does not know.
    std::function<void(std::string& package, std::string& sig_file, const test::SigningKey& own,
                       const test::SigningKey& other)>
        spoil;
    // Looked for inside the last log line, so part of the message is enough.
    std::string reason;
    friend void PrintTo(const Tampered& t, std::ostream* os) { *os << t.name; }
};

// The signature file's lines, with line `n` decoded, changed by `edit` and encoded again.
std::string edit_line(const std::string& sig_file, std::size_t n, const std::function<void(std::string&)>& edit,
                      bool binary) {
    std::vector<std::string> lines;
    std::stringstream in(sig_file);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    if (binary) {
        // Base64 text is longer than the bytes it stands for, so a buffer of the text's length is
        // large enough; `len` then says how much of it was filled.
        std::vector<unsigned char> raw(lines[n].size());
        size_t len = 0;
        sodium_base642bin(raw.data(), raw.size(), lines[n].data(), lines[n].size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL);
        std::string bytes(raw.begin(), raw.begin() + static_cast<long>(len));
        edit(bytes);
        lines[n] = test::to_base64(bytes);
    } else {
        edit(lines[n]);
    }
    std::string out;
    // Each line gets a newline back, the last one too, whether or not the input ended in one.
    for (const auto& l : lines) out += l + "\n";
    return out;
}

class Refused : public UpdateCheck, public testing::WithParamInterface<Tampered> {};

TEST_P(Refused, NothingIsInstalledAndTheCurrentVersionKeepsRunning) {
    std::string package = package_bytes();
    std::string sig_file = key_.signature_file(package);
    test::SigningKey other;
    // Spoiling has to happen between signing and serving: the signature is made over the good
    // package, and the peer then hands out whatever the case has made of the two.
    GetParam().spoil(package, sig_file, key_, other);
    // The manifest carries the whole signature file as base64, so its binary lines are encoded
    // twice.
    serve("0.2.0", package, test::to_base64(sig_file));
    auto lines = run();
    ASSERT_FALSE(lines.empty());
    const std::string prefix = "WARN アップデートのインストール中にエラーが発生しました: アップデートのインストールに失敗: ";
    EXPECT_TRUE(lines.back().starts_with(prefix)) << lines.back();
    EXPECT_NE(lines.back().find(GetParam().reason), std::string::npos) << lines.back();
    // A refused package is reported once; the three warnings of a failed check must not appear as
    // well.
    EXPECT_EQ(std::ranges::count_if(lines, [](const auto& l) { return l.starts_with("WARN"); }), 1);
    expect_not_installed();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    testing::Values(
        Tampered{"PackageByte", [](auto& p, auto&, auto&, auto&) { p[p.size() / 2] ^= 0x01; }, "does not match its content"},
        Tampered{"SignatureByte",
                 [](auto&, auto& s, auto&, auto&) { s = edit_line(s, 1, [](std::string& b) { b[40] ^= 0x01; }, true); },
                 "does not match its content"},
        Tampered{"KeyIdByte",
                 [](auto&, auto& s, auto&, auto&) { s = edit_line(s, 1, [](std::string& b) { b[3] ^= 0x01; }, true); },
                 "signed by key"},
        Tampered{"TrustedComment",
                 [](auto&, auto& s, auto&, auto&) { s = edit_line(s, 2, [](std::string& l) { l.back() ^= 0x01; }, false); },
                 "trusted comment"},
        Tampered{"GlobalSignatureByte",
                 [](auto&, auto& s, auto&, auto&) { s = edit_line(s, 3, [](std::string& b) { b[10] ^= 0x01; }, true); },
                 "trusted comment"},
        Tampered{"OtherKey", [](auto& p, auto& s, auto&, auto& other) { s = other.signature_file(p); }, "signed by key"},
        // Signed correctly, but for something else than the release offered.
        Tampered{"SignedForAnOlderVersion",
                 [](auto& p, auto& s, auto& own, auto&) { s = own.signature_file(p, "tarnwick-0.1.5-linux-x86_64"); },
                 "the package was signed as tarnwick-0.1.5-linux-x86_64, not as tarnwick-0.2.0-linux-x86_64"},
        Tampered{"SignedForAnotherPlatform",
                 [](auto& p, auto& s, auto& own, auto&) { s = own.signature_file(p, "tarnwick-0.2.0-linux-aarch64"); },
                 "the package was signed as tarnwick-0.2.0-linux-aarch64, not as tarnwick-0.2.0-linux-x86_64"},
        Tampered{"SignedWithoutAVersion", [](auto& p, auto& s, auto& own, auto&) { s = own.signature_file(p, "tarnwick"); },
                 "the package was signed as tarnwick, not as tarnwick-0.2.0-linux-x86_64"},
        // An old release whose trusted comment is rewritten to name the offered version: its global signature
        // no longer holds.
        Tampered{"OlderVersionRenamed",
                 [](auto& p, auto& s, auto& own, auto&) {
                     // Edited after signing, so the global signature still covers the old text.
                     // find() must hit: with npos, replace() would throw.
                     s = edit_line(own.signature_file(p, "tarnwick-0.1.5-linux-x86_64"), 2,
                                   [](std::string& l) { l.replace(l.find("0.1.5"), 5, "0.2.0"); }, false);
                 },
                 "the trusted comment's signature does not match"}),
    [](const auto& tampered) { return tampered.param.name; });

// An old release, signed as it was, offered under a higher version number: the user may be asked (the
// manifest says 9.9.9), but the package is neither downloaded nor installed.
TEST_F(UpdateCheck, AnOldReleaseOfferedAsNewIsNotDownloaded) {
    const std::string old_release = package_bytes();
    // The signature itself is valid. The name it was signed under arrives with the manifest, so
    // the mismatch with 9.9.9 can be seen before any of the package is fetched.
    serve("9.9.9", old_release, key_.signature(old_release, "tarnwick-0.1.18-linux-x86_64"));
    auto lines = run();
    EXPECT_EQ(lines.back(), "WARN アップデートのインストール中にエラーが発生しました: アップデートのインストールに失敗: "
                            "the package was signed as tarnwick-0.1.18-linux-x86_64, not as tarnwick-9.9.9-linux-x86_64");
    EXPECT_EQ(peer_.count("GET", "/pkg/tarnwick"), 0u);
    expect_not_installed();
}

TEST_F(UpdateCheck, ALegacySignatureIsRefused) {
    const std::string package = package_bytes();
    // The usual release name is passed on purpose, so that the legacy form is the only thing
    // different from an accepted signature.
    serve("0.2.0", package, key_.signature(package, test::SigningKey::kReleaseName, /*legacy=*/true));
    auto lines = run();
    EXPECT_NE(lines.back().find("legacy"), std::string::npos) << lines.back();
    expect_not_installed();
}

TEST_F(UpdateCheck, NetworkDownGivesTheThreeWarnings) {
    auto s = settings();
    // Nothing is expected to listen on this port, so the request fails at the connection, without
    // an answer from any server.
    s.endpoint = "https://127.0.0.1:" + std::to_string(test::unused_port()) + "/update/check?target={{target}}";
    auto lines = run(s);
    // Six opening lines and three warnings make nine, so the warnings are lines[6] to lines[8].
    ASSERT_EQ(lines.size(), opening().size() + 3) << testing::PrintToString(lines);
    EXPECT_TRUE(lines[6].starts_with("WARN アップデートチェックリクエストが失敗しました: ")) << lines[6];
    EXPECT_EQ(lines[7], "WARN エラーの詳細を確認するため、上記のURLに手動でアクセスしてレスポンスを確認してください");
    // The last warning must repeat the cause given in lines[6]. The cause's text depends on the
    // system, so it is cut out of that line by the length of its prefix instead of being written
    // here.
    EXPECT_EQ(lines[8], "WARN アップデートチェック中にエラーが発生しました: アップデートチェックに失敗: " +
                            lines[6].substr(std::string("WARN アップデートチェックリクエストが失敗しました: ").size()));
    expect_not_installed();
}

TEST_F(UpdateCheck, ABadAnswerIsACheckFailure) {
    // Three ways to fail: an error status with a JSON body, a success that is not JSON, and a
    // manifest that names a newer version but has no entry for this platform.
    for (const auto& [status, body] : std::vector<std::pair<int, std::string>>{
             {500, R"({"error":"down"})"}, {200, "not json"}, {200, R"({"version":"0.2.0","platforms":{}})"}}) {
        peer_.reply("GET", "/update/check", status, body);
        auto lines = run();
        ASSERT_EQ(lines.size(), opening().size() + 3) << body;
        EXPECT_TRUE(lines[8].starts_with("WARN アップデートチェック中にエラーが発生しました: アップデートチェックに失敗: "))
            << lines[8];
    }
    EXPECT_TRUE(dialog_.asked.empty());
    expect_not_installed();
}

TEST_F(UpdateCheck, AnUnusablePublicKeyIsAnInitialisationFailure) {
    auto s = settings();
    s.public_key = "bm90IGEga2V5";
    auto lines = run(s);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("WARN アップデートチェック中にエラーが発生しました: Updaterの初期化に失敗: "))
        << lines.back();
    // The key is examined before anything is sent, so a bad one must cost no request at all.
    EXPECT_EQ(peer_.requests().size(), 0u);
}

// A copy this user cannot replace (the .deb's, in /usr/bin, belongs to root) is left to the package manager:
// the update is named in the log, but nobody is asked and nothing is downloaded.
struct NotReplaceable {
    const char* name;
    // Makes the program at `exe` one that cannot be replaced; returns the path the installation names, or
    // no value when this machine cannot make the case (the file cannot be given away, or root writes anyway).
    std::function<std::optional<fs::path>(const fs::path& exe)> make;
    std::string reason;  // {exe} and {dir} stand for the paths
    friend void PrintTo(const NotReplaceable& c, std::ostream* os) { *os << c.name; }
};

class NotReplaceableTest : public UpdateCheck, public testing::WithParamInterface<NotReplaceable> {};

TEST_P(NotReplaceableTest, NeverAsksAndNeverDownloads) {
    const auto& c = GetParam();
    // Works on the file the fixture has already written. A case without a value is skipped,
    // because it would otherwise test an ordinary, replaceable program.
    auto named = c.make(exe_);
    if (!named) GTEST_SKIP() << "this machine cannot make the case";
    installed_ = *named;
    const std::string package = package_bytes();
    serve("0.2.0", package, key_.signature(package));
    auto lines = run();
    std::string reason = c.reason;
    // Both placeholders are five characters long. The paths are filled in here because the
    // temporary directory is not known when the table is built.
    if (auto at = reason.find("{exe}"); at != std::string::npos) reason.replace(at, 5, exe_.string());
    if (auto at = reason.find("{dir}"); at != std::string::npos) reason.replace(at, 5, dir_.path().string());
    EXPECT_EQ(lines, with(opening(), {"INFO リリースノート: 不具合を修正しました",
                                      "INFO 新しいバージョンが利用可能です: 0.1.19 -> 0.2.0",
                                      "INFO このプログラムは置き換えられないため、アップデートはパッケージマネージャーに任せます: " +
                                          reason}));
    EXPECT_TRUE(dialog_.asked.empty());
    EXPECT_EQ(peer_.count("GET", "/pkg/tarnwick"), 0u);
    // Gives back the write permission that one case takes away; without it the program could not
    // be deleted from the directory afterwards. For the other cases it changes nothing that
    // matters.
    fs::permissions(dir_.path(), fs::perms::owner_all);
    expect_not_installed();
}

INSTANTIATE_TEST_SUITE_P(
    Copies, NotReplaceableTest,
    testing::Values(
        NotReplaceable{"owned_by_another_user",
                       [](const fs::path& exe) -> std::optional<fs::path> {
                           // Giving a file away needs privileges, so an ordinary user gets an
                           // error here and the case is skipped.
                           if (::chown(exe.c_str(), 65534, 65534) != 0) return std::nullopt;
                           return exe;
                       },
                       "{exe} belongs to another user (uid 65534)"},
        NotReplaceable{"in_a_directory_it_cannot_write",
                       [](const fs::path& exe) -> std::optional<fs::path> {
                           if (::geteuid() == 0) return std::nullopt;  // root writes anyway
                           // Read and execute still let the program be found and examined, but no
                           // new file can be created beside it, which a replacement needs.
                           fs::permissions(exe.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
                           return exe;
                       },
                       "{dir} cannot be written to: Permission denied"},
        NotReplaceable{"not_found", [](const fs::path&) -> std::optional<fs::path> { return fs::path(); },
                       "the installed program could not be found"}),
    [](const auto& p) { return std::string(p.param.name); });

// A peer that fails while the check or the download is under way. The check ends within its limit with the
// check's three warnings (or the install's one), the dialog is not shown for a failed check, and nothing is
// installed or left beside the program.
struct PeerFault {
    std::string name;
    // Decides which warnings are expected: a failed download ends with the install's warning, a
    // failed check with the check's three.
    bool in_download;  // else in the check
    // Receives the good manifest as text, so a case can send it slowly or cut it short without
    // building it again.
    std::function<void(test::TlsPeer&, const std::string& manifest)> serve;
    friend void PrintTo(const PeerFault& f, std::ostream* os) { *os << f.name; }
};

class FailingPeer : public UpdateCheck, public testing::WithParamInterface<PeerFault> {};

TEST_P(FailingPeer, EndsInTimeWithItsWarningsAndInstallsNothing) {
    using namespace std::chrono_literals;
    // Lowered before run(), which copies it into the HTTP settings.
    limit_ = 1000ms;
    const std::string package = package_bytes();
    serve("0.2.0", package, key_.signature(package));
    // Registered after serve(), so the fault takes the place of one good answer while the other
    // path keeps working.
    GetParam().serve(peer_, manifest("0.2.0", key_.signature(package)).dump());

    const auto start = std::chrono::steady_clock::now();
    auto lines = run();
    const auto took = std::chrono::steady_clock::now() - start;

    // The bound is 1 s plus 2 s of slack. The manifest is far longer than three bytes, so at a
    // byte a second it passes only if the limit covers the whole request and not each wait for
    // data.
    EXPECT_LT(took, limit_ + 2s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    ASSERT_FALSE(lines.empty());
    if (GetParam().in_download) {
        EXPECT_TRUE(lines.back().starts_with("WARN アップデートのインストール中にエラーが発生しました: アップデートのインストールに失敗: "))
            << lines.back();
    } else {
        ASSERT_EQ(lines.size(), opening().size() + 3) << testing::PrintToString(lines);
        EXPECT_TRUE(lines[6].starts_with("WARN アップデートチェックリクエストが失敗しました: ")) << lines[6];
        EXPECT_TRUE(lines[8].starts_with("WARN アップデートチェック中にエラーが発生しました: アップデートチェックに失敗: ")) << lines[8];
        // Without a usable manifest there is no version to offer, so the user must not be asked.
        EXPECT_TRUE(dialog_.asked.empty());
    }
    expect_not_installed();
}

// The cut download repeats package_bytes(), so the 1,000 bytes that arrive are a correct beginning
// of the signed package and the early end is its one fault. The oversized manifest announces 9 MiB
// and must be reported as a failed check, like a silent or broken answer.
INSTANTIATE_TEST_SUITE_P(
    Faults, FailingPeer,
    testing::Values(
        PeerFault{"SilentCheck", false, [](auto& p, auto&) { p.hang("GET", "/update/check"); }},
        PeerFault{"CheckOneByteASecond", false,
                  [](auto& p, const auto& m) { p.trickle("GET", "/update/check", 200, m, std::chrono::milliseconds(1000)); }},
        PeerFault{"CheckCutOff", false, [](auto& p, const auto& m) { p.cut_body("GET", "/update/check", 200, m, m.size() / 2); }},
        PeerFault{"OversizedManifest", false,
                  [](auto& p, auto&) { p.large_body("GET", "/update/check", 9u << 20, test::Framing::content_length); }},
        PeerFault{"DownloadCutOff", true,
                  [](auto& p, auto&) { p.cut_body("GET", "/pkg/tarnwick", 200, package_bytes(), 1000); }},
        PeerFault{"DownloadServerError", true, [](auto& p, auto&) { p.reply("GET", "/pkg/tarnwick", 503, "{}"); }}),
    [](const auto& f) { return f.param.name; });

}  // namespace
}  // namespace tarnwick
