/*
 * zeltest_pacer: the far end of the tests' paced sound card. ALSA's file
 * plugin pipes what is played into it (sound_devices.h); it reads the
 * stream at the byte rate of real playback and drops it, so that the
 * writer, held by the full pipe, takes the time a real card takes.
 *
 *   zeltest_pacer RATE CHANNELS BITS [--stall-file PATH] [--pid-file PATH]
 *
 * A default pipe holds 64 KiB, two seconds of 16 kHz speech, which would
 * let a whole sentence through at once: the pipe is shrunk to one page
 * first. Should the writer have filled it before the pacer ran, what it
 * holds is read at once and counted as played ahead.
 *
 * --stall-file: while PATH exists the pacer stops reading, like a sound
 * server that hangs; once the pipe is full (the writer is then held in its
 * write) it creates PATH.held, and it reads on when PATH is removed.
 * --pid-file: the pacer's process id is written there, so that a test can
 * tell when the stream's owner has reaped it (closed the stream).
 * Exits 0 at the end of its input, 2 on bad arguments.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

enum {
    PIPE_BYTES = 4096,   /* the pipe's size once shrunk: one page */
    CHUNK_BYTES = 512,   /* bytes read at a time */
    POLL_US = 5000,      /* how often a stall looks at its file */
};

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int Exists(const char* path)
{
    return path && access(path, F_OK) == 0;
}

/* Shrinks the pipe on standard input; what the writer put there before is
 * read (and dropped) first, since a pipe cannot shrink below its content. */
static void ShrinkPipe(void)
{
    char buffer[65536];
    for (int tries = 0; tries < 1000; ++tries) {
        if (fcntl(0, F_SETPIPE_SZ, PIPE_BYTES) >= 0 || errno != EBUSY)
            return;
        int held = 0;
        if (ioctl(0, FIONREAD, &held) != 0 || held <= 0)
            continue;
        if (read(0, buffer, (size_t)held < sizeof buffer ? (size_t)held : sizeof buffer) <= 0)
            return;
    }
}

/* Whether the pipe on standard input is full: the writer waits. A pipe
 * holds its data in pages, so full is no byte count: a write end of the
 * pacer's own asks, and is closed again at once (an open one would keep
 * the pipe from ever ending). */
static int IsFull(void)
{
    const int end = open("/proc/self/fd/0", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (end < 0)
        return 0;
    struct pollfd room = {end, POLLOUT, 0};
    const int full = poll(&room, 1, 0) == 0;
    close(end);
    return full;
}

/* Waits while the stall file exists; marks the stall once the pipe is
 * full. */
static void Stall(const char* file)
{
    char held[4096];
    snprintf(held, sizeof held, "%s.held", file);
    int marked = 0;
    while (Exists(file)) {
        if (!marked && IsFull()) {
            int fd = open(held, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0)
                close(fd);
            marked = 1;
        }
        usleep(POLL_US);
    }
    unlink(held);
}

static int Usage(void)
{
    fprintf(stderr, "usage: zeltest_pacer RATE CHANNELS BITS [--stall-file PATH] [--pid-file PATH]\n");
    return 2;
}

int main(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    const long rate = strtol(argv[1], NULL, 10);
    const long channels = strtol(argv[2], NULL, 10);
    const long bits = strtol(argv[3], NULL, 10);
    if (rate <= 0 || channels <= 0 || bits <= 0)
        return Usage();
    const char* stallFile = NULL;
    for (int i = 4; i < argc; ++i) {
        if (i + 1 >= argc)
            return Usage();
        if (strcmp(argv[i], "--stall-file") == 0) {
            stallFile = argv[++i];
        } else if (strcmp(argv[i], "--pid-file") == 0) {
            FILE* out = fopen(argv[++i], "w");
            if (out) {
                fprintf(out, "%ld\n", (long)getpid());
                fclose(out);
            }
        } else {
            return Usage();
        }
    }
    ShrinkPipe();

    const double bytesPerSecond = (double)rate * (double)channels * (double)bits / 8.0;
    double start = Now();
    uint64_t total = 0;
    char buffer[CHUNK_BYTES];
    for (;;) {
        if (Exists(stallFile)) {
            Stall(stallFile);
            /* What was held plays from now on, not at once. */
            start = Now() - (double)total / bytesPerSecond;
        }
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += (uint64_t)n;
        const double due = (double)total / bytesPerSecond - (Now() - start);
        if (due > 0)
            usleep((useconds_t)(due * 1e6));
    }
    return 0;
}
