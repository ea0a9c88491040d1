#pragma once
// A minisign key pair made by the minisign tool for this test run, in a temporary directory (no private key
// lives in the repository), and signatures made with it.
#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::test {

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string to_base64(std::string_view bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

class SigningKey {
public:
    SigningKey() {
        auto made = run_process("/usr/bin/minisign",
                                {.args = {"-G", "-W", "-p", pub().string(), "-s", sec().string()}});
        if (made.exit_code != 0) ADD_FAILURE() << "minisign -G failed: " << made.err << made.out;
    }

    // As the program stores a key: base64 of the two-line key file.
    std::string public_key() const { return to_base64(slurp(pub())); }

    // The ".minisig" file's text for `data`, signed as a release is: the file named `name`, with minisign's
    // own trusted comment ("timestamp:<now><TAB>file:<name><TAB>hashed").
    std::string signature_file(std::string_view data, std::string_view name = kReleaseName, bool legacy = false) const {
        auto file = dir_.path() / std::string(name);
        std::ofstream(file, std::ios::binary) << data;
        std::vector<std::string> args = {"-S", "-s", sec().string(), "-m", file.string()};
        if (legacy) args.insert(args.begin() + 1, "-l");
        auto signed_ = run_process("/usr/bin/minisign", {.args = args});
        if (signed_.exit_code != 0) ADD_FAILURE() << "minisign -S failed: " << signed_.err << signed_.out;
        auto text = slurp(file.string() + ".minisig");
        std::filesystem::remove(file);
        std::filesystem::remove(file.string() + ".minisig");
        return text;
    }
    // As a manifest carries it: base64 of the signature file.
    std::string signature(std::string_view data, std::string_view name = kReleaseName, bool legacy = false) const {
        return to_base64(signature_file(data, name, legacy));
    }

    // What a release of 0.2.0 for linux-x86_64 is signed as.
    static constexpr std::string_view kReleaseName = "tarnwick-0.2.0-linux-x86_64";

private:
    std::filesystem::path pub() const { return dir_.path() / "key.pub"; }
    std::filesystem::path sec() const { return dir_.path() / "key.sec"; }
    TempDir dir_;
};

}  // namespace tarnwick::test
