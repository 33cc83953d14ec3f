/* The viewers: COUNT raw connections to 127.0.0.1:PORT at once, each read
 * time-stamped, for SECONDS; then the period between one connection's
 * reads (its steps) over all of them: median, p99, and how many viewers got
 * their first bytes and how many bytes in all.
 *   usage: server_viewers PORT COUNT SECONDS */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum { buckets = 100000 }; /* periods in 10 us steps, up to 1 s */
static long long histogram[buckets + 1];

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static double percentile(long long total, double fraction) {
    long long seen = 0;
    for (int i = 0; i <= buckets; i++)
        if ((seen += histogram[i]) > total * fraction) return i / 100.0;
    return buckets / 100.0;
}

int main(int argc, char **argv) {
    int port = atoi(argv[1]), count = atoi(argv[2]);
    double seconds = atof(argv[3]);
    double *last = calloc(count, sizeof *last);
    int poller = epoll_create1(0), connected = 0, started = 0;
    struct sockaddr_in address = {.sin_family = AF_INET, .sin_port = htons(port)};
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    for (int i = 0; i < count; i++) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0 || connect(fd, (struct sockaddr *)&address, sizeof address) != 0) break;
        struct epoll_event event = {.events = EPOLLIN, .data.u64 = (unsigned long long)i << 32 | fd};
        epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
        connected++;
    }
    long long periods = 0, bytes = 0;
    char buffer[65536];
    double end = now_ms() + seconds * 1000;
    struct epoll_event events[256];
    while (now_ms() < end) {
        int ready = epoll_wait(poller, events, 256, 100);
        double t = now_ms();
        for (int e = 0; e < ready; e++) {
            int i = (int)(events[e].data.u64 >> 32), fd = (int)(events[e].data.u64 & 0xFFFFFFFF);
            long got = read(fd, buffer, sizeof buffer);
            if (got <= 0) { epoll_ctl(poller, EPOLL_CTL_DEL, fd, NULL); continue; }
            bytes += got;
            if (last[i] == 0) started++;
            else {
                long bucket = (long)((t - last[i]) * 100);
                histogram[bucket > buckets ? buckets : bucket]++;
                periods++;
            }
            last[i] = t;
        }
    }
    printf("viewers %d started %d bytes %lld period_median_ms %.2f period_p99_ms %.2f\n", connected, started,
           bytes, percentile(periods, 0.5), percentile(periods, 0.99));
    return 0;
}
