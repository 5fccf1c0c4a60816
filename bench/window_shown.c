/* Starts a program in a directory and prints the milliseconds until it maps
   a top-level window of the given title on the X display, then ends it with
   SIGTERM. The workbench's start-up benchmark uses it: the time a user waits
   for the window, measured from the X server's own map notice rather than by
   polling for the window.

     window_shown TITLE DIRECTORY PROGRAM [ARGUMENTS]

   Exit status 1 when no such window appears within 60 seconds. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* True when window carries the title (WM_NAME). */
static int HasTitle(Display* display, Window window, const char* title) {
  char* name = NULL;
  int same = XFetchName(display, window, &name) && name && strcmp(name, title) == 0;
  if (name) XFree(name);
  return same;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: window_shown TITLE DIRECTORY PROGRAM [ARGUMENTS]\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "window_shown: no X display\n");
    return 2;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  const double start = Now();
  /* The program's output is discarded; it runs in the given directory. */
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, argv[2]);
  pid_t pid;
  const int failed = posix_spawnp(&pid, argv[3], &actions, NULL, argv + 3, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) {
    fprintf(stderr, "window_shown: cannot start %s\n", argv[3]);
    return 1;
  }
  double shown = -1;
  while (shown < 0 && Now() - start < 60000) {
    if (!XPending(display)) {
      fd_set fds;
      FD_ZERO(&fds);
      FD_SET(ConnectionNumber(display), &fds);
      struct timeval wait = {1, 0};
      select(ConnectionNumber(display) + 1, &fds, NULL, NULL, &wait);
      if (!XPending(display)) continue;
    }
    XEvent e;
    XNextEvent(display, &e);
    if (e.type == MapNotify && HasTitle(display, e.xmap.window, argv[1])) shown = Now() - start;
  }
  kill(pid, SIGTERM);
  waitpid(pid, NULL, 0);
  XCloseDisplay(display);
  if (shown < 0) {
    fprintf(stderr, "window_shown: no window \"%s\"\n", argv[1]);
    return 1;
  }
  printf("%.1f\n", shown);
  return 0;
}
