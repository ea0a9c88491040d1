// The "new release" of the end-to-end update test: it only says which version it is and how it was started.
#include <cstdio>

int main(int argc, char** argv) {
    std::printf("tarnwick %s started with %d arguments\n", NEXT_VERSION, argc - 1);
    (void)argv;
    return 0;
}
