/* Preloaded into a child process by the store tests: fsync of a regular file fails with EIO, as it does when a
 * disk gives up after the data was handed to the kernel. Directories are flushed as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <sys/stat.h>

int fsync(int fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        errno = EIO;
        return -1;
    }
    int (*real_fsync)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    return real_fsync ? real_fsync(fd) : 0;
}
