/* Runs a command (its output discarded) and prints the CPU seconds it used,
   user plus system to the microsecond, its peak memory in kB and the system
   part of the CPU seconds. The
   benchmark uses it where /usr/bin/time's 10 ms figures are too coarse. */
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: cpu_of command [arguments]\n");
    return 2;
  }
  pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage use;
  if (wait4(pid, &status, 0, &use) < 0) return 1;
  double cpu = use.ru_utime.tv_sec + use.ru_stime.tv_sec + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
  double system = use.ru_stime.tv_sec + use.ru_stime.tv_usec / 1e6;
  printf("%.6f %ld %.6f\n", cpu, use.ru_maxrss, system);
  return 0;
}
