// Runs one command with standard input from /dev/null and reports its wall time, peak RSS and
// exit status, for bench/whole_run.sh.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: spawn_rusage PROGRAM [ARG...]\n");
        return 2;
    }
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    // Linux keeps the peak RSS of the image that execs into the child's figure: this helper's
    // own, which is why it stays small instead of running the command from python3 directly.
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("spawn_rusage: fork");
        return 2;
    }
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (in < 0 || dup2(in, 0) < 0) _exit(127);
        execv(argv[1], argv + 1);
        std::perror("spawn_rusage: exec");
        _exit(127);
    }
    int    status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) {
        std::perror("spawn_rusage: wait4");
        return 2;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double wall_ms = static_cast<double>(end.tv_sec - start.tv_sec) * 1e3 +
                           static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e6;
    const int exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::fflush(stdout);
    std::fprintf(stderr, "spawn_rusage: wall_ms=%.3f maxrss_kib=%ld exit=%d\n", wall_ms,
                 usage.ru_maxrss, exit_code);
    return 0;
}
