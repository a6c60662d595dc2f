/*
 * zeltest_pacer: the far end of the tests' paced sound card. ALSA's file
 * plugin writes what is played into a FIFO (sound_devices.h); the pacer
 * reads it at the byte rate of real playback and drops it, so that a
 * writer, held by the full pipe, takes the time a real card takes.
 *
 *   zeltest_pacer FIFO BYTES_PER_SECOND [--stall-file PATH]
 *
 * The pacer holds the FIFO open for reading and for writing from the
 * start: the pipe then lives across the streams that come and go, its
 * size is set once, before any stream writes (one page: a default pipe
 * holds 64 KiB, two seconds of 16 kHz speech, and would let a whole
 * sentence through at once), and a stream's open never waits. It says
 * so by creating FIFO.ready. Streams played at once share the pace.
 *
 * --stall-file: while PATH exists the pacer stops reading, like a sound
 * server that hangs; once the pipe is full (a writer is then held in its
 * write) it creates PATH.held, and it reads on when PATH is removed.
 * Ends with its parent (or SIGTERM); exits 2 on bad arguments.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

enum {
    PIPE_BYTES = 4096,   /* the pipe's size: one page */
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

static void Touch(const char* path)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0)
        close(fd);
}

/* Whether the pipe is full: a writer waits. A pipe holds its data in
 * pages, so full is no byte count: a write end of the pacer's own asks. */
static int IsFull(const char* fifo)
{
    const int end = open(fifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (end < 0)
        return 0;
    struct pollfd room = {end, POLLOUT, 0};
    const int full = poll(&room, 1, 0) == 0;
    close(end);
    return full;
}

/* Waits while the stall file exists; marks the stall once the pipe is
 * full. */
static void Stall(const char* fifo, const char* file)
{
    char held[4096];
    snprintf(held, sizeof held, "%s.held", file);
    int marked = 0;
    while (Exists(file)) {
        if (!marked && IsFull(fifo)) {
            Touch(held);
            marked = 1;
        }
        usleep(POLL_US);
    }
    unlink(held);
}

static int Usage(void)
{
    fprintf(stderr, "usage: zeltest_pacer FIFO BYTES_PER_SECOND [--stall-file PATH]\n");
    return 2;
}

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5)
        return Usage();
    const char* fifo = argv[1];
    const double bytesPerSecond = strtod(argv[2], NULL);
    if (bytesPerSecond <= 0)
        return Usage();
    const char* stallFile = NULL;
    if (argc == 5) {
        if (strcmp(argv[3], "--stall-file") != 0)
            return Usage();
        stallFile = argv[4];
    }
    /* No pacer outlives the test that started it. */
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == 1)
        return 0;

    const int fd = open(fifo, O_RDWR | O_CLOEXEC);
    if (fd < 0 || fcntl(fd, F_SETPIPE_SZ, PIPE_BYTES) < 0) {
        perror(fifo);
        return 1;
    }
    char ready[4096];
    snprintf(ready, sizeof ready, "%s.ready", fifo);
    Touch(ready);

    double start = Now();
    uint64_t total = 0;
    char buffer[CHUNK_BYTES];
    for (;;) {
        if (Exists(stallFile)) {
            Stall(fifo, stallFile);
            /* What was held plays from now on, not at once. */
            start = Now() - (double)total / bytesPerSecond;
        }
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const double now = Now();
        /* Idle meanwhile: what comes now plays from now. */
        if ((double)total / bytesPerSecond < now - start)
            start = now - (double)total / bytesPerSecond;
        total += (uint64_t)n;
        const double due = (double)total / bytesPerSecond - (now - start);
        if (due > 0)
            usleep((useconds_t)(due * 1e6));
    }
    return 0;
}
