/* The floor: the show's writes and relative 100 ms sleeps, and nothing else. */
#include <string.h>
#include <time.h>
#include <unistd.h>

int main(void) {
    static const char *pieces[] = {"/\\", "__/=\\_", "___"};
    static const char *banners[] = {"   PERO QUE PEDAZO DE LANDSCAPE   ", "  HUELEMELO   "};
    const struct timespec step = {0, 100000000};
    unsigned state = 1;
#define NEXT() ((state = state * 214013u + 2531011u) >> 16 & 0x7FFF)
    for (int i = 0; i < 3000; i++) {
        /* Each step makes three draws in a fixed order, and the piece is drawn first though
           written last. From state 1 the first draw is 41, and 41 % 3 = 2 picks "___". */
        const char *piece = pieces[NEXT() % 3];
        if (NEXT() % 10 == 0) write(1, banners[0], strlen(banners[0]));
        if (NEXT() % 5 == 0) write(1, banners[1], strlen(banners[1]));
        write(1, piece, strlen(piece));
        nanosleep(&step, NULL);
    }
    return 0;
}
