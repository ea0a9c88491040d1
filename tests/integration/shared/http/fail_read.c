/* Preloaded into a child process by the trust store's tests: the file named by FAIL_READ_PATH reads normally
 * for its first FAIL_READ_AFTER bytes, then every read of it fails with EIO, as a disk that gives up in the
 * middle of a file does. Both ways of reading are covered (read(2) and stdio), so the fault reaches the
 * program however it reads the file. Every other descriptor reads as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static size_t delivered; /* bytes of the file handed out so far, over all its descriptors */

/* How many of `wanted` bytes may still be read from fd: all of them for another file, 0 once the file's
 * budget is spent (the caller then fails the read). */
static size_t allowed(int fd, size_t wanted, int *is_target) {
    const char *path = getenv("FAIL_READ_PATH");
    const char *after = getenv("FAIL_READ_AFTER");
    *is_target = 0;
    if (!path || !after) return wanted;
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 0) return wanted;
    target[n] = '\0';
    if (strcmp(target, path) != 0) return wanted;
    *is_target = 1;
    size_t budget = (size_t)strtoull(after, NULL, 10);
    size_t left = delivered < budget ? budget - delivered : 0;
    return wanted < left ? wanted : left;
}

ssize_t read(int fd, void *buf, size_t count) {
    static ssize_t (*real_read)(int, void *, size_t);
    if (!real_read) real_read = (ssize_t (*)(int, void *, size_t))dlsym(RTLD_NEXT, "read");
    int is_target;
    size_t n = allowed(fd, count, &is_target);
    if (!is_target) return real_read(fd, buf, count);
    if (n == 0 && count > 0) {
        errno = EIO;
        return -1;
    }
    ssize_t got = real_read(fd, buf, n);
    if (got > 0) delivered += (size_t)got;
    return got;
}

size_t fread(void *ptr, size_t size, size_t nmemb, FILE *stream) {
    static size_t (*real_fread)(void *, size_t, size_t, FILE *);
    if (!real_fread) real_fread = (size_t (*)(void *, size_t, size_t, FILE *))dlsym(RTLD_NEXT, "fread");
    int is_target;
    size_t n = size ? allowed(fileno(stream), size * nmemb, &is_target) / size : 0;
    if (!size || !is_target) return real_fread(ptr, size, nmemb, stream);
    if (n == 0 && nmemb > 0) {
        errno = EIO;
        return 0;
    }
    size_t got = real_fread(ptr, size, n, stream);
    delivered += got * size;
    return got;
}
