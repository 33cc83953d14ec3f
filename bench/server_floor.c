/*
 * Plays one prepared show to many loopback clients from a single thread. The whole output is built
 * once, with the end offset of each step, before the socket opens. The main loop then alternates
 * between accepting connections and sending due viewers the slice for their step. A viewer goes
 * back to the ring's tail after each step, until its last step or a failed send closes it.
 */
#define _GNU_SOURCE
/* The server's floor: the show's bytes to every connection on the same
 * deadlines (start + (n + 1) x 100 ms), raw, with epoll and nothing else.
 * Every show's next deadline is at most 100 ms after any other's, so the
 * shows wait in one first-in first-out ring, earliest first.
 *   usage: server_floor PORT */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum { steps = 3000, ring_size = 1 << 17 };
static char show[32768];
static int ends[steps];
struct viewer { int fd, step; long long start; };
static struct viewer ring[ring_size];
/* Both run freely and are reduced only on use; `ring_size` is a power of two, so their wrap at
   2^32 keeps the slots in sequence. Equal values mean an empty ring. */
static unsigned head, tail;

static long long now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

static void record_show(void) {
    static const char *pieces[] = {"/\\", "__/=\\_", "___"};
    static const char *banners[] = {"   PERO QUE PEDAZO DE LANDSCAPE   ", "  HUELEMELO   "};
    unsigned state = 1;
    int size = 0;
#define NEXT() ((state = state * 214013u + 2531011u) >> 16 & 0x7FFF)
    for (int i = 0; i < steps; i++) {
        const char *piece = pieces[NEXT() % 3];
        if (NEXT() % 10 == 0) size += sprintf(show + size, "%s", banners[0]);
        if (NEXT() % 5 == 0) size += sprintf(show + size, "%s", banners[1]);
        size += sprintf(show + size, "%s", piece);
        ends[i] = size;
    }
}

int main(int argc, char **argv) {
    record_show();
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0), one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in address = {.sin_family = AF_INET, .sin_port = htons(atoi(argv[1]))};
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (bind(listener, (struct sockaddr *)&address, sizeof address) || listen(listener, 4096)) return 1;
    int poller = epoll_create1(0);
    struct epoll_event event = {.events = EPOLLIN, .data.fd = listener};
    epoll_ctl(poller, EPOLL_CTL_ADD, listener, &event);
    for (;;) {
        /* With start 1000, step 3 and the clock at 1250, the wait is 1300 - 1250 = 50 ms. An empty
           ring gives -1, which blocks until a client connects; an overdue viewer's negative wait
           becomes 0 below. */
        long long wait = head == tail ? -1 : ring[head % ring_size].start + 100LL * ring[head % ring_size].step - now_ms();
        if (epoll_wait(poller, &event, 1, wait < 0 && head != tail ? 0 : (int)wait) == 1) {
            int fd;
            while ((fd = accept4(listener, NULL, NULL, SOCK_NONBLOCK)) >= 0) {
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                ring[tail++ % ring_size] = (struct viewer){fd, 0, now_ms()};
            }
        }
        for (long long t = now_ms(); head != tail; ) {
            struct viewer *v = &ring[head % ring_size];
            if (v->start + 100LL * v->step > t) break;
            int from = v->step ? ends[v->step - 1] : 0;
            int sent = send(v->fd, show + from, ends[v->step] - from, MSG_NOSIGNAL);
            head++;
            /* A failed send skips the increment. `v` still points at the slot `head` has just
               left, which is copied to the tail with its new step. */
            if (sent < 0 || ++v->step == steps) { close(v->fd); continue; }
            ring[tail++ % ring_size] = *v;
        }
    }
}
