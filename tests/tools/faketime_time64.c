// For the 32-bit ARM tests on a system with 64-bit time (Debian 13's armhf):
// there a program's sleep is __nanosleep64, which libfaketime 0.9.10 does not
// intercept, so a show "at speed" would take its five real minutes. Preloaded
// before libfaketime, this passes each such sleep to libfaketime's own
// nanosleep, with the 32-bit times it takes (a step's 100 ms fits).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdint.h>

struct timespec64 {
    int64_t tv_sec;
    int32_t tv_nsec;
    int32_t padding;
};
struct timespec32 {
    int32_t tv_sec;
    int32_t tv_nsec;
};

int __nanosleep64(const struct timespec64* request, struct timespec64* remaining) {
    static int (*faked_nanosleep)(const struct timespec32*, struct timespec32*);
    if (!faked_nanosleep)
        faked_nanosleep = (int (*)(const struct timespec32*, struct timespec32*))dlsym(RTLD_NEXT, "nanosleep");
    if (request->tv_sec > INT32_MAX) {
        errno = EINVAL;
        return -1;
    }
    struct timespec32 request32 = {(int32_t)request->tv_sec, request->tv_nsec};
    struct timespec32 remaining32 = {0, 0};
    const int result = faked_nanosleep(&request32, &remaining32);
    if (remaining) {
        remaining->tv_sec = remaining32.tv_sec;
        remaining->tv_nsec = remaining32.tv_nsec;
        remaining->padding = 0;
    }
    return result;
}
