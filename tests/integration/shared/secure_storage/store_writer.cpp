// Test helper writing the token store under $HOME.
//   store_writer                      rewrites the store as fast as it can until it is killed. Each round stores
//                                     "counter" = the number of rounds completed so far, across earlier, killed
//                                     runs too.
//   store_writer keys PREFIX COUNT    stores "PREFIX_k0" … "PREFIX_k{COUNT-1}", each with its own handle (as
//                                     commands do), and exits 0; on the first failed write it prints the error
//                                     to standard error and exits 4.
#include <cstdio>
#include <string>

#include "platform/console.hpp"
#include "platform/env.hpp"
#include "shared/secure_storage/secure_storage.hpp"

namespace {

using namespace tarnwick;

int rewrite_counter_forever(const platform::Env& env) {
    auto store = secure_storage::Store::open(env);
    auto current = store.get_string("counter");
    if (!current) return 2;  // the file did not parse: the parent sees it too
    long n = *current ? std::stol(**current) : 0;
    for (;;) {
        ++n;
        if (!store.set_string("counter", std::to_string(n))) return 4;
    }
}

int store_keys(const platform::Env& env, const std::string& prefix, int count) {
    for (int k = 0; k < count; ++k) {
        auto key = prefix + "_k" + std::to_string(k);
        if (auto done = secure_storage::Store::open(env).set_string(key, key + "_value"); !done) {
            std::fprintf(stderr, "%s: %s\n", key.c_str(), done.error().c_str());
            return 4;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::FILE* null = std::fopen("/dev/null", "w");
    console::set_stream(null);
    platform::ProcessEnv env;
    if (argc == 4 && std::string(argv[1]) == "keys") return store_keys(env, argv[2], std::stoi(argv[3]));
    if (argc != 1) {
        std::fprintf(stderr, "usage: store_writer [keys PREFIX COUNT]\n");
        return 64;
    }
    return rewrite_counter_forever(env);
}
