// bench_peak_rss PROGRAM ARGS...: runs the program (its standard output to /dev/null) and
// prints its peak resident memory in KiB (the kernel's count), its exit status and how long
// it ran in milliseconds. A process started straight from a large one (Python, say)
// inherits that one's count; started from this small program it does not.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: bench_peak_rss PROGRAM ARGS...\n", stderr);
    return 2;
  }
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    // The program's own output is not ours: only the figures go to standard output.
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 1);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 2;
  clock_gettime(CLOCK_MONOTONIC, &end);
  const long long ms = (end.tv_sec - start.tv_sec) * 1000LL + (end.tv_nsec - start.tv_nsec) / 1000000;
  std::printf("%ld %d %lld\n", usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128, ms);
  return 0;
}
