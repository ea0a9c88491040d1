/* Watches the screen of an Xvfb started with -fbdir: the framebuffer is a memory-mapped XWD file, so what the
 * X server has drawn is readable here the moment it is drawn, with nothing of the watched program involved.
 * Polls it every INTERVAL_US and prints one line per change: "frame <ns> <hash> <wall_ns> <top> <bottom>": the
 * CLOCK_MONOTONIC time (the clock Node's process.hrtime reads), a hash of the screen's pixels, the
 * CLOCK_REALTIME time (what a page's performance.timeOrigin + performance.now() tells) and the first and last
 * row that changed. Prints "ready <ns>" once mapped. Every second row is compared: anything a person can see
 * changing spans more than one row.
 * Runs until its standard input closes.
 *   Usage: fb-watch FBFILE [interval_us] */
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static uint64_t now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

static uint64_t wall_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: fb-watch FBFILE [interval_us]\n");
        return 2;
    }
    long interval_us = argc > 2 ? atol(argv[2]) : 2000;
    int fd = open(argv[1], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        fprintf(stderr, "fb-watch: %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    const uint8_t *map = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        fprintf(stderr, "fb-watch: mmap: %s\n", strerror(errno));
        return 1;
    }
    /* The XWD header: 25 big-endian 32-bit fields, then the colour map, then the pixels. */
    uint32_t h[25];
    memcpy(h, map, sizeof h);
    for (int i = 0; i < 25; i++) h[i] = ntohl(h[i]);
    const uint32_t header_size = h[0], version = h[1], height = h[5], bytes_per_line = h[12], ncolors = h[19];
    const size_t offset = header_size + (size_t)ncolors * 12;
    if (version != 7 || offset + (size_t)height * bytes_per_line > (size_t)st.st_size) {
        fprintf(stderr, "fb-watch: %s is not an XWD framebuffer\n", argv[1]);
        return 1;
    }
    const uint32_t rows = (height + 1) / 2;
    uint8_t *seen = calloc(rows, bytes_per_line);
    if (!seen) return 1;

    printf("ready %llu\n", (unsigned long long)now_ns());
    fflush(stdout);
    struct pollfd in = {.fd = STDIN_FILENO, .events = POLLIN};
    for (int first = 1;; first = 0) {
        const uint64_t at = now_ns();
        long top = -1, bottom = -1;
        for (uint32_t r = 0; r < rows; r++) {
            const uint8_t *row = map + offset + (size_t)(2 * r) * bytes_per_line;
            uint8_t *copy = seen + (size_t)r * bytes_per_line;
            if (first || memcmp(row, copy, bytes_per_line) != 0) {
                memcpy(copy, row, bytes_per_line);
                if (top < 0) top = 2 * (long)r;
                bottom = 2 * (long)r;
            }
        }
        if (top >= 0) {
            uint64_t hash = 1469598103934665603ull;
            const uint64_t *w = (const uint64_t *)seen;
            for (size_t i = 0, n = (size_t)rows * bytes_per_line / 8; i < n; i++) hash = (hash ^ w[i]) * 1099511628211ull;
            printf("frame %llu %016llx %llu %ld %ld\n", (unsigned long long)at, (unsigned long long)hash,
                   (unsigned long long)wall_ns(), top, bottom);
            fflush(stdout);
        }
        /* Standing by for the interval, or for standard input to close. */
        int ready = poll(&in, 1, 0);
        if (ready > 0) {
            char buf[64];
            if (read(STDIN_FILENO, buf, sizeof buf) <= 0) break;
        }
        struct timespec pause = {.tv_sec = 0, .tv_nsec = interval_us * 1000};
        nanosleep(&pause, NULL);
    }
    return 0;
}
