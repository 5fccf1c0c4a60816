/* A program for the script player's EXECUTE tests: writes its arguments,
   its environment and its open descriptors (with what they refer to) to the
   file named by its first argument, through a temporary name, so that the
   file appears complete. */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  char temp[4096];
  snprintf(temp, sizeof temp, "%s.part", argv[1]);
  FILE* out = fopen(temp, "w");
  if (!out) return 1;
  for (int i = 0; i < argc; ++i) fprintf(out, "arg %d=%s\n", i, argv[i]);
  for (char** e = environ; *e; ++e) fprintf(out, "env %s\n", *e);
  const int own = fileno(out);
  DIR* d = opendir("/proc/self/fd");
  const int listing = d ? dirfd(d) : -1;
  struct dirent* e;
  while (d && (e = readdir(d))) {
    const int fd = atoi(e->d_name);
    if (e->d_name[0] == '.' || fd == own || fd == listing) continue;
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    target[n < 0 ? 0 : n] = 0;
    fprintf(out, "fd %d=%s\n", fd, target);
  }
  if (d) closedir(d);
  if (fclose(out) != 0) return 1;
  return rename(temp, argv[1]) == 0 ? 0 : 1;
}
