// Test helper: rewrites the token store under $HOME as fast as it can until it is killed. Each round stores
// "counter" = the number of rounds completed so far, across earlier, killed runs too.
#include <cstdio>
#include <string>

#include "platform/console.hpp"
#include "platform/env.hpp"
#include "shared/secure_storage/secure_storage.hpp"

int main() {
    using namespace tarnwick;
    std::FILE* null = std::fopen("/dev/null", "w");
    console::set_stream(null);
    platform::ProcessEnv env;
    auto store = secure_storage::Store::open(env);
    auto current = store.get_string("counter");
    if (!current) return 2;  // the file did not parse: the parent sees it too
    long n = *current ? std::stol(**current) : 0;
    for (;;) {
        ++n;
        if (!store.set_string("counter", std::to_string(n))) return 4;
    }
}
