/* Runs a command and appends what the kernel counted for it to a file:
 *
 *   rusage_run -o FILE COMMAND [ARG...]
 *
 * appends one line "WALL_US USER_US SYSTEM_US PEAK_KIB": the wall time from
 * the start to the end of the command, its user and system CPU time in
 * microseconds (getrusage of the waited-for child, which counts to the
 * microsecond where GNU time prints hundredths of a second) and its largest
 * resident set in KiB. The command's own input and output are left alone;
 * the exit status is the command's, or 128 + the signal that ended it, or
 * 127 when it could not be started (bench/compare.sh). */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { EXIT_USAGE = 2, EXIT_NOT_STARTED = 127, EXIT_SIGNALLED = 128 };

static long long microseconds(const struct timeval* t)
{
    return (long long)t->tv_sec * 1000000 + t->tv_usec;
}

static long long elapsed_us(const struct timespec* from, const struct timespec* to)
{
    return ((long long)to->tv_sec - from->tv_sec) * 1000000 + (to->tv_nsec - from->tv_nsec) / 1000;
}

int main(int argc, char** argv)
{
    if (argc < 4 || strcmp(argv[1], "-o") != 0) {
        fprintf(stderr, "usage: rusage_run -o FILE COMMAND [ARG...]\n");
        return EXIT_USAGE;
    }
    const char* path = argv[2];
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child = fork();
    if (child < 0) {
        perror("rusage_run: fork");
        return EXIT_NOT_STARTED;
    }
    if (child == 0) {
        execvp(argv[3], argv + 3);
        fprintf(stderr, "rusage_run: %s: %s\n", argv[3], strerror(errno));
        _exit(EXIT_NOT_STARTED);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            perror("rusage_run: waitpid");
            return EXIT_NOT_STARTED;
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &end);

    /* The only child this process ever waited for. */
    struct rusage usage;
    if (getrusage(RUSAGE_CHILDREN, &usage) != 0) {
        perror("rusage_run: getrusage");
        return EXIT_NOT_STARTED;
    }
    FILE* out = fopen(path, "a");
    int written = out && fprintf(out, "%lld %lld %lld %ld\n", elapsed_us(&start, &end), microseconds(&usage.ru_utime),
                                 microseconds(&usage.ru_stime), usage.ru_maxrss) > 0;
    if (out && fclose(out) != 0)
        written = 0;
    if (!written) {
        fprintf(stderr, "rusage_run: cannot write %s: %s\n", path, strerror(errno));
        return EXIT_NOT_STARTED;
    }
    if (WIFSIGNALED(status))
        return EXIT_SIGNALLED + WTERMSIG(status);
    return WEXITSTATUS(status);
}
